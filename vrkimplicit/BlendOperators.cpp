/*
 * Blend operators that combine any number of child fields by folding the children one at a time.
 * The point forms use ChildQuery to visit only the children whose bounds contain the point,
 * clamping child values to [0, 1] in Value. The batch forms lease scratch storage, hand a
 * per-sample fold to operatorbatch::FoldInBounds, then cap or finish the results. The blend
 * namespace holds the Ricci power blend, which RicciBlend uses at its set power and MultiSweep
 * uses at a fixed power of 8.
 */
#include "vrkimplicit/BlendOperators.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/OperatorBatch.h"

namespace vrkimplicit {

namespace blend {

float RicciValue(const CompositionOperator& op, const std::vector<ScalarField*>& children, float power, float x,
                 float y, float z)
{
    CompositionOperator::ChildQuery q(op, Wml::Vector3f(x, y, z));
    fieldmath::RicciSum sum;
    for (unsigned int k = 0; k < q.count; ++k) sum.Add(fieldmath::Clamp01(children[q.indices[k]]->Value(x, y, z)), power);
    return sum.Result(power);
}

void RicciBatch(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds,
                float power, const Wml::Vector3f* points, float* values, std::size_t count)
{
    CompositionOperator::ScratchLease lease;
    CompositionOperator::BatchScratch& s = lease.scratch;
    // Reserve comes first so the displaced-point array has room for count entries before its data
    // pointer is taken.
    s.Reserve(count);
    // The sums live in the scratch's displaced-point array (unused here): (m, s) per point.
    Wml::Vector3f* sums = s.warped.data();
    // (0, 0) is the empty sum for every point before any child adds to it; only X and Y carry the
    // (m, s) pair.
    for (std::size_t i = 0; i < count; ++i) sums[i] = Wml::Vector3f::ZERO;
    operatorbatch::FoldInBounds(children, bounds, s, points, values, count, [sums, power](std::size_t i, float v) {
        fieldmath::RicciSum r{sums[i].X(), sums[i].Y()};
        r.Add(v, power);
        sums[i] = Wml::Vector3f(r.m, r.s, 0.0f);
    });
    // Every value is rewritten from its pair, so anything the fold left in values is replaced.
    for (std::size_t i = 0; i < count; ++i) values[i] = fieldmath::RicciSum{sums[i].X(), sums[i].Y()}.Result(power);
}

void RicciGradient(const CompositionOperator& op, const std::vector<ScalarField*>& children, float power, float x,
                   float y, float z, float& gx, float& gy, float& gz, float* value)
{
    CompositionOperator::ChildQuery q(op, Wml::Vector3f(x, y, z));
    // d f / d f_i = (f_i / f)^(p - 1) = (f_i / m)^(p - 1) s^((1 - p) / p); acc gathers
    // (f_i / m)^(p - 1) grad f_i, rescaled with m like the sum.
    fieldmath::RicciSum sum;
    Wml::Vector3f acc;
    for (unsigned int k = 0; k < q.count; ++k) {
        float cgx, cgy, cgz, v;
        children[q.indices[k]]->Gradient(x, y, z, cgx, cgy, cgz, &v);
        // Non-positive and NaN values fail this test, so they add to neither the sum nor the
        // gradient.
        if (!(v > 0.0f)) continue;
        const Wml::Vector3f g(cgx, cgy, cgz);
        // When v becomes the new maximum, earlier terms measured against the old m are rescaled by
        // (m / v)^(p - 1) and the new child enters with weight 1. Otherwise it enters with weight
        // (v / m)^(p - 1). Example with p = 2: children 0.3 then 0.4 give acc = g2 + 0.75 g1, s =
        // 1.5625 and f = 0.5. The scale 0.8 then yields 0.8 g2 + 0.6 g1, which matches f_i / f.
        if (v > sum.m) {
            acc = (sum.m > 0.0f ? acc * std::pow(sum.m / v, power - 1.0f) : Wml::Vector3f::ZERO) + g;
        } else {
            acc += g * std::pow(v / sum.m, power - 1.0f);
        }
        sum.Add(v, power);
    }
    float f = sum.Result(power);
    // Where nothing contributes, and on the plateau where the blend caps at 1, the gradient is
    // zero.
    if (f <= 0.0f || f >= 1.0f) {
        gx = gy = gz = 0.0f;
        if (value) *value = f;
        return;
    }
    // s is exactly 1 when a single child contributes, so the pow call is skipped there.
    const float scale = sum.s == 1.0f ? 1.0f : std::pow(sum.s, (1.0f - power) / power);
    gx = acc.X() * scale;
    gy = acc.Y() * scale;
    gz = acc.Z() * scale;
    if (value) *value = f;
}

}  // namespace blend

float SumBlend::Value(float x, float y, float z)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float sum = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) sum += fieldmath::Clamp01(m_children[q.indices[k]]->Value(x, y, z));
    // Each child is clamped to [0, 1] before summing, and the total is capped at 1.
    return std::min(1.0f, sum);
}

void SumBlend::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float sum = 0.0f;
    gx = gy = gz = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) {
        float cgx, cgy, cgz, v;
        m_children[q.indices[k]]->Gradient(x, y, z, cgx, cgy, cgz, &v);
        sum += v;
        gx += cgx; gy += cgy; gz += cgz;
    }
    // Once the sum reaches 1 the field is flat, so the gradient is zeroed.
    if (sum >= 1.0f) { sum = 1.0f; gx = gy = gz = 0.0f; }
    if (value) *value = sum;
}

void SumBlend::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    // Each point starts from the empty sum 0, so children outside their bounds add nothing.
    std::fill(values, values + count, 0.0f);
    ScratchLease lease;
    operatorbatch::FoldInBounds(m_children, m_childBounds, lease.scratch, points, values, count,
                                [](float& acc, float v) { acc += v; });
    for (std::size_t i = 0; i < count; ++i) values[i] = std::min(1.0f, values[i]);
}

void RicciBlend::SetBlendPower(float power)
{
    // A non-finite power leaves the current one unchanged.
    if (fieldmath::IsFinite(power)) m_power = std::max(0.01f, power);
}

float RicciBlend::Value(float x, float y, float z)
{
    return blend::RicciValue(*this, m_children, m_power, x, y, z);
}

void RicciBlend::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    blend::RicciGradient(*this, m_children, m_power, x, y, z, gx, gy, gz, value);
}

void RicciBlend::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    blend::RicciBatch(m_children, m_childBounds, m_power, points, values, count);
}

// Shared by all three MultiSweep methods, so point and batch results use the same power.
static constexpr float kMultiSweepPower = 8.0f;

void MultiSweep::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    blend::RicciBatch(m_children, m_childBounds, kMultiSweepPower, points, values, count);
}

float MultiSweep::Value(float x, float y, float z)
{
    return blend::RicciValue(*this, m_children, kMultiSweepPower, x, y, z);
}

void MultiSweep::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    blend::RicciGradient(*this, m_children, kMultiSweepPower, x, y, z, gx, gy, gz, value);
}

namespace {

// One step of the Vestrel fold: (a, ga) <- smax(a, b, 0.5 sqrt(a b)).
void VestrelStep(float& a, Wml::Vector3f& ga, float b, const Wml::Vector3f& gb)
{
    // Non-positive values change nothing, and the first positive value seeds the fold, so a lone
    // child keeps its exact value and gradient.
    if (b <= 0.0f) return;
    if (a <= 0.0f) { a = b; ga = gb; return; }
    // k depends on both values, and its partials 0.25 sqrt(b / a) and 0.25 sqrt(a / b) are added
    // through the chain rule. Both values are positive here, so the roots and divisions are
    // defined. For example, a = 0.4 and b = 0.9 give k = 0.5 * 0.6 = 0.3.
    float k = 0.5f * std::sqrt(a * b);
    float da, db, dk;
    float m = fieldmath::SmoothMax(a, b, k, da, db, dk);
    float dkda = 0.25f * std::sqrt(b / a), dkdb = 0.25f * std::sqrt(a / b);
    ga = ga * (da + dk * dkda) + gb * (db + dk * dkdb);
    a = m;
}

}  // namespace

namespace {
inline void VestrelValueStep(float& a, float b)
{
    // The same fold as VestrelStep without the gradient. Its (float&, float) form lets ValueBatch
    // pass it straight to FoldInBounds.
    if (b <= 0.0f) return;
    if (a <= 0.0f) { a = b; return; }
    float da, db, dk;
    a = fieldmath::SmoothMax(a, b, 0.5f * std::sqrt(a * b), da, db, dk);
}
}  // namespace

float VestrelUnion::Value(float x, float y, float z)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float a = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) VestrelValueStep(a, fieldmath::Clamp01(m_children[q.indices[k]]->Value(x, y, z)));
    return std::min(1.0f, a);
}

void VestrelUnion::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    std::fill(values, values + count, 0.0f);
    ScratchLease lease;
    operatorbatch::FoldInBounds(m_children, m_childBounds, lease.scratch, points, values, count, VestrelValueStep);
    for (std::size_t i = 0; i < count; ++i) values[i] = std::min(1.0f, values[i]);
}

void VestrelUnion::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float a = 0.0f;
    Wml::Vector3f ga;
    for (unsigned int k = 0; k < q.count; ++k) {
        float cgx, cgy, cgz, b;
        m_children[q.indices[k]]->Gradient(x, y, z, cgx, cgy, cgz, &b);
        VestrelStep(a, ga, b, Wml::Vector3f(cgx, cgy, cgz));
    }
    // Capped at 1, with a zero gradient on that plateau.
    if (a >= 1.0f) { a = 1.0f; ga = Wml::Vector3f::ZERO; }
    gx = ga.X(); gy = ga.Y(); gz = ga.Z();
    if (value) *value = a;
}

}  // namespace vrkimplicit
