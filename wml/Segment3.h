// Segment from Origin to Origin + Direction: P(t) = Origin + t*Direction, t in [0, 1].
// Direction is the full end-to-end vector, not a unit vector; a zero Direction is a point.
#pragma once
#include "wml/Vector3.h"

namespace Wml {

template <class Real>
class Segment3 {
public:
    Segment3() : Origin(Vector3<Real>::ZERO), Direction(Vector3<Real>::ZERO) {}
    Segment3(const Vector3<Real>& origin, const Vector3<Real>& direction) : Origin(origin), Direction(direction) {}
    static Segment3 FromEndPoints(const Vector3<Real>& p0, const Vector3<Real>& p1) { return Segment3(p0, p1 - p0); }

    Vector3<Real> Origin;
    Vector3<Real> Direction;

    Vector3<Real> GetEnd() const { return Origin + Direction; }
    Vector3<Real> PointAt(Real t) const { return Origin + Direction * t; }
    Real Length() const { return Direction.Length(); }
};

using Segment3f = Segment3<float>;
using Segment3d = Segment3<double>;

}  // namespace Wml
