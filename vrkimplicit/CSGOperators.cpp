/*
 * Constructive solid geometry over child fields: plain min/max union, intersection and difference,
 * plus Barthe-style versions whose blend width depends on the sum of the two values being
 * combined. Unions fold every child that covers the point. Intersections and differences fold the
 * first child against each later one through the MeetValue, MeetGradient and MeetBatch templates.
 * Each template takes a meet functor and a flag saying whether later children enter as 1 - f. A
 * child counts as 0 outside its stored box, so an intersection is bounded by the overlap of its
 * children's boxes and a difference by its first child's box.
 */
#include "vrkimplicit/CSGOperators.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/OperatorBatch.h"

namespace vrkimplicit {

namespace {

// Child value with its gradient; zero when the point is outside the child's bounds.
inline float ChildGrad(ScalarField* c, const Wml::AxisAlignedBox3f& b, float x, float y, float z, Wml::Vector3f& g)
{
    // A point outside the child's box gets value 0 and a zero gradient without calling the child.
    if (!b.Contained(x, y, z)) { g = Wml::Vector3f::ZERO; return 0.0f; }
    float gx, gy, gz, v;
    c->Gradient(x, y, z, gx, gy, gz, &v);
    g = Wml::Vector3f(gx, gy, gz);
    return v;
}
inline float ChildValue(ScalarField* c, const Wml::AxisAlignedBox3f& b, float x, float y, float z)
{
    return b.Contained(x, y, z) ? fieldmath::Clamp01(c->Value(x, y, z)) : 0.0f;
}

// Barthe blend width: |a + b - 1| (a + b) / 2 and its derivative (the same in a and b).
inline float BartheK(float a, float b, float& dk)
{
    // Example: a = 0.8 and b = 0.6 give s = 1.4, e = 0.4, k = 0.28 and dk = 0.7 + 0.2 = 0.9. Where
    // a + b = 1 the width is 0 and the blend is sharp.
    float s = a + b;
    float e = s - 1.0f;
    dk = (e >= 0.0f ? 0.5f * s : -0.5f * s) + 0.5f * std::fabs(e);
    return 0.5f * std::fabs(e) * s;
}

inline float BartheUnion(float a, float b, float& da, float& db)
{
    float dkds;
    float k = BartheK(a, b, dkds);
    float pa, pb, pk;
    float m = fieldmath::SmoothMax(a, b, k, pa, pb, pk);
    // k depends on a and b only through their sum, so the same dk/ds term is added to both
    // partials.
    da = pa + pk * dkds;
    db = pb + pk * dkds;
    return m;
}

inline float BartheIntersection(float a, float b, float& da, float& db)
{
    float dkds;
    float k = BartheK(a, b, dkds);
    float pa, pb, pk;
    float m = fieldmath::SmoothMin(a, b, k, pa, pb, pk);
    // A result at or below 0 is reported as exactly 0 with zero partials, so the folds treat the
    // point as outside.
    if (m <= 0.0f) { da = db = 0.0f; return 0.0f; }
    da = pa + pk * dkds;
    db = pb + pk * dkds;
    return m;
}

void IntersectBounds(const std::vector<Wml::AxisAlignedBox3f>& boxes, Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    // With no children the bounds stay empty.
    if (boxes.empty()) return;
    box = boxes[0];
    for (std::size_t i = 1; i < boxes.size(); ++i) box = box.Intersection(boxes[i]);
}

// Fixed-width smooth minimum used by the smooth difference; sharper means a narrower fillet.
inline float SmoothCutWidth(float sharpness) { return 0.6f * (1.0f - sharpness) + 0.02f; }

struct SharpMeet {
    float operator()(float a, float b, float& da, float& db) const { return BartheIntersection(a, b, da, db); }
};

struct SmoothCut {
    // The width is fixed by SmoothCutWidth, so the partial in k is discarded. Sharpness 0 gives
    // 0.62 and sharpness 1 gives 0.02.
    float k;
    float operator()(float a, float b, float& da, float& db) const
    {
        float dk;
        return fieldmath::SmoothMin(a, b, k, da, db, dk);
    }
};

// Intersection-like folds: the first child meets each later one in turn, stopping once the
// result is outside. A difference is the same fold with each later child entering as 1 - f.
// `meet(a, b, da, db)` returns the combined value and its partials; it is inlined, so the
// per-sample cost is the children's own calls.
template <bool Complement, class Meet>
float MeetValue(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds, float x,
                float y, float z, Meet meet)
{
    if (children.empty()) return 0.0f;
    float a = ChildValue(children[0], bounds[0], x, y, z);
    // The fold stops as soon as the running value reaches 0 or below, and the final max returns
    // such points as 0.
    for (std::size_t i = 1; i < children.size() && a > 0.0f; ++i) {
        float b = ChildValue(children[i], bounds[i], x, y, z);
        // In a difference, a later child that misses the point has value 0 and enters as 1, so it
        // cuts nothing.
        if constexpr (Complement) b = 1.0f - b;
        float da, db;
        a = meet(a, b, da, db);
    }
    return std::max(0.0f, a);
}

template <bool Complement, class Meet>
void MeetGradient(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds, float x,
                  float y, float z, float& gx, float& gy, float& gz, float* value, Meet meet)
{
    float a = 0.0f;
    Wml::Vector3f ga;
    if (!children.empty()) {
        a = ChildGrad(children[0], bounds[0], x, y, z, ga);
        for (std::size_t i = 1; i < children.size() && a > 0.0f; ++i) {
            Wml::Vector3f gb;
            float b = ChildGrad(children[i], bounds[i], x, y, z, gb);
            if constexpr (Complement) b = 1.0f - b;
            float da, db;
            a = meet(a, b, da, db);
            // Since d(1 - b) = -db, a subtracted child's gradient enters with a minus sign.
            if constexpr (Complement) ga = ga * da - gb * db;
            else ga = ga * da + gb * db;
        }
    }
    // Points that end outside get exactly 0 with a zero gradient.
    if (a <= 0.0f) { a = 0.0f; ga = Wml::Vector3f::ZERO; }
    gx = ga.X(); gy = ga.Y(); gz = ga.Z();
    if (value) *value = a;
}

template <bool Complement, class Meet>
void MeetBatch(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds,
               const Wml::Vector3f* points, float* values, std::size_t count, Meet meet)
{
    CompositionOperator::ScratchLease lease;
    // The same meet serves children that cover the sample and, with v = 0, children that miss it,
    // so batch values follow the point rules.
    auto inside = [meet](float& a, float v) {
        float da, db;
        a = meet(a, Complement ? 1.0f - v : v, da, db);
    };
    // A point outside a later child's box sees that child as 0.
    operatorbatch::FoldWhileAlive(
        children, bounds, lease.scratch, points, values, count, [](float v) { return v; }, inside,
        [&inside](float& a) { inside(a, 0.0f); });
    // Results below 0 are clipped to 0, as in MeetValue.
    for (std::size_t i = 0; i < count; ++i) values[i] = std::max(0.0f, values[i]);
}

}  // namespace

// ---- min/max ----

float MinMaxUnion::Value(float x, float y, float z)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float m = 0.0f;
    // Starting from 0 makes an empty child set, or one with every box missing, yield 0.
    for (unsigned int k = 0; k < q.count; ++k) m = std::max(m, fieldmath::Clamp01(m_children[q.indices[k]]->Value(x, y, z)));
    return m;
}

void MinMaxUnion::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float m = 0.0f;
    gx = gy = gz = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) {
        float cgx, cgy, cgz, v;
        m_children[q.indices[k]]->Gradient(x, y, z, cgx, cgy, cgz, &v);
        // The gradient is that of the child with the largest value. On a tie the earlier child is
        // kept.
        if (v > m) { m = v; gx = cgx; gy = cgy; gz = cgz; }
    }
    if (value) *value = m;
}

void MinMaxUnion::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    std::fill(values, values + count, 0.0f);
    ScratchLease lease;
    operatorbatch::FoldInBounds(m_children, m_childBounds, lease.scratch, points, values, count,
                                [](float& m, float v) { m = std::max(m, v); });
}

float MinMaxIntersection::Value(float x, float y, float z)
{
    if (m_children.empty()) return 0.0f;
    float m = 1.0f;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        // A child whose box misses the point is 0 there, so the whole intersection is 0.
        if (!m_childBounds[i].Contained(x, y, z)) return 0.0f;
        m = std::min(m, fieldmath::Clamp01(m_children[i]->Value(x, y, z)));
        if (m <= 0.0f) return 0.0f;
    }
    return m;
}

void MinMaxIntersection::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    gx = gy = gz = 0.0f;
    // m starts at 1, the neutral value for min, except that an empty child list gives 0.
    float m = m_children.empty() ? 0.0f : 1.0f;
    for (std::size_t i = 0; i < m_children.size() && m > 0.0f; ++i) {
        if (!m_childBounds[i].Contained(x, y, z)) { m = 0.0f; gx = gy = gz = 0.0f; break; }
        float cgx, cgy, cgz, v;
        m_children[i]->Gradient(x, y, z, cgx, cgy, cgz, &v);
        // The gradient follows whichever child holds the current minimum.
        if (v < m) { m = v; gx = cgx; gy = cgy; gz = cgz; }
    }
    if (value) *value = m;
}

void MinMaxIntersection::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    ScratchLease lease;
    auto meet = [](float& m, float v) { m = std::min(m, v); };
    // The first child's value is capped at 1 and later values meet it by min. A sample outside a
    // later child's box drops to 0.
    operatorbatch::FoldWhileAlive(
        m_children, m_childBounds, lease.scratch, points, values, count, [](float v) { return std::min(1.0f, v); },
        meet, [](float& m) { m = 0.0f; });
    // The comparison also turns NaN into 0, since NaN > 0 is false.
    for (std::size_t i = 0; i < count; ++i) values[i] = values[i] > 0.0f ? values[i] : 0.0f;
}

void MinMaxIntersection::ComputeBounds(Wml::AxisAlignedBox3f& box)
{
    // Outside any child's box the result is 0, so only the common part of all the boxes can be
    // non-zero.
    IntersectBounds(m_childBounds, box);
}

float MinMaxDifference::Value(float x, float y, float z)
{
    if (m_children.empty() || !m_childBounds[0].Contained(x, y, z)) return 0.0f;
    float m = fieldmath::Clamp01(m_children[0]->Value(x, y, z));
    // Later children that miss the point are skipped, since their complement 1 - 0 = 1 leaves m
    // unchanged.
    for (std::size_t i = 1; i < m_children.size() && m > 0.0f; ++i)
        if (m_childBounds[i].Contained(x, y, z)) m = std::min(m, 1.0f - fieldmath::Clamp01(m_children[i]->Value(x, y, z)));
    return std::max(0.0f, m);
}

void MinMaxDifference::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    gx = gy = gz = 0.0f;
    float m = 0.0f;
    if (!m_children.empty() && m_childBounds[0].Contained(x, y, z)) {
        // The first child's value and gradient seed the result. Each later child whose 1 - v is
        // lower takes over with its negated gradient.
        m_children[0]->Gradient(x, y, z, gx, gy, gz, &m);
        for (std::size_t i = 1; i < m_children.size(); ++i) {
            if (!m_childBounds[i].Contained(x, y, z)) continue;
            float cgx, cgy, cgz, v;
            m_children[i]->Gradient(x, y, z, cgx, cgy, cgz, &v);
            if (1.0f - v < m) { m = 1.0f - v; gx = -cgx; gy = -cgy; gz = -cgz; }
        }
        if (m <= 0.0f) { m = 0.0f; gx = gy = gz = 0.0f; }
    }
    if (value) *value = m;
}

void MinMaxDifference::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    ScratchLease lease;
    // The outside action is empty because min(m, 1 - 0) leaves m as it is.
    operatorbatch::FoldWhileAlive(
        m_children, m_childBounds, lease.scratch, points, values, count, [](float v) { return v; },
        [](float& m, float v) { m = std::min(m, 1.0f - v); }, [](float&) {});
    for (std::size_t i = 0; i < count; ++i) values[i] = std::max(0.0f, values[i]);
}

void MinMaxDifference::ComputeBounds(Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    // The result is 0 outside the first child's box, so that box bounds the whole difference.
    if (!m_childBounds.empty()) box = m_childBounds[0];
}

// ---- Barthe operators ----

float BartheSharpUnion::Value(float x, float y, float z)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float a = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) {
        float b = fieldmath::Clamp01(m_children[q.indices[k]]->Value(x, y, z));
        float da, db;
        // Starting from a = 0, each covering child is joined in turn through BartheUnion.
        a = BartheUnion(a, b, da, db);
    }
    return std::min(1.0f, a);
}

void BartheSharpUnion::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float a = 0.0f;
    Wml::Vector3f ga;
    for (unsigned int k = 0; k < q.count; ++k) {
        float cgx, cgy, cgz, b;
        m_children[q.indices[k]]->Gradient(x, y, z, cgx, cgy, cgz, &b);
        float da, db;
        a = BartheUnion(a, b, da, db);
        // Chain rule through the running value: the previous gradient is scaled by da and the new
        // child's gradient by db.
        ga = ga * da + Wml::Vector3f(cgx, cgy, cgz) * db;
    }
    // Capped at 1, with a zero gradient on the plateau.
    if (a >= 1.0f) { a = 1.0f; ga = Wml::Vector3f::ZERO; }
    gx = ga.X(); gy = ga.Y(); gz = ga.Z();
    if (value) *value = a;
}

void BartheSharpUnion::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    std::fill(values, values + count, 0.0f);
    ScratchLease lease;
    operatorbatch::FoldInBounds(m_children, m_childBounds, lease.scratch, points, values, count, [](float& a, float b) {
        float da, db;
        a = BartheUnion(a, b, da, db);
    });
    // Batch results get the same cap at 1 as Value.
    for (std::size_t i = 0; i < count; ++i) values[i] = std::min(1.0f, values[i]);
}

float BartheSharpIntersection::Value(float x, float y, float z)
{
    return MeetValue<false>(m_children, m_childBounds, x, y, z, SharpMeet{});
}

void BartheSharpIntersection::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    MeetGradient<false>(m_children, m_childBounds, x, y, z, gx, gy, gz, value, SharpMeet{});
}

void BartheSharpIntersection::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    MeetBatch<false>(m_children, m_childBounds, points, values, count, SharpMeet{});
}

void BartheSharpIntersection::ComputeBounds(Wml::AxisAlignedBox3f& box)
{
    // As with the min/max intersection, the fold yields 0 outside any child's box.
    IntersectBounds(m_childBounds, box);
}

float BartheSharpDifference::Value(float x, float y, float z)
{
    return MeetValue<true>(m_children, m_childBounds, x, y, z, SharpMeet{});
}

void BartheSharpDifference::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    MeetGradient<true>(m_children, m_childBounds, x, y, z, gx, gy, gz, value, SharpMeet{});
}

void BartheSharpDifference::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    MeetBatch<true>(m_children, m_childBounds, points, values, count, SharpMeet{});
}

void BartheSharpDifference::ComputeBounds(Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    // Only the first child's box is used, because the fold returns 0 wherever the first child is
    // outside.
    if (!m_childBounds.empty()) box = m_childBounds[0];
}

void BartheSmoothDifference::SetSharpness(float sharpness)
{
    // Clamping to [0, 1] keeps SmoothCutWidth between 0.02 and 0.62, so the cut never has zero
    // width.
    m_sharpness = fieldmath::Clamp01(sharpness);
}

float BartheSmoothDifference::Value(float x, float y, float z)
{
    // The width is fixed for the whole fold, unlike the sharp operators, whose k follows a + b.
    return MeetValue<true>(m_children, m_childBounds, x, y, z, SmoothCut{SmoothCutWidth(m_sharpness)});
}

void BartheSmoothDifference::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    MeetGradient<true>(m_children, m_childBounds, x, y, z, gx, gy, gz, value, SmoothCut{SmoothCutWidth(m_sharpness)});
}

void BartheSmoothDifference::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    MeetBatch<true>(m_children, m_childBounds, points, values, count, SmoothCut{SmoothCutWidth(m_sharpness)});
}

void BartheSmoothDifference::ComputeBounds(Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    if (!m_childBounds.empty()) box = m_childBounds[0];
}

}  // namespace vrkimplicit
