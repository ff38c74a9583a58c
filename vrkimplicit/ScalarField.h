// The 3D scalar field every shape is made of. Values lie in [0, 1], larger inside; the
// surface is the 0.5 level; the field is 0 outside FieldBounds.
#pragma once
#include <cstddef>
#include <vector>

#include "wml/AxisAlignedBox3.h"
#include "wml/Matrix3.h"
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
    // Appends to `seeds`; every primitive gives at least one point inside its surface.
    virtual void GetSeedPoints(std::vector<Wml::Vector3f>& seeds);

    // First crossing of `isoValue` along the ray rayOrigin + t * d, d = rayDirection normalised,
    // for t >= rayStart, within `clip` (the field bounds when null). Both picking rays
    // (origin, direction) and segments work: for a segment from a to b pass (a, b - a) and a clip
    // box around the segment, or use FindSegmentIntersection. The span is marched in small
    // batched steps (about 1/512 of the searched box's diagonal, 16 to 4096 steps over the span);
    // a bracketed crossing is then refined by at most `maxSteps` secant/bisection steps.
    // The crossing is a change of side of the iso-value relative to the first marched point.
    // Returns false (hit unchanged) when the ray misses the box or finds no crossing.
    virtual bool FindIntersection(const Wml::Vector3f& rayOrigin, const Wml::Vector3f& rayDirection,
                                  Wml::Vector3f& hit, const Wml::AxisAlignedBox3f* clip = nullptr,
                                  float rayStart = 0.0f, float isoValue = 0.5f, unsigned int maxSteps = 10);
    // Hessian (symmetric) by central differences of the gradient.
    virtual void SecondDerivatives(float x, float y, float z, Wml::Matrix3f& hessian);
    // The ten distinct third partial derivatives, by central differences of the Hessian, in the
    // order xxx, xxy, xxz, xyy, xyz, xzz, yyy, yyz, yzz, zzz.
    virtual void ThirdDerivatives(float x, float y, float z, float derivatives[10]);
    // Principal curvatures of the level surface through (x, y, z), k1 >= k2, positive where the
    // surface bends away from the outward normal (a sphere of radius r has k1 = k2 = 1/r).
    // Directions (unit, tangent) are written when asked for. False where the gradient vanishes.
    virtual bool PrincipalCurvatures(float x, float y, float z, float& k1, float& k2,
                                     Wml::Vector3f* direction1 = nullptr, Wml::Vector3f* direction2 = nullptr);

    virtual ~ScalarField() = default;

    // Batch evaluation for hot loops (one virtual call per batch); loops over Value unless overridden.
    virtual void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count);

    // Segment query: the first crossing between `from` and `to` (inclusive).
    bool FindSegmentIntersection(const Wml::Vector3f& from, const Wml::Vector3f& to, Wml::Vector3f& hit,
                                 float isoValue = 0.5f, unsigned int maxSteps = 10);

    // Step used by the finite-difference defaults.
    static constexpr float kDifferenceStep = 1.0e-3f;

protected:
    // Marches origin + t * unitDir for t in [tMin, tMax] in steps of about scale / 512.
    bool MarchRay(const Wml::Vector3f& origin, const Wml::Vector3f& unitDir, float tMin, float tMax, float scale,
                  float isoValue, unsigned int maxSteps, Wml::Vector3f& hit);
};

}  // namespace vrkimplicit
