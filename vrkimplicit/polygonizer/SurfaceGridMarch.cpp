// The walk: batches of cells taken from the queue have their corners evaluated together, are
// classified (surface cells claim the vertices of their crossed edges and queue their
// neighbours), and their new vertices are placed and their triangles made.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/polygonizer/CubeTable.h"
#include "vrkimplicit/polygonizer/SurfaceGrid.h"
#include "vrkimplicit/polygonizer/SurfaceGridStore.h"

namespace vrkimplicit {
namespace polygonizer {

namespace {
// Cells walked per batch: large enough that one batched evaluation serves many points.
constexpr std::size_t kBatchCells = 128;
}  // namespace

// Finds the brick and local index of each of the cell's eight corners. Local indices step by 1, 8
// and 64 along i, j and k, and corner q adds bit 0 to i, bit 1 to j and bit 2 to k. When no
// coordinate of the low corner is 7 in its brick, all eight corners share one brick. For example,
// local (3,2,5) gives base 339 and corner 7 at 339+73=412, which is (4,3,6). Otherwise each corner
// is looked up on its own, because some cross into the next brick.
void SurfaceGrid::Resolve(const Cell& c, CellRef& r)
{
    static constexpr std::uint16_t kOffset[8] = {0, 1, 8, 9, 64, 65, 72, 73};
    if ((c.i & 7) < 7 && (c.j & 7) < 7 && (c.k & 7) < 7) {
        Brick* b = BrickOf(c, true);
        const int base = Local(c);
        for (int q = 0; q < 8; ++q) {
            r.b[q] = b;
            r.l[q] = static_cast<std::uint16_t>(base + kOffset[q]);
        }
        return;
    }
    for (int q = 0; q < 8; ++q) {
        const Cell corner = CornerOf(c, q);
        r.b[q] = BrickOf(corner, true);
        r.l[q] = static_cast<std::uint16_t>(Local(corner));
    }
}

// The parallel walk is used only outside an update and when no freed vertex numbers are waiting
// for reuse. Otherwise this serial loop runs, so updates and reuse keep their order.
void SurfaceGrid::March(std::vector<Cell>& queue, const CellBox& limitIn)
{
    if (!m_update.running && m_vertices.free.empty()) {
        MarchParallel(queue, limitIn);
        return;
    }
    const CellBox limit = limitIn.Intersection(m_domain);
    WaveScratch& wave = m_wave;
    while (!queue.empty()) {
        // Depth first in batches: the newest cells are the neighbours of the last batch, so
        // the walk stays in the bricks it just touched.
        const std::size_t take = std::min<std::size_t>(queue.size(), kBatchCells);
        // Up to 128 cells are taken from the back of the queue, and the queue is shortened by the
        // same count. The next batch is made of the neighbours that ClassifyWave pushed last.
        wave.cells.assign(queue.end() - take, queue.end());
        queue.resize(queue.size() - take);
        QueueWaveCorners();
        EvaluatePending();
        ClassifyWave(limit, queue);
        SolveRootsParallel(wave.jobs.data(), wave.jobs.size());
        wave.jobs.clear();
        PlanAndCommit(wave.surfaceCells.data(), wave.surfaceCells.size());
    }
}

// Fills wave.refs one-for-one with wave.cells. ClassifyWave indexes both by the same position, so
// it relies on this having run for the same batch.
void SurfaceGrid::QueueWaveCorners()
{
    WaveScratch& wave = m_wave;
    wave.refs.resize(wave.cells.size());
    // Corner data of the whole batch is asked for from memory at once, not one miss at a time.
    for (std::size_t w = 0; w < wave.cells.size(); ++w) {
        CellRef& r = wave.refs[w];
        Resolve(wave.cells[w], r);
        // Only even q is prefetched. Each odd corner lies one step along i from the even corner
        // before it.
        for (int q = 0; q < 8; q += 2) __builtin_prefetch(&r.b[q]->corner[r.l[q]], 1);
    }
    for (std::size_t w = 0; w < wave.cells.size(); ++w) {
        const Cell& c = wave.cells[w];
        const CellRef& r = wave.refs[w];
        const bool border = TouchesBorder(c);
        for (int q = 0; q < 8; ++q) {
            // Border corners are never evaluated. Readers treat them as isoValue - 1, which keeps
            // the surface closed at the domain's edge.
            if (border && OnBorder(CornerOf(c, q))) continue;
            Brick* b = r.b[q];
            const int l = r.l[q];
            // A corner is queued when it has no value yet (NaN). During an update it is also
            // queued when it is marked stale.
            if (!std::isnan(b->corner[l].value) && (!m_update.running || !TestBit(b->staleValue, unsigned(l)))) continue;
            QueueCorner(b, l, CornerOf(c, q));
        }
    }
}

void SurfaceGrid::ClassifyWave(const CellBox& limit, std::vector<Cell>& queue)
{
    static constexpr int kLocalStride[3] = {1, 8, 64};
    const float iso = m_options.isoValue;
    const bool updating = m_update.running;
    WaveScratch& wave = m_wave;
    wave.surfaceCells.clear();
    wave.jobs.clear();
    for (std::size_t w = 0; w < wave.cells.size(); ++w) {
        const Cell& c = wave.cells[w];
        const CellRef& r = wave.refs[w];
        SurfaceCell sc;
        sc.config = 0;
        const bool border = TouchesBorder(c);
        for (int q = 0; q < 8; ++q) {
            // Corner q sets config bit q when its value is above iso. Config 0 or 255 means no
            // edge crosses, so the cell is skipped without being marked.
            sc.values[q] = border && OnBorder(CornerOf(c, q)) ? m_options.isoValue - 1.0f : r.b[q]->corner[r.l[q]].value;
            if (sc.values[q] > iso) sc.config |= 1u << q;
        }
        if (sc.config == 0 || sc.config == 255) continue;
        sc.i = c.i;
        sc.j = c.j;
        sc.k = c.k;
        const CubeConfigInfo& info = ConfigInfo(sc.config);
        // During an update, a cell from before whose corners all kept their values keeps
        // its triangles and vertices.
        bool keep = updating && (r.b[0]->cell[r.l[0]] & kOld) && !MeetsChanged(c, CornerOf(c, 7));
        // Keeping also needs every crossed edge to still hold a vertex. A kept cell is still
        // flagged and still queues its neighbours, but it is not planned again.
        for (int q = 0; keep && q < 8; ++q)
            if (TestBit(r.b[q]->changedValue, r.l[q])) keep = false;
        for (int e = 0; keep && e < 12; ++e)
            if (((info.crossedEdges >> e) & 1) && r.b[kEdgeCorner[e][0]]->corner[r.l[kEdgeCorner[e][0]]].edge[e / 4] == kNone)
                keep = false;
        r.b[0]->cell[r.l[0]] |= keep ? (kSurface | kKept) : kSurface;
        for (int e = 0; e < 12; ++e) {
            if (!((info.crossedEdges >> e) & 1)) {
                sc.vertex[e] = kNone;
                continue;
            }
            const int c0 = kEdgeCorner[e][0], c1 = kEdgeCorner[e][1];
            Brick* eb = r.b[c0];
            // Each edge is stored at its lower corner c0, under axis e/4 (edges come in four per
            // axis). Its bit in edgeMask and staleEdge is 3 times the corner's local index plus
            // the axis.
            const unsigned bit = 3u * r.l[c0] + unsigned(e / 4);
            std::uint32_t* slot = &eb->corner[r.l[c0]].edge[e / 4];
            // A stale vertex is checked at most once, because its stale bit is cleared here. It is
            // dropped if either end or the span between them changed, and its number goes to
            // replacedVertices.
            if (updating && *slot != kNone && TestBit(eb->staleEdge, bit)) {
                // A vertex from before: still right when the edge's ends kept their values.
                ClearBit(eb->staleEdge, bit);
                if (TestBit(eb->changedValue, r.l[c0]) || TestBit(r.b[c1]->changedValue, r.l[c1]) ||
                    MeetsChanged(CornerOf(c, c0), CornerOf(c, c1))) {
                    m_update.replacedVertices.push_back(*slot);
                    *slot = kNone;
                    --eb->numEdges;
                    ClearBit(eb->edgeMask, bit);
                }
            }
            if (*slot == kNone) {
                *slot = NewVertex();
                // The vertex flags keep the edge's axis from bit 4 upwards.
                m_vertices.flags[*slot] |= std::uint8_t((e / 4) << 4);
                const Cell low = CornerOf(c, c0);
                if (m_options.keepCellTriangles) m_vertices.home[*slot] = Key(low);
                ++eb->numEdges;
                SetBit(eb->edgeMask, bit);
                RootJob job;
                job.vertex = *slot;
                job.p0 = CornerPoint(low);
                const Wml::Vector3f p1 = CornerPoint(CornerOf(c, c1));
                job.d = p1 - job.p0;
                job.fa = sc.values[c0] - iso;
                job.fb = sc.values[c1] - iso;
                // fa and fb are measured from iso, so the root lies where they change sign.
                // outward points from the end above iso towards the end below it.
                job.outward = job.fa > 0.0f ? job.d : -job.d;
                wave.jobs.push_back(job);
            }
            sc.vertex[e] = *slot;
        }
        const int ci[3] = {c.i, c.j, c.k};
        for (int f = 0; f < 6; ++f) {
            if (!((info.mixedFaces >> f) & 1)) continue;
            const int axis = f / 2;
            int n[3] = {c.i, c.j, c.k};
            std::uint8_t* flags;
            if (f & 1) {
                ++n[axis];
                if (!limit.Contains(n[0], n[1], n[2])) continue;
                // The neighbour on the + side has its low corner at this cell's corner 1<<axis.
                // Its cell flags live in that corner's slot, which is already resolved.
                flags = &r.b[1 << axis]->cell[r.l[1 << axis]];
            } else {
                --n[axis];
                if (!limit.Contains(n[0], n[1], n[2])) continue;
                // On the - side, the neighbour is in the same brick unless this cell's coordinate
                // sits at local 0 on that axis, and then it is looked up.
                flags = (ci[axis] & 7) ? &r.b[0]->cell[r.l[0] - kLocalStride[axis]] : CellFlags(Cell{n[0], n[1], n[2]});
            }
            // kVisited is set when a cell is queued, so each cell enters the queue at most once
            // however many faces lead to it.
            if (*flags & kVisited) continue;
            *flags |= kVisited;
            queue.push_back(Cell{n[0], n[1], n[2]});
        }
        if (!keep) wave.surfaceCells.push_back(sc);
    }
}

void SurfaceGrid::PlanTriangles(const SurfaceCell* cells, std::size_t count, MeshPlan& plan) const
{
    plan.triangleCount = plan.vertexCount = 0;
    plan.cells.clear();
    plan.counts = EvaluationCounts();
    // The buffers are grown to the worst case for this count and never shrunk, so PlanCell can
    // write through raw pointers without checks.
    if (plan.triangles.size() < 3 * kMaxCellTriangles * count) plan.triangles.resize(3 * kMaxCellTriangles * count);
    if (plan.vertices.size() < kMaxCellVertices * count) plan.vertices.resize(kMaxCellVertices * count);
    for (std::size_t s = 0; s < count; ++s) PlanCell(cells[s], plan);
}

void SurfaceGrid::PlanCell(const SurfaceCell& sc, MeshPlan& plan) const
{
    const float iso = m_options.isoValue;
    const std::vector<Wml::Vector3f>& positions = m_vertices.positions;
    const CubeConfigInfo& info = ConfigInfo(sc.config);
    unsigned int decisions = 0;
    for (int f = 0; f < 6; ++f)
        if (((info.ambiguousFaces >> f) & 1) && FaceJoinsInside(sc.values, f, iso)) decisions |= 1u << f;
    // Each ambiguous face's bit says whether it joins the inside corners. Together with config,
    // these bits pick the loop set.
    const CubeLoops& L = Loops(sc.config, decisions);
    const std::uint32_t firstVertex = plan.vertexCount;
    PlannedCell out{0, 0, false, Wml::Vector3f::ZERO};
    std::uint32_t* tri = plan.triangles.data() + plan.triangleCount;
    auto triangle = [&tri](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        tri[0] = a;
        tri[1] = b;
        tri[2] = c;
        tri += 3;
    };
    auto newVertex = [&](const PlannedVertex& v) {
        plan.vertices[plan.vertexCount] = v;
        // A planned vertex is named by kPlannedVertex or'ed with its index counted from the cell's
        // first planned vertex. CommitTriangles swaps it for a real vertex number.
        return kPlannedVertex | (plan.vertexCount++ - firstVertex);
    };
    int offset = 0;
    for (int l = 0; l < L.numLoops; ++l) {
        const int n = L.loopSize[l];
        std::uint32_t poly[12];
        for (int a = 0; a < n; ++a) poly[a] = sc.vertex[L.edges[offset + a]];
        offset += n;
        Wml::Vector3f feature;
        // Kobbelt et al.'s ~26 degrees for sharpening; lines alone ask for a clear crease (~45
        // degrees) so that small smooth blobs on a coarse grid do not sprout lines. A cell
        // keeps the crease point of its first loop that has one.
        if (!m_options.sharpFeatures && m_options.featureLines && FeaturePoint(poly, n, sc, 0.7f, feature) && !out.crease) {
            out.crease = true;
            out.creasePoint = feature;
        }
        // With sharpFeatures on, crease points for feature lines are not recorded. The two options
        // are used one at a time.
        if (m_options.sharpFeatures && n >= 3 && FeaturePoint(poly, n, sc, 0.9f, feature)) {
            float gx, gy, gz;
            m_field->Gradient(feature[0], feature[1], feature[2], gx, gy, gz, nullptr);
            ++plan.counts.gradients;
            Wml::Vector3f nrm(-gx, -gy, -gz);
            // The negated gradient serves as the normal. When it is zero or NaN, the sum of the
            // loop's normals is used instead.
            if (!(nrm.Normalize() > 0.0f)) {
                nrm = Wml::Vector3f::ZERO;
                for (int a = 0; a < n; ++a) nrm += m_vertices.normals[poly[a]];
                nrm.Normalize();
            }
            const std::uint32_t fv = newVertex(PlannedVertex{feature, nrm, true});
            // Feature vertex first: ConnectFeatures relies on it.
            for (int a = 0; a < n; ++a) triangle(fv, poly[a], poly[(a + 1) % n]);
            continue;
        }
        if (n == 3) {
            triangle(poly[0], poly[1], poly[2]);
            continue;
        }
        // Clip the ear with the shortest closing diagonal each time (no slivers across the loop).
        // A diagonal between two vertices on one cube face could also be chosen by the cell on
        // the other side of that face, giving an edge of four triangles: such diagonals are not
        // used, and a loop that has no other way is fanned around a new centre vertex.
        std::uint8_t edgeOf[12];
        // edgeOf follows the cell edges of the loop's vertices. It is shifted in step with poly so
        // both stay aligned as ears are removed.
        for (int a = 0; a < n; ++a) edgeOf[a] = L.edges[offset - n + a];
        int m = n;
        bool stuck = false;
        while (m > 3) {
            int best = -1;
            float bestLen = std::numeric_limits<float>::max();
            for (int a = 0; a < m; ++a) {
                const int prev = (a + m - 1) % m, next = (a + 1) % m;
                // EdgeFaces gives the faces each edge lies on. A shared face means the diagonal
                // from prev to next would lie on that face, so that ear is not used.
                if (EdgeFaces(edgeOf[prev]) & EdgeFaces(edgeOf[next])) continue;
                const float len = (positions[poly[prev]] - positions[poly[next]]).SquaredLength();
                if (len < bestLen) {
                    bestLen = len;
                    best = a;
                }
            }
            if (best < 0) {
                stuck = true;
                break;
            }
            // The ear at best is clipped and its vertex removed by shifting the rest left. For
            // example, a 5-loop clips two ears and then closes with the last triangle.
            triangle(poly[(best + m - 1) % m], poly[best], poly[(best + 1) % m]);
            for (int a = best; a + 1 < m; ++a) {
                poly[a] = poly[a + 1];
                edgeOf[a] = edgeOf[a + 1];
            }
            --m;
        }
        if (!stuck) {
            triangle(poly[0], poly[1], poly[2]);
            continue;
        }
        // The centre fan covers only the m vertices that are left. Ears clipped before getting
        // stuck keep their triangles.
        const std::uint32_t cv = newVertex(CentreVertex(poly, m, plan.counts));
        for (int a = 0; a < m; ++a) triangle(cv, poly[a], poly[(a + 1) % m]);
    }
    // triangleCount counts corner indices, three per triangle, not triangles. Commit code divides
    // by 3 for that reason.
    plan.triangleCount = static_cast<std::uint32_t>(tri - plan.triangles.data());
    out.triangleEnd = plan.triangleCount;
    out.vertexEnd = plan.vertexCount;
    plan.cells.push_back(out);
}

// Starts from the loop's centroid, then takes at most two steps of p minus g times (v - iso) over
// |g|². A step stops at a near-zero gradient or at a move longer than half a cell, which also
// catches NaN.
SurfaceGrid::PlannedVertex SurfaceGrid::CentreVertex(const std::uint32_t* loop, int n, EvaluationCounts& counts) const
{
    Wml::Vector3f p = Wml::Vector3f::ZERO, nrm = Wml::Vector3f::ZERO;
    for (int a = 0; a < n; ++a) {
        p += m_vertices.positions[loop[a]];
        nrm += m_vertices.normals[loop[a]];
    }
    p /= float(n);
    // Two Newton steps towards the surface along the gradient.
    for (int step = 0; step < 2; ++step) {
        float gx, gy, gz, v;
        m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, &v);
        ++counts.gradients;
        const float g2 = gx * gx + gy * gy + gz * gz;
        if (!(g2 > 1e-12f)) break;
        const float s = (v - m_options.isoValue) / g2;
        const Wml::Vector3f moved = p - Wml::Vector3f(gx, gy, gz) * s;
        if (!((moved - p).Length() <= 0.5f * m_h)) break;
        p = moved;
    }
    float gx, gy, gz;
    m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, nullptr);
    ++counts.gradients;
    // The normal is the negated gradient at the final point. If that gradient is degenerate, the
    // averaged loop normal is used.
    Wml::Vector3f g(-gx, -gy, -gz);
    if (g.Normalize() > 0.0f) nrm = g;
    else nrm.Normalize();
    return PlannedVertex{p, nrm, false};
}

void SurfaceGrid::CommitTriangles(const SurfaceCell* cells, std::size_t count, const MeshPlan& plan)
{
    m_counts.values += plan.counts.values;
    m_counts.gradients += plan.counts.gradients;
    // plan.cells lines up with cells. triangleBegin and vertexBegin walk each cell's range in the
    // shared plan arrays.
    std::uint32_t triangleBegin = 0, vertexBegin = 0;
    std::uint32_t made[kMaxCellVertices];
    for (std::size_t s = 0; s < count; ++s) {
        const SurfaceCell& sc = cells[s];
        const PlannedCell& pc = plan.cells[s];
        const std::uint64_t cellKey = Key(sc.i, sc.j, sc.k);
        Brick* cellBrick = m_options.keepCellTriangles ? BrickOf(Cell{sc.i, sc.j, sc.k}, true) : nullptr;
        // emplace keeps the first crease point stored for a cell key and does not overwrite it.
        if (pc.crease) m_features.creaseCells.emplace(cellKey, pc.creasePoint);
        const std::uint32_t* tri = plan.triangles.data() + triangleBegin;
        const std::size_t triangles = (pc.triangleEnd - triangleBegin) / 3;
        triangleBegin = pc.triangleEnd;
        // When a cell planned no vertices, vertexBegin already equals its vertexEnd, so skipping
        // the update below keeps the cursor right.
        if (pc.vertexEnd == vertexBegin) {
            // Edge vertices only (most cells).
            AddTriangles(tri, triangles, cellKey, cellBrick);
            continue;
        }
        for (std::uint32_t v = vertexBegin; v < pc.vertexEnd; ++v) {
            const PlannedVertex& pv = plan.vertices[v];
            // NewVertex allocates the real vertex, and made maps each cell-relative planned index
            // to it. This is why made only needs kMaxCellVertices entries.
            const std::uint32_t id = NewVertex();
            if (pv.feature) m_vertices.flags[id] |= kFeature;
            SetCellOwned(id, cellKey);
            m_vertices.positions[id] = pv.position;
            m_vertices.normals[id] = pv.normal;
            made[v - vertexBegin] = id;
        }
        std::uint32_t resolved[3 * kMaxCellTriangles];
        for (std::size_t n = 0; n < 3 * triangles; ++n)
            resolved[n] = (tri[n] & kPlannedVertex) ? made[tri[n] & ~kPlannedVertex] : tri[n];
        AddTriangles(resolved, triangles, cellKey, cellBrick);
        vertexBegin = pc.vertexEnd;
    }
}

}  // namespace polygonizer
}  // namespace vrkimplicit
