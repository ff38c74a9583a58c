// A decal on a surface mesh: a frame (origin on the surface, Z the outward normal), a radius
// and a small triangle mesh cut from the surface around the origin, whose texture coordinates
// map the unit square onto the surface (the square's corners lie at geodesic distance `radius`).
// The patch remembers which surface triangle each of its triangles came from and which patch
// vertex each surface vertex became. Filled by MeshPointParticleSystem::InitializePatch; an
// empty patch (no triangles) keeps its frame and radius and answers every query with failure.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "vrkimplicit/mesh/TriangleMesh.h"
#include "wml/Frame3.h"
#include "wml/Polygon2.h"
#include "wml/Vector2.h"

namespace vrkimplicit {

class ScalarField;
class ThinPlateSplineDeformer2D;

class SurfacePatch {
public:
    static constexpr int kNone = -1;

    SurfacePatch() = default;

    // Pulls p back onto the field's 0.5 level: steps along the gradient by |0.5 - value| / |gradient|
    // (times a factor that starts at 1 and halves after a step that did not lower the error), at
    // most 20 steps, only steps that lower the error taken. True when p ends within 0.001 of
    // the level (p already there stays put); a vanishing gradient stops the pull.
    static bool PullOntoSurface(ScalarField& field, Wml::Vector3f& p);

    const Wml::Frame3f& GetFrame() const { return m_frame; }
    void SetFrame(const Wml::Frame3f& frame) { m_frame = frame; }
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; }

    TriangleMesh& GetMesh() { return m_mesh; }
    const TriangleMesh& GetMesh() const { return m_mesh; }
    bool IsEmpty() const { return m_mesh.GetNumTriangles() == 0; }

    // Replaces the mesh and its maps (used by the particle system): oldVertices[i] is the
    // surface vertex of patch vertex i, oldTriangles[t] the surface triangle of patch triangle t;
    // distances are the geodesic distances of the patch vertices from the origin.
    void SetPatchMesh(TriangleMesh mesh, std::vector<std::uint32_t> oldVertices,
                      std::vector<std::uint32_t> oldTriangles, std::vector<float> distances);
    // Empties the mesh and the maps (frame and radius stay).
    void ClearMesh();
    // New maps for the same mesh on a re-made surface (sizes as the mesh's; false, unchanged, otherwise).
    bool SetMaps(std::vector<std::uint32_t> oldVertices, std::vector<std::uint32_t> oldTriangles);
    // Remembers the texture coordinates as computed, and puts them back (after a deformation or
    // a transform, when the mesh itself is kept); false when nothing was remembered for this mesh.
    void KeepComputedTexture();
    bool RestoreComputedTexture();

    // Surface triangle of patch triangle t, and patch vertex of surface vertex v (kNone when
    // the patch has none / t is out of range).
    int GetOldTriangle(unsigned int t) const;
    int GetNewVertex(unsigned int v) const;
    int GetOldVertex(unsigned int i) const;
    float GetVertexDistance(unsigned int i) const { return i < m_distances.size() ? m_distances[i] : -1.0f; }

    // Texture coordinate of a point on the patch: the nearest patch triangle facing the same
    // side as `normal` (any when normal is zero) within `tolerance` (the longest patch edge
    // when negative). False (uv unchanged) when no triangle is that close.
    bool ParameterizePoint(const Wml::Vector3f& p, const Wml::Vector3f& normal, Wml::Vector2f& uv,
                           float tolerance = -1.0f) const;
    // Texture coordinate of any point: on the nearest patch triangle; with `extrapolate` a
    // point farther than the longest patch edge from the mesh is projected into the frame's
    // tangent plane instead (a straight continuation of the square). (0.5, 0.5) for an empty patch.
    Wml::Vector2f GetProjectedUV(const Wml::Vector3f& p, bool extrapolate) const;
    // The surface point at a texture coordinate (the patch triangle holding it, else the
    // nearest one in texture space); the frame origin for an empty patch.
    Wml::Vector3f Get3DProjection(const Wml::Vector2f& uv) const;
    // The points' polygon in texture space. False (polygon unchanged) for fewer than three
    // points, an empty patch or a polygon of zero area.
    bool GetUVPolygon(const std::vector<Wml::Vector3f>& points, Wml::Polygon2f& polygon) const;

    // t -> centre + m (t - centre), m row-major 2 x 2.
    void TransformUV(const Wml::Vector2f& centre, const float m[4]);
    // Moves the texture so that the texel at each handle's initial position shows at its
    // deformed position (every coordinate goes through the inverse warp).
    void ApplyDeformer(const ThinPlateSplineDeformer2D& deformer);

    // Triangles whose texture is flipped against the surface, or one of whose edges is longer
    // in texture space than its surface length predicts by more than `tolerance` (a seam where
    // the map wrapped round the surface). Cut removes them; Fix gives each one its own vertices
    // with the triangle unfolded flat from its least distant vertex, pointing away from the
    // texture centre.
    // Both return how many triangles were found.
    int CutWrappingTriangles(float tolerance);
    int FixWrappingTriangles(float tolerance);

    // Geodesic polar coordinates (distance / radius, angle / 2 pi) per vertex, from the
    // texture coordinates about (0.5, 0.5); ColorDecal writes them as vertex colours
    // (mode 0: hue by angle, brightness by distance; mode 1: grey by distance).
    void TransfomToGeodesicSpace();
    void ColorDecal(int mode);

    // A regular resolution x resolution grid over the patch's texture extent, each node placed
    // on the surface; nodes just outside the patch are moved onto its outline, so the outline
    // is kept. False (output unchanged) for an empty patch, resolution < 2 or no triangle.
    bool ReSample(TriangleMesh& out, int resolution) const;

    // Debug drawing data (the wrapped triangles found last).
    const std::vector<Wml::Vector3f>& GetDebugLines() const { return m_debugLines; }
    void ClearDebugData() { m_debugLines.clear(); }

private:
    // Nearest patch triangle to p (facing `normal` when not zero): index, squared distance and
    // barycentric coordinates; -1 when there is none.
    int NearestTriangle(const Wml::Vector3f& p, const Wml::Vector3f& normal, float& dist2, float bary[3]) const;
    // Marks the wrapping triangles; `ratio` gets the map's texture units per surface unit and
    // `winding` its dominant texture winding (+1 counter-clockwise).
    int FindWrappingTriangles(float tolerance, std::vector<std::uint8_t>& wrapped, float* ratio, float* winding);
    void RemoveTriangles(const std::vector<std::uint8_t>& remove);
    void RebuildNewVertexMap();
    float MaxEdge() const;

    Wml::Frame3f m_frame;
    float m_radius = 0.1f;
    TriangleMesh m_mesh;
    std::vector<std::uint32_t> m_oldVertices;
    std::vector<std::uint32_t> m_oldTriangles;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_newVertex;  // (surface vertex, patch vertex), sorted
    std::vector<float> m_distances;
    std::vector<Wml::Vector2f> m_geodesic;
    std::vector<float> m_computedTexture;  // 2 per vertex
    std::vector<Wml::Vector3f> m_debugLines;
    mutable float m_maxEdge = -1.0f;
};

}  // namespace vrkimplicit
