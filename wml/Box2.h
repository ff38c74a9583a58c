// Oriented 2D box: a centre, two orthonormal axes and the half-widths along them.
// A point is C + a*Axis[0] + b*Axis[1] with |a| <= Extent[0], |b| <= Extent[1].
#pragma once
#include "wml/AxisAlignedBox2.h"
#include "wml/Vector2.h"

namespace Wml {

template <class Real>
class Box2 {
public:
    // Zero-size box at the origin with the world axes.
    Box2() : Center(Vector2<Real>::ZERO), Axis{Vector2<Real>::UNIT_X, Vector2<Real>::UNIT_Y}, Extent{Real(0), Real(0)} {}
    Box2(const Vector2<Real>& center, const Vector2<Real>& axis0, const Vector2<Real>& axis1, Real extent0, Real extent1)
        : Center(center), Axis{axis0, axis1}, Extent{extent0, extent1} {}
    // The oriented box equal to an axis-aligned one.
    explicit Box2(const AxisAlignedBox2<Real>& b)
        : Center(b.Center()), Axis{Vector2<Real>::UNIT_X, Vector2<Real>::UNIT_Y},
          Extent{Real(0.5) * b.GetDimension(0), Real(0.5) * b.GetDimension(1)} {}

    Vector2<Real> Center;
    Vector2<Real> Axis[2];
    Real Extent[2];

    // Corners counter-clockwise (for right-handed axes), starting at C - e0*A0 - e1*A1.
    void ComputeVertices(Vector2<Real> v[4]) const
    {
        Vector2<Real> a0 = Axis[0] * Extent[0], a1 = Axis[1] * Extent[1];
        v[0] = Center - a0 - a1;
        v[1] = Center + a0 - a1;
        v[2] = Center + a0 + a1;
        v[3] = Center - a0 + a1;
    }
    // Closed box: points on the boundary count as inside (with a small tolerance).
    bool Contains(const Vector2<Real>& p, Real tolerance = Real(0)) const
    {
        Vector2<Real> d = p - Center;
        return std::fabs(d.Dot(Axis[0])) <= Extent[0] + tolerance && std::fabs(d.Dot(Axis[1])) <= Extent[1] + tolerance;
    }
    Real Area() const { return Real(4) * Extent[0] * Extent[1]; }
    AxisAlignedBox2<Real> GetAxisAlignedBox() const
    {
        AxisAlignedBox2<Real> r;
        Vector2<Real> v[4];
        ComputeVertices(v);
        for (const auto& p : v) r.Union(p);
        return r;
    }
};

using Box2f = Box2<float>;
using Box2d = Box2<double>;

}  // namespace Wml
