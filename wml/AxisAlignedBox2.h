// Axis-aligned 2D box. The empty box has Min at the largest float and Max at its negative.
#pragma once
#include "wml/Vector2.h"
#include <algorithm>

namespace Wml {

// Box kept as Min and Max arrays indexed 0 for x and 1 for y, with closed bounds throughout.
template <class Real>
class AxisAlignedBox2 {
public:
    // Starting empty makes the first Union give exactly the point or box added.
    AxisAlignedBox2() { MakeEmpty(); }
    // The arguments are the x range and then the y range, not a min corner and then a max corner.
    AxisAlignedBox2(Real xMin, Real xMax, Real yMin, Real yMax) : Min{xMin, yMin}, Max{xMax, yMax} {}
    AxisAlignedBox2(const Vector2<Real>& vMin, const Vector2<Real>& vMax) : Min{vMin[0], vMin[1]}, Max{vMax[0], vMax[1]} {}

    Real Min[2];
    Real Max[2];

    Real GetXMin() const { return Min[0]; }
    Real GetXMax() const { return Max[0]; }
    Real GetYMin() const { return Min[1]; }
    Real GetYMax() const { return Max[1]; }
    Vector2<Real> GetMin() const { return {Min[0], Min[1]}; }
    Vector2<Real> GetMax() const { return {Max[0], Max[1]}; }

    void MakeEmpty() { for (int i = 0; i < 2; ++i) { Min[i] = Math<Real>::MAX_REAL; Max[i] = -Math<Real>::MAX_REAL; } }
    // A box shrunk to a single point, with Min equal to Max, is not empty.
    bool IsEmpty() const { return Min[0] > Max[0] || Min[1] > Max[1]; }
    Real GetDimension(int i) const { return IsEmpty() ? Real(0) : Max[i] - Min[i]; }
    Real Volume() const { return GetDimension(0) * GetDimension(1); }
    // An empty box reports the origin, since its sentinel bounds cancel.
    Vector2<Real> Center() const { return {Real(0.5) * (Min[0] + Max[0]), Real(0.5) * (Min[1] + Max[1])}; }

    bool Contained(const Vector2<Real>& p) const
    {
        // A point on an edge is inside; a NaN coordinate fails every comparison and is never
        // inside.
        return p[0] >= Min[0] && p[0] <= Max[0] && p[1] >= Min[1] && p[1] <= Max[1];
    }
    bool Contained(Real x, Real y) const { return Contained(Vector2<Real>(x, y)); }
    bool Contained(const AxisAlignedBox2& o) const
    {
        // An empty box lies inside any box.
        if (o.IsEmpty()) return true;
        return o.Min[0] >= Min[0] && o.Max[0] <= Max[0] && o.Min[1] >= Min[1] && o.Max[1] <= Max[1];
    }
    bool Intersects(const AxisAlignedBox2& o) const
    {
        // Touching edges count as intersecting, while an empty box intersects no box at all, not
        // even another empty one.
        return !(Max[0] < o.Min[0] || Min[0] > o.Max[0] || Max[1] < o.Min[1] || Min[1] > o.Max[1]);
    }
    void Union(const Vector2<Real>& p) { for (int i = 0; i < 2; ++i) { Min[i] = std::min(Min[i], p[i]); Max[i] = std::max(Max[i], p[i]); } }
    void Union(const AxisAlignedBox2& o) { for (int i = 0; i < 2; ++i) { Min[i] = std::min(Min[i], o.Min[i]); Max[i] = std::max(Max[i], o.Max[i]); } }
    // An empty box is left alone so that it keeps its sentinel bounds.
    void Translate(const Vector2<Real>& d) { if (IsEmpty()) return; for (int i = 0; i < 2; ++i) { Min[i] += d[i]; Max[i] += d[i]; } }
    void Expand(Real amount) { if (IsEmpty()) return; for (int i = 0; i < 2; ++i) { Min[i] -= amount; Max[i] += amount; } }

    // Bounds are compared exactly, with no tolerance.
    bool operator==(const AxisAlignedBox2& o) const { return Min[0] == o.Min[0] && Min[1] == o.Min[1] && Max[0] == o.Max[0] && Max[1] == o.Max[1]; }
    bool operator!=(const AxisAlignedBox2& o) const { return !(*this == o); }
};

// Free-function forms, as the HUD code spells them.
template <class Real>
inline void Translate(AxisAlignedBox2<Real>& box, Real dx, Real dy) { box.Translate(Vector2<Real>(dx, dy)); }
template <class Real>
inline bool Contained(const AxisAlignedBox2<Real>& box, Real x, Real y) { return box.Contained(x, y); }
template <class Real>
inline AxisAlignedBox2<Real> Union(const AxisAlignedBox2<Real>& a, const AxisAlignedBox2<Real>& b)
{
    // Unions a copy, so neither argument changes.
    AxisAlignedBox2<Real> r = a;
    r.Union(b);
    return r;
}

using AxisAlignedBox2f = AxisAlignedBox2<float>;
using AxisAlignedBox2d = AxisAlignedBox2<double>;

}  // namespace Wml
