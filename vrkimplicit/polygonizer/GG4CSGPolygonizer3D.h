// The full polygonizer: every surface in the box, found from the field's seeds and from a
// coarse sampling of the whole box, then traced cell by cell. With extended marching cubes on,
// cells whose vertex normals diverge get a vertex on the sharp feature (least squares over the
// tangent planes) and neighbouring feature vertices are joined by edge flips, so CSG cuts stay
// crisp; those joins form the feature-edge list that the renderer draws as CSG edges.
#pragma once
#include <vector>

#include "vrkimplicit/polygonizer/Polygonizer3D.h"

namespace vrkimplicit {

class GG4CSGPolygonizer3D : public Polygonizer3D {
public:
    void SetUseExtendedMarchingCubes(bool on) { m_extended = on; }
    bool GetUseExtendedMarchingCubes() const { return m_extended; }

    // Always a fresh polygonization; false when no surface was found (the mesh is then empty).
    bool Polygonize(bool rebuild = true) override;

    // Feature edges of the last polygonization as segment end points (two per edge). With
    // extended marching cubes they are mesh edges on the crease; without, a line through the
    // crease points of the cells where normals diverge.
    const std::vector<Wml::Vector3f>& GetFeatureEdges() const { return m_grid.FeatureEdges(); }

private:
    bool m_extended = false;
};

}  // namespace vrkimplicit
