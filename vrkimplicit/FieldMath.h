// Shared falloff and blending arithmetic of the library's fields.
#pragma once
#include <algorithm>
#include <cmath>

#include "wml/AxisAlignedBox3.h"
#include "wml/Frame3.h"

namespace vrkimplicit {
namespace fieldmath {

// Parameter checks of the setters: a non-finite parameter is refused and the old one kept.
inline bool IsFinite(float v) { return std::isfinite(v); }
inline bool IsFinite(const Wml::Vector3f& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z()); }
inline bool IsPositiveFinite(float v) { return v > 0.0f && std::isfinite(v); }

// The normalised distance at which the falloff equals 0.5: (1 - t0^2)^3 = 0.5.
constexpr float kIsoDistance = 0.454202f;

// The p-norm is kept as m * s^(1/p) with m the largest child value so far and
// s = sum (f_i / m)^p, rescaled when m grows: no power of a weak field underflows, so large
// powers approach the union instead of vanishing. Children are added in index order by the
// per-point and batch paths alike, which therefore agree exactly.
struct RicciSum {
    float m = 0.0f;  // largest child value
    float s = 0.0f;  // sum of (f_i / m)^p
    void Add(float v, float power)
    {
        if (!(v > 0.0f)) return;
        if (v > m) {
            s = (m > 0.0f ? s * std::pow(m / v, power) : 0.0f) + 1.0f;
            m = v;
        } else {
            s += std::pow(v / m, power);
        }
    }
    // s is exactly 1 where one value alone is above 0, and 1 to any power is 1: no pow there.
    float Result(float power) const
    {
        if (!(m > 0.0f)) return 0.0f;
        return std::min(1.0f, s == 1.0f ? m : m * std::pow(s, 1.0f / power));
    }
};

// Wyvill falloff (1 - t^2)^3 for t in [0, 1], 1 at t <= 0, 0 beyond 1. C2 at t = 1.
inline float Wyvill(float t)
{
    if (!(t < 1.0f)) return 0.0f;  // NaN too: outside
    if (t <= 0.0f) return 1.0f;
    float a = 1.0f - t * t;
    return a * a * a;
}
// Derivative of Wyvill with respect to t (0 for t <= 0).
inline float WyvillDerivative(float t)
{
    if (!(t > 0.0f && t < 1.0f)) return 0.0f;
    float a = 1.0f - t * t;
    return -6.0f * t * a * a;
}
// Normalised distance of a falloff value: the t with Wyvill(t) = v.
inline float InverseWyvill(float v)
{
    if (v >= 1.0f) return 0.0f;
    if (v <= 0.0f) return 1.0f;
    return std::sqrt(std::max(0.0f, 1.0f - std::cbrt(v)));
}

// Field of a signed distance d (negative inside) with the surface at d = 0 and the field
// reaching 0 at d = falloff: Wyvill(t0 + (1 - t0) d / falloff).
inline float DistanceField(float d, float falloff, float* dfdd = nullptr)
{
    const float s = (1.0f - kIsoDistance) / falloff;
    float t = kIsoDistance + s * d;
    if (dfdd) *dfdd = WyvillDerivative(t) * s;
    return Wyvill(t);
}
// Distance at which DistanceField saturates at 1 (negative).
inline float SaturationDistance(float falloff) { return -kIsoDistance * falloff / (1.0f - kIsoDistance); }

// Quadratic Lagrange weights at offset s from the middle of three nodes, and their derivatives
// (the grid's tri-quadratic and the 2D templates' bi-quadratic sampling).
inline void Lagrange3(float s, float w[3], float d[3])
{
    w[0] = 0.5f * s * (s - 1.0f);
    w[1] = 1.0f - s * s;
    w[2] = 0.5f * s * (s + 1.0f);
    d[0] = s - 0.5f;
    d[1] = -2.0f * s;
    d[2] = s + 0.5f;
}

// Smooth maximum with a polynomial blend of width k: max(a, b) + k h^2 / 4, h = max(0, 1 - |a - b| / k).
// Partial derivatives in da, db; k's own derivative in dk. C1 in a and b.
inline float SmoothMax(float a, float b, float k, float& da, float& db, float& dk)
{
    if (k <= 0.0f || std::fabs(a - b) >= k) {
        dk = 0.0f;
        if (a >= b) { da = 1.0f; db = 0.0f; return a; }
        da = 0.0f; db = 1.0f; return b;
    }
    float h = 0.5f + 0.5f * (a - b) / k;  // weight of a
    float m = a * h + b * (1.0f - h) + k * h * (1.0f - h);
    da = h;
    db = 1.0f - h;
    // d/dk of k h (1 - h) with h depending on k: simplified closed form.
    float q = (a - b) / k;
    dk = 0.25f * (1.0f - q * q);
    return m;
}
inline float SmoothMin(float a, float b, float k, float& da, float& db, float& dk)
{
    float r = -SmoothMax(-a, -b, k, da, db, dk);
    dk = -dk;
    return r;
}

// World box of a local box placed by a frame (the box of its eight transformed corners).
inline Wml::AxisAlignedBox3f LocalToWorldBox(const Wml::Frame3f& frame, const Wml::AxisAlignedBox3f& local)
{
    Wml::AxisAlignedBox3f out;
    if (local.IsEmpty()) return out;
    for (int i = 0; i < 8; ++i) out.Union(frame.ToWorld(local.Corner(i)));
    return out;
}

// AxisAlignedBox3::Contained without branches, for loops whose outcome varies point to point.
inline bool InBox(const Wml::AxisAlignedBox3f& b, const Wml::Vector3f& p)
{
    return (int(p[0] >= b.Min[0]) & int(p[0] <= b.Max[0]) & int(p[1] >= b.Min[1]) & int(p[1] <= b.Max[1]) &
            int(p[2] >= b.Min[2]) & int(p[2] <= b.Max[2])) != 0;
}

inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace fieldmath
}  // namespace vrkimplicit
