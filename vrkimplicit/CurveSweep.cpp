/*
 * Sweeps a two-dimensional template cross-section along a parametric curve over u in [0, 1]; the
 * Bezier subclasses supply the curve's point and first two derivatives. Setters check their input
 * and mark a cache stale, and UpdateCache rebuilds it once. The rebuild tabulates curve points,
 * unit tangents, rotation-minimising normals and cumulative arc length, then the cross-section
 * reach and the local bounds. A value is found by moving the point into the local frame and
 * finding the nearest curve parameter. The offset is then expressed in the normal and binormal,
 * scaled by the radius, read from the template and passed to the profile together with the path
 * coordinate.
 */
#include "vrkimplicit/CurveSweep.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

CurveSweep::CurveSweep()
{
    // These defaults are set before ComputeEndcapParams, which derives the endcap parameter from
    // the stored angle and marks the cache stale.
    m_profile.sweepMode = 2;
    m_profile.capStyle = 1;
    m_profile.falloffLength = 0.25f;
    m_profile.value = 0.25f;
    ComputeEndcapParams();
}

Wml::Vector3f CurveSweep::GetControlPoint(unsigned int i) const
{
    return i < m_control.size() ? m_control[i] : Wml::Vector3f::ZERO;
}

void CurveSweep::SetControlPoint(unsigned int i, const Wml::Vector3f& p)
{
    // Beyond kMaxCoordinate the curve's squared distances overflow.
    if (i >= m_control.size() || !fieldmath::IsFinite(p)) return;
    for (int a = 0; a < 3; ++a)
        if (std::fabs(p[a]) > kMaxCoordinate) return;
    m_control[i] = p;
    InvalidateCache();
}

bool CurveSweep::SetSweepMode(int mode)
{
    if (mode != 1 && mode != 2) return false;
    m_profile.sweepMode = mode;
    InvalidateCache();
    return true;
}
// Negative values become 0; non-finite ones are ignored and leave the cache valid.
void CurveSweep::SetValue(float value) { if (fieldmath::IsFinite(value)) { m_profile.value = std::max(0.0f, value); InvalidateCache(); } }
void CurveSweep::SetRadius(float radius) { if (fieldmath::IsPositiveFinite(radius)) { m_radius = radius; InvalidateCache(); } }
void CurveSweep::SetStartRotation(float degrees) { if (fieldmath::IsFinite(degrees)) { m_startRotation = degrees; InvalidateCache(); } }
void CurveSweep::SetFalloffLength(float length) { if (fieldmath::IsPositiveFinite(length)) { m_profile.falloffLength = length; InvalidateCache(); } }
bool CurveSweep::SetCapStyle(int style)
{
    if (style < 0 || style > 2) return false;
    m_profile.capStyle = style;
    InvalidateCache();
    return true;
}
// This only stores the clamped angle; ComputeEndcapParams must follow for the angle to reach the
// profile and the cache.
void CurveSweep::SetEndcapSmoothness(float degrees) { m_endcapAngle = SweepProfile::ClampEndcapAngle(degrees); }
void CurveSweep::ComputeEndcapParams() { m_profile.endcapK = SweepProfile::EndcapParamFromAngle(m_endcapAngle); InvalidateCache(); }
bool CurveSweep::SetEvaluationMode(int mode)
{
    if (mode != 0 && mode != 1) return false;
    // No invalidation is needed: the mode only chooses how ClosestParameter refines, and the
    // tables do not depend on it.
    m_evalMode = mode;
    return true;
}

void CurveSweep::UpdateCache()
{
    m_cacheValid.Ensure([this] { RebuildCache(); });
}

void CurveSweep::RebuildCache()
{
    m_tablePoints.resize(kTableSize);
    m_tableTangents.resize(kTableSize);
    m_tableNormals.resize(kTableSize);
    m_tableArc.assign(kTableSize, 0.0f);
    for (int i = 0; i < kTableSize; ++i) {
        // u = i / (kTableSize - 1) puts the first sample at u = 0 and the last at exactly 1.
        float u = static_cast<float>(i) / (kTableSize - 1);
        m_tablePoints[i] = CurvePoint(u);
        Wml::Vector3f t = CurveTangent(u);
        // A vanishing derivative, such as at coincident control points, borrows the previous
        // tangent, or the x axis at the start.
        if (t.Normalize() == 0.0f) t = i > 0 ? m_tableTangents[i - 1] : Wml::Vector3f::UNIT_X;
        m_tableTangents[i] = t;
        if (i > 0) m_tableArc[i] = m_tableArc[i - 1] + (m_tablePoints[i] - m_tablePoints[i - 1]).Length();
    }
    // Rotation-minimising frames by the double reflection method.
    Wml::Vector3f t0 = m_tableTangents[0];
    // The helper axis is z unless |t0.z| reaches 0.9, in which case x is used, so the projection
    // below cannot vanish.
    Wml::Vector3f a = std::fabs(t0.Z()) < 0.9f ? Wml::Vector3f::UNIT_Z : Wml::Vector3f::UNIT_X;
    Wml::Vector3f n = a - t0 * t0.Dot(a);
    n.Normalize();
    float rot = m_startRotation * 3.14159265f / 180.0f;
    Wml::Vector3f b = t0.Cross(n);
    // Turns the start normal about the tangent by the start rotation, converted from degrees to
    // radians.
    n = n * std::cos(rot) + b * std::sin(rot);
    m_tableNormals[0] = n;
    for (int i = 0; i + 1 < kTableSize; ++i) {
        Wml::Vector3f v1 = m_tablePoints[i + 1] - m_tablePoints[i];
        float c1 = v1.Dot(v1);
        Wml::Vector3f rL = m_tableNormals[i], tL = m_tableTangents[i];
        // The first reflection, across the plane normal to the chord, carries the frame to the
        // next sample; it is skipped for a zero-length chord.
        if (c1 > 1e-20f) {
            rL = rL - v1 * (2.0f / c1 * v1.Dot(rL));
            tL = tL - v1 * (2.0f / c1 * v1.Dot(tL));
        }
        Wml::Vector3f v2 = m_tableTangents[i + 1] - tL;
        float c2 = v2.Dot(v2);
        // The second reflection, along the difference of tangents, maps the reflected tangent onto
        // the sampled one. The result is then made orthogonal to that tangent and falls back to
        // the previous normal if it vanishes.
        Wml::Vector3f r = c2 > 1e-20f ? rL - v2 * (2.0f / c2 * v2.Dot(rL)) : rL;
        const Wml::Vector3f& t = m_tableTangents[i + 1];
        r -= t * t.Dot(r);
        if (r.Normalize() == 0.0f) r = m_tableNormals[i];
        m_tableNormals[i + 1] = r;
    }
    // Reach of the cross-section from the curve.
    m_crossRadius = 0.0f;
    if (m_template) {
        const Wml::AxisAlignedBox2f& tb = m_template->GetBounds();
        if (tb.Min[0] <= tb.Max[0] && tb.Min[1] <= tb.Max[1]) {
            // The cross-section reaches at most the corner of its bounds farthest from the origin.
            // For example, bounds [-1, 1] x [-0.5, 0.5] with radius 2 give sqrt(1.25) * 2, about
            // 2.24.
            float ux = std::max(std::fabs(tb.Min[0]), std::fabs(tb.Max[0]));
            float uy = std::max(std::fabs(tb.Min[1]), std::fabs(tb.Max[1]));
            m_crossRadius = std::sqrt(ux * ux + uy * uy) * m_radius;
        }
    }
    // Bounds: the control polygon holds the curve; the ends reach past it along the tangents.
    m_localBounds.MakeEmpty();
    // Without a template, or with an empty one, the bounds stay empty and Evaluate returns 0
    // everywhere.
    if (m_template && m_crossRadius > 0.0f) {
        Wml::AxisAlignedBox3f core;
        // A Bezier curve lies in the convex hull of its control points, so their box holds the
        // whole curve.
        for (const auto& c : m_control) core.Union(c);
        float reach = m_profile.EndReach();
        core.Union(m_tablePoints.front() - m_tableTangents.front() * reach);
        core.Union(m_tablePoints.back() + m_tableTangents.back() * reach);
        core.Expand(m_crossRadius);
        m_localBounds = core;
    }
}

void CurveSweep::FrameAt(float u, Wml::Vector3f& t, Wml::Vector3f& n, Wml::Vector3f& b) const
{
    // u is clamped to [0, 1]; a NaN fails both comparisons and becomes 0.
    float x = (u > 0.0f ? std::min(u, 1.0f) : 0.0f) * (kTableSize - 1);  // NaN -> 0
    // Capping i at kTableSize - 2 keeps i + 1 inside the table; at u = 1 this gives i = kTableSize
    // - 2 and s = 1.
    int i = std::min(static_cast<int>(x), kTableSize - 2);
    float s = x - static_cast<float>(i);
    t = CurveTangent(u);
    if (t.Normalize() == 0.0f) t = m_tableTangents[i];
    // The tangent comes from the exact derivative, and the normal from a blend of the two
    // neighbouring table normals, made orthogonal to that tangent.
    n = m_tableNormals[i] * (1.0f - s) + m_tableNormals[i + 1] * s;
    n -= t * t.Dot(n);
    if (n.Normalize() == 0.0f) n = m_tableNormals[i];
    b = t.Cross(n);
}

float CurveSweep::ClosestParameter(const Wml::Vector3f& p) const
{
    // Nearest point of the tabulated polyline.
    float bestD = std::numeric_limits<float>::max();
    float bestU = 0.0f;
    for (int i = 0; i + 1 < kTableSize; ++i) {
        const Wml::Vector3f& a = m_tablePoints[i];
        Wml::Vector3f ab = m_tablePoints[i + 1] - a;
        float len2 = ab.SquaredLength();
        // Each chord takes the projection of p onto it, clamped to the chord; its parameter s maps
        // back to u as (i + s) / (kTableSize - 1).
        float s = len2 > 0.0f ? std::clamp((p - a).Dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
        float d = (p - (a + ab * s)).SquaredLength();
        if (d < bestD) {
            bestD = d;
            bestU = (static_cast<float>(i) + s) / (kTableSize - 1);
        }
    }
    // Mode 1 keeps the polyline estimate; otherwise up to six Newton steps refine it.
    if (m_evalMode == 1) return bestU;
    // Newton steps on (C(u) - p) . C'(u) = 0.
    float u = bestU;
    for (int it = 0; it < 6; ++it) {
        Wml::Vector3f c = CurvePoint(u) - p, d1 = CurveTangent(u), d2 = CurveSecondDerivative(u);
        float g = c.Dot(d1);
        float gp = d1.Dot(d1) + c.Dot(d2);
        // A non-positive derivative of g means the step would not head toward a minimum, so the
        // current estimate is kept.
        if (gp <= 1e-12f) break;
        float nu = std::clamp(u - g / gp, 0.0f, 1.0f);
        if (std::fabs(nu - u) < 1e-7f) { u = nu; break; }
        u = nu;
    }
    return u;
}

float CurveSweep::Evaluate(const Wml::Vector3f& p, Wml::Vector3f*)
{
    UpdateCache();
    if (!m_template || m_localBounds.IsEmpty() || !m_localBounds.Contained(p)) return 0.0f;
    float u = ClosestParameter(p);
    Wml::Vector3f t, n, b;
    FrameAt(u, t, n, b);
    Wml::Vector3f c = CurvePoint(u);
    Wml::Vector3f d = p - c;
    // Path coordinate: arc length from the middle, continued past the ends by the overshoot
    // along the end tangent.
    const float total = m_tableArc.back();
    // Arc length is interpolated linearly between table samples, matching the polyline that gave
    // the starting estimate.
    float x = u * (kTableSize - 1);
    int i = std::min(static_cast<int>(x), kTableSize - 2);
    float arc = m_tableArc[i] + (m_tableArc[i + 1] - m_tableArc[i]) * (x - static_cast<float>(i));
    float z = arc - 0.5f * total;
    float along = d.Dot(t);
    // Past an end, the overshoot extends z. For example, with total length 4, u = 0 and along =
    // -0.3, z = -2 - 0.3 = -2.3.
    if (u <= 0.0f && along < 0.0f) z += along;
    else if (u >= 1.0f && along > 0.0f) z += along;
    d -= t * along;  // cross-section offset
    const float inv = 1.0f / m_radius;
    // Offsets are divided by the radius so that the template is read in its own units.
    float cu = d.Dot(n) * inv, cw = d.Dot(b) * inv;
    const Wml::AxisAlignedBox2f& tb = m_template->GetBounds();
    // Points outside the template's bounds give zero without calling the template.
    if (cu < tb.Min[0] || cu > tb.Max[0] || cw < tb.Min[1] || cw > tb.Max[1]) return 0.0f;
    float v = m_template->Value(cu, cw);
    if (v <= 0.0f) return 0.0f;
    // halfLength is set on a copy, so evaluation leaves m_profile unchanged.
    SweepProfile prof = m_profile;
    prof.halfLength = 0.5f * total;
    return prof.Evaluate(v, z);
}

float CurveSweep::Value(float x, float y, float z)
{
    // Evaluation works in the sweep's local space, and m_frame maps world points into it.
    return Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), nullptr);
}

void CurveSweep::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = Evaluate(m_frame.ToLocal(points[i]), nullptr);
}

// Central differences: the nearest-point map makes the analytic form long and fragile.
void CurveSweep::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    ScalarField::Gradient(x, y, z, gx, gy, gz, value);
}

void CurveSweep::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    UpdateCache();
    // The local bounds are turned into a world box through the frame.
    box = fieldmath::LocalToWorldBox(m_frame, m_localBounds);
}

void CurveSweep::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    UpdateCache();
    float u = 0.0f, w = 0.0f;
    // The seed sits at the curve's midpoint, offset along the normal and binormal by the template
    // position FindTemplateMaximum leaves in u and w, scaled by the radius.
    FindTemplateMaximum(m_template, u, w);
    Wml::Vector3f t, n, b;
    FrameAt(0.5f, t, n, b);
    Wml::Vector3f local = CurvePoint(0.5f) + (n * u + b * w) * m_radius;
    seeds.push_back(m_frame.ToWorld(local));
}

// ---- Bezier curves ----

CubicBezierSweep::CubicBezierSweep()
{
    // The default is an arch from (-1, 0, 0) to (1, 0, 0) that bulges toward +y.
    m_control = {Wml::Vector3f(-1.0f, 0.0f, 0.0f), Wml::Vector3f(-0.35f, 0.45f, 0.0f),
                 Wml::Vector3f(0.35f, 0.45f, 0.0f), Wml::Vector3f(1.0f, 0.0f, 0.0f)};
}

Wml::Vector3f CubicBezierSweep::CurvePoint(float u) const
{
    float v = 1.0f - u;
    // Cubic Bernstein weights; at u = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    return m_control[0] * (v * v * v) + m_control[1] * (3.0f * v * v * u) + m_control[2] * (3.0f * v * u * u) +
           m_control[3] * (u * u * u);
}

Wml::Vector3f CubicBezierSweep::CurveTangent(float u) const
{
    float v = 1.0f - u;
    // The derivative is three times the quadratic Bezier of the control differences; at u = 0 it
    // is 3 (P1 - P0).
    return (m_control[1] - m_control[0]) * (3.0f * v * v) + (m_control[2] - m_control[1]) * (6.0f * v * u) +
           (m_control[3] - m_control[2]) * (3.0f * u * u);
}

Wml::Vector3f CubicBezierSweep::CurveSecondDerivative(float u) const
{
    // A linear blend of the two second differences, from 6 (P2 - 2 P1 + P0) at u = 0 to 6 (P3 - 2
    // P2 + P1) at u = 1.
    return (m_control[2] - m_control[1] * 2.0f + m_control[0]) * (6.0f * (1.0f - u)) +
           (m_control[3] - m_control[2] * 2.0f + m_control[1]) * (6.0f * u);
}

QuadraticBezierSweep::QuadraticBezierSweep()
{
    // The default is an arch from (-1, 0, 0) to (1, 0, 0), pulled toward +y by the middle point.
    m_control = {Wml::Vector3f(-1.0f, 0.0f, 0.0f), Wml::Vector3f(0.0f, 0.6f, 0.0f), Wml::Vector3f(1.0f, 0.0f, 0.0f)};
}

Wml::Vector3f QuadraticBezierSweep::CurvePoint(float u) const
{
    float v = 1.0f - u;
    // Quadratic Bernstein weights; at u = 0.5 they are 1/4, 1/2 and 1/4.
    return m_control[0] * (v * v) + m_control[1] * (2.0f * v * u) + m_control[2] * (u * u);
}

Wml::Vector3f QuadraticBezierSweep::CurveTangent(float u) const
{
    // At u = 0 this is 2 (P1 - P0), and at u = 1 it is 2 (P2 - P1).
    return (m_control[1] - m_control[0]) * (2.0f * (1.0f - u)) + (m_control[2] - m_control[1]) * (2.0f * u);
}

Wml::Vector3f QuadraticBezierSweep::CurveSecondDerivative(float) const
{
    // Constant for a quadratic, so every Newton step sees the same second derivative along the
    // whole curve.
    return (m_control[2] - m_control[1] * 2.0f + m_control[0]) * 2.0f;
}

}  // namespace vrkimplicit
