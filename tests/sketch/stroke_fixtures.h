// Strokes as a user draws them in a 1000 x 800 drawing area (pixels, y up), shared by the
// sketch tests: a circle, a figure eight, a zig-zag scribble (sharp or rounded turns), a spiral.
#pragma once
#include <cmath>
#include <vector>

#include "vrksketch/Stroke.h"
#include "wml/Vector2.h"

namespace sketchfixture {

using Path = std::vector<Wml::Vector2<float>>;
constexpr double kPi = 3.14159265358979323846;

// Counter-clockwise circle; the pen comes back a little past its start, as people draw.
inline Path Circle(float cx = 500, float cy = 400, float radius = 150, int samples = 200, double turns = 1.03)
{
    Path p;
    for (int k = 0; k <= samples; ++k) {
        const double a = turns * 2.0 * kPi * k / samples;
        p.emplace_back(cx + radius * float(std::cos(a)), cy + radius * float(std::sin(a)));
    }
    return p;
}

// Lemniscate of Gerono: two lobes crossing at the centre.
inline Path FigureEight(float cx = 500, float cy = 400, float size = 200, int samples = 240)
{
    Path p;
    for (int k = 0; k <= samples; ++k) {
        const double t = 2.0 * kPi * k / samples;
        p.emplace_back(cx + size * float(std::sin(t)), cy + size * float(std::sin(t) * std::cos(t)));
    }
    return p;
}

// Back-and-forth legs 100 px wide drifting 10 px up per leg, 10 vertices per leg. Sharp turns
// reverse on a point; rounded ones follow a cosine, so no vertex turns by more than about 135 deg.
inline Path ZigZag(int legs, bool rounded = false, float x0 = 300, float y0 = 300)
{
    Path p;
    for (int k = 0; k <= 10 * legs; ++k) {
        const double s = k / 10.0;
        double x;
        if (rounded) {
            x = 50.0 * (1.0 - std::cos(kPi * s));
        } else {
            const double phase = std::fmod(s, 2.0);
            x = 100.0 * (phase <= 1.0 ? phase : 2.0 - phase);
        }
        p.emplace_back(x0 + float(x), y0 + float(10.0 * s));
    }
    return p;
}

// Archimedean spiral around (500, 400) of the given number of turns.
inline Path Spiral(double turns, float cx = 500, float cy = 400)
{
    Path p;
    const int samples = int(80 * turns);
    for (int k = 0; k <= samples; ++k) {
        const double a = turns * 2.0 * kPi * k / samples;
        const double r = 60.0 + 40.0 * a / (2.0 * kPi);
        p.emplace_back(cx + float(r * std::cos(a)), cy + float(r * std::sin(a)));
    }
    return p;
}

inline Path Line(Wml::Vector2<float> from, Wml::Vector2<float> to, int segments)
{
    Path p;
    for (int k = 0; k <= segments; ++k) p.push_back(from + (to - from) * (float(k) / segments));
    return p;
}

// A stroke with the given vertices (no capture spacing applied).
inline vrksketch::Stroke* MakeStroke(const Path& path)
{
    return new vrksketch::Stroke(path, std::vector<float>(path.size(), vrksketch::Stroke::DefaultSmoothing));
}

// Captures the path through the factory as the application does.
inline vrksketch::StrokeFactory::StrokeType Draw(vrksketch::StrokeFactory& factory, const Path& path)
{
    factory.BeginNewStroke();
    for (const auto& v : path) factory.AddStrokeVertex(v);
    return factory.EndStroke();
}

inline void SetArea(vrksketch::StrokeFactory& factory, unsigned w = 1000, unsigned h = 800)
{
    const unsigned area[4] = {0, 0, w, h};
    factory.SetDrawingAreaSize(area);
}

}  // namespace sketchfixture
