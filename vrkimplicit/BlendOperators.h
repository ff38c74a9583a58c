// Smooth blends of any number of children. Each skips children whose bounds miss the point.
#pragma once
#include "vrkimplicit/CompositionOperator.h"

namespace vrkimplicit {

// f = min(1, sum of f_i): the classic blobby blend.
class SumBlend : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
};

// Ricci's blend f = min(1, (sum f_i^p)^(1/p)): p = 1 sums, large p approaches the union.
class RicciBlend : public CompositionOperator {
public:
    explicit RicciBlend(float power = 2.0f) { SetBlendPower(power); }
    float GetBlendPower() const { return m_power; }
    // Powers below 0.01 are raised to it.
    void SetBlendPower(float power);
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

private:
    float m_power = 2.0f;
};

// Bounded smooth union: f = smax(a, b, k) with k = 0.5 sqrt(a b), folded over the children.
// The blend widens only where both fields overlap, so a child alone keeps its exact field
// (union with an empty field is the identity) and there is no bulge as with the sum.
class VestrelUnion : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
};

// Union of sweeps that meet: f = min(1, (sum f_i^8)^(1/8)), a tight C1 union (Ricci power 8).
class MultiSweep : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
};

// Ricci's blend of `children` at one point and over a batch (children outside their stored
// bounds count as 0), exactly as RicciBlend evaluates it: for operators that blend their
// children this way before doing more.
namespace blend {
float RicciValue(const CompositionOperator& op, const std::vector<ScalarField*>& children, float power, float x,
                 float y, float z);
void RicciGradient(const CompositionOperator& op, const std::vector<ScalarField*>& children, float power, float x,
                   float y, float z, float& gx, float& gy, float& gz, float* value);
void RicciBatch(const std::vector<ScalarField*>& children, const std::vector<Wml::AxisAlignedBox3f>& bounds,
                float power, const Wml::Vector3f* points, float* values, std::size_t count);
}  // namespace blend

}  // namespace vrkimplicit
