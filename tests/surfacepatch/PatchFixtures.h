// Meshes for the patch tests: polygonized blob spheres (one, or two apart), with the blob field
// kept so that tests can ask it for normals.
#pragma once
#include <cmath>
#include <memory>
#include <vector>

#include "mesh/TestFields.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

namespace patchtest {

using Wml::Vector3f;

struct Surface {
    std::unique_ptr<meshtest::BlobField> field;
    vrkimplicit::TriangleMesh mesh;
    float radius = 0.0f;  // of each sphere
};

// Spheres of radius `radius` at the given centres, polygonized at `cell`.
inline Surface Spheres(const std::vector<Vector3f>& centres, float radius, float cell)
{
    Surface s;
    s.radius = radius;
    s.field = std::make_unique<meshtest::BlobField>(centres, radius / meshtest::kIsoRadius);
    Wml::AxisAlignedBox3f box;
    s.field->FieldBounds(box);
    vrkimplicit::GG4CSGPolygonizer3D p;
    p.SetScalarField(s.field.get());
    p.SetCellSize(box, cell);
    p.SetOutputMesh(&s.mesh);
    p.Polygonize();
    return s;
}

// Great-circle distance on a sphere about `centre` between the directions of a and b.
inline float GreatCircle(const Vector3f& centre, float radius, const Vector3f& a, const Vector3f& b)
{
    Vector3f u = a - centre, v = b - centre;
    u.Normalize();
    v.Normalize();
    return radius * std::acos(std::clamp(u.Dot(v), -1.0f, 1.0f));
}

}  // namespace patchtest
