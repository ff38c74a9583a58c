// Oriented 2D box fitted around points: the minimum-area enclosing rectangle.
//
// The fit runs rotating calipers over the convex hull, so one side of the box lies along a hull
// edge. Unlike a principal-axes fit it is exact for rectangles (squares included) and does not
// depend on how densely each part of a stroke was sampled. Axis[0] is the longer side, pointing
// to +x (or +y when vertical); Axis[1] is Axis[0] turned counter-clockwise. Collinear points
// give a box of zero width along the line; one point gives a zero-size box at that point.
#pragma once
#include "wml/Box2.h"
#include <algorithm>
#include <vector>

namespace Wml {

namespace detail {

// Convex hull, counter-clockwise, without collinear points (monotone chain). `pts` is sorted.
template <class Real>
void ConvexHull2(std::vector<Vector2<Real>>& pts, std::vector<Vector2<Real>>& hull)
{
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    hull.clear();
    const size_t n = pts.size();
    if (n < 3) { hull = pts; return; }
    hull.resize(2 * n);
    size_t k = 0;
    auto turn = [](const Vector2<Real>& o, const Vector2<Real>& a, const Vector2<Real>& b) { return (a - o).Kross(b - o); };
    for (size_t i = 0; i < n; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= Real(0)) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = n - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], pts[i]) <= Real(0)) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k - 1);
}

template <class Real>
void CanonicalAxes(Box2<Real>& box)
{
    if (box.Extent[1] > box.Extent[0]) {
        std::swap(box.Extent[0], box.Extent[1]);
        box.Axis[0] = box.Axis[1];
    }
    Vector2<Real>& a = box.Axis[0];
    if (a.X() < Real(0) || (a.X() == Real(0) && a.Y() < Real(0))) a = -a;
    box.Axis[1] = Vector2<Real>(-a.Y(), a.X());
}

// Minimum-area rectangle around a counter-clockwise convex polygon of h >= 3 vertices.
template <class Real>
Box2<Real> MinAreaRectangle(const std::vector<Vector2<Real>>& p)
{
    const size_t h = p.size();
    auto next = [h](size_t i) { return i + 1 == h ? size_t(0) : i + 1; };
    Real bestArea = Math<Real>::MAX_REAL;
    Box2<Real> best;
    size_t jMaxU = 0, kMaxV = 0, mMinU = 0;
    for (size_t i = 0; i < h; ++i) {
        const Vector2<Real>& base = p[i];
        Vector2<Real> u = p[next(i)] - base;
        if (u.Normalize() == Real(0)) continue;
        const Vector2<Real> v(-u.Y(), u.X());  // inward for a counter-clockwise hull
        auto du = [&](size_t q) { return (p[q] - base).Dot(u); };
        auto dv = [&](size_t q) { return (p[q] - base).Dot(v); };
        // The extreme vertices only move forward as the edge direction turns; the counts guard
        // against ties cycling forever on rounding.
        if (i == 0) { jMaxU = next(i); }
        for (size_t c = 0; c < h && du(next(jMaxU)) >= du(jMaxU); ++c) jMaxU = next(jMaxU);
        if (i == 0) kMaxV = jMaxU;
        for (size_t c = 0; c < h && dv(next(kMaxV)) >= dv(kMaxV); ++c) kMaxV = next(kMaxV);
        if (i == 0) mMinU = kMaxV;
        for (size_t c = 0; c < h && du(next(mMinU)) <= du(mMinU); ++c) mMinU = next(mMinU);

        const Real uMin = du(mMinU), uMax = du(jMaxU), vMax = dv(kMaxV);
        const Real area = (uMax - uMin) * vMax;
        if (area < bestArea) {
            bestArea = area;
            best.Center = base + u * (Real(0.5) * (uMin + uMax)) + v * (Real(0.5) * vMax);
            best.Axis[0] = u;
            best.Axis[1] = v;
            best.Extent[0] = Real(0.5) * (uMax - uMin);
            best.Extent[1] = Real(0.5) * vMax;
        }
    }
    return best;
}

template <class Real>
Box2<Real> FitFromCandidates(std::vector<Vector2<Real>>& pts)
{
    std::vector<Vector2<Real>> hull;
    ConvexHull2(pts, hull);
    Box2<Real> box;
    if (hull.size() == 1) {
        box.Center = hull[0];
    } else if (hull.size() == 2) {
        Vector2<Real> d = hull[1] - hull[0];
        box.Center = (hull[0] + hull[1]) * Real(0.5);
        Real len = d.Normalize();
        box.Axis[0] = d;
        box.Axis[1] = Vector2<Real>(-d.Y(), d.X());
        box.Extent[0] = Real(0.5) * len;
    } else if (hull.size() >= 3) {
        box = MinAreaRectangle(hull);
    }
    CanonicalAxes(box);
    return box;
}

}  // namespace detail

// Box around all points; a zero-size box at the origin when there are none.
template <class Real>
Box2<Real> ContOrientedBox(int quantity, const Vector2<Real>* points)
{
    std::vector<Vector2<Real>> pts;
    if (quantity > 0 && points) pts.assign(points, points + quantity);
    return detail::FitFromCandidates(pts);
}

// Box around the points whose flag in `valid` is true. False, with `box` unchanged, when no
// point is flagged.
template <class Real>
bool ContOrientedBox(int quantity, const Vector2<Real>* points, const bool* valid, Box2<Real>& box)
{
    if (quantity <= 0 || !points || !valid) return false;
    std::vector<Vector2<Real>> pts;
    pts.reserve(static_cast<size_t>(quantity));
    for (int i = 0; i < quantity; ++i)
        if (valid[i]) pts.push_back(points[i]);
    if (pts.empty()) return false;
    box = detail::FitFromCandidates(pts);
    return true;
}

template <class Real>
Box2<Real> ContOrientedBox(const std::vector<Vector2<Real>>& points)
{
    return ContOrientedBox(static_cast<int>(points.size()), points.data());
}

}  // namespace Wml
