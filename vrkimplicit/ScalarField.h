// The 3D scalar field every shape is made of. Values lie in [0, 1], larger inside; the
// surface is the 0.5 level; the field is 0 outside FieldBounds.
#pragma once
#include <cstddef>
#include <vector>

#include "wml/AxisAlignedBox3.h"
#include "wml/Vector3.h"

namespace vrkimplicit {

class ScalarField {
public:
    // The virtual operations keep this order; derived classes (BlobTree nodes, the
    // thread-safe root field) rely on it.
    virtual float Value(float x, float y, float z) = 0;
    // Gradient by central differences unless overridden; *value gets the field value when given.
    virtual void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr);
    // Grey unless overridden.
    virtual void Color(float x, float y, float z, float& r, float& g, float& b);
    virtual void FieldBounds(Wml::AxisAlignedBox3f& box) = 0;
    // Bounds of the iso-surface; the field bounds unless overridden.
    virtual void SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box);
    // Points near or inside the surface, where a continuation polygonizer can start.
    virtual void GetSeedPoints(std::vector<Wml::Vector3f>& seeds);

    // FindIntersection, SecondDerivatives, ThirdDerivatives and PrincipalCurvatures follow here.

    virtual ~ScalarField() = default;

    // Batch evaluation for hot loops (one virtual call per batch); loops over Value unless overridden.
    virtual void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count);
};

}  // namespace vrkimplicit
