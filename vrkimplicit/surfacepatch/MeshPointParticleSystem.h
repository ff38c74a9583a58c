// Particles on a triangle mesh (one per mesh vertex, neighbours along the mesh's edges) that
// carry geodesic distances and a discrete exponential map from a source point. Distances come
// from fast marching over the mesh's triangles and stop at a reach, so a small patch costs only
// the particles around it; a surface in several pieces is marched only on the piece the source
// lies on. The maximum distance is unset (the largest float) until a distance computation ran.
// Mesh vertex i is particle i: texture coordinates and colours are written to the mesh that
// the system was built from (same vertex count), and refused otherwise.
//
// The distances live in a workspace. The system's own serves every call without one; the
// calls that take a workspace only read the system, so several threads may cut patches at
// once, each with its own workspace (nothing may rebuild the system meanwhile).
#pragma once
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vrkimplicit/parallel/LazyFlag.h"
#include "wml/Frame3.h"
#include "wml/Vector2.h"
#include "wml/Vector3.h"

namespace vrkimplicit {

class IMesh;
class ScalarField;
class SurfacePatch;
class TriangleMesh;
class VFTriangleMesh;

class MeshPointParticleSystem {
public:
    static constexpr float kUnset = FLT_MAX;

    // What the overlays read of one particle.
    struct Particle {
        Wml::Vector3f position;
        Wml::Vector3f normal;            // unit, outward
        float distance = kUnset;         // geodesic distance from the last source(s), kUnset when not reached
        Wml::Vector2f uv{0.0f, 0.0f};    // exponential-map coordinates in the source frame's (X, Y)
        float error = 0.0f;              // |raw exponential-map length - distance| before rescaling
        int region = -1;                 // Voronoi region (index of its centre), -1 when none
        int upwind = -1;                 // the accepted neighbour the front reached this particle from
    };

private:
    struct Seed {
        int particle;
        float distance;
        Wml::Vector2f uv;
        int region;
    };

public:
    // The state of one distance computation (per particle: distance, map, region) with the
    // scratch of its front and of patch cuts. Sized to a system on first use; reused without
    // allocating while the system's size stays.
    class Workspace {
    public:
        float GetMaxDistance() const { return m_maxDistance; }
        bool HasDistances() const { return m_maxDistance != kUnset; }
        unsigned int GetVisitedCount() const { return m_lastVisited; }

    private:
        friend class MeshPointParticleSystem;
        struct State {
            float distance = kUnset;
            Wml::Vector2f uv{0.0f, 0.0f};
            float error = 0.0f;
            int region = -1;
            int upwind = -1;
        };
        std::vector<State> m_s;
        std::vector<std::uint8_t> m_state;  // 0 far, 1 in the front, 2 accepted (within one run)
        // The source frame's X and Y carried along the front (parallel transport).
        std::vector<Wml::Vector3f> m_tangentX, m_tangentY;
        std::vector<std::uint32_t> m_touched;  // particles whose state is not the default
        std::vector<std::uint32_t> m_run;
        std::vector<std::pair<float, std::uint32_t>> m_heap;
        std::vector<int> m_found;
        std::vector<Seed> m_seeds;
        // Stamped scratch of patch extraction and remapping (a stamp marks "seen in this call").
        std::vector<std::uint32_t> m_triStamp, m_vertexStamp, m_vertexSlot, m_kept;
        std::uint32_t m_stamp = 0;
        Wml::Frame3f m_lastFrame;
        Wml::Frame3f m_frontFrame;  // frame of the front being marched
        int m_lastSource = -1;
        unsigned int m_lastVisited = 0;
        bool m_computeUV = true;
        float m_maxDistance = kUnset;
    };

    MeshPointParticleSystem() = default;
    MeshPointParticleSystem(const MeshPointParticleSystem&) = delete;
    MeshPointParticleSystem& operator=(const MeshPointParticleSystem&) = delete;

    // Field of later distance and direction queries: source normals come from its gradient.
    // Not owned; null uses the mesh normals only.
    void SetSurface(ScalarField* field) { m_field = field; }
    ScalarField* GetSurface() const { return m_field; }

    // Builds the particles from the mesh (either kind); returns false and leaves the system
    // empty for an empty mesh. `spacing` is kept for patches (InitializePatch) and reported by
    // GetSpacing; particles are the mesh's vertices.
    bool CreateFromMesh(const TriangleMesh& mesh, float spacing);
    bool CreateFromMesh(const VFTriangleMesh& mesh, float spacing);
    // Drops the distances and unsets the maximum distance (the particles stay until rebuilt).
    void Reset();

    // Fast-marching distances from `source` with the exponential map in `frame`'s X, Y axes (a
    // frame from the surface normal at the source when null). `step` is the front's seed radius:
    // particles within it of the source start with their straight distance (the nearest
    // particle's ring always does). With curvature weights every edge costs (1 + weight * k)
    // times its length (never below 0.05 times), k the particle's curvature estimate; with the
    // curvature stop the front does not pass particles whose k exceeds the threshold. The front
    // stops at `reach` (FLT_MAX: everything). Returns false (distances unchanged) without
    // particles or for a non-finite source.
    bool SetSurfaceDistances_FMM(const Wml::Vector3f& source, float step, bool curvatureWeights,
                                 float curvatureWeight, bool curvatureStop, float curvatureThreshold, float reach,
                                 const Wml::Frame3f* frame = nullptr);
    // The same into a caller's workspace (the system is only read).
    bool SetSurfaceDistances_FMM(const Wml::Vector3f& source, float step, bool curvatureWeights,
                                 float curvatureWeight, bool curvatureStop, float curvatureThreshold, float reach,
                                 const Wml::Frame3f* frame, Workspace& workspace) const;
    // Runs an unlimited distance computation from `source` and returns the largest geodesic
    // distance to the targets (the particle nearest each target stands for it); `farthest` gets
    // that target. -1 (outputs unchanged) without particles or targets; FLT_MAX when a target
    // lies on another piece of the surface.
    float FindMaxSurfaceDistance_FMM(const Wml::Vector3f& source, float step, const std::vector<Wml::Vector3f>& targets,
                                     Wml::Vector3f& farthest);
    // The particle farthest from the last source(s) (the origin without distances).
    Wml::Vector3f GetMaxDistancePoint() const;
    // Largest distance of the last computation; kUnset until one ran.
    float GetMaxDistance() const { return m_own.m_maxDistance; }
    bool HasDistances() const { return m_own.HasDistances(); }

    // Farthest-point Voronoi regions: the first centres are the particles nearest the given
    // sites (in their order; repeated ones once), else particle 0; each next centre is the
    // particle farthest from all centres so far (the farthest unreached particle of every further
    // piece of the surface comes before any reached one). With `storeUV` every particle also
    // gets its exponential-map coordinates about its own centre (AssignTextureParams_Voronoi).
    // `spacing` is the seed radius as `step` above. Afterwards GetMaxDistancePoint is the next
    // farthest-point sample. Returns the number of regions (fewer than asked when the mesh has
    // fewer particles; at least the sites'), 0 without particles.
    int SegmentSurfaceIntoVoronoiPatches_FMM(float spacing, int count, bool storeUV,
                                             const std::vector<Wml::Vector3f>* sites = nullptr);
    void GetVoronoiPatchCenters(std::vector<Wml::Vector3f>& centres) const;

    // Mesh texture coordinates from the exponential map: (offset, offset) + uv / width, so the
    // unit square spans a square of side `width` about the source; vertices the front did not
    // reach get (offset, offset). With `clampToSquare` coordinates are clamped to [0, 1].
    // False when the mesh is not the system's or width <= 0.
    bool AssignTextureParams_Vtx(TriangleMesh& mesh, float offset, float width, bool clampToSquare);
    // Per region: t = 0.5 + 0.5 * scale * uv / range about the region's centre; with `pack` the
    // regions are laid side by side in a near-square grid of cells of the unit square (an atlas),
    // otherwise each fills the whole square. False without regions or when the mesh is not the system's.
    bool AssignTextureParams_Voronoi(TriangleMesh& mesh, float range, float scale, bool pack);

    // Cuts the patch's mesh out of `mesh` around the last source: every triangle with a vertex
    // within `radius` (all three reached), texture coordinates (offset, offset) + uv / width, maps
    // back to the surface's triangles and vertices. With `particleValues` every particle gets
    // distance / radius (-1 when not reached). False (patch unchanged) without distances, when
    // the mesh is not the system's, or when no triangle lies within the radius.
    bool InitializePatch(const IMesh& mesh, SurfacePatch& patch, float radius, float offset, float width,
                         std::vector<float>* particleValues, float spacing);
    bool InitializePatch(const IMesh& mesh, SurfacePatch& patch, float radius, float offset, float width,
                         std::vector<float>* particleValues, float spacing, Workspace& workspace) const;

    // The patch's mesh is still exactly part of this system's mesh (a new mesh of a surface that
    // changed elsewhere): every patch vertex is a particle with the same position and normal,
    // every patch triangle a mesh triangle with the same winding, and every vertex within the
    // patch radius keeps its whole fan. Then its maps are rewritten to this mesh and true is
    // returned; otherwise the patch is unchanged (and must be computed again).
    bool RemapPatch(SurfacePatch& patch);
    bool RemapPatch(SurfacePatch& patch, Workspace& workspace) const;

    // Vertex colours: by region, grey by distance (with factor > 0 modulated by a sine of
    // distance * factor), a checkerboard of the exponential map (squares of limit / 4) and the
    // map's length error (red = limit * 0.1). Particles beyond `limit` are dark blue.
    bool ColorMeshByVoronoiRegion(TriangleMesh& mesh) const;
    bool ColorMeshByDistance(TriangleMesh& mesh, float limit, float factor) const;
    bool ColorMeshCheckerboard(TriangleMesh& mesh, float limit) const;
    bool ColorMeshByError(TriangleMesh& mesh, float limit) const;

    unsigned int GetNumParticles() const { return static_cast<unsigned int>(m_points.size()); }
    // Particle i with the state of the system's own last computation.
    Particle GetParticle(unsigned int i) const;
    float GetSpacing() const { return m_spacing; }
    // Longest mesh edge of the mesh the system was built from.
    float GetMaxEdgeLength() const { return m_maxEdge; }
    // Particles the last front gave a tentative distance (its work).
    unsigned int GetVisitedCount() const { return m_own.m_lastVisited; }
    // Nearest particle to p, -1 without particles.
    int FindNearestParticle(const Wml::Vector3f& p) const;

private:
    struct Point {
        Wml::Vector3f position;
        Wml::Vector3f normal;  // unit, outward
    };
    struct FrontOptions {
        bool weights = false;
        float weight = 0.0f;
        bool stop = false;
        float threshold = 0.0f;
        float reach = FLT_MAX;
        bool improveOnly = false;  // keep earlier distances that are smaller (further Voronoi centres)
        std::vector<std::uint8_t>* targets = nullptr;  // stop once these many marked particles are accepted
        std::size_t targetCount = 0;
    };

    bool Build(const IMesh& mesh, float spacing);
    // Sizes the workspace to this system (state all default when it had another size).
    void Fit(Workspace& w) const;
    static void ClearDistances(Workspace& w);
    void EnsureCurvature() const;
    void SeedsAround(const Wml::Vector3f& source, float step, const Wml::Frame3f& frame, int region,
                     Workspace& w) const;
    Wml::Frame3f SourceFrame(const Wml::Vector3f& source, int nearest, const Wml::Frame3f* frame) const;
    void March(Workspace& w, const Wml::Frame3f& frame, const FrontOptions& options) const;
    float TriangleUpdate(const Workspace& w, int c, int a, int b, float scale) const;
    void Accept(Workspace& w, int q) const;
    bool IsSystemMesh(const IMesh& mesh) const;
    float EdgeScale(int p, const FrontOptions& o) const;
    std::uint32_t NextStamp(Workspace& w) const;

    ScalarField* m_field = nullptr;
    std::vector<Point> m_points;
    mutable std::vector<float> m_curvature;  // built on first need
    mutable LazyFlag m_curvatureReady;
    // Neighbours (CSR) and triangles around each particle (CSR).
    std::vector<std::uint32_t> m_nbStart, m_nb, m_triStart, m_tris;
    std::vector<std::uint32_t> m_triangles;     // 3 per triangle (the mesh's valid ones)
    std::vector<std::uint32_t> m_meshTriangle;  // index of each in the mesh's triangle list
    // Uniform bucket grid over the particles for nearest-particle queries.
    Wml::Vector3f m_gridMin;
    float m_gridCell = 1.0f;
    int m_gridDims[3] = {0, 0, 0};
    std::vector<std::uint32_t> m_cellStart, m_cellItems;

    Workspace m_own;
    std::vector<Wml::Vector3f> m_centres;
    std::vector<Wml::Frame3f> m_centreFrames;
    float m_spacing = 0.1f;
    float m_maxEdge = 0.0f;
};

}  // namespace vrkimplicit
