// Plane of the points X with Normal . X = Constant. Normal is kept unit length by the
// constructors that derive it, so DistanceTo is a true signed distance (positive on the
// side the normal points to).
#pragma once
#include "wml/Vector3.h"

namespace Wml {

template <class Real>
class Plane3 {
public:
    // The plane z = 0.
    Plane3() : Normal(Vector3<Real>::UNIT_Z), Constant(Real(0)) {}
    Plane3(const Vector3<Real>& normal, Real constant) : Normal(normal), Constant(constant) {}
    // Through `point` with the given normal (normalised).
    Plane3(const Vector3<Real>& normal, const Vector3<Real>& point) : Normal(normal)
    {
        Normal.Normalize();
        Constant = Normal.Dot(point);
    }
    // Through three points, normal (p1 - p0) x (p2 - p0) normalised (zero for collinear points).
    Plane3(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& p2)
        : Normal((p1 - p0).Cross(p2 - p0))
    {
        Normal.Normalize();
        Constant = Normal.Dot(p0);
    }

    Vector3<Real> Normal;
    Real Constant;

    Real DistanceTo(const Vector3<Real>& p) const { return Normal.Dot(p) - Constant; }
    // +1 on the normal's side, -1 on the other, 0 on the plane.
    int WhichSide(const Vector3<Real>& p) const
    {
        Real d = DistanceTo(p);
        return d > Real(0) ? 1 : (d < Real(0) ? -1 : 0);
    }
    Vector3<Real> Project(const Vector3<Real>& p) const { return p - Normal * (DistanceTo(p) / Normal.SquaredLength()); }
};

using Plane3f = Plane3<float>;
using Plane3d = Plane3<double>;

}  // namespace Wml
