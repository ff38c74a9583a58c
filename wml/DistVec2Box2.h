// Point to oriented 2D box distance; 0 inside or on the box.
#pragma once
#include "wml/Box2.h"

namespace Wml {

// *closest, when given, receives the nearest point of the box (the point itself when inside).
template <class Real>
Real SqrDistance(const Vector2<Real>& p, const Box2<Real>& box, Vector2<Real>* closest = nullptr)
{
    const Vector2<Real> diff = p - box.Center;
    Real sqr = Real(0);
    Real local[2];
    for (int i = 0; i < 2; ++i) {
        Real c = diff.Dot(box.Axis[i]);
        if (c < -box.Extent[i]) { Real d = c + box.Extent[i]; sqr += d * d; c = -box.Extent[i]; }
        else if (c > box.Extent[i]) { Real d = c - box.Extent[i]; sqr += d * d; c = box.Extent[i]; }
        local[i] = c;
    }
    if (closest) *closest = box.Center + box.Axis[0] * local[0] + box.Axis[1] * local[1];
    return sqr;
}
template <class Real>
Real Distance(const Vector2<Real>& p, const Box2<Real>& box, Vector2<Real>* closest = nullptr)
{
    return std::sqrt(SqrDistance(p, box, closest));
}

}  // namespace Wml
