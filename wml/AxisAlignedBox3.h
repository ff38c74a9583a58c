// Axis-aligned 3D box. The empty box has Min at the largest float and Max at its negative,
// so the union with any point or box gives that point or box.
#pragma once
#include "wml/Vector3.h"
#include <algorithm>

namespace Wml {

template <class Real>
class AxisAlignedBox3 {
public:
    AxisAlignedBox3() { MakeEmpty(); }
    AxisAlignedBox3(Real xMin, Real xMax, Real yMin, Real yMax, Real zMin, Real zMax)
        : Min{xMin, yMin, zMin}, Max{xMax, yMax, zMax} {}
    AxisAlignedBox3(const Vector3<Real>& vMin, const Vector3<Real>& vMax)
        : Min{vMin[0], vMin[1], vMin[2]}, Max{vMax[0], vMax[1], vMax[2]} {}
    // A cube of half-width `radius` about `center`.
    AxisAlignedBox3(const Vector3<Real>& center, Real radius)
        : Min{center[0] - radius, center[1] - radius, center[2] - radius},
          Max{center[0] + radius, center[1] + radius, center[2] + radius} {}

    Real Min[3];
    Real Max[3];

    Real GetXMin() const { return Min[0]; }
    Real GetXMax() const { return Max[0]; }
    Real GetYMin() const { return Min[1]; }
    Real GetYMax() const { return Max[1]; }
    Real GetZMin() const { return Min[2]; }
    Real GetZMax() const { return Max[2]; }
    Vector3<Real> GetMin() const { return {Min[0], Min[1], Min[2]}; }
    Vector3<Real> GetMax() const { return {Max[0], Max[1], Max[2]}; }

    void MakeEmpty()
    {
        for (int i = 0; i < 3; ++i) { Min[i] = Math<Real>::MAX_REAL; Max[i] = -Math<Real>::MAX_REAL; }
    }
    bool IsEmpty() const { return Min[0] > Max[0] || Min[1] > Max[1] || Min[2] > Max[2]; }

    // Extent along axis i (0 for an empty box).
    Real GetDimension(int i) const { return IsEmpty() ? Real(0) : Max[i] - Min[i]; }
    Real GetMaxDimension() const { return std::max({GetDimension(0), GetDimension(1), GetDimension(2)}); }
    Real Volume() const { return GetDimension(0) * GetDimension(1) * GetDimension(2); }
    Vector3<Real> Center() const { return {Real(0.5) * (Min[0] + Max[0]), Real(0.5) * (Min[1] + Max[1]), Real(0.5) * (Min[2] + Max[2])}; }
    // Corner i: bit 0 picks x max, bit 1 y max, bit 2 z max.
    Vector3<Real> Corner(int i) const
    {
        return {(i & 1) ? Max[0] : Min[0], (i & 2) ? Max[1] : Min[1], (i & 4) ? Max[2] : Min[2]};
    }

    bool Contained(const Vector3<Real>& p) const
    {
        // A NaN coordinate is never inside.
        for (int i = 0; i < 3; ++i) if (!(p[i] >= Min[i] && p[i] <= Max[i])) return false;
        return true;
    }
    bool Contained(Real x, Real y, Real z) const { return Contained(Vector3<Real>(x, y, z)); }
    // True when `other` lies inside this box.
    bool Contained(const AxisAlignedBox3& other) const
    {
        if (other.IsEmpty()) return true;
        for (int i = 0; i < 3; ++i) if (other.Min[i] < Min[i] || other.Max[i] > Max[i]) return false;
        return true;
    }
    bool HasXYZOverlap(const AxisAlignedBox3& o) const { return Intersects(o); }
    bool Intersects(const AxisAlignedBox3& o) const
    {
        for (int i = 0; i < 3; ++i) if (Max[i] < o.Min[i] || Min[i] > o.Max[i]) return false;
        return true;
    }
    // Intersection box (empty when they do not meet).
    AxisAlignedBox3 Intersection(const AxisAlignedBox3& o) const
    {
        AxisAlignedBox3 r;
        if (!Intersects(o)) return r;
        for (int i = 0; i < 3; ++i) { r.Min[i] = std::max(Min[i], o.Min[i]); r.Max[i] = std::min(Max[i], o.Max[i]); }
        return r;
    }

    void Union(const Vector3<Real>& p)
    {
        for (int i = 0; i < 3; ++i) { Min[i] = std::min(Min[i], p[i]); Max[i] = std::max(Max[i], p[i]); }
    }
    void Union(const AxisAlignedBox3& o)
    {
        for (int i = 0; i < 3; ++i) { Min[i] = std::min(Min[i], o.Min[i]); Max[i] = std::max(Max[i], o.Max[i]); }
    }
    void Translate(const Vector3<Real>& d)
    {
        if (IsEmpty()) return;
        for (int i = 0; i < 3; ++i) { Min[i] += d[i]; Max[i] += d[i]; }
    }
    // Grows each side by `amount` (an empty box stays empty).
    void Expand(Real amount)
    {
        if (IsEmpty()) return;
        for (int i = 0; i < 3; ++i) { Min[i] -= amount; Max[i] += amount; }
    }

    bool operator==(const AxisAlignedBox3& o) const
    {
        for (int i = 0; i < 3; ++i) if (Min[i] != o.Min[i] || Max[i] != o.Max[i]) return false;
        return true;
    }
    bool operator!=(const AxisAlignedBox3& o) const { return !(*this == o); }
};

// Free-function forms.
template <class Real>
inline void Translate(AxisAlignedBox3<Real>& box, Real dx, Real dy, Real dz) { box.Translate(Vector3<Real>(dx, dy, dz)); }
template <class Real>
inline bool Contained(const AxisAlignedBox3<Real>& box, Real x, Real y, Real z) { return box.Contained(x, y, z); }
template <class Real>
inline AxisAlignedBox3<Real> Union(const AxisAlignedBox3<Real>& a, const AxisAlignedBox3<Real>& b)
{
    AxisAlignedBox3<Real> r = a;
    r.Union(b);
    return r;
}

using AxisAlignedBox3f = AxisAlignedBox3<float>;
using AxisAlignedBox3d = AxisAlignedBox3<double>;

}  // namespace Wml
