// Point to segment distance in 2D and 3D. The segment is Origin + t*Direction with t clamped to
// [0, 1], so past either end the distance is to that end point. A zero-length segment is a point.
#pragma once
#include "wml/Segment2.h"
#include "wml/Segment3.h"

namespace Wml {

namespace detail {
template <class Vec, class Real>
Real SqrDistancePointSegment(const Vec& p, const Vec& origin, const Vec& direction, Real* param)
{
    Vec diff = p - origin;
    Real t = Real(0);
    const Real len2 = direction.SquaredLength();
    if (len2 > Real(0)) {
        t = diff.Dot(direction);
        if (t <= Real(0)) t = Real(0);
        else if (t >= len2) t = Real(1);
        else t /= len2;
        diff -= direction * t;
    }
    if (param) *param = t;
    return diff.SquaredLength();
}
}  // namespace detail

// Squared distance; *param receives the parameter of the closest segment point, in [0, 1].
template <class Real>
Real SqrDistance(const Vector2<Real>& p, const Segment2<Real>& s, Real* param = nullptr)
{
    return detail::SqrDistancePointSegment(p, s.Origin, s.Direction, param);
}
template <class Real>
Real SqrDistance(const Vector3<Real>& p, const Segment3<Real>& s, Real* param = nullptr)
{
    return detail::SqrDistancePointSegment(p, s.Origin, s.Direction, param);
}
template <class Real>
Real Distance(const Vector2<Real>& p, const Segment2<Real>& s, Real* param = nullptr) { return std::sqrt(SqrDistance(p, s, param)); }
template <class Real>
Real Distance(const Vector3<Real>& p, const Segment3<Real>& s, Real* param = nullptr) { return std::sqrt(SqrDistance(p, s, param)); }

}  // namespace Wml
