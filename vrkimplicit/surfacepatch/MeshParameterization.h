// Texture maps of a disc-like triangle mesh (a surface patch), written into its per-vertex
// texture coordinates. Both solve sparse least-squares systems (Eigen). A mesh that is not one
// connected piece with a boundary, or whose system is singular, is left unchanged (false).
#pragma once
#include "wml/Vector2.h"

namespace vrkimplicit {

class TriangleMesh;

class MeshParameterization {
public:
    // Free-boundary conformal map (least-squares conformal energy, two boundary vertices
    // pinned at their current coordinates, so the map keeps the current placement and size).
    // Then, with `keepPivot`, the map is shifted so that the vertex whose current coordinate is
    // nearest `pivot` keeps it; then scaled by `scale` about `centre`. Up to `repairPasses`
    // passes move the vertices of flipped triangles to their neighbours' mean.
    static bool ParameterizeDesbrunFreeBoundary(TriangleMesh& mesh, float scale, const Wml::Vector2f& centre,
                                                bool keepPivot, const Wml::Vector2f& pivot, int repairPasses);
    // Area-preserving (authalic) map inside the boundary of the free-boundary conformal map:
    // the boundary is placed by ParameterizeDesbrunFreeBoundary (1, (0.5, 0.5), true,
    // (0.5, 0.5), 10), the interior by authalic (chi) weights, kept positive.
    static bool ParameterizeAuthalicFromDBFreeBoundary(TriangleMesh& mesh);

    // Triangles whose texture winding is opposite to the mesh's dominant one (0 for a map
    // without fold-overs); degenerate texture triangles count as flipped.
    static int CountFlippedTriangles(const TriangleMesh& mesh);
};

}  // namespace vrkimplicit
