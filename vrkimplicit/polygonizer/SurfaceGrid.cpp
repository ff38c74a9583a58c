// The surface grid's lifecycle and its shared services: lattice boxes, store access, batched
// corner evaluation and the vertex and triangle pools. The passes live in SurfaceGrid*.cpp.
#include "vrkimplicit/polygonizer/SurfaceGrid.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/polygonizer/SurfaceGridStore.h"

namespace vrkimplicit {
namespace polygonizer {

// The overlap of both boxes. When they do not overlap, some axis ends with lo >= hi, which callers
// test with Empty().
CellBox CellBox::Intersection(const CellBox& o) const
{
    CellBox r;
    for (int a = 0; a < 3; ++a) {
        r.lo[a] = std::max(lo[a], o.lo[a]);
        r.hi[a] = std::min(hi[a], o.hi[a]);
    }
    return r;
}

// The bounding box of both, which may also cover cells that neither box holds; an empty side
// returns the other unchanged.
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

// Compares bounds exactly, so two differently placed empty boxes are unequal.
bool CellBox::operator==(const CellBox& o) const
{
    for (int a = 0; a < 3; ++a)
        if (lo[a] != o.lo[a] || hi[a] != o.hi[a]) return false;
    return true;
}

SurfaceGrid::SurfaceGrid() = default;
SurfaceGrid::~SurfaceGrid() = default;

// Drops every brick, value, vertex, triangle, feature and count, along with any update or export
// tracking. The last-brick cache is cleared with the bricks, so it cannot point into the emptied
// store.
void SurfaceGrid::Reset(ScalarField* field, float cellSize, const Options& options)
{
    m_field = field;
    m_h = cellSize;
    m_options = options;
    m_store.bricks.Clear();
    m_store.lastKey = gridindex::kNoKey;
    m_store.last = nullptr;
    m_store.snaps.clear();
    m_vertices.positions.clear();
    m_vertices.normals.clear();
    m_vertices.flags.clear();
    m_vertices.home.clear();
    m_vertices.cellOwned = 0;
    m_vertices.free.clear();
    m_vertices.live = 0;
    m_triangles.corners.clear();
    m_triangles.free.clear();
    m_triangles.live = 0;
    m_features.edges.clear();
    m_features.creaseCells.clear();
    m_counts = EvaluationCounts();
    m_export.mesh = nullptr;
    m_export.tracked = false;
    m_update.running = false;
    m_update.bricks.clear();
    m_update.replacedVertices.clear();
    m_export.vertexHoles.clear();
    m_export.triangleHoles.clear();
    m_export.newVertices.clear();
    m_export.newTriangles.clear();
}

// Covers cells from floor(min / h) - pad to ceil(max / h) + pad on each axis, at least one cell
// wide. Example: x in [0.25, 0.95] with h = 0.1 and pad 1 gives cells [1, 11). Fails for an empty
// box, an h that is not positive, bounds beyond ±(kKeyOffset - 2) or more than kMaxCellsPerAxis
// cells.
bool SurfaceGrid::CellsCovering(const Wml::AxisAlignedBox3f& box, float h, int pad, CellBox& cells)
{
    if (box.IsEmpty() || !(h > 0.0f)) return false;
    for (int a = 0; a < 3; ++a) {
        const double lo = std::floor(double(box.Min[a]) / h) - pad;
        const double hi = std::ceil(double(box.Max[a]) / h) + pad;
        if (!std::isfinite(lo) || !std::isfinite(hi) || lo < -gridindex::kKeyOffset + 2 ||
            hi > gridindex::kKeyOffset - 2 || hi - lo > kMaxCellsPerAxis)
            return false;
        cells.lo[a] = int(lo);
        cells.hi[a] = std::max(int(hi), int(lo) + 1);
    }
    return true;
}

bool SurfaceGrid::CellsAround(const Wml::AxisAlignedBox3f& box, float h, CellBox& cells)
{
    // Example: x in [0.25, 0.35] with h = 0.1 first covers [1, 5). Corner 2 at 0.2 is below 0.25,
    // so lo becomes 2; corner 4 at 0.4 is above 0.35, so hi becomes 4. That leaves corner 3 inside
    // and both border corners outside. At least two cells always remain.
    if (!CellsCovering(box, h, 1, cells)) return false;
    // Corners are sampled at float(i) * h: move each end inwards while the corner next to it is
    // still outside the box, so no corner that could have changed sits on the border.
    for (int a = 0; a < 3; ++a) {
        while (cells.hi[a] - cells.lo[a] > 2 && float(cells.lo[a] + 1) * h < box.Min[a]) ++cells.lo[a];
        while (cells.hi[a] - cells.lo[a] > 2 && float(cells.hi[a] - 1) * h > box.Max[a]) --cells.hi[a];
    }
    return true;
}

// Finds the brick for a key and creates and initialises it only when create is set (otherwise
// nullptr). Any brick found or made becomes the last-brick cache.
SurfaceGrid::Brick* SurfaceGrid::LookupBrick(std::uint64_t key, bool create)
{
    Brick* b = m_store.bricks.Find(key);
    if (!b) {
        if (!create) return nullptr;
        b = m_store.bricks.Insert(key);
        b->Init();
    }
    m_store.lastKey = key;
    m_store.last = b;
    return b;
}

// An edge still needs a vertex when none is stored, or during an update when it is marked stale;
// the stale bit for corner l's edge on axis is 3 * l + axis.
bool SurfaceGrid::EdgeOpen(const Cell& corner, int axis)
{
    Brick* b = BrickOf(corner, true);
    const int l = Local(corner);
    return b->corner[l].edge[axis] == kNone ||
           (m_update.running && TestBit(b->staleEdge, 3u * unsigned(l) + unsigned(axis)));
}

Wml::Vector3f SurfaceGrid::CornerPoint(const Cell& corner) const
{
    // Snapped corners report their snap position; without snaps the map lookup is skipped.
    if (!m_store.snaps.empty()) {
        auto it = m_store.snaps.find(Key(corner));
        if (it != m_store.snaps.end()) return it->second.position;
    }
    return LatticePoint(corner);
}

float SurfaceGrid::RawValue(const Cell& corner)
{
    // As in CornerPoint, a snap's raw value takes precedence over the stored corner value.
    if (!m_store.snaps.empty()) {
        auto it = m_store.snaps.find(Key(corner));
        if (it != m_store.snaps.end()) return it->second.rawValue;
    }
    return *ValuePtr(corner);
}

// Queues one corner for the next EvaluatePending. NaN marks a corner never requested, which is
// then counted in numValues and valueMask. A known value is skipped, except during an update while
// its stale bit is set. That bit is cleared so the corner is queued once, and the old value is
// kept to detect change.
void SurfaceGrid::QueueCorner(Brick* b, int l, const Cell& corner)
{
    float* v = &b->corner[l].value;
    if (!std::isnan(*v)) {
        // Known, unless it is from before a running update and not yet confirmed.
        if (!m_update.running || !TestBit(b->staleValue, unsigned(l))) return;
        ClearBit(b->staleValue, unsigned(l));
    } else {
        ++b->numValues;
        SetBit(b->valueMask, unsigned(l));
    }
    if (m_update.running) {
        m_pending.old.push_back(*v);
        m_pending.corners.push_back(CornerRef{b, static_cast<std::uint16_t>(l)});
    }
    *v = kPending;
    m_pending.points.push_back(LatticePoint(corner));
    m_pending.targets.push_back(v);
}

void SurfaceGrid::RequestCorner(const Cell& corner) { QueueCorner(BrickOf(corner, true), Local(corner), corner); }

// Makes one batched field call for all queued points, and each result passes through MendValue
// before it is stored. During an update, a corner whose new value is not SameBits with its old one
// is marked changed.
void SurfaceGrid::EvaluatePending()
{
    PendingCorners& p = m_pending;
    const std::size_t n = p.points.size();
    if (n == 0) return;
    p.results.resize(n);
    EvaluatePoints(p.points.data(), p.results.data(), n);
    for (std::size_t s = 0; s < n; ++s) *p.targets[s] = MendValue(p.results[s]);
    if (m_update.running) {
        for (std::size_t s = 0; s < n; ++s)
            if (!SameBits(p.old[s], *p.targets[s])) MarkChanged(p.corners[s].b, p.corners[s].l);
        p.old.clear();
        p.corners.clear();
    }
    p.points.clear();
    p.targets.clear();
}

// Reuses the most recently freed slot, or else appends to every per-vertex array; home grows only
// when cell triangles are kept, the only case in which SetCellOwned writes it. A tracked export
// records the vertex as new.
std::uint32_t SurfaceGrid::NewVertex()
{
    Vertices& vs = m_vertices;
    std::uint32_t v;
    if (!vs.free.empty()) {
        v = vs.free.back();
        vs.free.pop_back();
    } else {
        v = static_cast<std::uint32_t>(vs.positions.size());
        vs.positions.emplace_back();
        vs.normals.emplace_back();
        vs.flags.push_back(0);
        if (m_options.keepCellTriangles) vs.home.push_back(0);
    }
    vs.flags[v] = kLive;
    ++vs.live;
    if (m_export.tracked) m_export.newVertices.push_back(v);
    return v;
}

void SurfaceGrid::FreeVertex(std::uint32_t v)
{
    Vertices& vs = m_vertices;
    // Out-of-range or already free vertices (flags 0) are ignored, so freeing twice changes
    // nothing.
    if (v >= vs.flags.size() || !vs.flags[v]) return;
    if (vs.flags[v] & kCellOwned) --vs.cellOwned;
    vs.flags[v] = 0;
    vs.free.push_back(v);
    --vs.live;
    // Its output index is recorded as a hole and unlinked from this vertex.
    if (m_export.tracked && v < m_export.outVertex.size() && m_export.outVertex[v] != kNone) {
        m_export.vertexHoles.push_back(m_export.outVertex[v]);
        m_export.outVertex[v] = kNone;
    }
}

void SurfaceGrid::FreeTriangle(std::uint32_t t)
{
    std::uint32_t* tri = &m_triangles.corners[3 * std::size_t(t)];
    // Centre and feature vertices (rare) go with their cell's triangles.
    if (m_vertices.cellOwned > 0)
        for (int k = 0; k < 3; ++k)
            if (m_vertices.flags[tri[k]] & kCellOwned) FreeVertex(tri[k]);
    // kNone in the first corner marks the slot as free.
    tri[0] = kNone;
    m_triangles.free.push_back(t);
    --m_triangles.live;
    if (m_export.tracked && t < m_export.outTriangle.size() && m_export.outTriangle[t] != kNone) {
        m_export.triangleHoles.push_back(m_export.outTriangle[t]);
        m_export.outTriangle[t] = kNone;
    }
}

// Marks v as belonging to its cell, so FreeTriangle frees it with the cell's triangles; the home
// key is stored only when cell triangles are kept.
void SurfaceGrid::SetCellOwned(std::uint32_t v, std::uint64_t cellKey)
{
    m_vertices.flags[v] |= kCellOwned;
    ++m_vertices.cellOwned;
    if (m_options.keepCellTriangles) m_vertices.home[v] = cellKey;
}

// Adds count triangles (3 * count vertex indices) of one cell. Freed slots are filled first, from
// the back of the free list, and the rest are appended. Example: count 3 with one free slot reuses
// that slot and appends two. Each triangle is listed under its cell in cellBrick when cell
// triangles are kept, and as new for a tracked export.
void SurfaceGrid::AddTriangles(const std::uint32_t* tri, std::size_t count, std::uint64_t cellKey, Brick* cellBrick)
{
    std::vector<std::uint32_t>& corners = m_triangles.corners;
    const std::uint16_t local = static_cast<std::uint16_t>(Local(Unkey(cellKey)));
    auto record = [&](std::size_t t) {
        if (m_options.keepCellTriangles) cellBrick->triangles.push_back(Brick::CellTriangle{static_cast<std::uint32_t>(t), local});
        if (m_export.tracked) m_export.newTriangles.push_back(static_cast<std::uint32_t>(t));
    };
    // Places freed by an update first, then the end.
    std::size_t n = 0;
    for (; n < count && !m_triangles.free.empty(); ++n) {
        const std::size_t t = m_triangles.free.back();
        m_triangles.free.pop_back();
        std::copy(tri + 3 * n, tri + 3 * n + 3, corners.begin() + 3 * t);
        record(t);
    }
    const std::size_t first = corners.size() / 3;
    corners.insert(corners.end(), tri + 3 * n, tri + 3 * count);
    // Appended triangles need recording only when one of the two lists is kept.
    if (m_options.keepCellTriangles || m_export.tracked)
        for (std::size_t t = first; t < first + (count - n); ++t) record(t);
    m_triangles.live += static_cast<unsigned int>(count);
}

}  // namespace polygonizer
}  // namespace vrkimplicit
