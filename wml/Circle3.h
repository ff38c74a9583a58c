// Circle in 3D: centre, unit normal, two unit in-plane axes U and V (U x V = N) and radius.
// The points are Center + Radius*(cos(a)*U + sin(a)*V).
#pragma once
#include "wml/Vector3.h"

namespace Wml {

template <class Real>
class Circle3 {
public:
    // Unit circle in the XY plane.
    Circle3() : Center(Vector3<Real>::ZERO), U(Vector3<Real>::UNIT_X), V(Vector3<Real>::UNIT_Y), N(Vector3<Real>::UNIT_Z), Radius(Real(1)) {}
    Circle3(const Vector3<Real>& center, const Vector3<Real>& u, const Vector3<Real>& v, const Vector3<Real>& n, Real radius)
        : Center(center), U(u), V(v), N(n), Radius(radius) {}
    // Centre, normal (normalised) and radius; the in-plane axes are chosen perpendicular to the normal.
    Circle3(const Vector3<Real>& center, const Vector3<Real>& normal, Real radius)
        : Center(center), U(Vector3<Real>::UNIT_X), V(Vector3<Real>::UNIT_Y), N(Vector3<Real>::UNIT_Z), Radius(radius)
    {
        SetNormal(normal);
    }

    Vector3<Real> Center;
    Vector3<Real> U;
    Vector3<Real> V;
    Vector3<Real> N;
    Real Radius;

    // Sets N and picks U, V with U x V = N. A zero normal leaves the circle unchanged.
    void SetNormal(const Vector3<Real>& normal)
    {
        Vector3<Real> n = normal;
        if (n.Normalize() == Real(0)) return;
        N = n;
        Vector3<Real> a = std::fabs(n.X()) < Real(0.9) ? Vector3<Real>::UNIT_X : Vector3<Real>::UNIT_Y;
        U = a - n * n.Dot(a);
        U.Normalize();
        V = N.Cross(U);
    }
    Vector3<Real> PointAt(Real angle) const { return Center + (U * std::cos(angle) + V * std::sin(angle)) * Radius; }
};

using Circle3f = Circle3<float>;
using Circle3d = Circle3<double>;

}  // namespace Wml
