// Segment from Origin to Origin + Direction: P(t) = Origin + t*Direction, t in [0, 1].
// Direction is the full end-to-end vector, not a unit vector; a zero Direction is a point.
#pragma once
#include "wml/Vector2.h"

namespace Wml {

template <class Real>
class Segment2 {
public:
    Segment2() : Origin(Vector2<Real>::ZERO), Direction(Vector2<Real>::ZERO) {}
    Segment2(const Vector2<Real>& origin, const Vector2<Real>& direction) : Origin(origin), Direction(direction) {}
    static Segment2 FromEndPoints(const Vector2<Real>& p0, const Vector2<Real>& p1) { return Segment2(p0, p1 - p0); }

    Vector2<Real> Origin;
    Vector2<Real> Direction;

    Vector2<Real> GetEnd() const { return Origin + Direction; }
    Vector2<Real> PointAt(Real t) const { return Origin + Direction * t; }
    Real Length() const { return Direction.Length(); }
};

using Segment2f = Segment2<float>;
using Segment2d = Segment2<double>;

}  // namespace Wml
