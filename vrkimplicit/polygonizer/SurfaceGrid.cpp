#include "vrkimplicit/polygonizer/SurfaceGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/IMesh.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"
#include "vrkimplicit/polygonizer/CubeTable.h"

namespace vrkimplicit {
namespace polygonizer {

namespace {

constexpr int kBrickBits = 3;
constexpr int kBrickSize = 1 << kBrickBits;
constexpr int kBrickCorners = kBrickSize * kBrickSize * kBrickSize;
constexpr int kKeyOffset = 1 << 20;
constexpr float kPending = -std::numeric_limits<float>::max();
// Cell flags. kOld: a surface cell from before the running update, its triangles still there;
// kKept: such a cell found unchanged, so its triangles stay.
constexpr std::uint8_t kVisited = 1, kSurface = 2, kOld = 4, kKept = 8;
// A vertex is accurate enough once the field there is this close to iso.
constexpr float kRootTolerance = 1.0e-5f;
// Cells walked per batch: large enough that one batched evaluation serves many points.
constexpr std::size_t kBatchCells = 128;

inline std::uint64_t Key(int i, int j, int k)
{
    return (std::uint64_t(std::uint32_t(i + kKeyOffset)) << 42) | (std::uint64_t(std::uint32_t(j + kKeyOffset)) << 21) |
           std::uint64_t(std::uint32_t(k + kKeyOffset));
}
inline void Unkey(std::uint64_t key, int& i, int& j, int& k)
{
    i = int((key >> 42) & 0x1FFFFF) - kKeyOffset;
    j = int((key >> 21) & 0x1FFFFF) - kKeyOffset;
    k = int(key & 0x1FFFFF) - kKeyOffset;
}
inline int Local(int i, int j, int k) { return (i & 7) | ((j & 7) << 3) | ((k & 7) << 6); }
// Bit mask of the two cube faces an edge lies on (see the edge numbering in CubeTable.h).
constexpr unsigned EdgeFaces(int e)
{
    const int axis = e / 4, u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
    return (1u << (2 * u + (e & 1))) | (1u << (2 * v + ((e >> 1) & 1)));
}

inline bool TestBit(const std::uint64_t* m, unsigned b) { return (m[b >> 6] >> (b & 63)) & 1; }
inline void SetBit(std::uint64_t* m, unsigned b) { m[b >> 6] |= std::uint64_t(1) << (b & 63); }
inline void ClearBit(std::uint64_t* m, unsigned b) { m[b >> 6] &= ~(std::uint64_t(1) << (b & 63)); }
inline bool SameBits(float a, float b)
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

// Eigen-decomposition of a symmetric 3 x 3 matrix by cyclic Jacobi rotations.
void SymmetricEigen(double a[3][3], double values[3], double vectors[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) vectors[r][c] = (r == c) ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 16; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-24) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (std::abs(a[p][q]) < 1e-30) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = vectors[k][p], vkq = vectors[k][q];
                    vectors[k][p] = c * vkp - s * vkq;
                    vectors[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    for (int i = 0; i < 3; ++i) values[i] = a[i][i];
}

}  // namespace

CellBox CellBox::Intersection(const CellBox& o) const
{
    CellBox r;
    for (int a = 0; a < 3; ++a) {
        r.lo[a] = std::max(lo[a], o.lo[a]);
        r.hi[a] = std::min(hi[a], o.hi[a]);
    }
    return r;
}

CellBox CellBox::Union(const CellBox& o) const
{
    if (Empty()) return o;
    if (o.Empty()) return *this;
    CellBox r;
    for (int a = 0; a < 3; ++a) {
        r.lo[a] = std::min(lo[a], o.lo[a]);
        r.hi[a] = std::max(hi[a], o.hi[a]);
    }
    return r;
}

bool CellBox::operator==(const CellBox& o) const
{
    for (int a = 0; a < 3; ++a)
        if (lo[a] != o.lo[a] || hi[a] != o.hi[a]) return false;
    return true;
}

struct SurfaceGrid::Brick {
    // Per corner its value and the vertices on its three edges (+x, +y, +z), side by side so a
    // cell's corners and edges share cache lines.
    struct Corner {
        float value;
        std::uint32_t edge[3];
    };
    Corner corner[kBrickCorners];
    std::uint8_t cell[kBrickCorners];
    std::uint32_t numValues;  // corners evaluated (or pending)
    std::uint32_t numEdges;   // edge slots holding a vertex
    // Triangles of the cells whose low corner is here, with that corner (regional updates).
    struct CellTriangle {
        std::uint32_t triangle;
        std::uint16_t local;
    };
    std::vector<CellTriangle> triangles;
    std::uint64_t edgeMask[3 * kBrickCorners / 64];  // slots holding a vertex
    // During a regional update: values and edge vertices from before it, not yet confirmed
    // (stale), and corners whose value it changed.
    std::uint64_t valueMask[kBrickCorners / 64];  // corners holding a value (or pending)
    std::uint64_t staleValue[kBrickCorners / 64];
    std::uint64_t changedValue[kBrickCorners / 64];
    std::uint64_t staleEdge[3 * kBrickCorners / 64];
    std::uint32_t oldTriangles;  // triangles[0, oldTriangles) are from before the update
    bool inUpdate;
    void Init()
    {
        triangles.clear();
        std::memset(edgeMask, 0, sizeof(edgeMask));
        std::memset(valueMask, 0, sizeof(valueMask));
        std::memset(staleValue, 0, sizeof(staleValue));
        std::memset(changedValue, 0, sizeof(changedValue));
        std::memset(staleEdge, 0, sizeof(staleEdge));
        oldTriangles = 0;
        inUpdate = false;
        numValues = 0;
        numEdges = 0;
        // All bits set: the value is a NaN (not evaluated) and every edge slot is kNone.
        static_assert(kNone == 0xFFFFFFFFu, "empty edge slots are all ones");
        std::memset(corner, 0xFF, sizeof(corner));
        std::memset(cell, 0, sizeof(cell));
    }
};

// Open-addressing map from brick key to brick; bricks are pooled across rebuilds.
struct SurfaceGrid::BrickMap {
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
    std::vector<std::uint64_t> keys;
    std::vector<Brick*> bricks;
    std::size_t count = 0;
    int bits = 0;
    std::vector<std::unique_ptr<Brick>> owned;
    std::size_t used = 0;  // owned[0, used) are in the map

    BrickMap() { Rehash(10); }
    void Rehash(int newBits)
    {
        std::vector<std::uint64_t> oldKeys(std::size_t(1) << newBits, kEmpty);
        std::vector<Brick*> oldBricks(std::size_t(1) << newBits, nullptr);
        oldKeys.swap(keys);
        oldBricks.swap(bricks);
        bits = newBits;
        for (std::size_t s = 0; s < oldKeys.size(); ++s)
            if (oldKeys[s] != kEmpty) Place(oldKeys[s], oldBricks[s]);
    }
    std::size_t Slot(std::uint64_t key) const { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }
    void Place(std::uint64_t key, Brick* b)
    {
        const std::size_t mask = keys.size() - 1;
        std::size_t s = Slot(key);
        while (keys[s] != kEmpty) s = (s + 1) & mask;
        keys[s] = key;
        bricks[s] = b;
    }
    Brick* Find(std::uint64_t key) const
    {
        const std::size_t mask = keys.size() - 1;
        for (std::size_t s = Slot(key);; s = (s + 1) & mask) {
            if (keys[s] == key) return bricks[s];
            if (keys[s] == kEmpty) return nullptr;
        }
    }
    Brick* Insert(std::uint64_t key)
    {
        if (2 * (count + 1) > keys.size()) Rehash(bits + 1);
        if (used == owned.size()) owned.push_back(std::make_unique<Brick>());
        Brick* b = owned[used++].get();
        b->Init();
        Place(key, b);
        ++count;
        return b;
    }
    void Clear()
    {
        std::fill(keys.begin(), keys.end(), kEmpty);
        count = 0;
        used = 0;
    }
};

struct SurfaceGrid::RootJob {
    std::uint32_t vertex;
    Wml::Vector3f p0, d;
    float a, b, fa, fb, t;
    float c, fc;  // the last end given up, for interpolation through three points
    int side;
    Wml::Vector3f outward;  // fallback normal: from the inside corner to the outside one
};

struct SurfaceGrid::SurfaceCell {
    int i, j, k;
    unsigned int config;
    float values[8];
    std::uint32_t vertex[12];
};

SurfaceGrid::SurfaceGrid() : m_bricks(std::make_unique<BrickMap>()) {}
SurfaceGrid::~SurfaceGrid() = default;

void SurfaceGrid::Reset(ScalarField* field, float cellSize, const Options& options)
{
    m_field = field;
    m_h = cellSize;
    m_options = options;
    m_bricks->Clear();
    m_lastBrickKey = ~std::uint64_t(0);
    m_lastBrick = nullptr;
    m_snaps.clear();
    m_positions.clear();
    m_normals.clear();
    m_vertexFlags.clear();
    m_vertexHome.clear();
    m_cellOwnedVertices = 0;
    m_freeVertices.clear();
    m_liveVertices = 0;
    m_triangles.clear();
    m_freeTriangles.clear();
    m_liveTriangles = 0;
    m_featureEdges.clear();
    m_featureCells.clear();
    m_counts = EvaluationCounts();
    m_exportMesh = nullptr;
    m_exportTracked = false;
    m_updating = false;
    m_updateBricks.clear();
    m_replacedVertices.clear();
    m_vertexHoles.clear();
    m_triangleHoles.clear();
    m_newVertices.clear();
    m_newTriangles.clear();
}

bool SurfaceGrid::CellsCovering(const Wml::AxisAlignedBox3f& box, float h, int pad, CellBox& cells)
{
    if (box.IsEmpty() || !(h > 0.0f)) return false;
    for (int a = 0; a < 3; ++a) {
        const double lo = std::floor(double(box.Min[a]) / h) - pad;
        const double hi = std::ceil(double(box.Max[a]) / h) + pad;
        if (!std::isfinite(lo) || !std::isfinite(hi) || lo < -kKeyOffset + 2 || hi > kKeyOffset - 2 ||
            hi - lo > kMaxCellsPerAxis)
            return false;
        cells.lo[a] = int(lo);
        cells.hi[a] = std::max(int(hi), int(lo) + 1);
    }
    return true;
}

bool SurfaceGrid::CellsAround(const Wml::AxisAlignedBox3f& box, float h, CellBox& cells)
{
    if (!CellsCovering(box, h, 1, cells)) return false;
    // Corners are sampled at float(i) * h: move each end inwards while the corner next to it is
    // still outside the box, so no corner that could have changed sits on the border.
    for (int a = 0; a < 3; ++a) {
        while (cells.hi[a] - cells.lo[a] > 2 && float(cells.lo[a] + 1) * h < box.Min[a]) ++cells.lo[a];
        while (cells.hi[a] - cells.lo[a] > 2 && float(cells.hi[a] - 1) * h > box.Max[a]) --cells.hi[a];
    }
    return true;
}

SurfaceGrid::Brick* SurfaceGrid::GetBrick(int bi, int bj, int bk, bool create)
{
    const std::uint64_t key = Key(bi, bj, bk);
    if (key == m_lastBrickKey) return m_lastBrick;
    Brick* b = m_bricks->Find(key);
    if (!b) {
        if (!create) return nullptr;
        b = m_bricks->Insert(key);
    }
    m_lastBrickKey = key;
    m_lastBrick = b;
    return b;
}

float* SurfaceGrid::ValuePtr(int i, int j, int k)
{
    return &GetBrick(i >> kBrickBits, j >> kBrickBits, k >> kBrickBits, true)->corner[Local(i, j, k)].value;
}

std::uint32_t* SurfaceGrid::EdgeSlot(int i, int j, int k, int axis)
{
    return &GetBrick(i >> kBrickBits, j >> kBrickBits, k >> kBrickBits, true)->corner[Local(i, j, k)].edge[axis];
}

bool SurfaceGrid::EdgeOpen(int i, int j, int k, int axis)
{
    Brick* b = GetBrick(i >> kBrickBits, j >> kBrickBits, k >> kBrickBits, true);
    const int l = Local(i, j, k);
    return b->corner[l].edge[axis] == kNone || (m_updating && TestBit(b->staleEdge, 3u * unsigned(l) + unsigned(axis)));
}

std::uint8_t* SurfaceGrid::CellFlags(int i, int j, int k)
{
    return &GetBrick(i >> kBrickBits, j >> kBrickBits, k >> kBrickBits, true)->cell[Local(i, j, k)];
}

Wml::Vector3f SurfaceGrid::CornerPoint(int i, int j, int k) const
{
    if (!m_snaps.empty()) {
        auto it = m_snaps.find(Key(i, j, k));
        if (it != m_snaps.end()) return it->second.position;
    }
    return LatticePoint(i, j, k);
}

float SurfaceGrid::LatticeValue(int i, int j, int k)
{
    return OnBorder(i, j, k) ? m_options.isoValue - 1.0f : *ValuePtr(i, j, k);
}

float SurfaceGrid::RawValue(int i, int j, int k)
{
    if (!m_snaps.empty()) {
        auto it = m_snaps.find(Key(i, j, k));
        if (it != m_snaps.end()) return it->second.rawValue;
    }
    return *ValuePtr(i, j, k);
}

void SurfaceGrid::QueueCorner(Brick* b, int l, int i, int j, int k)
{
    float* v = &b->corner[l].value;
    if (!std::isnan(*v)) {
        // Known, unless it is from before a running update and not yet confirmed.
        if (!m_updating || !TestBit(b->staleValue, unsigned(l))) return;
        ClearBit(b->staleValue, unsigned(l));
    } else {
        ++b->numValues;
        SetBit(b->valueMask, unsigned(l));
    }
    if (m_updating) {
        m_evalOld.push_back(*v);
        m_evalCorners.push_back(CornerRef{b, static_cast<std::uint16_t>(l)});
    }
    *v = kPending;
    m_evalPoints.push_back(LatticePoint(i, j, k));
    m_evalTargets.push_back(v);
}

void SurfaceGrid::RequestCorner(int i, int j, int k)
{
    QueueCorner(GetBrick(i >> kBrickBits, j >> kBrickBits, k >> kBrickBits, true), Local(i, j, k), i, j, k);
}

void SurfaceGrid::MarkChanged(Brick* b, int l)
{
    SetBit(b->changedValue, unsigned(l));
    if (!b->inUpdate) {
        b->inUpdate = true;
        m_updateBricks.push_back(UpdateBrick{b, 0, 0, 0});
    }
}

void SurfaceGrid::EvaluatePending()
{
    const std::size_t n = m_evalPoints.size();
    if (n == 0) return;
    m_evalResults.resize(n);
    m_field->ValueBatch(m_evalPoints.data(), m_evalResults.data(), n);
    m_counts.values += n;
    for (std::size_t s = 0; s < n; ++s) {
        const float v = m_evalResults[s];
        // A field answering NaN would stall the walk; count it as outside.
        *m_evalTargets[s] = std::isnan(v) ? m_options.isoValue - 1.0f : v;
    }
    if (m_updating) {
        for (std::size_t s = 0; s < n; ++s)
            if (!SameBits(m_evalOld[s], *m_evalTargets[s])) MarkChanged(m_evalCorners[s].b, m_evalCorners[s].l);
        m_evalOld.clear();
        m_evalCorners.clear();
    }
    m_evalPoints.clear();
    m_evalTargets.clear();
}

void SurfaceGrid::PushCell(int i, int j, int k, const CellBox& limit, std::vector<Cell>& out)
{
    if (!limit.Contains(i, j, k)) return;
    std::uint8_t* flags = CellFlags(i, j, k);
    if (*flags & kVisited) return;
    *flags |= kVisited;
    out.push_back(Cell{i, j, k});
}

void SurfaceGrid::UseSeeds(const std::vector<Wml::Vector3f>& seeds, const CellBox& cells, std::vector<Cell>& start)
{
    if (seeds.empty() || cells.Empty()) return;
    const float iso = m_options.isoValue;
    std::vector<float> seedValues(seeds.size());
    m_field->ValueBatch(seeds.data(), seedValues.data(), seeds.size());
    m_counts.values += seeds.size();

    struct Candidate {
        Wml::Vector3f position;
        float value;
    };
    std::unordered_map<std::uint64_t, Candidate> snaps;
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        const Wml::Vector3f& p = seeds[s];
        if (!(seedValues[s] > iso)) continue;
        int c[3], n[3];
        bool ok = true;
        for (int a = 0; a < 3; ++a) {
            const float x = p[a] / m_h;
            if (!std::isfinite(x) || std::abs(x) > float(kKeyOffset - 4)) ok = false;
            else {
                c[a] = int(std::floor(x));
                n[a] = int(std::lround(x));
            }
        }
        if (!ok || !cells.Contains(c[0], c[1], c[2]) || !m_domain.Contains(c[0], c[1], c[2])) continue;
        for (int q = 0; q < 8; ++q) RequestCorner(c[0] + (q & 1), c[1] + ((q >> 1) & 1), c[2] + ((q >> 2) & 1));
        EvaluatePending();
        int inside = -1;
        for (int q = 0; q < 8 && inside < 0; ++q)
            if (RawValue(c[0] + (q & 1), c[1] + ((q >> 1) & 1), c[2] + ((q >> 2) & 1)) > iso) inside = q;
        if (inside < 0) {
            // Thinner than a cell here: let the nearest corner stand at the seed.
            const bool interior = n[0] > cells.lo[0] && n[0] < cells.hi[0] && n[1] > cells.lo[1] &&
                                  n[1] < cells.hi[1] && n[2] > cells.lo[2] && n[2] < cells.hi[2];
            if (!interior) continue;
            const std::uint64_t key = Key(n[0], n[1], n[2]);
            auto it = snaps.find(key);
            if (it == snaps.end() || seedValues[s] > it->second.value ||
                (seedValues[s] == it->second.value && p < it->second.position))
                snaps[key] = Candidate{p, seedValues[s]};
            continue;
        }
        // Walk along +x from an inside corner to the first outside one.
        int x = c[0] + (inside & 1);
        const int y = c[1] + ((inside >> 1) & 1), z = c[2] + ((inside >> 2) & 1);
        bool found = false;
        while (!found && x < m_domain.hi[0]) {
            const int end = std::min(x + 8, m_domain.hi[0]);
            for (int xx = x + 1; xx <= end; ++xx) RequestCorner(xx, y, z);
            EvaluatePending();
            for (int xx = x + 1; xx <= end && !found; ++xx) {
                if (!(LatticeValue(xx, y, z) > iso)) {
                    for (int dy = -1; dy <= 0; ++dy)
                        for (int dz = -1; dz <= 0; ++dz) PushCell(xx - 1, y + dy, z + dz, cells.Intersection(m_domain), start);
                    found = true;
                }
            }
            x = end;
        }
    }
    for (const auto& [key, cand] : snaps) {
        int i, j, k;
        Unkey(key, i, j, k);
        RequestCorner(i, j, k);
        EvaluatePending();
        float* v = ValuePtr(i, j, k);
        m_snaps[key] = Snap{cand.position, *v};
        *v = cand.value;
        if (m_updating) MarkChanged(GetBrick(i >> kBrickBits, j >> kBrickBits, k >> kBrickBits, false), Local(i, j, k));
        for (int q = 0; q < 8; ++q)
            PushCell(i - (q & 1), j - ((q >> 1) & 1), k - ((q >> 2) & 1), cells.Intersection(m_domain), start);
    }
}

void SurfaceGrid::ScanCoarse(const CellBox& region, int stride, std::vector<Cell>& start)
{
    const CellBox cells = region.Intersection(m_domain);
    if (cells.Empty() || stride < 1) return;
    const float iso = m_options.isoValue;
    // Every coarse edge that meets the region, as long as its corners lie in the domain: a
    // region scan then finds exactly what a scan of the whole domain finds inside the region.
    int lo[3], n[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::max(FloorDiv(cells.lo[a], stride), CeilDiv(m_domain.lo[a], stride));
        const int hi = std::min(CeilDiv(cells.hi[a], stride), FloorDiv(m_domain.hi[a], stride));
        n[a] = hi - lo[a] + 1;
        if (n[a] < 1) return;
    }
    const std::size_t slab = std::size_t(n[0]) * n[1];
    std::vector<float> prev(slab), cur(slab);
    std::vector<Wml::Vector3f> points(slab);
    struct CoarseEdge {
        int i, j, k, axis;
    };
    std::vector<CoarseEdge> crossing;
    auto inside = [iso](float v) { return v > iso; };
    for (int kz = 0; kz < n[2]; ++kz) {
        const int k = (lo[2] + kz) * stride;
        for (int jy = 0; jy < n[1]; ++jy)
            for (int ix = 0; ix < n[0]; ++ix)
                points[std::size_t(jy) * n[0] + ix] = LatticePoint((lo[0] + ix) * stride, (lo[1] + jy) * stride, k);
        m_field->ValueBatch(points.data(), cur.data(), slab);
        m_counts.values += slab;
        crossing.clear();
        for (int jy = 0; jy < n[1]; ++jy) {
            for (int ix = 0; ix < n[0]; ++ix) {
                const std::size_t s = std::size_t(jy) * n[0] + ix;
                const int i = (lo[0] + ix) * stride, j = (lo[1] + jy) * stride;
                if (ix + 1 < n[0] && inside(cur[s]) != inside(cur[s + 1])) crossing.push_back({i, j, k, 0});
                if (jy + 1 < n[1] && inside(cur[s]) != inside(cur[s + n[0]])) crossing.push_back({i, j, k, 1});
                if (kz > 0 && inside(cur[s]) != inside(prev[s])) crossing.push_back({i, j, k - stride, 2});
            }
        }
        // Fine corners along the crossing coarse edges, all in one batch.
        for (const CoarseEdge& e : crossing) {
            int c[3] = {e.i, e.j, e.k};
            for (int step = 0; step <= stride; ++step) {
                RequestCorner(c[0], c[1], c[2]);
                ++c[e.axis];
            }
        }
        EvaluatePending();
        for (const CoarseEdge& e : crossing) {
            int c[3] = {e.i, e.j, e.k};
            for (int step = 0; step < stride; ++step) {
                int d[3] = {c[0], c[1], c[2]};
                ++d[e.axis];
                if (inside(LatticeValue(c[0], c[1], c[2])) != inside(LatticeValue(d[0], d[1], d[2])) &&
                    EdgeOpen(c[0], c[1], c[2], e.axis)) {
                    const int u = (e.axis + 1) % 3, v = (e.axis + 2) % 3;
                    for (int du = -1; du <= 0; ++du) {
                        for (int dv = -1; dv <= 0; ++dv) {
                            int q[3] = {c[0], c[1], c[2]};
                            q[u] += du;
                            q[v] += dv;
                            PushCell(q[0], q[1], q[2], cells, start);
                        }
                    }
                }
                c[e.axis] = d[e.axis];
            }
        }
        prev.swap(cur);
    }
}

std::uint32_t SurfaceGrid::NewVertex()
{
    std::uint32_t v;
    if (!m_freeVertices.empty()) {
        v = m_freeVertices.back();
        m_freeVertices.pop_back();
    } else {
        v = static_cast<std::uint32_t>(m_positions.size());
        m_positions.emplace_back();
        m_normals.emplace_back();
        m_vertexFlags.push_back(0);
        if (m_options.keepCellTriangles) m_vertexHome.push_back(0);
    }
    m_vertexFlags[v] = 1;
    ++m_liveVertices;
    if (m_exportTracked) m_newVertices.push_back(v);
    return v;
}

void SurfaceGrid::FreeVertex(std::uint32_t v)
{
    if (v >= m_vertexFlags.size() || !m_vertexFlags[v]) return;
    if (m_vertexFlags[v] & 4) --m_cellOwnedVertices;
    m_vertexFlags[v] = 0;
    m_freeVertices.push_back(v);
    --m_liveVertices;
    if (m_exportTracked && v < m_outVertex.size() && m_outVertex[v] != kNone) {
        m_vertexHoles.push_back(m_outVertex[v]);
        m_outVertex[v] = kNone;
    }
}

void SurfaceGrid::FreeTriangle(std::uint32_t t)
{
    std::uint32_t* tri = &m_triangles[3 * std::size_t(t)];
    // Centre and feature vertices (rare) go with their cell's triangles.
    if (m_cellOwnedVertices > 0)
        for (int k = 0; k < 3; ++k)
            if (m_vertexFlags[tri[k]] & 4) FreeVertex(tri[k]);
    tri[0] = kNone;
    m_freeTriangles.push_back(t);
    --m_liveTriangles;
    if (m_exportTracked && t < m_outTriangle.size() && m_outTriangle[t] != kNone) {
        m_triangleHoles.push_back(m_outTriangle[t]);
        m_outTriangle[t] = kNone;
    }
}

void SurfaceGrid::SetCellOwned(std::uint32_t v, std::uint64_t cellKey)
{
    m_vertexFlags[v] |= 4;
    ++m_cellOwnedVertices;
    if (m_options.keepCellTriangles) m_vertexHome[v] = cellKey;
}

void SurfaceGrid::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint64_t cellKey, Brick* cellBrick)
{
    std::size_t t;
    if (!m_freeTriangles.empty()) {
        t = m_freeTriangles.back();
        m_freeTriangles.pop_back();
    } else {
        t = m_triangles.size() / 3;
        m_triangles.resize(m_triangles.size() + 3);
    }
    m_triangles[3 * t] = a;
    m_triangles[3 * t + 1] = b;
    m_triangles[3 * t + 2] = c;
    if (m_options.keepCellTriangles) {
        int i, j, k;
        Unkey(cellKey, i, j, k);
        cellBrick->triangles.push_back(
            Brick::CellTriangle{static_cast<std::uint32_t>(t), static_cast<std::uint16_t>(Local(i, j, k))});
    }
    ++m_liveTriangles;
    if (m_exportTracked) m_newTriangles.push_back(static_cast<std::uint32_t>(t));
}

void SurfaceGrid::Resolve(const Cell& c, CellRef& r)
{
    static constexpr std::uint16_t kOffset[8] = {0, 1, 8, 9, 64, 65, 72, 73};
    if ((c.i & 7) < 7 && (c.j & 7) < 7 && (c.k & 7) < 7) {
        Brick* b = GetBrick(c.i >> kBrickBits, c.j >> kBrickBits, c.k >> kBrickBits, true);
        const int base = Local(c.i, c.j, c.k);
        for (int q = 0; q < 8; ++q) {
            r.b[q] = b;
            r.l[q] = static_cast<std::uint16_t>(base + kOffset[q]);
        }
        return;
    }
    for (int q = 0; q < 8; ++q) {
        const int i = c.i + (q & 1), j = c.j + ((q >> 1) & 1), k = c.k + ((q >> 2) & 1);
        r.b[q] = GetBrick(i >> kBrickBits, j >> kBrickBits, k >> kBrickBits, true);
        r.l[q] = static_cast<std::uint16_t>(Local(i, j, k));
    }
}

void SurfaceGrid::March(std::vector<Cell>& queue, const CellBox& limitIn)
{
    static constexpr int kLocalStride[3] = {1, 8, 64};
    const CellBox limit = limitIn.Intersection(m_domain);
    const float iso = m_options.isoValue;
    while (!queue.empty()) {
        // Depth first in batches: the newest cells are the neighbours of the last batch, so
        // the walk stays in the bricks it just touched.
        const std::size_t take = std::min<std::size_t>(queue.size(), kBatchCells);
        m_wave.assign(queue.end() - take, queue.end());
        queue.resize(queue.size() - take);
        m_refs.resize(m_wave.size());
        // Corner data of the whole batch is asked for from memory at once, not one miss at a time.
        for (std::size_t w = 0; w < m_wave.size(); ++w) {
            CellRef& r = m_refs[w];
            Resolve(m_wave[w], r);
            for (int q = 0; q < 8; q += 2) __builtin_prefetch(&r.b[q]->corner[r.l[q]], 1);
        }
        for (std::size_t w = 0; w < m_wave.size(); ++w) {
            const Cell& c = m_wave[w];
            const CellRef& r = m_refs[w];
            const bool border = TouchesBorder(c);
            for (int q = 0; q < 8; ++q) {
                if (border && OnBorder(c.i + (q & 1), c.j + ((q >> 1) & 1), c.k + ((q >> 2) & 1))) continue;
                Brick* b = r.b[q];
                const int l = r.l[q];
                if (!std::isnan(b->corner[l].value) && (!m_updating || !TestBit(b->staleValue, unsigned(l)))) continue;
                QueueCorner(b, l, c.i + (q & 1), c.j + ((q >> 1) & 1), c.k + ((q >> 2) & 1));
            }
        }
        EvaluatePending();

        m_surfaceCells.clear();
        m_jobs.clear();
        for (std::size_t w = 0; w < m_wave.size(); ++w) {
            const Cell& c = m_wave[w];
            const CellRef& r = m_refs[w];
            SurfaceCell sc;
            sc.config = 0;
            const bool border = TouchesBorder(c);
            for (int q = 0; q < 8; ++q) {
                sc.values[q] = border && OnBorder(c.i + (q & 1), c.j + ((q >> 1) & 1), c.k + ((q >> 2) & 1))
                                   ? m_options.isoValue - 1.0f
                                   : r.b[q]->corner[r.l[q]].value;
                if (sc.values[q] > iso) sc.config |= 1u << q;
            }
            if (sc.config == 0 || sc.config == 255) continue;
            sc.i = c.i;
            sc.j = c.j;
            sc.k = c.k;
            const CubeConfigInfo& info = ConfigInfo(sc.config);
            // During an update, a cell from before whose corners all kept their values keeps
            // its triangles and vertices.
            bool keep = m_updating && (r.b[0]->cell[r.l[0]] & kOld);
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
                const unsigned bit = 3u * r.l[c0] + unsigned(e / 4);
                std::uint32_t* slot = &eb->corner[r.l[c0]].edge[e / 4];
                if (m_updating && *slot != kNone && TestBit(eb->staleEdge, bit)) {
                    // A vertex from before: still right when the edge's ends kept their values.
                    ClearBit(eb->staleEdge, bit);
                    if (TestBit(eb->changedValue, r.l[c0]) || TestBit(r.b[c1]->changedValue, r.l[c1])) {
                        m_replacedVertices.push_back(*slot);
                        *slot = kNone;
                        --eb->numEdges;
                        ClearBit(eb->edgeMask, bit);
                    }
                }
                if (*slot == kNone) {
                    *slot = NewVertex();
                    m_vertexFlags[*slot] |= std::uint8_t((e / 4) << 4);
                    if (m_options.keepCellTriangles)
                        m_vertexHome[*slot] = Key(c.i + (c0 & 1), c.j + ((c0 >> 1) & 1), c.k + ((c0 >> 2) & 1));
                    ++eb->numEdges;
                    SetBit(eb->edgeMask, bit);
                    RootJob job;
                    job.vertex = *slot;
                    job.p0 = CornerPoint(c.i + (c0 & 1), c.j + ((c0 >> 1) & 1), c.k + ((c0 >> 2) & 1));
                    const Wml::Vector3f p1 = CornerPoint(c.i + (c1 & 1), c.j + ((c1 >> 1) & 1), c.k + ((c1 >> 2) & 1));
                    job.d = p1 - job.p0;
                    job.fa = sc.values[c0] - iso;
                    job.fb = sc.values[c1] - iso;
                    job.outward = job.fa > 0.0f ? job.d : -job.d;
                    m_jobs.push_back(job);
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
                    flags = &r.b[1 << axis]->cell[r.l[1 << axis]];
                } else {
                    --n[axis];
                    if (!limit.Contains(n[0], n[1], n[2])) continue;
                    flags = (ci[axis] & 7) ? &r.b[0]->cell[r.l[0] - kLocalStride[axis]] : CellFlags(n[0], n[1], n[2]);
                }
                if (*flags & kVisited) continue;
                *flags |= kVisited;
                queue.push_back(Cell{n[0], n[1], n[2]});
            }
            if (!keep) m_surfaceCells.push_back(sc);
        }
        SolveRoots();
        for (const SurfaceCell& sc : m_surfaceCells) Triangulate(sc);
    }
}

bool SurfaceGrid::Advance(RootJob& j, float f)
{
    // Keep the bracket [a, b]; the end it replaces becomes the third point c.
    int side;
    if ((f > 0.0f) == (j.fa > 0.0f)) {
        j.c = j.a;
        j.fc = j.fa;
        j.a = j.t;
        j.fa = f;
        side = -1;
    } else {
        j.c = j.b;
        j.fc = j.fb;
        j.b = j.t;
        j.fb = f;
        side = 1;
    }
    // Inverse quadratic interpolation through the three points (fast on smooth fields);
    // a secant step when it leaves the bracket, bisection when one end is stuck.
    double t = -1.0;
    const double fa = j.fa, fb = j.fb, fc = j.fc;
    if (fa != fc && fb != fc) {
        t = j.a * fb * fc / ((fa - fb) * (fa - fc)) + j.b * fa * fc / ((fb - fa) * (fb - fc)) +
            j.c * fa * fb / ((fc - fa) * (fc - fb));
    }
    const double margin = 1e-3 * (j.b - j.a);
    if (!(t > j.a + margin && t < j.b - margin)) {
        t = side == j.side ? 0.5 * (j.a + j.b) : j.a + (j.b - j.a) * (fa / (fa - fb));
    }
    j.side = side;
    j.t = float(t);
    return j.b - j.a > 1.0e-5f;
}

void SurfaceGrid::SetNormal(std::uint32_t vertex, float gx, float gy, float gz, const Wml::Vector3f& outward)
{
    Wml::Vector3f nrm(-gx, -gy, -gz);
    if (!(nrm.Normalize() > 0.0f) || !std::isfinite(nrm[0])) {
        nrm = outward;
        nrm.Normalize();
    }
    m_normals[vertex] = nrm;
}

void SurfaceGrid::SolveRoots()
{
    if (m_jobs.empty()) return;
    const float iso = m_options.isoValue;
    std::vector<std::uint32_t>& active = m_activeJobs;
    active.clear();
    // A gradient at the current point gives the field there, its slope along the edge and the
    // normal. When a Newton step from there is predicted to land within the tolerance (its
    // error is about half the edge's curvature, taken from the parabola through the bracket's
    // ends and that point, times the step squared), the step places the vertex and the same
    // gradient is its normal. Otherwise the step, while it stays inside the bracket, is the next
    // point (a few rounds); vertices that do not settle so are refined by values below.
    for (std::uint32_t s = 0; s < m_jobs.size(); ++s) {
        RootJob& j = m_jobs[s];
        j.a = 0.0f;
        j.b = 1.0f;
        j.c = 0.0f;
        j.fc = j.fa;
        j.side = 0;
        j.t = std::clamp(j.fa / (j.fa - j.fb), 1.0e-4f, 1.0f - 1.0e-4f);
        active.push_back(s);
    }
    // Each round is one of the vertex's refinement steps.
    const unsigned int rounds = std::min(3u, std::max(1u, m_options.refinementSteps));
    for (unsigned int round = 0; round < rounds && !active.empty(); ++round) {
        std::size_t kept = 0;
        for (std::uint32_t s : active) {
            RootJob& j = m_jobs[s];
            const Wml::Vector3f p = j.p0 + j.d * j.t;
            float gx, gy, gz, v;
            m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, &v);
            ++m_counts.gradients;
            const float f = v - iso;
            if (std::abs(f) <= kRootTolerance) {
                m_positions[j.vertex] = p;
                SetNormal(j.vertex, gx, gy, gz, j.outward);
                continue;
            }
            if (std::isnan(f)) {
                m_refined.push_back(s);
                continue;
            }
            const float slope = gx * j.d[0] + gy * j.d[1] + gz * j.d[2];
            float next = -1.0f;
            if (std::isfinite(slope) && slope != 0.0f && (slope > 0.0f) == (j.fb > j.fa)) {
                const float step = -f / slope, t = j.t + step;
                const float curvature = 2.0f * ((j.fb - f) / (j.b - j.t) - (f - j.fa) / (j.t - j.a)) / (j.b - j.a);
                const float margin = 1.0e-4f;
                if (t > std::max(j.a, margin) && t < std::min(j.b, 1.0f - margin)) {
                    if (0.5f * std::abs(curvature) * step * step <= 0.5f * kRootTolerance) {
                        m_positions[j.vertex] = j.p0 + j.d * t;
                        SetNormal(j.vertex, gx, gy, gz, j.outward);
                        continue;
                    }
                    next = t;
                }
            }
            // Narrow the bracket with this point; a usable step becomes the next point.
            const bool more = Advance(j, f);
            if (next >= 0.0f && next > j.a && next < j.b) j.t = next;
            else if (!more) {
                m_refined.push_back(s);
                continue;
            }
            if (round + 1 < rounds) active[kept++] = s;
            else m_refinedActive.push_back(s);
        }
        active.resize(kept);
    }
    active.swap(m_refinedActive);
    m_refinedActive.clear();
    for (std::uint32_t s : active) m_refined.push_back(s);
    for (unsigned int step = rounds; step < m_options.refinementSteps && !active.empty(); ++step) {
        for (std::uint32_t s : active) m_evalPoints.push_back(m_jobs[s].p0 + m_jobs[s].d * m_jobs[s].t);
        const std::size_t n = m_evalPoints.size();
        m_evalResults.resize(n);
        m_field->ValueBatch(m_evalPoints.data(), m_evalResults.data(), n);
        m_counts.values += n;
        m_evalPoints.clear();
        std::size_t kept = 0;
        for (std::size_t q = 0; q < n; ++q) {
            RootJob& j = m_jobs[active[q]];
            const float f = m_evalResults[q] - iso;
            if (std::abs(f) <= kRootTolerance || std::isnan(f)) continue;
            if (Advance(j, f)) active[kept++] = active[q];
        }
        active.resize(kept);
    }
    for (std::uint32_t s : m_refined) {
        const RootJob& j = m_jobs[s];
        const float t = std::clamp(j.t, 1.0e-4f, 1.0f - 1.0e-4f);
        const Wml::Vector3f p = j.p0 + j.d * t;
        m_positions[j.vertex] = p;
        float gx, gy, gz;
        m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, nullptr);
        ++m_counts.gradients;
        SetNormal(j.vertex, gx, gy, gz, j.outward);
    }
    m_refined.clear();
    m_jobs.clear();
}

bool SurfaceGrid::FeaturePoint(const std::uint32_t* loop, int n, const SurfaceCell& sc, float cosSharp, Wml::Vector3f& point)
{
    // A feature where the normals in the cell open wider than the given angle.
    float minDot = 1.0f;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) minDot = std::min(minDot, m_normals[loop[a]].Dot(m_normals[loop[b]]));
    if (minDot >= cosSharp) return false;
    double m[3] = {0, 0, 0};
    for (int a = 0; a < n; ++a)
        for (int d = 0; d < 3; ++d) m[d] += m_positions[loop[a]][d];
    for (double& x : m) x /= n;
    // Least squares over the tangent planes, relative to the centroid; small eigenvalues are
    // dropped so an edge (rank 2) gives the crease point nearest the centroid.
    double A[3][3] = {}, b[3] = {};
    for (int a = 0; a < n; ++a) {
        const Wml::Vector3f& nv = m_normals[loop[a]];
        const Wml::Vector3f& pv = m_positions[loop[a]];
        const double off = nv[0] * (pv[0] - m[0]) + nv[1] * (pv[1] - m[1]) + nv[2] * (pv[2] - m[2]);
        for (int r = 0; r < 3; ++r) {
            b[r] += nv[r] * off;
            for (int c = 0; c < 3; ++c) A[r][c] += double(nv[r]) * nv[c];
        }
    }
    double values[3], vectors[3][3];
    SymmetricEigen(A, values, vectors);
    const double top = std::max({values[0], values[1], values[2]});
    double x[3] = {0, 0, 0};
    for (int e = 0; e < 3; ++e) {
        if (values[e] < 0.1 * top) continue;
        const double proj = (vectors[0][e] * b[0] + vectors[1][e] * b[1] + vectors[2][e] * b[2]) / values[e];
        for (int d = 0; d < 3; ++d) x[d] += proj * vectors[d][e];
    }
    const int cell[3] = {sc.i, sc.j, sc.k};
    for (int d = 0; d < 3; ++d) {
        point[d] = float(m[d] + x[d]);
        const float lo = float(cell[d]) * m_h, hi = float(cell[d] + 1) * m_h;
        if (!(point[d] >= lo - 0.5f * m_h && point[d] <= hi + 0.5f * m_h)) return false;
    }
    return true;
}

void SurfaceGrid::Triangulate(const SurfaceCell& sc)
{
    const float iso = m_options.isoValue;
    const CubeConfigInfo& info = ConfigInfo(sc.config);
    unsigned int decisions = 0;
    for (int f = 0; f < 6; ++f)
        if (((info.ambiguousFaces >> f) & 1) && FaceJoinsInside(sc.values, f, iso)) decisions |= 1u << f;
    const CubeLoops& L = Loops(sc.config, decisions);
    const std::uint64_t cellKey = Key(sc.i, sc.j, sc.k);
    Brick* cellBrick =
        m_options.keepCellTriangles ? GetBrick(sc.i >> kBrickBits, sc.j >> kBrickBits, sc.k >> kBrickBits, true) : nullptr;
    int offset = 0;
    for (int l = 0; l < L.numLoops; ++l) {
        const int n = L.loopSize[l];
        std::uint32_t poly[12];
        for (int a = 0; a < n; ++a) poly[a] = sc.vertex[L.edges[offset + a]];
        offset += n;
        Wml::Vector3f feature;
        // Kobbelt et al.'s ~26 degrees for sharpening; lines alone ask for a clear crease (~45
        // degrees) so that small smooth blobs on a coarse grid do not sprout lines.
        if (!m_options.sharpFeatures && m_options.featureLines && FeaturePoint(poly, n, sc, 0.7f, feature))
            m_featureCells.emplace(cellKey, feature);
        if (m_options.sharpFeatures && n >= 3 && FeaturePoint(poly, n, sc, 0.9f, feature)) {
            const std::uint32_t fv = NewVertex();
            m_vertexFlags[fv] |= 2;
            SetCellOwned(fv, cellKey);
            m_positions[fv] = feature;
            float gx, gy, gz;
            m_field->Gradient(feature[0], feature[1], feature[2], gx, gy, gz, nullptr);
            ++m_counts.gradients;
            Wml::Vector3f nrm(-gx, -gy, -gz);
            if (!(nrm.Normalize() > 0.0f)) {
                nrm = Wml::Vector3f::ZERO;
                for (int a = 0; a < n; ++a) nrm += m_normals[poly[a]];
                nrm.Normalize();
            }
            m_normals[fv] = nrm;
            // Feature vertex first: ConnectFeatures relies on it.
            for (int a = 0; a < n; ++a) AddTriangle(fv, poly[a], poly[(a + 1) % n], cellKey, cellBrick);
            continue;
        }
        if (n == 3) {
            AddTriangle(poly[0], poly[1], poly[2], cellKey, cellBrick);
            continue;
        }
        // Clip the ear with the shortest closing diagonal each time (no slivers across the loop).
        // A diagonal between two vertices on one cube face could also be chosen by the cell on
        // the other side of that face, giving an edge of four triangles: such diagonals are not
        // used, and a loop that has no other way is fanned around a new centre vertex.
        std::uint8_t edgeOf[12];
        for (int a = 0; a < n; ++a) edgeOf[a] = L.edges[offset - n + a];
        int m = n;
        bool stuck = false;
        while (m > 3) {
            int best = -1;
            float bestLen = std::numeric_limits<float>::max();
            for (int a = 0; a < m; ++a) {
                const int prev = (a + m - 1) % m, next = (a + 1) % m;
                if (EdgeFaces(edgeOf[prev]) & EdgeFaces(edgeOf[next])) continue;
                const float len = (m_positions[poly[prev]] - m_positions[poly[next]]).SquaredLength();
                if (len < bestLen) {
                    bestLen = len;
                    best = a;
                }
            }
            if (best < 0) {
                stuck = true;
                break;
            }
            AddTriangle(poly[(best + m - 1) % m], poly[best], poly[(best + 1) % m], cellKey, cellBrick);
            for (int a = best; a + 1 < m; ++a) {
                poly[a] = poly[a + 1];
                edgeOf[a] = edgeOf[a + 1];
            }
            --m;
        }
        if (!stuck) {
            AddTriangle(poly[0], poly[1], poly[2], cellKey, cellBrick);
            continue;
        }
        const std::uint32_t cv = CentreVertex(poly, m);
        SetCellOwned(cv, cellKey);
        for (int a = 0; a < m; ++a) AddTriangle(cv, poly[a], poly[(a + 1) % m], cellKey, cellBrick);
    }
}

std::uint32_t SurfaceGrid::CentreVertex(const std::uint32_t* loop, int n)
{
    Wml::Vector3f p = Wml::Vector3f::ZERO, nrm = Wml::Vector3f::ZERO;
    for (int a = 0; a < n; ++a) {
        p += m_positions[loop[a]];
        nrm += m_normals[loop[a]];
    }
    p /= float(n);
    // Two Newton steps towards the surface along the gradient.
    for (int step = 0; step < 2; ++step) {
        float gx, gy, gz, v;
        m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, &v);
        ++m_counts.gradients;
        const float g2 = gx * gx + gy * gy + gz * gz;
        if (!(g2 > 1e-12f)) break;
        const float s = (v - m_options.isoValue) / g2;
        const Wml::Vector3f moved = p - Wml::Vector3f(gx, gy, gz) * s;
        if ((moved - p).Length() > 0.5f * m_h) break;
        p = moved;
    }
    float gx, gy, gz;
    m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, nullptr);
    ++m_counts.gradients;
    Wml::Vector3f g(-gx, -gy, -gz);
    if (g.Normalize() > 0.0f) nrm = g;
    else nrm.Normalize();
    const std::uint32_t v = NewVertex();
    m_positions[v] = p;
    m_normals[v] = nrm;
    return v;
}

void SurfaceGrid::ConnectFeatures()
{
    m_featureEdges.clear();
    const std::size_t nt = m_triangles.size() / 3;
    std::unordered_map<std::uint64_t, std::uint32_t> outer;  // directed outer edge of a fan -> triangle
    for (std::size_t t = 0; t < nt; ++t) {
        const std::uint32_t* v = &m_triangles[3 * t];
        if (v[0] == kNone || !(m_vertexFlags[v[0]] & 2)) continue;
        outer[(std::uint64_t(v[1]) << 32) | v[2]] = static_cast<std::uint32_t>(t);
    }
    std::unordered_set<std::uint64_t> joined;
    std::vector<std::uint8_t> flipped(nt, 0);
    for (std::size_t t = 0; t < nt; ++t) {
        if (flipped[t]) continue;
        std::uint32_t* v1 = &m_triangles[3 * t];
        if (v1[0] == kNone || !(m_vertexFlags[v1[0]] & 2)) continue;
        const std::uint32_t f1 = v1[0], a = v1[1], b = v1[2];
        auto it = outer.find((std::uint64_t(b) << 32) | a);
        if (it == outer.end() || flipped[it->second]) continue;
        std::uint32_t* v2 = &m_triangles[3 * std::size_t(it->second)];
        const std::uint32_t f2 = v2[0];
        if (f2 == f1) continue;
        const std::uint64_t pair = (std::uint64_t(std::min(f1, f2)) << 32) | std::max(f1, f2);
        if (!joined.insert(pair).second) continue;
        // (f1, a, b) + (f2, b, a) -> (f1, a, f2) + (f2, b, f1)
        v1[0] = f1;
        v1[1] = a;
        v1[2] = f2;
        v2[0] = f2;
        v2[1] = b;
        v2[2] = f1;
        flipped[t] = flipped[it->second] = 1;
        m_featureEdges.push_back(m_positions[f1]);
        m_featureEdges.push_back(m_positions[f2]);
    }
}

void SurfaceGrid::TraceFeatureLines()
{
    m_featureEdges.clear();
    std::vector<std::pair<std::uint64_t, Wml::Vector3f>> cells(m_featureCells.begin(), m_featureCells.end());
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, point] : cells) {
        int i, j, k;
        Unkey(key, i, j, k);
        for (int axis = 0; axis < 3; ++axis) {
            auto it = m_featureCells.find(Key(i + (axis == 0), j + (axis == 1), k + (axis == 2)));
            if (it == m_featureCells.end()) continue;
            m_featureEdges.push_back(point);
            m_featureEdges.push_back(it->second);
        }
    }
}

void SurfaceGrid::Invalidate(const CellBox& cellsIn, std::vector<Cell>& restart)
{
    const CellBox cells = cellsIn.Intersection(m_domain);
    if (cells.Empty()) return;
    // Cells just outside that are on the kept surface and share a crossed face with the region:
    // the region's surface continues from there.
    const float iso = m_options.isoValue;
    std::vector<Cell> border;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            const int outsideLayer = side ? cells.hi[axis] : cells.lo[axis] - 1;
            const int insideLayer = side ? cells.hi[axis] - 1 : cells.lo[axis];
            const int faceLayer = side ? cells.hi[axis] : cells.lo[axis];
            // Brick by brick across the face: most of it has no brick at all.
            for (int ta = cells.lo[u] & ~(kBrickSize - 1); ta < cells.hi[u]; ta += kBrickSize) {
                for (int tb = cells.lo[v] & ~(kBrickSize - 1); tb < cells.hi[v]; tb += kBrickSize) {
                    int t[3];
                    t[axis] = outsideLayer;
                    t[u] = ta;
                    t[v] = tb;
                    Brick* br = GetBrick(t[0] >> kBrickBits, t[1] >> kBrickBits, t[2] >> kBrickBits, false);
                    if (!br) continue;
                    const int a0 = std::max(ta, cells.lo[u]), a1 = std::min(ta + kBrickSize, cells.hi[u]);
                    const int b0 = std::max(tb, cells.lo[v]), b1 = std::min(tb + kBrickSize, cells.hi[v]);
                    for (int a = a0; a < a1; ++a) {
                        for (int b = b0; b < b1; ++b) {
                            int o[3];
                            o[axis] = outsideLayer;
                            o[u] = a;
                            o[v] = b;
                            if (!(br->cell[Local(o[0], o[1], o[2])] & kSurface)) continue;
                            int ins = 0, outs = 0;
                            for (int q = 0; q < 4; ++q) {
                                int c[3];
                                c[axis] = faceLayer;
                                c[u] = a + (q & 1);
                                c[v] = b + (q >> 1);
                                const float val = LatticeValue(c[0], c[1], c[2]);
                                if (val > iso) ++ins;
                                else ++outs;
                            }
                            if (ins && outs) {
                                int in[3];
                                in[axis] = insideLayer;
                                in[u] = a;
                                in[v] = b;
                                border.push_back(Cell{in[0], in[1], in[2]});
                            }
                        }
                    }
                }
            }
        }
    }
    bool reuse = m_options.keepCellTriangles && !m_options.sharpFeatures && !m_options.featureLines;
    for (const auto& [key, snap] : m_snaps) {
        // A seed's corner inside: start that part afresh.
        int i, j, k;
        Unkey(key, i, j, k);
        if (i >= cells.lo[0] && i <= cells.hi[0] && j >= cells.lo[1] && j <= cells.hi[1] && k >= cells.lo[2] && k <= cells.hi[2])
            reuse = false;
    }
    if (reuse) MarkStale(cells);
    else Forget(cells);
    for (const Cell& c : border) PushCell(c.i, c.j, c.k, cells, restart);
}

void SurfaceGrid::Forget(const CellBox& cells)
{
    // Corner values strictly inside, edge vertices touching them, cell flags of the region.
    const int* lo = cells.lo;
    const int* hi = cells.hi;  // corner range is [lo, hi]
    auto interior = [&](int i, int j, int k) {
        return i > lo[0] && i < hi[0] && j > lo[1] && j < hi[1] && k > lo[2] && k < hi[2];
    };
    if (!m_snaps.empty()) {
        for (auto it = m_snaps.begin(); it != m_snaps.end();) {
            int i, j, k;
            Unkey(it->first, i, j, k);
            it = interior(i, j, k) ? m_snaps.erase(it) : std::next(it);
        }
    }
    for (int bk = lo[2] >> kBrickBits; bk <= hi[2] >> kBrickBits; ++bk) {
        for (int bj = lo[1] >> kBrickBits; bj <= hi[1] >> kBrickBits; ++bj) {
            for (int bi = lo[0] >> kBrickBits; bi <= hi[0] >> kBrickBits; ++bi) {
                Brick* br = GetBrick(bi, bj, bk, false);
                if (!br) continue;
                // Triangles of the region's cells.
                std::size_t keep = 0;
                for (const Brick::CellTriangle& ct : br->triangles) {
                    const int i = (bi << kBrickBits) + (ct.local & 7), j = (bj << kBrickBits) + ((ct.local >> 3) & 7),
                              k = (bk << kBrickBits) + (ct.local >> 6);
                    if (cells.Contains(i, j, k)) {
                        FreeTriangle(ct.triangle);
                    } else {
                        br->triangles[keep++] = ct;
                    }
                }
                br->triangles.resize(keep);
                const int i0 = std::max(lo[0], bi << kBrickBits), i1 = std::min(hi[0], (bi << kBrickBits) + kBrickSize - 1);
                const int j0 = std::max(lo[1], bj << kBrickBits), j1 = std::min(hi[1], (bj << kBrickBits) + kBrickSize - 1);
                const int k0 = std::max(lo[2], bk << kBrickBits), k1 = std::min(hi[2], (bk << kBrickBits) + kBrickSize - 1);
                if (i0 > lo[0] && i1 < hi[0] && j0 > lo[1] && j1 < hi[1] && k0 > lo[2] && k1 < hi[2] &&
                    i1 - i0 == kBrickSize - 1 && j1 - j0 == kBrickSize - 1 && k1 - k0 == kBrickSize - 1) {
                    // The whole brick is inside: forget it wholesale.
                    for (int w = 0; br->numEdges > 0 && w < 3 * kBrickCorners / 64; ++w) {
                        for (std::uint64_t bits = br->edgeMask[w]; bits; bits &= bits - 1) {
                            const int bit = 64 * w + __builtin_ctzll(bits);
                            std::uint32_t& slot = br->corner[bit / 3].edge[bit % 3];
                            FreeVertex(slot);
                            slot = kNone;
                        }
                        br->edgeMask[w] = 0;
                    }
                    if (br->numValues > 0)
                        for (Brick::Corner& c : br->corner) c.value = std::numeric_limits<float>::quiet_NaN();
                    std::memset(br->valueMask, 0, sizeof(br->valueMask));
                    br->numEdges = 0;
                    br->numValues = 0;
                    std::memset(br->cell, 0, sizeof(br->cell));
                    continue;
                }
                if (br->numValues == 0 && br->numEdges == 0) {
                    for (int k = k0; k <= k1; ++k)
                        for (int j = j0; j <= j1; ++j)
                            for (int i = i0; i <= i1; ++i)
                                if (cells.Contains(i, j, k)) br->cell[Local(i, j, k)] = 0;
                    continue;
                }
                for (int k = k0; k <= k1; ++k) {
                    for (int j = j0; j <= j1; ++j) {
                        for (int i = i0; i <= i1; ++i) {
                            const int l = Local(i, j, k);
                            const bool in = interior(i, j, k);
                            if (in && !std::isnan(br->corner[l].value)) {
                                br->corner[l].value = std::numeric_limits<float>::quiet_NaN();
                                --br->numValues;
                                ClearBit(br->valueMask, unsigned(l));
                            }
                            for (int axis = 0; axis < 3; ++axis) {
                                std::uint32_t& slot = br->corner[l].edge[axis];
                                if (slot == kNone) continue;
                                const int c[3] = {i + (axis == 0), j + (axis == 1), k + (axis == 2)};
                                if (c[axis] > hi[axis]) continue;
                                if (in || interior(c[0], c[1], c[2])) {
                                    FreeVertex(slot);
                                    slot = kNone;
                                    --br->numEdges;
                                    const unsigned bit = 3u * l + unsigned(axis);
                                    br->edgeMask[bit >> 6] &= ~(std::uint64_t(1) << (bit & 63));
                                }
                            }
                            if (cells.Contains(i, j, k)) br->cell[l] = 0;
                        }
                    }
                }
            }
        }
    }
}

void SurfaceGrid::MarkStale(const CellBox& cells)
{
    m_updating = true;
    m_updateCells = cells;
    const int* lo = cells.lo;
    const int* hi = cells.hi;  // corner range is [lo, hi]
    auto interior = [&](int i, int j, int k) {
        return i > lo[0] && i < hi[0] && j > lo[1] && j < hi[1] && k > lo[2] && k < hi[2];
    };
    for (int bk = lo[2] >> kBrickBits; bk <= hi[2] >> kBrickBits; ++bk) {
        for (int bj = lo[1] >> kBrickBits; bj <= hi[1] >> kBrickBits; ++bj) {
            for (int bi = lo[0] >> kBrickBits; bi <= hi[0] >> kBrickBits; ++bi) {
                Brick* br = GetBrick(bi, bj, bk, false);
                if (!br) continue;
                br->inUpdate = true;
                br->oldTriangles = static_cast<std::uint32_t>(br->triangles.size());
                m_updateBricks.push_back(UpdateBrick{br, bi, bj, bk});
                const int i0 = std::max(lo[0], bi << kBrickBits), i1 = std::min(hi[0], (bi << kBrickBits) + kBrickSize - 1);
                const int j0 = std::max(lo[1], bj << kBrickBits), j1 = std::min(hi[1], (bj << kBrickBits) + kBrickSize - 1);
                const int k0 = std::max(lo[2], bk << kBrickBits), k1 = std::min(hi[2], (bk << kBrickBits) + kBrickSize - 1);
                if (i0 > lo[0] && i1 < hi[0] && j0 > lo[1] && j1 < hi[1] && k0 > lo[2] && k1 < hi[2] &&
                    i1 - i0 == kBrickSize - 1 && j1 - j0 == kBrickSize - 1 && k1 - k0 == kBrickSize - 1) {
                    // The whole brick is inside.
                    std::memcpy(br->staleEdge, br->edgeMask, sizeof(br->edgeMask));
                    std::memcpy(br->staleValue, br->valueMask, sizeof(br->valueMask));
                    static_assert(kOld == kSurface << 1, "old surface cells by a shift");
                    for (std::uint8_t& f : br->cell) f = std::uint8_t((f & kSurface) << 1);
                    continue;
                }
                for (int k = k0; k <= std::min(k1, hi[2] - 1); ++k)
                    for (int j = j0; j <= std::min(j1, hi[1] - 1); ++j)
                        for (int i = i0; i <= std::min(i1, hi[0] - 1); ++i) {
                            std::uint8_t& f = br->cell[Local(i, j, k)];
                            f = std::uint8_t((f & kSurface) << 1);
                        }
                // Values strictly inside; edges with an end strictly inside.
                for (int w = 0; br->numValues > 0 && w < kBrickCorners / 64; ++w) {
                    for (std::uint64_t bits = br->valueMask[w]; bits; bits &= bits - 1) {
                        const int l = 64 * w + __builtin_ctzll(bits);
                        if (interior((bi << kBrickBits) + (l & 7), (bj << kBrickBits) + ((l >> 3) & 7), (bk << kBrickBits) + (l >> 6)))
                            SetBit(br->staleValue, unsigned(l));
                    }
                }
                for (int w = 0; br->numEdges > 0 && w < 3 * kBrickCorners / 64; ++w) {
                    for (std::uint64_t bits = br->edgeMask[w]; bits; bits &= bits - 1) {
                        const int bit = 64 * w + __builtin_ctzll(bits), l = bit / 3, axis = bit % 3;
                        int c[3] = {(bi << kBrickBits) + (l & 7), (bj << kBrickBits) + ((l >> 3) & 7), (bk << kBrickBits) + (l >> 6)};
                        if (c[0] < lo[0] || c[0] > hi[0] || c[1] < lo[1] || c[1] > hi[1] || c[2] < lo[2] || c[2] > hi[2]) continue;
                        const bool in = interior(c[0], c[1], c[2]);
                        ++c[axis];
                        if (c[axis] > hi[axis]) continue;
                        if (in || interior(c[0], c[1], c[2])) SetBit(br->staleEdge, unsigned(bit));
                    }
                }
            }
        }
    }
}

void SurfaceGrid::FinishUpdate()
{
    if (!m_updating) return;
    // Triangles from before, of the region's cells that were not kept; then the vertices and
    // values from before that nothing confirmed.
    for (const UpdateBrick& ub : m_updateBricks) {
        Brick* br = ub.brick;
        if (br->oldTriangles == 0) continue;
        std::size_t keep = 0;
        for (std::size_t n = 0; n < br->triangles.size(); ++n) {
            const Brick::CellTriangle ct = br->triangles[n];
            if (n < br->oldTriangles && !(br->cell[ct.local] & kKept)) {
                const int i = (ub.bi << kBrickBits) + (ct.local & 7), j = (ub.bj << kBrickBits) + ((ct.local >> 3) & 7),
                          k = (ub.bk << kBrickBits) + (ct.local >> 6);
                if (m_updateCells.Contains(i, j, k)) {
                    FreeTriangle(ct.triangle);
                    continue;
                }
            }
            br->triangles[keep++] = ct;
        }
        br->triangles.resize(keep);
        br->oldTriangles = 0;
    }
    for (std::uint32_t v : m_replacedVertices) FreeVertex(v);
    m_replacedVertices.clear();
    for (const UpdateBrick& ub : m_updateBricks) {
        Brick* br = ub.brick;
        for (int w = 0; w < 3 * kBrickCorners / 64; ++w) {
            for (std::uint64_t bits = br->staleEdge[w]; bits; bits &= bits - 1) {
                const int bit = 64 * w + __builtin_ctzll(bits);
                std::uint32_t& slot = br->corner[bit / 3].edge[bit % 3];
                FreeVertex(slot);
                slot = kNone;
                --br->numEdges;
                ClearBit(br->edgeMask, unsigned(bit));
            }
            br->staleEdge[w] = 0;
        }
        for (int w = 0; w < kBrickCorners / 64; ++w) {
            for (std::uint64_t bits = br->staleValue[w]; bits; bits &= bits - 1) {
                br->corner[64 * w + __builtin_ctzll(bits)].value = std::numeric_limits<float>::quiet_NaN();
                --br->numValues;
            }
            br->valueMask[w] &= ~br->staleValue[w];
            br->staleValue[w] = 0;
            br->changedValue[w] = 0;
        }
        for (std::uint8_t& f : br->cell) f &= std::uint8_t(~(kOld | kKept));
        br->inUpdate = false;
    }
    m_updateBricks.clear();
    m_updating = false;
}

void SurfaceGrid::Export(IMesh& mesh)
{
    auto* vf = m_options.keepCellTriangles ? dynamic_cast<VFTriangleMesh*>(&mesh) : nullptr;
    if (vf && m_exportTracked && vf == m_exportMesh && vf->GetEditStamp() == m_exportStamp) {
        ExportChanges(*vf);
        return;
    }
    ExportAll(mesh);
    m_exportTracked = vf != nullptr;
    m_exportMesh = vf;
    m_vertexHoles.clear();
    m_triangleHoles.clear();
    m_newVertices.clear();
    m_newTriangles.clear();
    if (!vf) return;
    m_exportStamp = vf->GetEditStamp();
    // Remember where everything went.
    m_outVertex.swap(m_exportRemap);
    m_vertexAt.resize(m_liveVertices);
    for (std::uint32_t v = 0; v < m_positions.size(); ++v) {
        if (m_vertexFlags[v]) m_vertexAt[m_outVertex[v]] = v;
        else m_outVertex[v] = kNone;
    }
    m_outTriangle.assign(m_triangles.size() / 3, kNone);
    m_triangleAt.resize(m_liveTriangles);
    std::uint32_t out = 0;
    for (std::uint32_t t = 0; t < m_outTriangle.size(); ++t) {
        if (m_triangles[3 * std::size_t(t)] == kNone) continue;
        m_outTriangle[t] = out;
        m_triangleAt[out++] = t;
    }
}

namespace {

// After new entries took freed places: moves the last entries into the places still free, so
// the output stays dense. `at`: output place -> entry, `out`: entry -> output place.
void CloseHoles(std::vector<std::uint32_t>& holes, std::vector<std::uint32_t>& at, std::vector<std::uint32_t>& out,
                std::vector<std::uint32_t>& moved)
{
    moved.clear();
    if (holes.empty()) return;
    std::sort(holes.begin(), holes.end());
    const std::size_t size = at.size(), newSize = size - holes.size();
    std::size_t low = 0, high = std::lower_bound(holes.begin(), holes.end(), std::uint32_t(newSize)) - holes.begin();
    for (std::size_t p = newSize; p < size; ++p) {
        if (high < holes.size() && holes[high] == p) {
            ++high;
            continue;
        }
        const std::uint32_t place = holes[low++], entry = at[p];
        at[place] = entry;
        out[entry] = place;
        moved.push_back(entry);
    }
    at.resize(newSize);
    holes.clear();
}

}  // namespace

void SurfaceGrid::DirtyTrianglesOf(const std::vector<std::uint32_t>& vertices)
{
    // The triangles using a vertex belong to the cells around its edge (or to its own cell).
    m_moveMarks.resize(m_positions.size());
    std::vector<Brick*> bricks;
    for (std::uint32_t v : vertices) {
        m_moveMarks[v] = 1;
        int i, j, k;
        Unkey(m_vertexHome[v], i, j, k);
        if (m_vertexFlags[v] & 4) {
            bricks.push_back(GetBrick(i >> kBrickBits, j >> kBrickBits, k >> kBrickBits, false));
            continue;
        }
        const int axis = (m_vertexFlags[v] >> 4) & 3, u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int q = 0; q < 4; ++q) {
            int c[3] = {i, j, k};
            c[u] -= q & 1;
            c[w] -= q >> 1;
            bricks.push_back(GetBrick(c[0] >> kBrickBits, c[1] >> kBrickBits, c[2] >> kBrickBits, false));
        }
    }
    std::sort(bricks.begin(), bricks.end());
    bricks.erase(std::unique(bricks.begin(), bricks.end()), bricks.end());
    for (Brick* b : bricks) {
        if (!b) continue;
        for (const Brick::CellTriangle& ct : b->triangles) {
            const std::uint32_t* tri = &m_triangles[3 * std::size_t(ct.triangle)];
            if (m_moveMarks[tri[0]] | m_moveMarks[tri[1]] | m_moveMarks[tri[2]]) m_dirtyTriangles.push_back(ct.triangle);
        }
    }
    for (std::uint32_t v : vertices) m_moveMarks[v] = 0;
}

void SurfaceGrid::ExportChanges(VFTriangleMesh& mesh)
{
    m_outVertex.resize(m_positions.size(), kNone);
    m_outTriangle.resize(m_triangles.size() / 3, kNone);
    m_dirtyTriangles.clear();
    // Room for everything new; trimmed at the end.
    mesh.ResizeKeeping(static_cast<unsigned int>(m_vertexAt.size() + m_newVertices.size()),
                       static_cast<unsigned int>(m_triangleAt.size() + m_newTriangles.size()));
    VFTriangleMesh::Vertex* vertices = mesh.WritableVertices();
    VFTriangleMesh::Face* faces = mesh.WritableFaces();
    auto writeVertex = [&](std::uint32_t v) {
        VFTriangleMesh::Vertex& out = vertices[m_outVertex[v]];
        out.position = m_positions[v];
        out.normal = m_normals[v];
        out.color = Wml::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    };
    auto writeFace = [&](std::uint32_t t) {
        const std::uint32_t* tri = &m_triangles[3 * std::size_t(t)];
        faces[m_outTriangle[t]] = VFTriangleMesh::Face{{m_outVertex[tri[0]], m_outVertex[tri[1]], m_outVertex[tri[2]]}};
    };
    // New entries take the freed places first (an entry freed again since is skipped).
    for (std::uint32_t v : m_newVertices) {
        if (!(m_vertexFlags[v] & 1) || m_outVertex[v] != kNone) continue;
        std::uint32_t place;
        if (!m_vertexHoles.empty()) {
            place = m_vertexHoles.back();
            m_vertexHoles.pop_back();
        } else {
            place = static_cast<std::uint32_t>(m_vertexAt.size());
            m_vertexAt.push_back(0);
        }
        m_vertexAt[place] = v;
        m_outVertex[v] = place;
        writeVertex(v);
    }
    // Places left over: the last vertices move into them (their triangles are rewritten below).
    CloseHoles(m_vertexHoles, m_vertexAt, m_outVertex, m_movedVertices);
    for (std::uint32_t v : m_movedVertices) writeVertex(v);
    for (std::uint32_t t : m_newTriangles) {
        if (m_triangles[3 * std::size_t(t)] == kNone || m_outTriangle[t] != kNone) continue;
        std::uint32_t place;
        if (!m_triangleHoles.empty()) {
            place = m_triangleHoles.back();
            m_triangleHoles.pop_back();
        } else {
            place = static_cast<std::uint32_t>(m_triangleAt.size());
            m_triangleAt.push_back(0);
        }
        m_triangleAt[place] = t;
        m_outTriangle[t] = place;
        writeFace(t);
    }
    m_newVertices.clear();
    m_newTriangles.clear();
    if (!m_movedVertices.empty()) DirtyTrianglesOf(m_movedVertices);
    std::vector<std::uint32_t>& movedTriangles = m_movedVertices;
    CloseHoles(m_triangleHoles, m_triangleAt, m_outTriangle, movedTriangles);
    m_dirtyTriangles.insert(m_dirtyTriangles.end(), movedTriangles.begin(), movedTriangles.end());
    for (std::uint32_t t : m_dirtyTriangles) writeFace(t);
    mesh.ResizeKeeping(static_cast<unsigned int>(m_vertexAt.size()), static_cast<unsigned int>(m_triangleAt.size()));
    m_exportStamp = mesh.GetEditStamp();
}

void SurfaceGrid::ExportAll(IMesh& mesh)
{
    // Live vertices get consecutive numbers in their storage order.
    m_exportRemap.resize(m_positions.size());
    std::uint32_t next = 0;
    for (std::size_t v = 0; v < m_positions.size(); ++v)
        if (m_vertexFlags[v]) m_exportRemap[v] = next++;
    const unsigned int nt = m_liveTriangles;
    // The library's own meshes are written in place; any other mesh through SetGeometry.
    if (auto* vf = dynamic_cast<VFTriangleMesh*>(&mesh)) {
        vf->Resize(next, nt);
        VFTriangleMesh::Vertex* vertices = vf->WritableVertices();
        for (std::size_t v = 0; v < m_positions.size(); ++v) {
            if (!m_vertexFlags[v]) continue;
            vertices[m_exportRemap[v]].position = m_positions[v];
            vertices[m_exportRemap[v]].normal = m_normals[v];
        }
        VFTriangleMesh::Face* faces = vf->WritableFaces();
        unsigned int out = 0;
        for (std::size_t t = 0; t < m_triangles.size(); t += 3)
            if (m_triangles[t] != kNone)
                faces[out++] = VFTriangleMesh::Face{{m_exportRemap[m_triangles[t]], m_exportRemap[m_triangles[t + 1]],
                                                     m_exportRemap[m_triangles[t + 2]]}};
        return;
    }
    float* positions;
    float* normals;
    std::uint32_t* triangles;
    auto* tm = dynamic_cast<TriangleMesh*>(&mesh);
    if (tm) {
        tm->Resize(next, nt);
        positions = tm->GetVertexPointer();
        normals = tm->GetNormalPointer();
        triangles = tm->GetIndexPointer();
    } else {
        m_exportPositions.resize(3 * std::size_t(next));
        m_exportNormals.resize(3 * std::size_t(next));
        m_exportTriangles.resize(3 * std::size_t(nt));
        positions = m_exportPositions.data();
        normals = m_exportNormals.data();
        triangles = m_exportTriangles.data();
    }
    for (std::size_t v = 0; v < m_positions.size(); ++v) {
        if (!m_vertexFlags[v]) continue;
        float* p = positions + 3 * std::size_t(m_exportRemap[v]);
        float* n = normals + 3 * std::size_t(m_exportRemap[v]);
        for (int d = 0; d < 3; ++d) {
            p[d] = m_positions[v][d];
            n[d] = m_normals[v][d];
        }
    }
    std::size_t out = 0;
    for (std::size_t t = 0; t < m_triangles.size(); t += 3) {
        if (m_triangles[t] == kNone) continue;
        triangles[out++] = m_exportRemap[m_triangles[t]];
        triangles[out++] = m_exportRemap[m_triangles[t + 1]];
        triangles[out++] = m_exportRemap[m_triangles[t + 2]];
    }
    if (!tm)
        mesh.SetGeometry(next ? positions : nullptr, next ? normals : nullptr, next, nt ? triangles : nullptr, nt);
}

}  // namespace polygonizer
}  // namespace vrkimplicit
