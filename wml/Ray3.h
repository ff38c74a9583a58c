// Ray P(t) = Origin + t*Direction, t >= 0. Direction is normally unit length (pick rays are);
// queries that report a parameter report it in units of Direction.
#pragma once
#include "wml/Vector3.h"

namespace Wml {

template <class Real>
class Ray3 {
public:
    Ray3() : Origin(Vector3<Real>::ZERO), Direction(Vector3<Real>::UNIT_Z) {}
    Ray3(const Vector3<Real>& origin, const Vector3<Real>& direction) : Origin(origin), Direction(direction) {}

    Vector3<Real> Origin;
    Vector3<Real> Direction;

    Vector3<Real> PointAt(Real t) const { return Origin + Direction * t; }
};

using Ray3f = Ray3<float>;
using Ray3d = Ray3<double>;

}  // namespace Wml
