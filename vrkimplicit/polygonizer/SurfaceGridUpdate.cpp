// Regional updates: a region's cells are either forgotten outright or, when cell triangles are
// kept, marked stale so that the walk confirms what did not change and FinishUpdate drops the
// rest. The surface cells just outside the region restart the walk into it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vrkimplicit/polygonizer/SurfaceGrid.h"
#include "vrkimplicit/polygonizer/SurfaceGridStore.h"

namespace vrkimplicit {
namespace polygonizer {

namespace {

// The corners of brick (bi, bj, bk) inside the corner range [lo, hi] of a region, as the
// inclusive range [first, last] per axis; whole: the brick lies strictly inside the region.
struct BrickSpan {
    int first[3], last[3];
    bool whole;
};
// Each axis clips the brick's corner range [b << kBrickBits, (b << kBrickBits) + kBrickSize - 1]
// to [lo, hi]. If kBrickSize were 8, brick 1 with lo 5 and hi 20 gives first 8, last 15 and is
// whole; with hi 15 it gets the same first and last but is not whole, since corner 15 lies on the
// region's face.
BrickSpan SpanOf(int bi, int bj, int bk, const int* lo, const int* hi)
{
    BrickSpan s;
    const int b[3] = {bi, bj, bk};
    s.whole = true;
    for (int a = 0; a < 3; ++a) {
        s.first[a] = std::max(lo[a], b[a] << kBrickBits);
        s.last[a] = std::min(hi[a], (b[a] << kBrickBits) + kBrickSize - 1);
        // Any axis that is clipped or touches lo or hi clears whole, so a whole brick has no
        // corner shared with cells outside the region.
        if (!(s.first[a] > lo[a] && s.last[a] < hi[a] && s.last[a] - s.first[a] == kBrickSize - 1)) s.whole = false;
    }
    return s;
}

}  // namespace

// Records that the value at local corner l changed and enlists the brick in m_update.bricks; the
// inUpdate flag keeps this method from listing a brick twice.
void SurfaceGrid::MarkChanged(Brick* b, int l)
{
    SetBit(b->changedValue, unsigned(l));
    if (!b->inUpdate) {
        b->inUpdate = true;
        m_update.bricks.push_back(UpdateBrick{b, 0, 0, 0});
    }
}

// True when the box spanned by the two corner points overlaps m_update.changed on all three axes,
// boundaries included; an empty changed box never meets anything.
bool SurfaceGrid::MeetsChanged(const Cell& a, const Cell& b) const
{
    const Wml::AxisAlignedBox3f& box = m_update.changed;
    if (box.IsEmpty()) return false;
    const Wml::Vector3f p = CornerPoint(a), q = CornerPoint(b);
    for (int axis = 0; axis < 3; ++axis)
        if (std::max(p[axis], q[axis]) < box.Min[axis] || std::min(p[axis], q[axis]) > box.Max[axis]) return false;
    return true;
}

// The changed box is stored even when the region misses the domain and the method returns early.
// Cells of the region are the half-open range [lo, hi), its corners the closed range [lo, hi].
void SurfaceGrid::Invalidate(const CellBox& cellsIn, std::vector<Cell>& restart, const Wml::AxisAlignedBox3f& changed)
{
    m_update.changed = changed;
    const CellBox cells = cellsIn.Intersection(m_domain);
    if (cells.Empty()) return;
    // Cells just outside that are on the kept surface and share a crossed face with the region:
    // the region's surface continues from there.
    const float iso = m_options.isoValue;
    std::vector<Cell> border;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            // For an axis with lo 4 and hi 10, side 0 reads outside cell layer 3, inside layer 4
            // and face corners at 4; side 1 reads outside layer 10, inside layer 9 and face
            // corners at 10.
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
                    Brick* br = BrickOf(Cell{t[0], t[1], t[2]}, false);
                    if (!br) continue;
                    // The tile starts at the brick boundary at or below lo, so one tile maps to
                    // one brick; these bounds clip it back to the region.
                    const int a0 = std::max(ta, cells.lo[u]), a1 = std::min(ta + kBrickSize, cells.hi[u]);
                    const int b0 = std::max(tb, cells.lo[v]), b1 = std::min(tb + kBrickSize, cells.hi[v]);
                    for (int a = a0; a < a1; ++a) {
                        for (int b = b0; b < b1; ++b) {
                            int o[3];
                            o[axis] = outsideLayer;
                            o[u] = a;
                            o[v] = b;
                            // Only outside cells flagged kSurface can lead into the region.
                            if (!(br->cell[Local(o[0], o[1], o[2])] & kSurface)) continue;
                            int ins = 0, outs = 0;
                            // The face is crossed when at least one of its four corners is above
                            // iso and one is at or below it; a value equal to iso counts as
                            // outside. Values 0.2, 0.7, 0.4, 0.9 against iso 0.5 give two each
                            // way, so the inside neighbour becomes a restart cell.
                            for (int q = 0; q < 4; ++q) {
                                int c[3];
                                c[axis] = faceLayer;
                                c[u] = a + (q & 1);
                                c[v] = b + (q >> 1);
                                const float val = LatticeValue(Cell{c[0], c[1], c[2]});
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
    // Stale marking is used only when cell triangles are kept and neither sharp features nor
    // feature lines are on; otherwise the region is forgotten.
    bool reuse = m_options.keepCellTriangles && !m_options.sharpFeatures && !m_options.featureLines;
    // A snap whose corner lies anywhere in the closed corner range [lo, hi], faces included,
    // forces Forget.
    for (const auto& [key, snap] : m_store.snaps) {
        // A seed's corner inside: start that part afresh.
        const Cell c = Unkey(key);
        if (c.i >= cells.lo[0] && c.i <= cells.hi[0] && c.j >= cells.lo[1] && c.j <= cells.hi[1] && c.k >= cells.lo[2] &&
            c.k <= cells.hi[2])
            reuse = false;
    }
    if (reuse) MarkStale(cells);
    else Forget(cells);
    // Border cells are handed to PushCell only after the region has been reset, together with the
    // region itself.
    for (const Cell& c : border) PushCell(c, cells, restart);
}

// Drops region data outright: snaps and values at corners strictly inside, edge vertices with an
// end strictly inside, and the triangles and flags of the region's cells. Corners on the region's
// faces keep their values because cells outside still use them.
void SurfaceGrid::Forget(const CellBox& cells)
{
    // Corner values strictly inside, edge vertices touching them, cell flags of the region.
    const int* lo = cells.lo;
    const int* hi = cells.hi;  // corner range is [lo, hi]
    auto interior = [&](int i, int j, int k) {
        return i > lo[0] && i < hi[0] && j > lo[1] && j < hi[1] && k > lo[2] && k < hi[2];
    };
    if (!m_store.snaps.empty()) {
        // erase returns the following iterator, so the loop advances by hand only when it keeps an
        // entry.
        for (auto it = m_store.snaps.begin(); it != m_store.snaps.end();) {
            const Cell c = Unkey(it->first);
            it = interior(c.i, c.j, c.k) ? m_store.snaps.erase(it) : std::next(it);
        }
    }
    // Brick indices cover every brick holding a corner in [lo, hi]; bricks that do not exist are
    // skipped.
    for (int bk = lo[2] >> kBrickBits; bk <= hi[2] >> kBrickBits; ++bk) {
        for (int bj = lo[1] >> kBrickBits; bj <= hi[1] >> kBrickBits; ++bj) {
            for (int bi = lo[0] >> kBrickBits; bi <= hi[0] >> kBrickBits; ++bi) {
                Brick* br = GetBrick(bi, bj, bk, false);
                if (!br) continue;
                // Triangles of the region's cells.
                std::size_t keep = 0;
                // Surviving triangles are compacted in place and keep their order.
                for (const Brick::CellTriangle& ct : br->triangles) {
                    const Cell c = CornerAt(bi, bj, bk, ct.local);
                    if (cells.Contains(c.i, c.j, c.k)) FreeTriangle(ct.triangle);
                    else br->triangles[keep++] = ct;
                }
                br->triangles.resize(keep);
                const BrickSpan span = SpanOf(bi, bj, bk, lo, hi);
                if (span.whole) {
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
                    // NaN is the marker of an unset corner value, the same test used further down.
                    if (br->numValues > 0)
                        for (Brick::Corner& c : br->corner) c.value = std::numeric_limits<float>::quiet_NaN();
                    std::memset(br->valueMask, 0, sizeof(br->valueMask));
                    br->numEdges = 0;
                    br->numValues = 0;
                    std::memset(br->cell, 0, sizeof(br->cell));
                    continue;
                }
                const int* first = span.first;
                const int* last = span.last;
                // A brick with no values and no edges only needs its cell flags cleared.
                if (br->numValues == 0 && br->numEdges == 0) {
                    for (int k = first[2]; k <= last[2]; ++k)
                        for (int j = first[1]; j <= last[1]; ++j)
                            for (int i = first[0]; i <= last[0]; ++i)
                                if (cells.Contains(i, j, k)) br->cell[Local(i, j, k)] = 0;
                    continue;
                }
                for (int k = first[2]; k <= last[2]; ++k) {
                    for (int j = first[1]; j <= last[1]; ++j) {
                        for (int i = first[0]; i <= last[0]; ++i) {
                            const int l = Local(i, j, k);
                            const bool in = interior(i, j, k);
                            // Because NaN marks an unset value, numValues and valueMask change
                            // only for corners that had one.
                            if (in && !std::isnan(br->corner[l].value)) {
                                br->corner[l].value = std::numeric_limits<float>::quiet_NaN();
                                --br->numValues;
                                ClearBit(br->valueMask, unsigned(l));
                            }
                            for (int axis = 0; axis < 3; ++axis) {
                                std::uint32_t& slot = br->corner[l].edge[axis];
                                if (slot == kNone) continue;
                                const int c[3] = {i + (axis == 0), j + (axis == 1), k + (axis == 2)};
                                // An edge whose far end passes hi leaves the region and is kept.
                                if (c[axis] > hi[axis]) continue;
                                // Edges with both ends on a face of the region survive, like the
                                // values there, since cells outside share them.
                                if (in || interior(c[0], c[1], c[2])) {
                                    FreeVertex(slot);
                                    slot = kNone;
                                    --br->numEdges;
                                    ClearBit(br->edgeMask, 3u * unsigned(l) + unsigned(axis));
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

// Prepares the region for reuse instead of dropping it: each existing brick over it is enlisted
// with its coordinates and its triangle count, and its old surface cells, values and edges are
// flagged so that FinishUpdate can drop whatever is left unconfirmed.
void SurfaceGrid::MarkStale(const CellBox& cells)
{
    m_update.running = true;
    m_update.cells = cells;
    const int* lo = cells.lo;
    const int* hi = cells.hi;  // corner range is [lo, hi]
    auto interior = [&](const Cell& c) {
        return c.i > lo[0] && c.i < hi[0] && c.j > lo[1] && c.j < hi[1] && c.k > lo[2] && c.k < hi[2];
    };
    for (int bk = lo[2] >> kBrickBits; bk <= hi[2] >> kBrickBits; ++bk) {
        for (int bj = lo[1] >> kBrickBits; bj <= hi[1] >> kBrickBits; ++bj) {
            for (int bi = lo[0] >> kBrickBits; bi <= hi[0] >> kBrickBits; ++bi) {
                Brick* br = GetBrick(bi, bj, bk, false);
                if (!br) continue;
                br->inUpdate = true;
                // oldTriangles splits the triangle list: entries below this index existed before
                // the update, later ones are appended by the walk.
                br->oldTriangles = static_cast<std::uint32_t>(br->triangles.size());
                m_update.bricks.push_back(UpdateBrick{br, bi, bj, bk});
                const BrickSpan span = SpanOf(bi, bj, bk, lo, hi);
                if (span.whole) {
                    // The whole brick is inside.
                    std::memcpy(br->staleEdge, br->edgeMask, sizeof(br->edgeMask));
                    std::memcpy(br->staleValue, br->valueMask, sizeof(br->valueMask));
                    static_assert(kOld == kSurface << 1, "old surface cells by a shift");
                    // Each cell keeps a single flag: kOld if it was on the surface, nothing
                    // otherwise.
                    for (std::uint8_t& f : br->cell) f = std::uint8_t((f & kSurface) << 1);
                    continue;
                }
                // The span reaches corner hi, but the region's cells stop at hi - 1, so the cell
                // loops are capped there.
                for (int k = span.first[2]; k <= std::min(span.last[2], hi[2] - 1); ++k)
                    for (int j = span.first[1]; j <= std::min(span.last[1], hi[1] - 1); ++j)
                        for (int i = span.first[0]; i <= std::min(span.last[0], hi[0] - 1); ++i) {
                            std::uint8_t& f = br->cell[Local(i, j, k)];
                            f = std::uint8_t((f & kSurface) << 1);
                        }
                // Values strictly inside; edges with an end strictly inside.
                for (int w = 0; br->numValues > 0 && w < kBrickCorners / 64; ++w) {
                    for (std::uint64_t bits = br->valueMask[w]; bits; bits &= bits - 1) {
                        const int l = 64 * w + __builtin_ctzll(bits);
                        if (interior(CornerAt(bi, bj, bk, l))) SetBit(br->staleValue, unsigned(l));
                    }
                }
                for (int w = 0; br->numEdges > 0 && w < 3 * kBrickCorners / 64; ++w) {
                    for (std::uint64_t bits = br->edgeMask[w]; bits; bits &= bits - 1) {
                        const int bit = 64 * w + __builtin_ctzll(bits), l = bit / 3, axis = bit % 3;
                        const Cell c = CornerAt(bi, bj, bk, l);
                        // Only edges starting in [lo, hi], ending no further than hi and with an
                        // end strictly inside become stale, the same edges Forget would free.
                        if (c.i < lo[0] || c.i > hi[0] || c.j < lo[1] || c.j > hi[1] || c.k < lo[2] || c.k > hi[2]) continue;
                        Cell end = c;
                        int* e[3] = {&end.i, &end.j, &end.k};
                        ++*e[axis];
                        if (*e[axis] > hi[axis]) continue;
                        if (interior(c) || interior(end)) SetBit(br->staleEdge, unsigned(bit));
                    }
                }
            }
        }
    }
}

// Does nothing unless MarkStale started an update. Triangles are handled first because their kKept
// test reads cell flags that the last loop clears.
void SurfaceGrid::FinishUpdate()
{
    if (!m_update.running) return;
    // Triangles from before, of the region's cells that were not kept; then the vertices and
    // values from before that nothing confirmed.
    for (const UpdateBrick& ub : m_update.bricks) {
        Brick* br = ub.brick;
        if (br->oldTriangles == 0) continue;
        std::size_t keep = 0;
        for (std::size_t n = 0; n < br->triangles.size(); ++n) {
            const Brick::CellTriangle ct = br->triangles[n];
            // Only triangles from before the update, whose cell lacks kKept and lies in the
            // region, are freed; with oldTriangles 5 and 8 entries, entries 5 to 7 are always
            // kept.
            if (n < br->oldTriangles && !(br->cell[ct.local] & kKept)) {
                const Cell c = CornerAt(ub.bi, ub.bj, ub.bk, ct.local);
                if (m_update.cells.Contains(c.i, c.j, c.k)) {
                    FreeTriangle(ct.triangle);
                    continue;
                }
            }
            br->triangles[keep++] = ct;
        }
        br->triangles.resize(keep);
        br->oldTriangles = 0;
    }
    // Vertices queued in replacedVertices during the update are freed here and the queue emptied.
    for (std::uint32_t v : m_update.replacedVertices) FreeVertex(v);
    m_update.replacedVertices.clear();
    for (const UpdateBrick& ub : m_update.bricks) {
        Brick* br = ub.brick;
        for (int w = 0; w < 3 * kBrickCorners / 64; ++w) {
            // Edges still marked stale were never confirmed: their vertex is freed, the slot
            // emptied and the bit removed from edgeMask.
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
            // valueMask loses the stale bits, and changedValue is reset for the next update.
            br->valueMask[w] &= ~br->staleValue[w];
            br->staleValue[w] = 0;
            br->changedValue[w] = 0;
        }
        // Clearing kOld and kKept leaves kSurface and the other flags as the walk set them.
        for (std::uint8_t& f : br->cell) f &= std::uint8_t(~(kOld | kKept));
        br->inUpdate = false;
    }
    m_update.bricks.clear();
    m_update.running = false;
}

}  // namespace polygonizer
}  // namespace vrkimplicit
