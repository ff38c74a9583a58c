/*
 * Builds a tube field around a polyline kept in frame-local coordinates. Each vertex has a
 * normalised arc length, and the radius is interpolated along it from radius to radius * taper.
 * Each segment has a box outside which its field is 0. Changing vertices recomputes the arc
 * lengths first and the boxes second, because the boxes read m_arc. Evaluate takes the maximum
 * over segments whose box holds the point. Value, ValueBatch and Gradient map world points into
 * the frame, and the gradient is mapped back out.
 */
#include "vrkimplicit/PolyLinePrimitive.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

// radius * (1 + kFalloffRatio) = radius / t0, which is the distance at which t = t0 * dist / r
// reaches 1 and the field ends.
static constexpr float kFalloffRatio = 1.0f / fieldmath::kIsoDistance - 1.0f;

PolyLinePrimitive::PolyLinePrimitive(float radius) : m_radius(radius > 0.0f ? radius : 1.0f) {}

void PolyLinePrimitive::AppendVertex(const Wml::Vector3f& v)
{
    if (!fieldmath::IsFinite(v)) return;
    m_vertices.push_back(v);
    // The arc lengths must be current before the boxes are rebuilt, since UpdateSegmentBounds
    // reads m_arc at both ends of each segment.
    UpdateArcLengths();
    UpdateSegmentBounds();
}

void PolyLinePrimitive::UpdateSegmentBounds()
{
    m_segmentBounds.clear();
    const float r0 = m_radius, r1 = m_radius * m_taper;
    for (std::size_t i = 0; i + 1 < m_vertices.size(); ++i) {
        // Both the centre and the radius vary linearly along a segment, so each box extreme c +/-
        // r is reached at an endpoint, and the union of the two end boxes covers the whole swept
        // support.
        Wml::AxisAlignedBox3f b(m_vertices[i], (r0 + (r1 - r0) * m_arc[i]) * (1.0f + kFalloffRatio));
        b.Union(Wml::AxisAlignedBox3f(m_vertices[i + 1], (r0 + (r1 - r0) * m_arc[i + 1]) * (1.0f + kFalloffRatio)));
        m_segmentBounds.push_back(b);
    }
}

void PolyLinePrimitive::ClearVertices()
{
    m_vertices.clear();
    m_arc.clear();
    m_segmentBounds.clear();
}

void PolyLinePrimitive::SetRadius(float radius)
{
    if (fieldmath::IsPositiveFinite(radius)) m_radius = radius;
    // The boxes are rebuilt even when the radius was rejected; in that case they come out
    // unchanged.
    UpdateSegmentBounds();
}

void PolyLinePrimitive::SetTaper(float taper)
{
    if (fieldmath::IsPositiveFinite(taper)) m_taper = taper;
    UpdateSegmentBounds();
}

void PolyLinePrimitive::UpdateArcLengths()
{
    // Example: vertices (0,0,0), (3,0,0), (3,4,0) have edge lengths 3 and 4, so m_arc becomes 0,
    // 3/7, 1.
    m_arc.assign(m_vertices.size(), 0.0f);
    float total = 0.0f;
    for (std::size_t i = 1; i < m_vertices.size(); ++i) {
        total += (m_vertices[i] - m_vertices[i - 1]).Length();
        m_arc[i] = total;
    }
    // A zero total (one vertex, or all coincident) leaves every entry at 0, so the radius is r0
    // everywhere.
    if (total > 0.0f)
        for (float& a : m_arc) a /= total;
}

// Per segment: the distance to the nearest point q(s) and the radius r(s) interpolated there;
// field = Wyvill(t0 |p - q| / r) (the surface at |p - q| = r). The segments are joined by max.
float PolyLinePrimitive::Evaluate(const Wml::Vector3f& p, Wml::Vector3f* grad) const
{
    const std::size_t n = m_vertices.size();
    if (n == 0) {
        if (grad) *grad = Wml::Vector3f::ZERO;
        return 0.0f;
    }
    const float r0 = m_radius, r1 = m_radius * m_taper;
    float best = 0.0f;
    Wml::Vector3f bestGrad;
    auto consider = [&](const Wml::Vector3f& a, const Wml::Vector3f& b, float ra, float rb) {
        Wml::Vector3f ab = b - a;
        float len2 = ab.SquaredLength();
        // s is the projection of p onto the segment, clamped to the segment; a degenerate segment
        // uses endpoint a.
        float s = len2 > 0.0f ? std::clamp((p - a).Dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
        Wml::Vector3f d = p - (a + ab * s);
        float dist = d.Length();
        float r = ra + (rb - ra) * s;
        float t = fieldmath::kIsoDistance * dist / r;
        // t >= 1 lies past the falloff, where this segment adds nothing.
        if (t >= 1.0f) return;
        float v = fieldmath::Wyvill(t);
        // Only a strictly larger value wins, so on a tie the earlier segment keeps the gradient.
        if (v <= best) return;
        best = v;
        if (!grad) return;
        // d t / d p: (t0 / r) d_hat, plus the radius change along the segment when s is interior.
        Wml::Vector3f dh = dist > 1e-12f ? d / dist : Wml::Vector3f::ZERO;
        Wml::Vector3f dt = dh * (fieldmath::kIsoDistance / r);
        // The term uses dt/dr = -t/r, dr/ds = rb - ra and ds/dp = ab / len2, and applies only
        // where s is unclamped.
        if (s > 0.0f && s < 1.0f && len2 > 0.0f) dt -= ab * (t / r * (rb - ra) / len2);
        bestGrad = dt * fieldmath::WyvillDerivative(t);
    };
    // A single vertex forms a zero-length segment, a sphere of radius r0; the loop below does not
    // run for n == 1.
    if (n == 1) consider(m_vertices[0], m_vertices[0], r0, r0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Outside this box the segment's field is 0, so skipping it cannot change the maximum.
        if (!m_segmentBounds[i].Contained(p)) continue;
        float ra = r0 + (r1 - r0) * m_arc[i], rb = r0 + (r1 - r0) * m_arc[i + 1];
        consider(m_vertices[i], m_vertices[i + 1], ra, rb);
    }
    // bestGrad is assigned only when some segment won, so the zero vector is used otherwise.
    if (grad) *grad = best > 0.0f ? bestGrad : Wml::Vector3f::ZERO;
    return best;
}

float PolyLinePrimitive::Value(float x, float y, float z)
{
    return Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), nullptr);
}

void PolyLinePrimitive::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = Evaluate(m_frame.ToLocal(points[i]), nullptr);
}

void PolyLinePrimitive::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    Wml::Vector3f g;
    float v = Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), &g);
    // The gradient is computed against local coordinates and turned into a world direction.
    Wml::Vector3f w = m_frame.ToWorldVector(g);
    gx = w.X(); gy = w.Y(); gz = w.Z();
    if (value) *value = v;
}

void PolyLinePrimitive::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    if (m_vertices.empty()) return;
    const float r0 = m_radius, r1 = m_radius * m_taper;
    Wml::AxisAlignedBox3f local;
    for (std::size_t i = 0; i < m_vertices.size(); ++i) {
        // Each vertex box uses the same grown radius as the segment boxes; with no vertices the
        // box stays empty.
        float r = (r0 + (r1 - r0) * m_arc[i]) * (1.0f + kFalloffRatio);
        local.Union(Wml::AxisAlignedBox3f(m_vertices[i], r));
    }
    box = fieldmath::LocalToWorldBox(m_frame, local);
}

void PolyLinePrimitive::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    // Vertices sit at distance 0 from the line, where the field takes its largest value.
    for (const auto& v : m_vertices) seeds.push_back(m_frame.ToWorld(v));
}

}  // namespace vrkimplicit
