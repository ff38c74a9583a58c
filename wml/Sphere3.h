// Sphere by centre and radius.
#pragma once
#include "wml/Vector3.h"

namespace Wml {

template <class Real>
class Sphere3 {
public:
    // The default is the unit sphere at the origin.
    Sphere3() : Center(Vector3<Real>::ZERO), Radius(Real(1)) {}
    Sphere3(const Vector3<Real>& center, Real radius) : Center(center), Radius(radius) {}

    Vector3<Real> Center;
    // Contains compares squared distances, so it takes no square root.
    Real Radius;

    // Closed ball.
    bool Contains(const Vector3<Real>& p) const { return (p - Center).SquaredLength() <= Radius * Radius; }
};

using Sphere3f = Sphere3<float>;
using Sphere3d = Sphere3<double>;

}  // namespace Wml
