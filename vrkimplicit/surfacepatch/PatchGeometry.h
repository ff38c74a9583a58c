// Small geometry helpers shared by the particle system and the patches: the closest point of a
// triangle and a hue ramp for colouring.
#pragma once
#include <algorithm>
#include <cmath>

#include "wml/ColorRGBA.h"
#include "wml/Vector3.h"

namespace vrkimplicit {
namespace patchgeometry {

// Closest point of triangle (a, b, c) to p as barycentric coordinates w (Ericson, Real-Time
// Collision Detection, 5.1.5).
inline void ClosestBarycentric(const Wml::Vector3f& p, const Wml::Vector3f& a, const Wml::Vector3f& b,
                               const Wml::Vector3f& c, float w[3])
{
    auto set = [w](float x, float y, float z) {
        w[0] = x;
        w[1] = y;
        w[2] = z;
    };
    const Wml::Vector3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return set(1, 0, 0);
    const Wml::Vector3f bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0.0f && d4 <= d3) return set(0, 1, 0);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        const float v = d1 / (d1 - d3);
        return set(1 - v, v, 0);
    }
    const Wml::Vector3f cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0.0f && d5 <= d6) return set(0, 0, 1);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        const float t = d2 / (d2 - d6);
        return set(1 - t, 0, t);
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        const float t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return set(0, 1 - t, t);
    }
    const float denom = va + vb + vc;
    if (!(std::fabs(denom) > 0.0f)) return set(1, 0, 0);
    const float v = vb / denom, t = vc / denom;
    set(1 - v - t, v, t);
}

inline Wml::Vector3f ClosestOnTriangle(const Wml::Vector3f& p, const Wml::Vector3f& a, const Wml::Vector3f& b,
                                       const Wml::Vector3f& c)
{
    float w[3];
    ClosestBarycentric(p, a, b, c, w);
    return a * w[0] + b * w[1] + c * w[2];
}

// Fully saturated colour of hue h in [0, 1), scaled by value.
inline Wml::ColorRGBA HueColor(float h, float value)
{
    const float x6 = std::clamp(h - std::floor(h), 0.0f, 1.0f) * 6.0f;
    const float x = 1.0f - std::fabs(std::fmod(x6, 2.0f) - 1.0f);
    const float rgb[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    const int s = std::min(5, int(x6));
    return Wml::ColorRGBA(rgb[s][0] * value, rgb[s][1] * value, rgb[s][2] * value, 1.0f);
}

}  // namespace patchgeometry
}  // namespace vrkimplicit
