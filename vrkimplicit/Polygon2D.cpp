/*
 * Turns a closed polygon into a 2D field by applying DistanceField to the signed distance to its
 * outline, using the falloff width. SetPolygon stores the vertices, picks a falloff and sets the
 * bounds to the vertex box grown by that falloff. Value returns 0 outside those bounds and for
 * fewer than three vertices. SetBounds rescales the polygon into new bounds instead of just
 * storing them, while RestoreValues takes stored bounds as they are. Gradient differences Value.
 */
#include "vrkimplicit/Polygon2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vrkimplicit/FieldMath.h"
#include "wml/SerializerValues.h"

namespace vrkimplicit {

Polygon2D::Polygon2D(const std::vector<Wml::Vector2f>& vertices, float falloff)
{
    SetPolygon(vertices, falloff);
}

Polygon2D::Polygon2D(const Wml::Polygon2f& polygon, float falloff)
{
    SetPolygon(polygon, falloff);
}

void Polygon2D::SetPolygon(const Wml::Polygon2f& polygon, float falloff)
{
    std::vector<Wml::Vector2f> v;
    v.reserve(polygon.VertexCount());
    // The vertices are copied and passed to the vector overload, so the falloff and bounds rules
    // live in one place.
    for (unsigned int i = 0; i < polygon.VertexCount(); ++i) v.push_back(polygon[i]);
    SetPolygon(v, falloff);
}

void Polygon2D::SetPolygon(const std::vector<Wml::Vector2f>& vertices, float falloff)
{
    m_vertices = vertices;
    Wml::AxisAlignedBox2f box;
    for (const auto& v : m_vertices) {
        box.Min[0] = std::min(box.Min[0], v.X());
        box.Max[0] = std::max(box.Max[0], v.X());
        box.Min[1] = std::min(box.Min[1], v.Y());
        box.Max[1] = std::max(box.Max[1], v.Y());
    }
    // Example: a polygon 4 wide and 2 tall with falloff 0 gets 0.25 * 4 = 1. The 1e-4 floor keeps
    // a degenerate polygon from getting a zero falloff, and with no vertices and falloff <= 0 the
    // old value stays.
    if (falloff > 0.0f) m_falloff = falloff;
    else if (!m_vertices.empty())
        m_falloff = std::max(1e-4f, 0.25f * std::max(box.Max[0] - box.Min[0], box.Max[1] - box.Min[1]));
    UpdateBounds();
}

void Polygon2D::UpdateBounds()
{
    Wml::AxisAlignedBox2f box;
    for (const auto& v : m_vertices) {
        box.Min[0] = std::min(box.Min[0], v.X());
        box.Max[0] = std::max(box.Max[0], v.X());
        box.Min[1] = std::min(box.Min[1], v.Y());
        box.Max[1] = std::max(box.Max[1], v.Y());
    }
    // With no vertices the box is stored as built, not grown.
    if (m_vertices.empty()) { m_bounds = box; return; }
    m_bounds = Wml::AxisAlignedBox2f(box.Min[0] - m_falloff, box.Max[0] + m_falloff, box.Min[1] - m_falloff,
                                     box.Max[1] + m_falloff);
}

void Polygon2D::SetBounds(const Wml::AxisAlignedBox2f& bounds)
{
    // Without a polygon, or when a new axis is not positive (NaN included), the base class handles
    // the bounds.
    if (m_vertices.empty() || !(bounds.Max[0] > bounds.Min[0]) || !(bounds.Max[1] > bounds.Min[1])) {
        ScalarField2D::SetBounds(bounds);
        return;
    }
    // Map the current bounds onto the new ones (polygon and falloff scale with them).
    const Wml::AxisAlignedBox2f old = m_bounds;
    float sx = (bounds.Max[0] - bounds.Min[0]) / (old.Max[0] - old.Min[0]);
    float sy = (bounds.Max[1] - bounds.Min[1]) / (old.Max[1] - old.Min[1]);
    // Example: old x range 0..4 mapped to 0..8 gives sx = 2, so a vertex at x = 1 moves to 2.
    for (auto& v : m_vertices)
        v = Wml::Vector2f(bounds.Min[0] + (v.X() - old.Min[0]) * sx, bounds.Min[1] + (v.Y() - old.Min[1]) * sy);
    // The smaller scale keeps the falloff inside the margin the bounds leave on both axes.
    m_falloff *= std::min(sx, sy);
    // The new bounds are stored exactly rather than recomputed, so rounding cannot shift them.
    m_bounds = bounds;
}

float Polygon2D::SignedDistance(float x, float y) const
{
    const std::size_t n = m_vertices.size();
    // With fewer than two vertices there is no edge; the huge positive distance means outside.
    if (n < 2) return std::numeric_limits<float>::max();
    float best = std::numeric_limits<float>::max();
    bool inside = false;
    // j trails i, so the closing edge from the last vertex back to the first is included.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Wml::Vector2f& a = m_vertices[j];
        const Wml::Vector2f& b = m_vertices[i];
        float ex = b.X() - a.X(), ey = b.Y() - a.Y();
        float px = x - a.X(), py = y - a.Y();
        float len2 = ex * ex + ey * ey;
        float t = len2 > 0.0f ? std::clamp((px * ex + py * ey) / len2, 0.0f, 1.0f) : 0.0f;
        float dx = px - ex * t, dy = py - ey * t;
        best = std::min(best, dx * dx + dy * dy);
        // The edge counts as crossed when it straddles the horizontal line at y left of x. The
        // half-open comparison counts a vertex on that line once, and a straddling edge always has
        // ey != 0.
        if ((a.Y() > y) != (b.Y() > y) && x < a.X() + (y - a.Y()) * ex / ey) inside = !inside;
    }
    float d = std::sqrt(best);
    return inside ? -d : d;
}

float Polygon2D::Value(float x, float y)
{
    if (m_vertices.size() < 3) return 0.0f;
    // Beyond the bounds the point is more than a falloff outside, so the edge loop is skipped.
    if (x < m_bounds.Min[0] || x > m_bounds.Max[0] || y < m_bounds.Min[1] || y > m_bounds.Max[1]) return 0.0f;
    return fieldmath::DistanceField(SignedDistance(x, y), m_falloff);
}

void Polygon2D::Gradient(float x, float y, float& gx, float& gy)
{
    // Central differences with a step well below the falloff.
    float h = 1e-3f * m_falloff;
    gx = (Value(x + h, y) - Value(x - h, y)) / (2.0f * h);
    gy = (Value(x, y + h) - Value(x, y - h)) / (2.0f * h);
}

bool Polygon2D::LoadFromFile(const std::string& path, float falloff)
{
    Wml::Polygon2f poly;
    // Fewer than three vertices are rejected before SetPolygon, so the field is left unchanged.
    if (!poly.Load(path) || poly.VertexCount() < 3) return false;
    SetPolygon(poly, falloff);
    return true;
}

bool Polygon2D::SaveToFile(const std::string& path) const
{
    if (m_vertices.size() < 3) return false;
    Wml::Polygon2f poly;
    for (const auto& v : m_vertices) poly.AppendVertex(v);
    return poly.Save(path);
}

}  // namespace vrkimplicit

namespace vrkimplicit {

bool Polygon2D::StoreValues(Wml::SerializerValues& values) const
{
    // Short-circuiting stops at the first failed check or write.
    return m_falloff > 0.0f && StoreBounds(values, m_bounds) && values.SetValue("Vertices", m_vertices) &&
           values.SetValue("Falloff", m_falloff);
}

bool Polygon2D::RestoreValues(const Wml::SerializerValues& values)
{
    std::vector<Wml::Vector2f> vertices;
    float falloff = 0.0f;
    Wml::AxisAlignedBox2f bounds;
    // Everything is read into temporaries first, so a missing or non-positive falloff leaves the
    // field untouched.
    if (!values.GetValue("Vertices", vertices) || !values.GetValue("Falloff", falloff, 0.0f) || !(falloff > 0.0f) ||
        !RestoreBounds(values, bounds))
        return false;
    m_vertices.swap(vertices);
    m_falloff = falloff;
    // Bounds are assigned directly; going through SetBounds would rescale the restored polygon.
    m_bounds = bounds;
    return true;
}

}  // namespace vrkimplicit
