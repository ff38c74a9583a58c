// A pickable, drawable handle of a 3D tool. Shapes live in the tool's local space (tool
// units, world-oriented axes, the tool at the origin); hit parameters t are distances along
// the ray's direction from its origin, so hits on one ray compare by t.
#pragma once
#include "wml/ColorRGBA.h"
#include "wml/Ray3.h"

namespace vrkui {

class IShape {
public:
    // On a hit, point and t describe it; on a miss both are unchanged.
    virtual bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) const = 0;
    // Draws with the current matrices in the given colour.
    virtual void Render(const Wml::ColorRGBA& colour) const = 0;
    virtual ~IShape() = default;
};

}  // namespace vrkui
