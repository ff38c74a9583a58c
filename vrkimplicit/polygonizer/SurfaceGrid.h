// The engine behind the library's polygonizers: a sparse lattice of cubic cells (world origin,
// edge length h) stored in bricks of 8 x 8 x 8 corners. It walks the cells the surface passes
// through (continuation), evaluates each corner once and in batches, places one vertex per
// crossed edge (shared by the four cells around it, so the mesh has no cracks and no duplicate
// vertices), and keeps corner values, edge vertices and per-cell triangles so that a region can
// be re-meshed later without touching the rest.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "wml/AxisAlignedBox3.h"
#include "wml/Vector3.h"

namespace vrkimplicit {

class ScalarField;
class IMesh;
class VFTriangleMesh;

namespace polygonizer {

// A box of cells [lo, hi) (or of corners, by context).
struct CellBox {
    int lo[3] = {0, 0, 0};
    int hi[3] = {0, 0, 0};
    bool Empty() const { return lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2]; }
    bool Contains(int i, int j, int k) const
    {
        return i >= lo[0] && i < hi[0] && j >= lo[1] && j < hi[1] && k >= lo[2] && k < hi[2];
    }
    CellBox Intersection(const CellBox& o) const;
    CellBox Union(const CellBox& o) const;
    bool operator==(const CellBox& o) const;
};

struct Cell {
    int i, j, k;
};

struct EvaluationCounts {
    std::uint64_t values = 0;     // points given to Value / ValueBatch
    std::uint64_t gradients = 0;  // Gradient calls
};

class SurfaceGrid {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // Cells per axis beyond which a grid is refused (index packing and memory).
    static constexpr int kMaxCellsPerAxis = 1 << 20;

    struct Options {
        float isoValue = 0.5f;
        unsigned int refinementSteps = 8;  // evaluations at most per edge vertex after the corners
        bool sharpFeatures = false;        // extended marching cubes
        bool keepCellTriangles = false;    // remember the cell of every triangle (regional updates)
        bool featureLines = false;         // without sharpFeatures: trace creases as lines only
    };

    SurfaceGrid();
    ~SurfaceGrid();
    SurfaceGrid(const SurfaceGrid&) = delete;
    SurfaceGrid& operator=(const SurfaceGrid&) = delete;

    // Drops all state and starts a new lattice.
    void Reset(ScalarField* field, float cellSize, const Options& options);
    void SetDomain(const CellBox& cells) { m_domain = cells; }
    const CellBox& Domain() const { return m_domain; }
    float CellSize() const { return m_h; }
    const Options& GetOptions() const { return m_options; }
    bool Empty() const { return m_liveTriangles == 0; }

    // Cells covering a world box, grown by `pad` cells on each side; false when too large.
    static bool CellsCovering(const Wml::AxisAlignedBox3f& box, float cellSize, int pad, CellBox& cells);
    // The fewest cells whose corner range holds every lattice corner of the (closed) box strictly
    // inside: the region to re-mesh after the field changed within the box. False when too large.
    static bool CellsAround(const Wml::AxisAlignedBox3f& box, float cellSize, CellBox& cells);

    // Seed points: a seed inside the surface leads to the surface by walking lattice corners
    // along +x; a seed in a feature thinner than a cell (all corners of its cell outside) moves
    // the nearest lattice corner onto itself so the feature shows. Only seeds whose cell lies in
    // `cells` are used, and only corners strictly inside it are moved. Start cells go to `start`.
    void UseSeeds(const std::vector<Wml::Vector3f>& seeds, const CellBox& cells, std::vector<Cell>& start);
    // Samples a coarse lattice (every `stride`-th corner) over the region and starts at every
    // fine crossing on a coarse edge that has no vertex yet: finds surfaces without seeds.
    void ScanCoarse(const CellBox& cells, int stride, std::vector<Cell>& start);
    // Continuation from the start cells through all connected surface cells inside `limit`.
    void March(std::vector<Cell>& start, const CellBox& limit);

    // Starts re-meshing the cells in `cells`: their triangles, the corner values strictly inside
    // its corner range and the vertices of edges touching those corners are no longer trusted.
    // Surface cells on the region's border (which stay connected to the kept mesh) are appended
    // to `restart`. With keepCellTriangles the old data stays until FinishUpdate: corners are
    // evaluated again as the walk reaches them, a cell whose eight values come out bit-identical
    // keeps its triangles, and an edge whose two end values do keeps its vertex and normal (the
    // field is taken to change nowhere between or right around lattice corners that kept their
    // values; true of any change that reaches across a cell, such as moving or editing a blob).
    void Invalidate(const CellBox& cells, std::vector<Cell>& restart);
    // After the walks of an update: drops whatever of the old data was not confirmed.
    void FinishUpdate();

    // Extended marching cubes, after all cells: flips edges so that feature vertices of
    // neighbouring cells are joined, and records those joins as feature edges.
    void ConnectFeatures();
    const std::vector<Wml::Vector3f>& FeatureEdges() const { return m_featureEdges; }
    // Without extended marching cubes: joins the crease points of neighbouring cells whose
    // normals diverge into feature edges (the mesh itself is left as it is).
    void TraceFeatureLines();

    // Compacts the live vertices and triangles into `mesh`. With keepCellTriangles, a
    // VFTriangleMesh that nobody edited since the last export here gets only the changes.
    void Export(IMesh& mesh);
    unsigned int LiveVertexCount() const { return m_liveVertices; }
    unsigned int LiveTriangleCount() const { return m_liveTriangles; }

    const EvaluationCounts& Counts() const { return m_counts; }
    void ResetCounts() { m_counts = EvaluationCounts(); }

private:
    struct Brick;
    struct BrickMap;
    struct RootJob;
    struct SurfaceCell;
    // Where a cell's eight corners live (brick and index inside it).
    struct CellRef {
        Brick* b[8];
        std::uint16_t l[8];
    };
    struct Snap {
        Wml::Vector3f position;
        float rawValue;  // the lattice value before the seed took the corner
    };

    Brick* GetBrick(int bi, int bj, int bk, bool create);
    float* ValuePtr(int i, int j, int k);
    std::uint32_t* EdgeSlot(int i, int j, int k, int axis);
    std::uint8_t* CellFlags(int i, int j, int k);
    // An edge without a vertex (or, during an update, with one not yet confirmed).
    bool EdgeOpen(int i, int j, int k, int axis);
    Wml::Vector3f LatticePoint(int i, int j, int k) const
    {
        return Wml::Vector3f(float(i) * m_h, float(j) * m_h, float(k) * m_h);
    }
    Wml::Vector3f CornerPoint(int i, int j, int k) const;
    float RawValue(int i, int j, int k);
    // Corners on the domain's border count as outside, so a surface the box cuts is capped
    // there and the mesh stays closed; they are never evaluated.
    bool OnBorder(int i, int j, int k) const
    {
        return i == m_domain.lo[0] || i == m_domain.hi[0] || j == m_domain.lo[1] || j == m_domain.hi[1] ||
               k == m_domain.lo[2] || k == m_domain.hi[2];
    }
    bool TouchesBorder(const Cell& c) const
    {
        return c.i == m_domain.lo[0] || c.i + 1 == m_domain.hi[0] || c.j == m_domain.lo[1] || c.j + 1 == m_domain.hi[1] ||
               c.k == m_domain.lo[2] || c.k + 1 == m_domain.hi[2];
    }
    float LatticeValue(int i, int j, int k);
    void EvaluatePending();
    void RequestCorner(int i, int j, int k);
    void QueueCorner(Brick* b, int l, int i, int j, int k);
    void MarkChanged(Brick* b, int l);
    void Forget(const CellBox& cells);
    void MarkStale(const CellBox& cells);
    void PushCell(int i, int j, int k, const CellBox& limit, std::vector<Cell>& out);
    void SolveRoots();
    // One refinement step with the field value f at the job's current t; false once done.
    bool Advance(RootJob& j, float f);
    void SetNormal(std::uint32_t vertex, float gx, float gy, float gz, const Wml::Vector3f& outward);
    void Triangulate(const SurfaceCell& sc);
    void Resolve(const Cell& c, CellRef& r);
    std::uint32_t CentreVertex(const std::uint32_t* loop, int n);
    bool FeaturePoint(const std::uint32_t* loop, int n, const SurfaceCell& sc, float cosSharp, Wml::Vector3f& point);
    std::uint32_t NewVertex();
    void FreeVertex(std::uint32_t v);
    void FreeTriangle(std::uint32_t t);
    void SetCellOwned(std::uint32_t v, std::uint64_t cellKey);
    void ExportAll(IMesh& mesh);
    void ExportChanges(VFTriangleMesh& mesh);
    void DirtyTrianglesOf(const std::vector<std::uint32_t>& vertices);
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint64_t cellKey, Brick* cellBrick);

    ScalarField* m_field = nullptr;
    float m_h = 0.1f;
    Options m_options;
    CellBox m_domain;

    std::unique_ptr<BrickMap> m_bricks;
    std::uint64_t m_lastBrickKey = ~std::uint64_t(0);
    Brick* m_lastBrick = nullptr;
    std::unordered_map<std::uint64_t, Snap> m_snaps;

    // Vertices (holes after Invalidate are reused).
    std::vector<Wml::Vector3f> m_positions;
    std::vector<Wml::Vector3f> m_normals;
    // 1 live, 2 feature vertex, 4 owned by its cell (feature or centre vertex); bits 4-5: the
    // axis of an edge vertex's edge.
    std::vector<std::uint8_t> m_vertexFlags;
    std::vector<std::uint32_t> m_freeVertices;
    unsigned int m_liveVertices = 0;

    // Triangles (a removed triangle has a[0] == kNone).
    std::vector<std::uint32_t> m_triangles;
    std::vector<std::uint32_t> m_freeTriangles;
    unsigned int m_liveTriangles = 0;

    // With keepCellTriangles: where each vertex lives (the low corner of its edge, or its cell),
    // so the triangles using it can be found.
    std::vector<std::uint64_t> m_vertexHome;
    unsigned int m_cellOwnedVertices = 0;

    // The output as last exported (valid only while m_exportMesh is untouched): output place of
    // every vertex and triangle and back, places freed since, and what was added since.
    VFTriangleMesh* m_exportMesh = nullptr;
    std::uint64_t m_exportStamp = 0;
    bool m_exportTracked = false;
    std::vector<std::uint32_t> m_outVertex, m_vertexAt, m_outTriangle, m_triangleAt;
    std::vector<std::uint32_t> m_vertexHoles, m_triangleHoles, m_newVertices, m_newTriangles;
    std::vector<std::uint32_t> m_dirtyTriangles, m_movedVertices;
    std::vector<std::uint8_t> m_moveMarks;

    // The running regional update (between Invalidate and FinishUpdate, keepCellTriangles only).
    struct UpdateBrick {
        Brick* brick;
        int bi, bj, bk;
    };
    struct CornerRef {
        Brick* b;
        std::uint16_t l;
    };
    bool m_updating = false;
    CellBox m_updateCells;
    std::vector<UpdateBrick> m_updateBricks;
    std::vector<std::uint32_t> m_replacedVertices;  // freed once the old triangles are gone
    std::vector<float> m_evalOld;                   // per pending corner: its value before
    std::vector<CornerRef> m_evalCorners;

    std::vector<Wml::Vector3f> m_featureEdges;
    std::unordered_map<std::uint64_t, Wml::Vector3f> m_featureCells;

    // Scratch, reused between waves.
    std::vector<Wml::Vector3f> m_evalPoints;
    std::vector<float*> m_evalTargets;
    std::vector<float> m_evalResults;
    std::vector<Cell> m_wave;
    std::vector<CellRef> m_refs;
    std::vector<SurfaceCell> m_surfaceCells;
    std::vector<RootJob> m_jobs;  // new edge vertices of the batch; m_activeJobs: those still refining
    std::vector<std::uint32_t> m_activeJobs;
    std::vector<std::uint32_t> m_refined;  // jobs placed by refinement (normals at the end)
    std::vector<std::uint32_t> m_refinedActive;
    std::vector<std::uint32_t> m_exportRemap;
    std::vector<float> m_exportPositions, m_exportNormals;
    std::vector<std::uint32_t> m_exportTriangles;

    EvaluationCounts m_counts;
};

}  // namespace polygonizer
}  // namespace vrkimplicit
