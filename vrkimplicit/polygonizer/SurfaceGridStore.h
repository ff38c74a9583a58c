// The surface grid's private layout, shared by its passes: bricks of 8 x 8 x 8 corners found
// by packed brick key, the corner, cell and vertex flags, and the per-batch records of the walk.
// A corner (i, j, k) lives in brick (i >> 3, j >> 3, k >> 3) at Local(i, j, k); cell (i, j, k)
// is the cube whose low corner that is, and an edge is stored at its low corner by axis.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "vrkimplicit/GridIndex.h"
#include "vrkimplicit/polygonizer/SurfaceGrid.h"

namespace vrkimplicit {
namespace polygonizer {

constexpr int kBrickBits = 3;
constexpr int kBrickSize = 1 << kBrickBits;
constexpr int kBrickCorners = kBrickSize * kBrickSize * kBrickSize;
// A corner queued for evaluation.
constexpr float kPending = -std::numeric_limits<float>::max();
// Cell flags. kOld: a surface cell from before the running update, its triangles still there;
// kKept: such a cell found unchanged, so its triangles stay.
constexpr std::uint8_t kVisited = 1, kSurface = 2, kOld = 4, kKept = 8;
// Vertex flags (bits 4-5 hold an edge vertex's axis).
constexpr std::uint8_t kLive = 1, kFeature = 2, kCellOwned = 4;
// In a planned triangle: the cell's n-th new vertex, n in the low bits.
constexpr std::uint32_t kPlannedVertex = 0x80000000u;
// A cell's loops use each of its at most 12 crossed edges once, with at least three edges a
// loop: at most four loops (each with at most one new vertex) and twelve triangles.
constexpr int kMaxCellVertices = 4, kMaxCellTriangles = 12;

// Key of a cell, corner or brick coordinate triple.
inline std::uint64_t Key(int i, int j, int k) { return gridindex::PackKey(i, j, k); }
inline std::uint64_t Key(const Cell& c) { return gridindex::PackKey(c.i, c.j, c.k); }
inline Cell Unkey(std::uint64_t key)
{
    Cell c;
    gridindex::UnpackKey(key, c.i, c.j, c.k);
    return c;
}
// Corner q (bit 0: +i, bit 1: +j, bit 2: +k) of cell c, as CubeTable.h numbers them.
inline Cell CornerOf(const Cell& c, int q) { return Cell{c.i + (q & 1), c.j + ((q >> 1) & 1), c.k + ((q >> 2) & 1)}; }
inline int Local(int i, int j, int k) { return (i & 7) | ((j & 7) << 3) | ((k & 7) << 6); }
inline int Local(const Cell& c) { return Local(c.i, c.j, c.k); }
// The corner at local index l of the brick with coordinates (bi, bj, bk).
inline Cell CornerAt(int bi, int bj, int bk, int l)
{
    return Cell{(bi << kBrickBits) + (l & 7), (bj << kBrickBits) + ((l >> 3) & 7), (bk << kBrickBits) + (l >> 6)};
}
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
    // During a parallel march: its cells whose low corner is here, and whether the brick is
    // listed among the march's bricks.
    std::uint64_t marchCells[kBrickCorners / 64];
    std::uint8_t listed;
    void Init()
    {
        std::memset(marchCells, 0, sizeof(marchCells));
        listed = 0;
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

// The store accessors every pass uses, inline: the brick found last answers most lookups.
inline SurfaceGrid::Brick* SurfaceGrid::GetBrick(int bi, int bj, int bk, bool create)
{
    const std::uint64_t key = Key(bi, bj, bk);
    if (key == m_store.lastKey) return m_store.last;
    return LookupBrick(key, create);
}
inline SurfaceGrid::Brick* SurfaceGrid::BrickOf(const Cell& corner, bool create)
{
    return GetBrick(corner.i >> kBrickBits, corner.j >> kBrickBits, corner.k >> kBrickBits, create);
}
inline float* SurfaceGrid::ValuePtr(const Cell& corner) { return &BrickOf(corner, true)->corner[Local(corner)].value; }
inline std::uint8_t* SurfaceGrid::CellFlags(const Cell& c) { return &BrickOf(c, true)->cell[Local(c)]; }
inline float SurfaceGrid::LatticeValue(const Cell& corner)
{
    return OnBorder(corner) ? m_options.isoValue - 1.0f : *ValuePtr(corner);
}
inline void SurfaceGrid::PushCell(const Cell& c, const CellBox& limit, std::vector<Cell>& out)
{
    if (!limit.Contains(c.i, c.j, c.k)) return;
    std::uint8_t* flags = CellFlags(c);
    if (*flags & kVisited) return;
    *flags |= kVisited;
    out.push_back(c);
}

// A crossed edge whose vertex is still to be placed: the segment p0 + t d, t in [0, 1], and
// the bracket [a, b] around the root with the field (minus iso) at its ends.
struct SurfaceGrid::RootJob {
    std::uint32_t vertex;
    Wml::Vector3f p0, d;
    float a, b, fa, fb, t;
    float c, fc;  // the last end given up, for interpolation through three points
    int side;
    Wml::Vector3f outward;  // fallback normal: from the inside corner to the outside one
};

// A cell the surface passes through: its corner values and the vertex of every crossed edge.
struct SurfaceGrid::SurfaceCell {
    int i, j, k;
    unsigned int config;
    float values[8];
    std::uint32_t vertex[12];
};

// One chunk of a parallel pass: what it found, claimed, numbered and planned, merged in chunk
// order afterwards.
struct SurfaceGrid::ParallelChunk {
    std::vector<std::uint32_t> misses;  // frontier cells whose bricks do not exist yet
    std::vector<Wml::Vector3f> points;  // corners this chunk evaluates
    std::vector<float*> targets;
    std::vector<float> results;
    std::vector<Cell> next;      // neighbours claimed for the next level
    std::vector<Cell> deferred;  // neighbours in bricks that do not exist yet
    std::vector<MarchBrick> bricks;
    std::vector<SurfaceCell> cells;
    std::vector<CellRef> cellRefs;  // beside cells
    // The edge vertices this chunk numbers: where each goes and the job that places it.
    struct OwnedEdge {
        std::uint32_t* slot;
        Brick* brick;
        unsigned bit;
        std::uint8_t flags;
        std::uint64_t home;
        RootJob job;
    };
    std::vector<OwnedEdge> owned;
    std::uint32_t firstVertex = 0;
    std::uint32_t firstTriangle = 0;
    MeshPlan plan;
    std::vector<std::pair<std::uint64_t, Wml::Vector3f>> creases;  // crease points of its cells
    EvaluationCounts counts;
};

}  // namespace polygonizer
}  // namespace vrkimplicit
