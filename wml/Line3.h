// Infinite line P(t) = Origin + t*Direction. Direction need not be unit length.
#pragma once
#include "wml/Vector3.h"

namespace Wml {

template <class Real>
class Line3 {
public:
    Line3() : Origin(Vector3<Real>::ZERO), Direction(Vector3<Real>::UNIT_Z) {}
    Line3(const Vector3<Real>& origin, const Vector3<Real>& direction) : Origin(origin), Direction(direction) {}

    Vector3<Real> Origin;
    Vector3<Real> Direction;

    Vector3<Real> PointAt(Real t) const { return Origin + Direction * t; }
};

using Line3f = Line3<float>;
using Line3d = Line3<double>;

}  // namespace Wml
