// 2D fields used as sweep cross-sections and revolution profiles. Same convention as the 3D
// fields: values in [0, 1], 0.5 on the contour, larger inside, 0 outside the bounds.
#pragma once
#include <algorithm>

#include "wml/AxisAlignedBox2.h"

namespace vrkimplicit {

class ScalarField2D {
public:
    virtual ~ScalarField2D() = default;
    virtual float Value(float x, float y) = 0;
    // Gradient by central differences unless overridden.
    virtual void Gradient(float x, float y, float& gx, float& gy);
    // The field's domain (the field is 0 outside it).
    virtual void SetBounds(const Wml::AxisAlignedBox2f& bounds) { m_bounds = bounds; }
    const Wml::AxisAlignedBox2f& GetBounds() const { return m_bounds; }
    // Record type name of the concrete field ("DiscreteScalarField2D", "PolygonField2D").
    virtual const char* GetTypeName() const = 0;

protected:
    Wml::AxisAlignedBox2f m_bounds{-1.0f, 1.0f, -1.0f, 1.0f};
};

}  // namespace vrkimplicit
