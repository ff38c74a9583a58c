// Work split over the process-wide thread pool. Every split is into chunks of a fixed size (never
// by thread count) and every result lands per item, so meshes, vertex order and evaluation counts
// are the same for any number of threads. The field is read from several threads at once; the
// store is only read in parallel, except for a few atomic claims (a corner to evaluate, a cell to
// visit, an edge slot numbered by the one cell that owns it).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/polygonizer/CubeTable.h"
#include "vrkimplicit/polygonizer/SurfaceGrid.h"
#include "vrkimplicit/polygonizer/SurfaceGridStore.h"

namespace vrkimplicit {
namespace polygonizer {

namespace {

constexpr std::size_t kEvalGrain = 256;     // points per ValueBatch call
constexpr std::size_t kRootGrain = 64;      // edge vertices per chunk
constexpr std::size_t kPlanGrain = 64;      // surface cells per chunk
constexpr std::size_t kFrontierGrain = 64;  // cells of a march level per chunk
constexpr std::size_t kBrickGrain = 2;      // march bricks per chunk when numbering and planning
// Field values beyond this are taken as this: an infinite value would put vertices at NaN.
constexpr float kValueLimit = 1.0e6f;

// Runs body(chunk, threadIndex) for chunk in [0, n); a failed body (an exception, in practice
// out of memory) fails the whole pass as the serial code would have.
template <class Body>
void RunChunks(std::size_t n, Body&& body, int maxThreads = 0)
{
    const bool ok = ParallelFor(
        0, static_cast<std::int64_t>(n), 1,
        [&](std::int64_t i0, std::int64_t i1, int t) {
            for (std::int64_t i = i0; i < i1; ++i) body(static_cast<std::size_t>(i), t);
        },
        maxThreads);
    if (!ok) throw std::bad_alloc();
}

std::size_t ChunkCount(std::size_t n, std::size_t grain) { return (n + grain - 1) / grain; }

template <class T>
std::atomic_ref<T> Atomic(T& x)
{
    return std::atomic_ref<T>(x);
}

void AtomicSetBit(std::uint64_t* m, unsigned b)
{
    Atomic(m[b >> 6]).fetch_or(std::uint64_t(1) << (b & 63), std::memory_order_relaxed);
}

}  // namespace

float SurfaceGrid::MendValue(float v) const
{
    // A field answering NaN would stall the walk; count it as outside.
    if (std::isnan(v)) return m_options.isoValue - 1.0f;
    return std::clamp(v, -kValueLimit, kValueLimit);
}

SurfaceGrid::Brick* SurfaceGrid::FindBrick(const Cell& corner) const
{
    return m_store.bricks.Find(Key(corner.i >> kBrickBits, corner.j >> kBrickBits, corner.k >> kBrickBits));
}

bool SurfaceGrid::ResolveFound(const Cell& c, CellRef& r) const
{
    static constexpr std::uint16_t kOffset[8] = {0, 1, 8, 9, 64, 65, 72, 73};
    if ((c.i & 7) < 7 && (c.j & 7) < 7 && (c.k & 7) < 7) {
        Brick* b = FindBrick(c);
        if (!b) return false;
        const int base = Local(c);
        for (int q = 0; q < 8; ++q) {
            r.b[q] = b;
            r.l[q] = static_cast<std::uint16_t>(base + kOffset[q]);
        }
        return true;
    }
    for (int q = 0; q < 8; ++q) {
        const Cell corner = CornerOf(c, q);
        r.b[q] = FindBrick(corner);
        if (!r.b[q]) return false;
        r.l[q] = static_cast<std::uint16_t>(Local(corner));
    }
    return true;
}

std::vector<SurfaceGrid::ParallelChunk>& SurfaceGrid::Chunks(std::size_t n)
{
    if (m_parallel.chunks.size() < n) m_parallel.chunks.resize(n);
    return m_parallel.chunks;
}

void SurfaceGrid::ReadCell(const Cell& c, const CellRef& r, SurfaceCell& sc) const
{
    sc.i = c.i;
    sc.j = c.j;
    sc.k = c.k;
    sc.config = 0;
    const bool border = TouchesBorder(c);
    for (int q = 0; q < 8; ++q) {
        sc.values[q] = border && OnBorder(CornerOf(c, q)) ? m_options.isoValue - 1.0f : r.b[q]->corner[r.l[q]].value;
        if (sc.values[q] > m_options.isoValue) sc.config |= 1u << q;
    }
}

void SurfaceGrid::EvaluatePoints(const Wml::Vector3f* points, float* results, std::size_t n)
{
    if (n < 2 * kEvalGrain || ThreadCount() < 2 || InParallelRegion()) {
        m_field->ValueBatch(points, results, n);
    } else {
        RunChunks(ChunkCount(n, kEvalGrain), [&](std::size_t ch, int) {
            const std::size_t i0 = ch * kEvalGrain, count = std::min(kEvalGrain, n - i0);
            m_field->ValueBatch(points + i0, results + i0, count);
        });
    }
    m_counts.values += n;
}

void SurfaceGrid::SolveRootsParallel(RootJob* jobs, std::size_t count)
{
    if (count == 0) return;
    const int threads = std::max(1, ThreadCount());
    std::vector<RootScratch>& scratch = m_parallel.roots;
    if (scratch.size() < std::size_t(threads)) scratch.resize(std::size_t(threads));
    if (count < 2 * kRootGrain || threads < 2) {
        SolveRoots(jobs, count, scratch[0]);
    } else {
        RunChunks(
            ChunkCount(count, kRootGrain),
            [&](std::size_t ch, int t) {
                const std::size_t i0 = ch * kRootGrain;
                SolveRoots(jobs + i0, std::min(kRootGrain, count - i0), scratch[std::size_t(t)]);
            },
            threads);
    }
    for (RootScratch& s : scratch) {
        m_counts.values += s.counts.values;
        m_counts.gradients += s.counts.gradients;
        s.counts = EvaluationCounts();
    }
}

void SurfaceGrid::PlanAndCommit(const SurfaceCell* cells, std::size_t count)
{
    const std::size_t chunks = ChunkCount(count, kPlanGrain);
    std::vector<ParallelChunk>& chunk = Chunks(chunks);
    auto span = [&](std::size_t ch) { return std::min(kPlanGrain, count - ch * kPlanGrain); };
    RunChunks(chunks, [&](std::size_t ch, int) { PlanTriangles(cells + ch * kPlanGrain, span(ch), chunk[ch].plan); });
    for (std::size_t ch = 0; ch < chunks; ++ch) CommitTriangles(cells + ch * kPlanGrain, span(ch), chunk[ch].plan);
}

void SurfaceGrid::CommitPlans(ParallelChunk* chunk, std::size_t chunks)
{
    if (!m_triangles.free.empty() || !m_vertices.free.empty()) {
        for (std::size_t ch = 0; ch < chunks; ++ch) CommitTriangles(chunk[ch].cells.data(), chunk[ch].cells.size(), chunk[ch].plan);
        return;
    }
    // No holes to fill: every chunk's new vertices and triangles go to the end in chunk order,
    // so their numbers are known beforehand and the chunks are committed in parallel, with the
    // numbers the one-by-one commit gives.
    Vertices& vs = m_vertices;
    std::vector<std::uint32_t>& corners = m_triangles.corners;
    const std::uint32_t vertexBase = static_cast<std::uint32_t>(vs.positions.size());
    const std::uint32_t triangleBase = static_cast<std::uint32_t>(corners.size() / 3);
    const std::size_t newVertexBase = m_export.newVertices.size(), newTriangleBase = m_export.newTriangles.size();
    std::uint32_t vertices = 0, triangles = 0;
    for (std::size_t ch = 0; ch < chunks; ++ch) {
        chunk[ch].firstVertex = vertexBase + vertices;
        chunk[ch].firstTriangle = triangleBase + triangles;
        vertices += chunk[ch].plan.vertexCount;
        triangles += chunk[ch].plan.triangleCount / 3;
    }
    const bool keep = m_options.keepCellTriangles, tracked = m_export.tracked;
    vs.positions.resize(vertexBase + vertices);
    vs.normals.resize(vertexBase + vertices);
    vs.flags.resize(vertexBase + vertices);
    if (keep) vs.home.resize(vertexBase + vertices);
    corners.resize(3 * std::size_t(triangleBase + triangles));
    if (tracked) {
        m_export.newVertices.resize(newVertexBase + vertices);
        m_export.newTriangles.resize(newTriangleBase + triangles);
    }
    RunChunks(chunks, [&](std::size_t ch, int) {
        ParallelChunk& k = chunk[ch];
        const MeshPlan& plan = k.plan;
        k.creases.clear();
        std::uint32_t v = k.firstVertex, t = k.firstTriangle, triangleBegin = 0, vertexBegin = 0;
        for (std::size_t s = 0; s < k.cells.size(); ++s) {
            const SurfaceCell& sc = k.cells[s];
            const PlannedCell& pc = plan.cells[s];
            const std::uint64_t cellKey = Key(sc.i, sc.j, sc.k);
            if (pc.crease) k.creases.emplace_back(cellKey, pc.creasePoint);
            const std::uint32_t made = v;
            for (std::uint32_t p = vertexBegin; p < pc.vertexEnd; ++p, ++v) {
                const PlannedVertex& pv = plan.vertices[p];
                vs.flags[v] = std::uint8_t(kLive | kCellOwned | (pv.feature ? kFeature : 0));
                if (keep) vs.home[v] = cellKey;
                vs.positions[v] = pv.position;
                vs.normals[v] = pv.normal;
                if (tracked) m_export.newVertices[newVertexBase + (v - vertexBase)] = v;
            }
            Brick* cellBrick = keep ? FindBrick(Cell{sc.i, sc.j, sc.k}) : nullptr;
            const std::uint16_t local = static_cast<std::uint16_t>(Local(Cell{sc.i, sc.j, sc.k}));
            for (std::uint32_t n = triangleBegin; n < pc.triangleEnd; n += 3, ++t) {
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t x = plan.triangles[n + c];
                    corners[3 * std::size_t(t) + c] = (x & kPlannedVertex) ? made + (x & ~kPlannedVertex) : x;
                }
                // The cell's brick holds cells of this chunk only.
                if (keep) cellBrick->triangles.push_back(Brick::CellTriangle{t, local});
                if (tracked) m_export.newTriangles[newTriangleBase + (t - triangleBase)] = t;
            }
            triangleBegin = pc.triangleEnd;
            vertexBegin = pc.vertexEnd;
        }
    });
    for (std::size_t ch = 0; ch < chunks; ++ch) {
        for (const auto& crease : chunk[ch].creases) m_features.creaseCells.emplace(crease.first, crease.second);
        m_counts.values += chunk[ch].plan.counts.values;
        m_counts.gradients += chunk[ch].plan.counts.gradients;
    }
    vs.live += vertices;
    vs.cellOwned += vertices;
    m_triangles.live += triangles;
}

void SurfaceGrid::MarchParallel(std::vector<Cell>& start, const CellBox& limitIn)
{
    try {
        MarchLevels(start, limitIn);
    } catch (...) {
        // Out of memory, in practice: the lattice found so far is all in memory (the walk finds
        // every cell before it places a vertex), so everything goes and a coarser try has room.
        // The grid is empty afterwards.
        m_parallel = ParallelState();
        Reset(m_field, m_h, m_options);
        m_store.bricks.Release();
        throw;
    }
}

void SurfaceGrid::MarchLevels(std::vector<Cell>& start, const CellBox& limitIn)
{
    static constexpr int kLocalStride[3] = {1, 8, 64};
    const CellBox limit = limitIn.Intersection(m_domain);
    ParallelState& ps = m_parallel;
    std::vector<Cell>& frontier = ps.frontier;
    frontier.clear();
    frontier.swap(start);
    ps.bricks.clear();
    const float iso = m_options.isoValue;

    // Claims the unevaluated corners of cell c for `chunk` (a pending mark keeps others off).
    // Room is made first: a claimed corner always reaches the chunk's list.
    auto claim = [&](const Cell& c, const CellRef& r, ParallelChunk& chunk) {
        chunk.points.reserve(chunk.points.size() + 8);
        chunk.targets.reserve(chunk.targets.size() + 8);
        const bool border = TouchesBorder(c);
        for (int q = 0; q < 8; ++q) {
            if (border && OnBorder(CornerOf(c, q))) continue;
            Brick* b = r.b[q];
            const unsigned l = r.l[q];
            float* v = &b->corner[l].value;
            float expected = Atomic(*v).load(std::memory_order_relaxed);
            if (!std::isnan(expected) || !Atomic(*v).compare_exchange_strong(expected, kPending, std::memory_order_relaxed))
                continue;
            Atomic(b->numValues).fetch_add(1, std::memory_order_relaxed);
            AtomicSetBit(b->valueMask, l);
            chunk.points.push_back(LatticePoint(CornerOf(c, q)));
            chunk.targets.push_back(v);
        }
    };
    // When a chunk fails (out of memory), the corners it claimed get a value anyway, so that
    // chunks waiting for them still finish and the walk can fail as a whole.
    auto release = [&](ParallelChunk& chunk) {
        for (float* target : chunk.targets) Atomic(*target).store(iso - 1.0f, std::memory_order_relaxed);
    };
    auto evaluate = [&](ParallelChunk& chunk) {
        const std::size_t n = chunk.points.size();
        if (n == 0) return;
        try {
            chunk.results.resize(n);
            m_field->ValueBatch(chunk.points.data(), chunk.results.data(), n);
        } catch (...) {
            release(chunk);
            throw;
        }
        chunk.counts.values += n;
        for (std::size_t s = 0; s < n; ++s) Atomic(*chunk.targets[s]).store(MendValue(chunk.results[s]), std::memory_order_relaxed);
        chunk.points.clear();
        chunk.targets.clear();
    };
    // A surface cell is marked as part of this march, and a neighbour behind each of its mixed
    // faces claimed for the next level (or deferred while its brick does not exist).
    auto classify = [&](const Cell& c, const CellRef& r, ParallelChunk& k) {
        SurfaceCell sc;
        sc.config = 0;
        const bool border = TouchesBorder(c);
        for (int q = 0; q < 8; ++q) {
            float v = iso - 1.0f;
            if (!border || !OnBorder(CornerOf(c, q))) {
                float& value = r.b[q]->corner[r.l[q]].value;
                while ((v = Atomic(value).load(std::memory_order_relaxed)) == kPending) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
            }
            if (v > iso) sc.config |= 1u << q;
        }
        if (sc.config == 0 || sc.config == 255) return;
        Brick* cb = r.b[0];
        const unsigned l0 = r.l[0];
        Atomic(cb->cell[l0]).fetch_or(kSurface, std::memory_order_relaxed);
        AtomicSetBit(cb->marchCells, l0);
        if (Atomic(cb->listed).exchange(1, std::memory_order_relaxed) == 0)
            k.bricks.push_back(MarchBrick{Key(c.i >> kBrickBits, c.j >> kBrickBits, c.k >> kBrickBits), cb});
        const CubeConfigInfo& info = ConfigInfo(sc.config);
        const int ci[3] = {c.i, c.j, c.k};
        for (int f = 0; f < 6; ++f) {
            if (!((info.mixedFaces >> f) & 1)) continue;
            const int axis = f / 2;
            int nb[3] = {c.i, c.j, c.k};
            nb[axis] += (f & 1) ? 1 : -1;
            if (!limit.Contains(nb[0], nb[1], nb[2])) continue;
            const Cell next{nb[0], nb[1], nb[2]};
            std::uint8_t* flags;
            if (f & 1) {
                flags = &r.b[1 << axis]->cell[r.l[1 << axis]];
            } else if (ci[axis] & 7) {
                flags = &cb->cell[l0 - kLocalStride[axis]];
            } else {
                Brick* b = FindBrick(next);
                if (!b) {
                    k.deferred.push_back(next);
                    continue;
                }
                flags = &b->cell[Local(next)];
            }
            if (!(Atomic(*flags).fetch_or(kVisited, std::memory_order_relaxed) & kVisited)) k.next.push_back(next);
        }
    };

    // The surface cells, level by level: each level's corners are claimed and evaluated, then its
    // cells classified; a mixed face claims the neighbour behind it for the next level.
    while (!frontier.empty()) {
        const std::size_t n = frontier.size(), chunks = ChunkCount(n, kFrontierGrain);
        ps.refs.resize(n);
        std::vector<ParallelChunk>& chunk = Chunks(chunks);
        auto range = [&](std::size_t ch, std::size_t& w0, std::size_t& w1) {
            w0 = ch * kFrontierGrain;
            w1 = std::min(n, w0 + kFrontierGrain);
        };
        // One pass per level: each chunk claims and evaluates the corners of its cells that no
        // chunk has claimed yet, then classifies its cells, waiting for a corner that another
        // chunk claimed (that chunk evaluates all its claims before it classifies anything, so
        // it never waits itself, in whatever order the chunks run).
        RunChunks(chunks, [&](std::size_t ch, int) {
            ParallelChunk& k = chunk[ch];
            k.misses.clear();
            k.next.clear();
            k.deferred.clear();
            k.bricks.clear();
            std::size_t w0, w1;
            range(ch, w0, w1);
            try {
                for (std::size_t w = w0; w < w1; ++w) {
                    if (ResolveFound(frontier[w], ps.refs[w])) claim(frontier[w], ps.refs[w], k);
                    else k.misses.push_back(static_cast<std::uint32_t>(w));
                }
            } catch (...) {
                release(k);
                throw;
            }
            evaluate(k);
            std::size_t m = 0;
            for (std::size_t w = w0; w < w1; ++w) {
                if (m < k.misses.size() && k.misses[m] == w) ++m;
                else classify(frontier[w], ps.refs[w], k);
            }
        });
        // Cells in bricks still to be made (the walk's edge): made, evaluated and classified
        // here, on one thread.
        for (std::size_t ch = 0; ch < chunks; ++ch) {
            for (std::uint32_t w : chunk[ch].misses) {
                Resolve(frontier[w], ps.refs[w]);
                claim(frontier[w], ps.refs[w], chunk[0]);
            }
        }
        evaluate(chunk[0]);
        for (std::size_t ch = 0; ch < chunks; ++ch)
            for (std::uint32_t w : chunk[ch].misses) classify(frontier[w], ps.refs[w], chunk[0]);
        std::vector<Cell> nextLevel;
        for (std::size_t ch = 0; ch < chunks; ++ch) {
            ParallelChunk& k = chunk[ch];
            nextLevel.insert(nextLevel.end(), k.next.begin(), k.next.end());
            ps.bricks.insert(ps.bricks.end(), k.bricks.begin(), k.bricks.end());
            m_counts.values += k.counts.values;
            k.counts = EvaluationCounts();
        }
        for (std::size_t ch = 0; ch < chunks; ++ch)
            for (const Cell& c : chunk[ch].deferred) PushCell(c, limit, nextLevel);
        frontier.swap(nextLevel);
    }

    // Numbering in brick-key order: an edge belongs to the first of the four cells around it (in
    // a fixed order) that this march reached, and that cell numbers it.
    std::sort(ps.bricks.begin(), ps.bricks.end(), [](const MarchBrick& a, const MarchBrick& b) { return a.key < b.key; });
    const std::size_t bricks = ps.bricks.size(), chunks = ChunkCount(bricks, kBrickGrain);
    std::vector<ParallelChunk>& chunk = Chunks(chunks);
    auto marked = [&](const Cell& c) {
        if (!limit.Contains(c.i, c.j, c.k)) return false;
        const Brick* b = FindBrick(c);
        return b && TestBit(b->marchCells, unsigned(Local(c)));
    };
    // Calls fn(cell, refs, sc) for every cell of this march in the chunk's bricks, in local order.
    auto forCells = [&](std::size_t ch, auto&& fn) {
        for (std::size_t m = ch * kBrickGrain; m < std::min(bricks, (ch + 1) * kBrickGrain); ++m) {
            const Cell bc = Unkey(ps.bricks[m].key);
            const Brick* b = ps.bricks[m].brick;
            for (int word = 0; word < kBrickCorners / 64; ++word) {
                for (std::uint64_t bits = b->marchCells[word]; bits; bits &= bits - 1) {
                    const int l = word * 64 + __builtin_ctzll(bits);
                    const Cell c = CornerAt(bc.i, bc.j, bc.k, l);
                    CellRef r;
                    ResolveFound(c, r);
                    SurfaceCell sc;
                    ReadCell(c, r, sc);
                    fn(c, r, sc);
                }
            }
        }
    };
    // Calls fn(e, slot, brick of the slot, bit) for every edge of the cell it numbers.
    auto ownedEdges = [&](const Cell& c, const CellRef& r, const SurfaceCell& sc, auto&& fn) {
        const CubeConfigInfo& info = ConfigInfo(sc.config);
        for (int e = 0; e < 12; ++e) {
            if (!((info.crossedEdges >> e) & 1)) continue;
            const int c0 = kEdgeCorner[e][0], axis = e / 4, u = (axis + 1) % 3, v = (axis + 2) % 3;
            const Cell low = CornerOf(c, c0);
            bool owner = false;
            for (int q = 0; q < 4 && !owner; ++q) {
                int p[3] = {low.i, low.j, low.k};
                p[u] -= q & 1;
                p[v] -= q >> 1;
                const Cell around{p[0], p[1], p[2]};
                if (around.i == c.i && around.j == c.j && around.k == c.k) owner = true;
                else if (marked(around)) break;
            }
            if (!owner) continue;
            Brick* eb = r.b[c0];
            const unsigned bit = 3u * r.l[c0] + unsigned(axis);
            std::uint32_t* slot = &eb->corner[r.l[c0]].edge[axis];
            if (*slot == kNone) fn(e, slot, eb, bit);
        }
    };
    // The cells, their corners and the edges they number are found once, in the counting pass.
    RunChunks(chunks, [&](std::size_t ch, int) {
        ParallelChunk& k = chunk[ch];
        k.cells.clear();
        k.cellRefs.clear();
        k.owned.clear();
        forCells(ch, [&](const Cell& c, const CellRef& r, const SurfaceCell& sc) {
            k.cells.push_back(sc);
            k.cellRefs.push_back(r);
            ownedEdges(c, r, sc, [&](int e, std::uint32_t* slot, Brick* eb, unsigned bit) {
                const int c0 = kEdgeCorner[e][0], c1 = kEdgeCorner[e][1];
                const Cell low = CornerOf(c, c0);
                ParallelChunk::OwnedEdge& o = k.owned.emplace_back();
                o.slot = slot;
                o.brick = eb;
                o.bit = bit;
                o.flags = std::uint8_t(kLive | ((e / 4) << 4));
                o.home = Key(low);
                RootJob& job = o.job;
                job.p0 = CornerPoint(low);
                job.d = CornerPoint(CornerOf(c, c1)) - job.p0;
                job.fa = sc.values[c0] - iso;
                job.fb = sc.values[c1] - iso;
                job.outward = job.fa > 0.0f ? job.d : -job.d;
            });
        });
    });
    const std::uint32_t base = static_cast<std::uint32_t>(m_vertices.positions.size());
    std::uint32_t total = 0;
    for (std::size_t ch = 0; ch < chunks; ++ch) {
        chunk[ch].firstVertex = base + total;
        total += static_cast<std::uint32_t>(chunk[ch].owned.size());
    }
    Vertices& vs = m_vertices;
    vs.positions.resize(base + total);
    vs.normals.resize(base + total);
    vs.flags.resize(base + total);
    if (m_options.keepCellTriangles) vs.home.resize(base + total);
    ps.jobs.resize(total);
    RunChunks(chunks, [&](std::size_t ch, int) {
        std::uint32_t id = chunk[ch].firstVertex;
        for (ParallelChunk::OwnedEdge& o : chunk[ch].owned) {
            *o.slot = id;
            Atomic(o.brick->numEdges).fetch_add(1, std::memory_order_relaxed);
            AtomicSetBit(o.brick->edgeMask, o.bit);
            vs.flags[id] = o.flags;
            if (m_options.keepCellTriangles) vs.home[id] = o.home;
            RootJob& job = ps.jobs[id - base];
            job = o.job;
            job.vertex = id;
            ++id;
        }
    });
    vs.live += total;
    if (m_export.tracked)
        for (std::uint32_t v = base; v < base + total; ++v) m_export.newVertices.push_back(v);
    SolveRootsParallel(ps.jobs.data(), ps.jobs.size());
    RunChunks(chunks, [&](std::size_t ch, int) {
        ParallelChunk& k = chunk[ch];
        for (std::size_t n = 0; n < k.cells.size(); ++n) {
            SurfaceCell& sc = k.cells[n];
            const CellRef& r = k.cellRefs[n];
            const CubeConfigInfo& info = ConfigInfo(sc.config);
            for (int e = 0; e < 12; ++e)
                sc.vertex[e] = ((info.crossedEdges >> e) & 1) ? r.b[kEdgeCorner[e][0]]->corner[r.l[kEdgeCorner[e][0]]].edge[e / 4] : kNone;
        }
        PlanTriangles(k.cells.data(), k.cells.size(), k.plan);
    });
    CommitPlans(chunk.data(), chunks);
    for (const MarchBrick& m : ps.bricks) {
        std::fill(std::begin(m.brick->marchCells), std::end(m.brick->marchCells), std::uint64_t(0));
        m.brick->listed = 0;
    }
    ps.bricks.clear();
}

}  // namespace polygonizer
}  // namespace vrkimplicit
