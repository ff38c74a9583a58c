#include "vrkimplicit/BlendOperators.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/OperatorBatch.h"

namespace vrkimplicit {

namespace {

float RicciValue(const CompositionOperator& op, const std::vector<ScalarField*>& children, float power, float x,
                 float y, float z)
{
    CompositionOperator::ChildQuery q(op, Wml::Vector3f(x, y, z));
    float sum = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) {
        float v = children[q.indices[k]]->Value(x, y, z);
        if (v > 0.0f) sum += std::pow(v, power);
    }
    if (sum <= 0.0f) return 0.0f;
    return std::min(1.0f, std::pow(sum, 1.0f / power));
}

void RicciBatch(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds,
                float power, const Wml::Vector3f* points, float* values, std::size_t count)
{
    std::fill(values, values + count, 0.0f);
    CompositionOperator::ScratchLease lease;
    operatorbatch::FoldInBounds(children, bounds, lease.scratch, points, values, count, [power](float& sum, float v) {
        if (v > 0.0f) sum += std::pow(v, power);
    });
    for (std::size_t i = 0; i < count; ++i)
        values[i] = values[i] <= 0.0f ? 0.0f : std::min(1.0f, std::pow(values[i], 1.0f / power));
}

void RicciGradient(const CompositionOperator& op, const std::vector<ScalarField*>& children, float power, float x,
                   float y, float z, float& gx, float& gy, float& gz, float* value)
{
    CompositionOperator::ChildQuery q(op, Wml::Vector3f(x, y, z));
    float sum = 0.0f;
    Wml::Vector3f acc;
    for (unsigned int k = 0; k < q.count; ++k) {
        float cgx, cgy, cgz, v;
        children[q.indices[k]]->Gradient(x, y, z, cgx, cgy, cgz, &v);
        if (v <= 0.0f) continue;
        float vp1 = std::pow(v, power - 1.0f);
        sum += vp1 * v;
        acc += Wml::Vector3f(cgx, cgy, cgz) * vp1;
    }
    float f = sum > 0.0f ? std::pow(sum, 1.0f / power) : 0.0f;
    if (f <= 0.0f || f >= 1.0f) {
        gx = gy = gz = 0.0f;
        if (value) *value = std::min(f, 1.0f);
        return;
    }
    // d f / d f_i = f^(1 - p) f_i^(p - 1)
    float scale = f / sum;
    gx = acc.X() * scale;
    gy = acc.Y() * scale;
    gz = acc.Z() * scale;
    if (value) *value = f;
}

}  // namespace

float SumBlend::Value(float x, float y, float z)
{
    ChildQuery q(*this, Wml::Vector3f(x, y, z));
    float sum = 0.0f;
    for (unsigned int k = 0; k < q.count; ++k) sum += m_children[q.indices[k]]->Value(x, y, z);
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
    if (sum >= 1.0f) { sum = 1.0f; gx = gy = gz = 0.0f; }
    if (value) *value = sum;
}

void SumBlend::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    std::fill(values, values + count, 0.0f);
    ScratchLease lease;
    operatorbatch::FoldInBounds(m_children, m_childBounds, lease.scratch, points, values, count,
                                [](float& acc, float v) { acc += v; });
    for (std::size_t i = 0; i < count; ++i) values[i] = std::min(1.0f, values[i]);
}

void RicciBlend::SetBlendPower(float power)
{
    m_power = std::max(0.01f, power);
}

float RicciBlend::Value(float x, float y, float z)
{
    return RicciValue(*this, m_children, m_power, x, y, z);
}

void RicciBlend::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    RicciGradient(*this, m_children, m_power, x, y, z, gx, gy, gz, value);
}

void RicciBlend::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    RicciBatch(m_children, m_childBounds, m_power, points, values, count);
}

static constexpr float kMultiSweepPower = 8.0f;

void MultiSweep::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    RicciBatch(m_children, m_childBounds, kMultiSweepPower, points, values, count);
}

float MultiSweep::Value(float x, float y, float z)
{
    return RicciValue(*this, m_children, kMultiSweepPower, x, y, z);
}

void MultiSweep::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    RicciGradient(*this, m_children, kMultiSweepPower, x, y, z, gx, gy, gz, value);
}

namespace {

// One step of the Vestrel fold: (a, ga) <- smax(a, b, 0.5 sqrt(a b)).
void VestrelStep(float& a, Wml::Vector3f& ga, float b, const Wml::Vector3f& gb)
{
    if (b <= 0.0f) return;
    if (a <= 0.0f) { a = b; ga = gb; return; }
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
    for (unsigned int k = 0; k < q.count; ++k) VestrelValueStep(a, m_children[q.indices[k]]->Value(x, y, z));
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
    if (a >= 1.0f) { a = 1.0f; ga = Wml::Vector3f::ZERO; }
    gx = ga.X(); gy = ga.Y(); gz = ga.Z();
    if (value) *value = a;
}

}  // namespace vrkimplicit
