// Distances from a 3D line: to a point, to a sphere, to a circle.
#pragma once
#include "wml/Circle3.h"
#include "wml/Line3.h"
#include "wml/Sphere3.h"

namespace Wml {

// *param receives the line parameter of the closest line point. A zero direction is a point.
template <class Real>
Real SqrDistance(const Vector3<Real>& p, const Line3<Real>& line, Real* param = nullptr)
{
    Vector3<Real> diff = p - line.Origin;
    const Real len2 = line.Direction.SquaredLength();
    Real t = len2 > Real(0) ? diff.Dot(line.Direction) / len2 : Real(0);
    diff -= line.Direction * t;
    if (param) *param = t;
    return diff.SquaredLength();
}
template <class Real>
Real Distance(const Vector3<Real>& p, const Line3<Real>& line, Real* param = nullptr)
{
    return std::sqrt(SqrDistance(p, line, param));
}

// Gap between the line and the solid sphere: 0 when the line passes through or touches it.
template <class Real>
Real Distance(const Line3<Real>& line, const Sphere3<Real>& sphere)
{
    const Real d = Distance(sphere.Center, line) - sphere.Radius;
    return d > Real(0) ? d : Real(0);
}
template <class Real>
Real Distance(const Sphere3<Real>& sphere, const Line3<Real>& line) { return Distance(line, sphere); }

// Squared distance between the line and the circle (the curve, not the disc). *lineParam and
// *circlePoint receive the closest pair. The distance along the circle has at most a few
// minima; it is sampled around the circle and each candidate polished by Newton steps on the
// angle (in double precision), which is robust for lines through the centre or parallel to
// the plane. A degenerate line direction measures to its origin.
template <class Real>
Real SqrDistance(const Line3<Real>& line, const Circle3<Real>& circle, Real* lineParam = nullptr,
                 Vector3<Real>* circlePoint = nullptr)
{
    using V = Vector3<double>;
    const V c(circle.Center), u(circle.U), v(circle.V), o(line.Origin);
    const double r = circle.Radius;
    V d(line.Direction);
    const double dirLen = d.Normalize();
    auto point = [&](double a) { return c + (u * std::cos(a) + v * std::sin(a)) * r; };
    // f(a) = |w|^2, w the part of P(a) - O perpendicular to the line.
    auto perp = [&](const V& x) { return x - d * d.Dot(x); };
    auto f = [&](double a) { V w = perp(point(a) - o); return w.SquaredLength(); };
    constexpr int kSamples = 48;
    const double h = Math<double>::TWO_PI / kSamples;
    double samples[kSamples];
    for (int k = 0; k < kSamples; ++k) samples[k] = f(k * h);
    double bestA = 0.0, best = Math<double>::MAX_REAL;
    for (int k = 0; k < kSamples; ++k) {
        const double fm = samples[(k + kSamples - 1) % kSamples], fp = samples[(k + 1) % kSamples];
        if (samples[k] > fm || samples[k] > fp) continue;
        double a = k * h;
        for (int it = 0; it < 30; ++it) {
            const V p1 = (u * -std::sin(a) + v * std::cos(a)) * r;  // P'
            const V p2 = c - point(a);                               // P''
            const V w = perp(point(a) - o), w1 = perp(p1), w2 = perp(p2);
            const double g = w.Dot(w1), curv = w1.Dot(w1) + w.Dot(w2);
            if (!(curv > 0.0)) break;
            const double step = Math<double>::Clamp(-g / curv, -h, h);
            a += step;
            if (std::fabs(step) < 1e-12) break;
        }
        const double fa = f(a);
        if (fa < best) { best = fa; bestA = a; }
    }
    const V p = point(bestA);
    if (lineParam) *lineParam = dirLen > 0.0 ? Real(d.Dot(p - o) / dirLen) : Real(0);
    if (circlePoint) *circlePoint = Vector3<Real>(p);
    return Real(best);
}

}  // namespace Wml
