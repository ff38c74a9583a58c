// Even samples along a polyline: what bounds the size of a spline fit however long the curve.
#pragma once
#include <cmath>
#include <cstddef>
#include <vector>

#include "wml/Vector2.h"

namespace vrksketch {

// Most curve vertices that go into one thin-plate fit (three constraint points each). Below it a
// curve is used as it is; above it the curves are resampled evenly along their length to it.
constexpr std::size_t kMaxFitVertices = 256;

// Length of the polyline (closed: with the edge back to the start).
inline double PolyLineLength(const std::vector<Wml::Vector2<float>>& v, bool closed)
{
    double length = 0.0;
    const std::size_t n = v.size();
    for (std::size_t i = 0; i + 1 < n; ++i) length += double((v[i + 1] - v[i]).Length());
    if (closed && n > 1) length += double((v[0] - v[n - 1]).Length());
    return length;
}

// Points every `spacing` along the polyline from its first vertex; none closer than half a spacing
// to where the walk ends, and an open polyline's last vertex is kept. segment[k] is the input edge
// the k-th point lies on (edge i runs from vertex i). An input of fewer than two vertices, or a
// spacing that is not positive, is copied as it is.
inline void SampleByArcLength(const std::vector<Wml::Vector2<float>>& v, bool closed, double spacing,
                              std::vector<Wml::Vector2<float>>& out, std::vector<std::size_t>& segment)
{
    out.clear();
    segment.clear();
    const std::size_t n = v.size();
    if (n < 2 || !(spacing > 0.0) || !std::isfinite(spacing)) {
        out = v;
        for (std::size_t i = 0; i < n; ++i) segment.push_back(i);
        return;
    }
    const std::size_t edges = closed ? n : n - 1;
    const double limit = PolyLineLength(v, closed) - 0.5 * spacing;
    out.push_back(v[0]);
    segment.push_back(0);
    double next = spacing;  // arc length of the next sample
    double start = 0.0;     // arc length at the current edge's first vertex
    for (std::size_t i = 0; i < edges && next < limit; ++i) {
        const Wml::Vector2<float>& a = v[i];
        const Wml::Vector2<float>& b = v[(i + 1) % n];
        const double len = double((b - a).Length());
        for (; next < start + len && next < limit; next += spacing) {
            out.push_back(a + (b - a) * float((next - start) / len));
            segment.push_back(i);
        }
        start += len;
    }
    if (!closed) {
        out.push_back(v[n - 1]);
        segment.push_back(n - 2);
    }
}

}  // namespace vrksketch
