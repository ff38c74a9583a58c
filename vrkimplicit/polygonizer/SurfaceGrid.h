// The engine behind the library's polygonizers: a sparse lattice of cubic cells (world origin,
// edge length h) stored in bricks of 8 x 8 x 8 corners. It walks the cells the surface passes
// through (continuation), evaluates each corner once and in batches, places one vertex per
// crossed edge (shared by the four cells around it, so the mesh has no cracks and no duplicate
// vertices), and keeps corner values, edge vertices and per-cell triangles so that a region can
// be re-meshed later without touching the rest.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vrkimplicit/GridIndex.h"
#include "vrkimplicit/SparseBlockMap.h"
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
    bool Empty() const { return m_triangles.live == 0; }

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
    // `changed`, when given, is the world box where the field changed: cells and edges that meet
    // it are always worked out again, since a field sampled finer than the cells (a cached
    // BlobTree) may change between two corners that kept their values.
    void Invalidate(const CellBox& cells, std::vector<Cell>& restart,
                    const Wml::AxisAlignedBox3f& changed = Wml::AxisAlignedBox3f());
    // After the walks of an update: drops whatever of the old data was not confirmed.
    void FinishUpdate();

    // Extended marching cubes, after all cells: flips edges so that feature vertices of
    // neighbouring cells are joined, and records those joins as feature edges.
    void ConnectFeatures();
    const std::vector<Wml::Vector3f>& FeatureEdges() const { return m_features.edges; }
    // Without extended marching cubes: joins the crease points of neighbouring cells whose
    // normals diverge into feature edges (the mesh itself is left as it is).
    void TraceFeatureLines();

    // Compacts the live vertices and triangles into `mesh`. With keepCellTriangles, a
    // VFTriangleMesh that nobody edited since the last export here gets only the changes.
    void Export(IMesh& mesh);
    unsigned int LiveVertexCount() const { return m_vertices.live; }
    unsigned int LiveTriangleCount() const { return m_triangles.live; }

    const EvaluationCounts& Counts() const { return m_counts; }
    void ResetCounts() { m_counts = EvaluationCounts(); }

private:
    // The lattice store (SurfaceGridStore.h): bricks of corners, each corner with its value,
    // the vertices on its three edges and the flags of the cell it is the low corner of.
    struct Brick;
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
    struct Store {
        SparseBlockMap<Brick> bricks;
        std::uint64_t lastKey = gridindex::kNoKey;  // the brick found last
        Brick* last = nullptr;
        std::unordered_map<std::uint64_t, Snap> snaps;  // corners a seed moved onto itself
    };
    // Vertices (holes after Invalidate are reused). Flags: kLive, kFeature, kCellOwned (a
    // feature or centre vertex, freed with its cell's triangles); bits 4-5: the axis of an edge
    // vertex's edge.
    struct Vertices {
        std::vector<Wml::Vector3f> positions;
        std::vector<Wml::Vector3f> normals;
        std::vector<std::uint8_t> flags;
        std::vector<std::uint32_t> free;
        unsigned int live = 0;
        // With keepCellTriangles: where each vertex lives (the low corner of its edge, or its
        // cell), so the triangles using it can be found.
        std::vector<std::uint64_t> home;
        unsigned int cellOwned = 0;
    };
    // Triangles (a removed triangle has corners[3t] == kNone).
    struct Triangles {
        std::vector<std::uint32_t> corners;
        std::vector<std::uint32_t> free;
        unsigned int live = 0;
    };
    // Corners waiting for one batched evaluation; with an update running, also their values
    // before it and where they live.
    struct CornerRef {
        Brick* b;
        std::uint16_t l;
    };
    struct PendingCorners {
        std::vector<Wml::Vector3f> points;
        std::vector<float*> targets;
        std::vector<float> results;
        std::vector<float> old;
        std::vector<CornerRef> corners;
    };
    // One batch of the walk: its cells and their corners, the surface cells to triangulate and
    // the new edge vertices to place.
    struct WaveScratch {
        std::vector<Cell> cells;
        std::vector<CellRef> refs;
        std::vector<SurfaceCell> surfaceCells;
        std::vector<RootJob> jobs;
    };
    // The root pass over a list of jobs; each job writes only its own vertex.
    struct RootScratch {
        std::vector<std::uint32_t> active;         // jobs still refining
        std::vector<std::uint32_t> refined;        // jobs placed by refinement (normals at the end)
        std::vector<std::uint32_t> refinedActive;  // refining on with values alone
        std::vector<Wml::Vector3f> points;
        std::vector<float> results;
        EvaluationCounts counts;
    };
    // The triangles of a list of surface cells, planned without touching the store: vertices
    // are existing ones or, with kPlannedVertex set, the cell's n-th new vertex.
    struct PlannedVertex {
        Wml::Vector3f position, normal;
        bool feature;
    };
    struct PlannedCell {
        std::uint32_t triangleEnd;  // end of its triangles (3 entries each), begin = previous end
        std::uint32_t vertexEnd;    // end of its new vertices
        bool crease;                // a crease point for feature lines
        Wml::Vector3f creasePoint;
    };
    struct MeshPlan {
        // Sized for the worst case of the cells planned; [0, triangleCount) and
        // [0, vertexCount) are used.
        std::vector<std::uint32_t> triangles;
        std::vector<PlannedVertex> vertices;
        std::uint32_t triangleCount = 0, vertexCount = 0;
        std::vector<PlannedCell> cells;
        EvaluationCounts counts;
    };
    // The running regional update (between Invalidate and FinishUpdate, keepCellTriangles only).
    struct UpdateBrick {
        Brick* brick;
        int bi, bj, bk;
    };
    struct UpdateState {
        bool running = false;
        CellBox cells;
        Wml::AxisAlignedBox3f changed;  // where the field changed (empty: not known)
        std::vector<UpdateBrick> bricks;
        std::vector<std::uint32_t> replacedVertices;  // freed once the old triangles are gone
    };
    struct FeatureState {
        std::vector<Wml::Vector3f> edges;
        std::unordered_map<std::uint64_t, Wml::Vector3f> creaseCells;  // feature lines: crease point per cell
    };
    // The output as last exported (valid only while mesh is untouched): output place of every
    // vertex and triangle and back, places freed since, and what was added since.
    struct ExportState {
        VFTriangleMesh* mesh = nullptr;
        std::uint64_t stamp = 0;
        bool tracked = false;
        std::vector<std::uint32_t> outVertex, vertexAt, outTriangle, triangleAt;
        std::vector<std::uint32_t> vertexHoles, triangleHoles, newVertices, newTriangles;
        std::vector<std::uint32_t> dirtyTriangles, movedVertices;
        std::vector<std::uint8_t> moveMarks;
        std::vector<std::uint32_t> remap;
        std::vector<float> positions, normals;
        std::vector<std::uint32_t> triangles;
    };

    // Store access (the hot ones inline in SurfaceGridStore.h).
    Brick* GetBrick(int bi, int bj, int bk, bool create);
    Brick* LookupBrick(std::uint64_t key, bool create);
    Brick* BrickOf(const Cell& corner, bool create);
    float* ValuePtr(const Cell& corner);
    std::uint8_t* CellFlags(const Cell& c);
    // An edge without a vertex (or, during an update, with one not yet confirmed).
    bool EdgeOpen(const Cell& corner, int axis);
    Wml::Vector3f LatticePoint(const Cell& corner) const
    {
        return Wml::Vector3f(float(corner.i) * m_h, float(corner.j) * m_h, float(corner.k) * m_h);
    }
    Wml::Vector3f CornerPoint(const Cell& corner) const;
    // True when the box spanned by corners a and b meets the running update's changed box.
    bool MeetsChanged(const Cell& a, const Cell& b) const;
    float RawValue(const Cell& corner);
    // Corners on the domain's border count as outside, so a surface the box cuts is capped
    // there and the mesh stays closed; they are never evaluated.
    bool OnBorder(const Cell& corner) const
    {
        return corner.i == m_domain.lo[0] || corner.i == m_domain.hi[0] || corner.j == m_domain.lo[1] ||
               corner.j == m_domain.hi[1] || corner.k == m_domain.lo[2] || corner.k == m_domain.hi[2];
    }
    bool TouchesBorder(const Cell& c) const
    {
        return c.i == m_domain.lo[0] || c.i + 1 == m_domain.hi[0] || c.j == m_domain.lo[1] || c.j + 1 == m_domain.hi[1] ||
               c.k == m_domain.lo[2] || c.k + 1 == m_domain.hi[2];
    }
    float LatticeValue(const Cell& corner);
    // Corner evaluation (SurfaceGrid.cpp).
    void RequestCorner(const Cell& corner);
    void QueueCorner(Brick* b, int l, const Cell& corner);
    void EvaluatePending();
    void PushCell(const Cell& c, const CellBox& limit, std::vector<Cell>& out);
    // Vertex and triangle pools (SurfaceGrid.cpp).
    std::uint32_t NewVertex();
    void FreeVertex(std::uint32_t v);
    void FreeTriangle(std::uint32_t t);
    void SetCellOwned(std::uint32_t v, std::uint64_t cellKey);
    // Triangles tri[0, 3 count) of the cell with key cellKey (in brick cellBrick when cell
    // triangles are kept).
    void AddTriangles(const std::uint32_t* tri, std::size_t count, std::uint64_t cellKey, Brick* cellBrick);

    // The walk (SurfaceGridMarch.cpp): corners of a batch, classification of its cells (claims
    // edge slots in walk order, which numbers the vertices), then roots and triangles.
    void Resolve(const Cell& c, CellRef& r);
    void QueueWaveCorners();
    void ClassifyWave(const CellBox& limit, std::vector<Cell>& queue);
    // Plans the triangles of cells[0, count) into `plan`: reads vertex positions and normals,
    // evaluates the field, touches nothing else.
    void PlanTriangles(const SurfaceCell* cells, std::size_t count, MeshPlan& plan) const;
    void PlanCell(const SurfaceCell& sc, MeshPlan& plan) const;
    PlannedVertex CentreVertex(const std::uint32_t* loop, int n, EvaluationCounts& counts) const;
    // Adds the planned vertices and triangles of cells[0, count) to the mesh, in cell order.
    void CommitTriangles(const SurfaceCell* cells, std::size_t count, const MeshPlan& plan);

    // Work split over the thread pool (SurfaceGridParallel.cpp). Every split is into chunks of
    // a fixed size and every result is written per item, so the output does not depend on the
    // thread count. The field is read from several threads at once.
    struct ParallelChunk;
    struct MarchBrick {
        std::uint64_t key;
        Brick* brick;
    };
    struct ParallelState {
        std::vector<Cell> frontier;
        std::vector<CellRef> refs;
        std::vector<MarchBrick> bricks;  // bricks holding cells of the running march, by key
        std::vector<RootJob> jobs;
        std::vector<ParallelChunk> chunks;
        std::vector<RootScratch> roots;  // per thread
    };
    // A full build's walk: the surface cells are found level by level in parallel, then numbered
    // in brick-key order (not walk order), so the vertex order is fixed whatever the threads did.
    // Needs no running update and no vertex holes.
    void MarchParallel(std::vector<Cell>& start, const CellBox& limit);
    void MarchLevels(std::vector<Cell>& start, const CellBox& limit);
    // Lookups that never create a brick or touch the last-brick memo (safe in parallel passes).
    Brick* FindBrick(const Cell& corner) const;
    bool ResolveFound(const Cell& c, CellRef& r) const;
    std::vector<ParallelChunk>& Chunks(std::size_t n);  // at least n chunks (never during a pass)
    // Values of points[0, n) into results, in parallel chunks (non-finite answers mended).
    void EvaluatePoints(const Wml::Vector3f* points, float* results, std::size_t n);
    float MendValue(float v) const;
    void SolveRootsParallel(RootJob* jobs, std::size_t count);
    void PlanAndCommit(const SurfaceCell* cells, std::size_t count);
    // Commits the chunks' planned cells in chunk order (CommitTriangles), in parallel when the
    // mesh has no holes to fill.
    void CommitPlans(ParallelChunk* chunk, std::size_t chunks);
    // The corners, crossed edges and configuration of a cell whose bricks exist.
    void ReadCell(const Cell& c, const CellRef& r, SurfaceCell& sc) const;

    // Edge vertices (SurfaceGridRoots.cpp): places jobs[0, count) on the surface; each job
    // writes only its own vertex's position and normal.
    void SolveRoots(RootJob* jobs, std::size_t count, RootScratch& scratch);
    void SetNormal(std::uint32_t vertex, float gx, float gy, float gz, const Wml::Vector3f& outward);

    // Sharp features (SurfaceGridFeatures.cpp).
    bool FeaturePoint(const std::uint32_t* loop, int n, const SurfaceCell& sc, float cosSharp, Wml::Vector3f& point) const;

    // Regional updates (SurfaceGridUpdate.cpp).
    void MarkChanged(Brick* b, int l);
    void Forget(const CellBox& cells);
    void MarkStale(const CellBox& cells);

    // Output (SurfaceGridExport.cpp).
    void ExportAll(IMesh& mesh);
    void ExportChanges(VFTriangleMesh& mesh);
    void DirtyTrianglesOf(const std::vector<std::uint32_t>& vertices);

    ScalarField* m_field = nullptr;
    float m_h = 0.1f;
    Options m_options;
    CellBox m_domain;

    Store m_store;
    Vertices m_vertices;
    Triangles m_triangles;
    PendingCorners m_pending;
    WaveScratch m_wave;
    UpdateState m_update;
    FeatureState m_features;
    ExportState m_export;
    ParallelState m_parallel;

    EvaluationCounts m_counts;
};

}  // namespace polygonizer
}  // namespace vrkimplicit
