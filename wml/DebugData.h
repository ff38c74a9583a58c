// A store of debugging geometry: code under investigation drops points and line segments here
// and a view draws them over the scene. One process-wide store (Global) serves the usual case;
// separate stores can be made too. Not locked: use it from one thread.
#pragma once
#include "wml/ColorRGBA.h"
#include "wml/Vector3.h"
#include <vector>

namespace Wml {

class DebugData {
public:
    struct Point {
        Vector3<float> position;
        ColorRGBA color;
    };
    struct Line {
        Vector3<float> from;
        Vector3<float> to;
        ColorRGBA color;
    };

    static DebugData& Global();

    void AddPoint(const Vector3<float>& p, const ColorRGBA& color = ColorRGBA::WHITE) { m_points.push_back({p, color}); }
    void AddLine(const Vector3<float>& a, const Vector3<float>& b, const ColorRGBA& color = ColorRGBA::WHITE)
    {
        m_lines.push_back({a, b, color});
    }
    const std::vector<Point>& GetPoints() const { return m_points; }
    const std::vector<Line>& GetLines() const { return m_lines; }
    bool IsEmpty() const { return m_points.empty() && m_lines.empty(); }
    // Forgets every point and line.
    void Clear();

    // Draws the points (of the given size) and lines in the current GL context with lighting
    // off, restoring the GL state it changes.
    void DrawGL(float pointSize = 4.0f, float lineWidth = 1.0f) const;

private:
    std::vector<Point> m_points;
    std::vector<Line> m_lines;
};

}  // namespace Wml
