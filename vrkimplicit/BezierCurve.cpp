/*
 * Evaluates a tube-shaped field around a cubic Bezier curve whose four control points are given in
 * the local coordinates of m_frame. Value, ValueBatch and Gradient map world points into the frame
 * and call Evaluate. Gradient then maps the local gradient back to world space. Evaluate first
 * calls UpdateCache, which rebuilds the sampled polyline, the grouped piece table and the local
 * bounds once after a setter has invalidated m_cacheValid. Mode 0 finds the nearest curve point by
 * a table search refined by Newton steps. Mode 1 blends capsule fields of 2^level straight pieces.
 */
#include "vrkimplicit/BezierCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

using fieldmath::kIsoDistance;

BezierCurve::BezierCurve()
{
    m_control[0] = Wml::Vector3f(-1.0f, 0.0f, 0.0f);
    m_control[1] = Wml::Vector3f(-0.35f, 0.5f, 0.0f);
    m_control[2] = Wml::Vector3f(0.35f, -0.5f, 0.0f);
    m_control[3] = Wml::Vector3f(1.0f, 0.0f, 0.0f);
    // Derives m_blendK from the default 20 degree angle, 0.6 * tan(20°) ≈ 0.218, so mode 1 starts
    // consistent with m_blendAngle.
    ComputeBartheUnionParams();
}

Wml::Vector3f BezierCurve::GetControlPoint(unsigned int i) const
{
    // An index past the fourth control point reads as the zero vector instead of indexing outside
    // the array.
    return i < 4 ? m_control[i] : Wml::Vector3f::ZERO;
}

void BezierCurve::SetControlPoint(unsigned int i, const Wml::Vector3f& p)
{
    // Out-of-range indices and non-finite points are dropped. An accepted point invalidates the
    // cache, because the polyline, the pieces and the bounds all derive from the control points.
    if (i >= 4 || !fieldmath::IsFinite(p)) return;
    m_control[i] = p;
    m_cacheValid.Invalidate();
}

void BezierCurve::SetRadius(float radius)
{
    if (fieldmath::IsPositiveFinite(radius)) {
        m_radius = radius;
        // The local bounds expand by a distance that depends on the radius, so a new radius must
        // invalidate the cache.
        m_cacheValid.Invalidate();
    }
}

void BezierCurve::SetBlendAngle(float degrees) { if (fieldmath::IsFinite(degrees)) m_blendAngle = std::clamp(degrees, 0.0001f, 44.9f); }

void BezierCurve::ComputeBartheUnionParams()
{
    m_blendK = 0.6f * std::tan(m_blendAngle * 3.14159265f / 180.0f);
}

void BezierCurve::SetApproximationLevel(int level)
{
    // Level 1 gives 2 pieces and level 10 gives 1024.
    m_level = std::clamp(level, 1, 10);
    m_cacheValid.Invalidate();
}

bool BezierCurve::SetEvaluationMode(int mode)
{
    // RebuildCache builds the same tables for both modes, so switching modes needs no
    // invalidation.
    if (mode != 0 && mode != 1) return false;
    m_evalMode = mode;
    return true;
}

Wml::Vector3f BezierCurve::CurvePoint(float u) const
{
    float v = 1.0f - u;
    return m_control[0] * (v * v * v) + m_control[1] * (3.0f * v * v * u) + m_control[2] * (3.0f * v * u * u) +
           m_control[3] * (u * u * u);
}

void BezierCurve::UpdateCache()
{
    // Runs RebuildCache only while the flag is invalid. Every evaluation path calls this before it
    // reads m_polyline, m_pieces or m_localBounds.
    m_cacheValid.Ensure([this] { RebuildCache(); });
}

void BezierCurve::RebuildCache()
{
    int n = 1 << m_level;
    // The exact mode searches a table of at least 64 pieces before its Newton steps.
    int table = std::max(n, 64);
    // Level 4 gives n = 16 and table = 64, so 65 points are sampled at u = i / 64. The table is a
    // power of two no smaller than n, which lets mode 1 step through it with an integer stride.
    m_polyline.resize(static_cast<std::size_t>(table) + 1);
    for (int i = 0; i <= table; ++i) m_polyline[i] = CurvePoint(static_cast<float>(i) / table);
    m_pieces.resize(static_cast<std::size_t>(table));
    for (int i = 0; i < table; ++i) {
        Piece& pc = m_pieces[i];
        pc.start = m_polyline[i];
        pc.along = m_polyline[i + 1] - m_polyline[i];
        float len2 = pc.along.SquaredLength();
        // A zero-length piece gets reciprocal 0, so its projection parameter becomes 0 in Evaluate
        // instead of a division by zero.
        pc.inverseLength2 = len2 > 0.0f ? 1.0f / len2 : 0.0f;
    }
    m_groups.clear();
    for (int first = 0; first < table; first += kGroupSize) {
        const int last = std::min(table, first + kGroupSize);  // polyline points first..last
        Wml::AxisAlignedBox3f box;
        // The sphere encloses every endpoint of the group's pieces, and each piece is the segment
        // between two of those endpoints, so the sphere also encloses the pieces.
        for (int i = first; i <= last; ++i) box.Union(m_polyline[i]);
        PieceGroup g;
        g.center = box.Center();
        g.radius = 0.0f;
        for (int i = first; i <= last; ++i) g.radius = std::max(g.radius, (m_polyline[i] - g.center).Length());
        g.radius = g.radius * 1.001f + 1e-6f;  // rounding margin: the bound must not cut a nearer piece
        m_groups.push_back(g);
    }
    m_localBounds.MakeEmpty();
    // The curve lies in the convex hull of its control points, so their box contains it. Expanding
    // by m_radius / kIsoDistance adds the distance at which s * dist reaches 1 and the field falls
    // to 0.
    for (const auto& c : m_control) m_localBounds.Union(c);
    m_localBounds.Expand(m_radius / kIsoDistance);
}

float BezierCurve::Evaluate(const Wml::Vector3f& p, Wml::Vector3f* grad)
{
    UpdateCache();
    if (grad) *grad = Wml::Vector3f::ZERO;
    // Outside these bounds the field is 0, so the point returns early with a zero gradient.
    if (!m_localBounds.Contained(p)) return 0.0f;
    const float s = kIsoDistance / m_radius;
    if (m_evalMode == 1) {
        // Capsules of the 2^level pieces joined by the blended union.
        const int n = 1 << m_level;
        const int table = static_cast<int>(m_polyline.size()) - 1;
        // With table 64 and level 4 the stride is 4, so piece i runs from polyline point 4i to 4i
        // + 4.
        const int stride = table / n;
        float a = 0.0f;
        Wml::Vector3f ga;
        for (int i = 0; i < n; ++i) {
            const Wml::Vector3f& p0 = m_polyline[static_cast<std::size_t>(i * stride)];
            const Wml::Vector3f& p1 = m_polyline[static_cast<std::size_t>((i + 1) * stride)];
            Wml::Vector3f ab = p1 - p0;
            float len2 = ab.SquaredLength();
            // Projects p onto the segment and clamps to its ends, giving the nearest point on that
            // capsule's axis. A degenerate segment uses its start point.
            float t = len2 > 0.0f ? std::clamp((p - p0).Dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
            Wml::Vector3f d = p - (p0 + ab * t);
            float dist = d.Length();
            float x = s * dist;
            if (x >= 1.0f) continue;
            float b = fieldmath::Wyvill(x);
            Wml::Vector3f gb = dist > 1e-12f ? d * (fieldmath::WyvillDerivative(x) * s / dist) : Wml::Vector3f::ZERO;
            // The first contributing capsule seeds the union, so a lone capsule keeps its exact
            // field.
            if (a <= 0.0f) { a = b; ga = gb; continue; }
            // The blend width grows with both values, k = 2 m_blendK sqrt(a b). Its partials
            // m_blendK sqrt(b / a) and m_blendK sqrt(a / b) enter the gradient through the chain
            // rule, and a is positive at this point.
            float k = 2.0f * m_blendK * std::sqrt(a * b);
            float da, db, dk;
            float m = fieldmath::SmoothMax(a, b, k, da, db, dk);
            float dkda = m_blendK * std::sqrt(b / a), dkdb = m_blendK * std::sqrt(a / b);
            ga = ga * (da + dk * dkda) + gb * (db + dk * dkdb);
            a = m;
        }
        // Values at or above 1 are capped, with a zero gradient on that plateau.
        if (a >= 1.0f) { a = 1.0f; ga = Wml::Vector3f::ZERO; }
        if (grad) *grad = ga;
        return a;
    }
    // Exact distance: nearest table piece, then Newton steps.
    float bestD = std::numeric_limits<float>::max(), bestU = 0.0f;
    const int table = static_cast<int>(m_pieces.size());
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        // Every piece of the run lies at least this far away: skip the run when a nearer
        // piece is known.
        const float gap = (p - m_groups[g].center).Length() - m_groups[g].radius;
        // The gap > 0 test matters: when p is inside a group's sphere the gap is negative, and its
        // square would be wrongly compared with bestD, which holds a squared distance.
        if (gap > 0.0f && gap * gap > bestD) continue;
        const int first = static_cast<int>(g) * kGroupSize, last = std::min(table, first + kGroupSize);
        for (int i = first; i < last; ++i) {
            const Piece& pc = m_pieces[i];
            Wml::Vector3f rel = p - pc.start;
            float t = std::clamp(rel.Dot(pc.along) * pc.inverseLength2, 0.0f, 1.0f);
            float d = (rel - pc.along * t).SquaredLength();
            // The table samples u uniformly, so piece i at parameter t maps to u = (i + t) /
            // table. For example, piece 10 at t = 0.5 in a 64-piece table gives u ≈ 0.164.
            if (d < bestD) { bestD = d; bestU = (static_cast<float>(i) + t) / table; }
        }
    }
    float u = bestU;
    // Runs Newton iteration on g(u) = (C(u) - p)·C'(u), whose root is where the offset is
    // perpendicular to the curve, with g' = C'·C' + (C - p)·C''. It stops after 6 steps, when a
    // step moves u by less than 1e-7, or when g' is tiny or negative. u stays clamped to [0, 1].
    for (int it = 0; it < 6; ++it) {
        float v = 1.0f - u;
        Wml::Vector3f c = CurvePoint(u) - p;
        // d1 and d2 are the first and second derivatives of the cubic Bernstein form.
        Wml::Vector3f d1 = (m_control[1] - m_control[0]) * (3.0f * v * v) + (m_control[2] - m_control[1]) * (6.0f * v * u) +
                           (m_control[3] - m_control[2]) * (3.0f * u * u);
        Wml::Vector3f d2 = (m_control[2] - m_control[1] * 2.0f + m_control[0]) * (6.0f * v) +
                           (m_control[3] - m_control[2] * 2.0f + m_control[1]) * (6.0f * u);
        float g = c.Dot(d1), gp = d1.Dot(d1) + c.Dot(d2);
        if (gp <= 1e-12f) break;
        float nu = std::clamp(u - g / gp, 0.0f, 1.0f);
        if (std::fabs(nu - u) < 1e-7f) { u = nu; break; }
        u = nu;
    }
    Wml::Vector3f d = p - CurvePoint(u);
    float dist = d.Length();
    float x = s * dist;
    if (x >= 1.0f) return 0.0f;
    // d points from the curve to p, so the gradient lies along it, scaled by the falloff
    // derivative. At dist 0 the gradient stays zero.
    if (grad && dist > 1e-12f) *grad = d * (fieldmath::WyvillDerivative(x) * s / dist);
    return fieldmath::Wyvill(x);
}

float BezierCurve::Value(float x, float y, float z)
{
    return Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), nullptr);
}

void BezierCurve::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = Evaluate(m_frame.ToLocal(points[i]), nullptr);
}

void BezierCurve::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    Wml::Vector3f g;
    float v = Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), &g);
    // The gradient is a direction, so it is mapped back without the frame's translation.
    Wml::Vector3f w = m_frame.ToWorldVector(g);
    gx = w.X(); gy = w.Y(); gz = w.Z();
    if (value) *value = v;
}

void BezierCurve::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    // RebuildCache is what sets m_localBounds, so the cache must be current before the bounds are
    // read.
    UpdateCache();
    box = fieldmath::LocalToWorldBox(m_frame, m_localBounds);
}

void BezierCurve::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    // Both seeds lie on the curve itself, at u = 0 and u = 0.5, where the distance is 0.
    seeds.push_back(m_frame.ToWorld(CurvePoint(0.0f)));
    seeds.push_back(m_frame.ToWorld(CurvePoint(0.5f)));
}

}  // namespace vrkimplicit
