// Ray and line against a plane.
#pragma once
#include "wml/Line3.h"
#include "wml/Plane3.h"
#include "wml/Ray3.h"

namespace Wml {

// Where the line meets the plane: t may be negative. False when the line is parallel to the
// plane (including lying in it) or degenerate.
template <class Real>
bool FindIntersection(const Plane3<Real>& plane, const Line3<Real>& line, Real& t, Vector3<Real>& point)
{
    const Real denom = plane.Normal.Dot(line.Direction);
    const Real scale = plane.Normal.Length() * line.Direction.Length();
    if (!(std::fabs(denom) > Math<Real>::ZERO_TOLERANCE * scale)) return false;
    t = (plane.Constant - plane.Normal.Dot(line.Origin)) / denom;
    point = line.PointAt(t);
    return true;
}

// Where the ray meets the plane, t >= 0 (an origin on the plane gives t = 0). False when the
// ray is parallel to the plane or the plane lies behind its origin; t and point are then unchanged.
template <class Real>
bool FindIntersection(const Plane3<Real>& plane, const Ray3<Real>& ray, Real& t, Vector3<Real>& point)
{
    Real lt;
    Vector3<Real> lp;
    if (!FindIntersection(plane, Line3<Real>(ray.Origin, ray.Direction), lt, lp) || lt < Real(0)) return false;
    t = lt;
    point = lp;
    return true;
}
template <class Real>
bool FindIntersection(const Plane3<Real>& plane, const Ray3<Real>& ray, Vector3<Real>& point)
{
    Real t;
    return FindIntersection(plane, ray, t, point);
}
template <class Real>
bool FindIntersection(const Ray3<Real>& ray, const Plane3<Real>& plane, Real& t, Vector3<Real>& point)
{
    return FindIntersection(plane, ray, t, point);
}

}  // namespace Wml
