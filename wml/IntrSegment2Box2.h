// Segment against oriented 2D box. The box is closed: its boundary belongs to it.
//
// TestIntersection: does the segment touch the box at all (a segment wholly inside counts; a
// zero-length segment is a point test).
//
// FindIntersection: where the segment crosses the box boundary, in order along the segment.
// The line's overlap with the box is a parameter interval [t0, t1]; t0 is an entering point when
// the segment starts outside the box and reaches it (0 < t0 <= 1), t1 a leaving point when the
// segment passes it and ends outside (0 <= t1 < 1). So a segment wholly inside or wholly outside
// has no crossing, one that starts outside and ends on the boundary enters there, one that
// starts on the boundary and goes out leaves there, and one that grazes a corner enters and
// leaves at the same point (two equal points). Walking a polyline segment by segment, each
// crossing flips inside/outside, with "on the boundary" counting as inside.
#pragma once
#include "wml/Box2.h"
#include "wml/Segment2.h"

namespace Wml {

namespace detail {
// Overlap [t0, t1] of the segment's line with the box; false when the line misses it.
template <class Real>
bool ClipLineToBox2(const Segment2<Real>& s, const Box2<Real>& box, Real& t0, Real& t1)
{
    t0 = -Math<Real>::MAX_REAL;
    t1 = Math<Real>::MAX_REAL;
    const Vector2<Real> diff = s.Origin - box.Center;
    const Real scale = std::max(Real(1), std::max(box.Extent[0], box.Extent[1]));
    for (int i = 0; i < 2; ++i) {
        const Real o = diff.Dot(box.Axis[i]);
        const Real d = s.Direction.Dot(box.Axis[i]);
        const Real e = box.Extent[i];
        if (std::fabs(d) <= Math<Real>::EPSILON * scale) {
            // Parallel to this slab: inside it everywhere or nowhere.
            if (std::fabs(o) > e) return false;
            continue;
        }
        Real ta = (-e - o) / d, tb = (e - o) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}
}  // namespace detail

template <class Real>
bool TestIntersection(const Segment2<Real>& s, const Box2<Real>& box)
{
    Real t0, t1;
    if (!detail::ClipLineToBox2(s, box, t0, t1)) return false;
    return t1 >= Real(0) && t0 <= Real(1);
}

// Boundary crossings: quantity is 0, 1 or 2; points (and params, when given) in order along
// the segment. Returns quantity > 0.
template <class Real>
bool FindIntersection(const Segment2<Real>& s, const Box2<Real>& box, int& quantity, Vector2<Real> points[2],
                      Real params[2] = nullptr)
{
    quantity = 0;
    Real t0, t1;
    if (!detail::ClipLineToBox2(s, box, t0, t1)) return false;
    auto add = [&](Real t) {
        points[quantity] = s.PointAt(t);
        if (params) params[quantity] = t;
        ++quantity;
    };
    if (t0 > Real(0) && t0 <= Real(1)) add(t0);
    if (t1 >= Real(0) && t1 < Real(1)) add(t1);
    return quantity > 0;
}

}  // namespace Wml
