// Set operations. The min/max forms are exact CSG; the Barthe forms keep the 0.5 surface of
// the exact operation while rounding every other level, so the field stays smooth for blends
// above them (the goal of the two-dimensional potential-field operators of Barthe et al.).
#pragma once
#include "vrkimplicit/CompositionOperator.h"

namespace vrkimplicit {

// f = max f_i.
class MinMaxUnion : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
};

// f = min f_i (0 with no children).
class MinMaxIntersection : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

protected:
    void ComputeBounds(Wml::AxisAlignedBox3f& box) override;
};

// f = min(f_0, 1 - f_1, 1 - f_2, ...): the first child minus the others.
class MinMaxDifference : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

protected:
    void ComputeBounds(Wml::AxisAlignedBox3f& box) override;
};

// G(a, b) = smax(a, b, k), k = |a + b - 1| (a + b) / 2: exactly max on the 0.5 level (sharp
// union surface), rounded elsewhere, and G(a, 0) = a.
class BartheSharpUnion : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
};

// G(a, b) = max(0, smin(a, b, k)), k as for the union: exact intersection surface, G(a, 0) = 0.
class BartheSharpIntersection : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

protected:
    void ComputeBounds(Wml::AxisAlignedBox3f& box) override;
};

// The sharp intersection of the first child with 1 - f_i of every other child.
class BartheSharpDifference : public CompositionOperator {
public:
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

protected:
    void ComputeBounds(Wml::AxisAlignedBox3f& box) override;
};

// Smooth difference: G(a, b) = max(0, smin(a, 1 - b, k)) with a blend width
// k = 0.6 (1 - sharpness) + 0.02 that rounds the cut edge (sharpness 1 is nearly sharp).
class BartheSmoothDifference : public CompositionOperator {
public:
    explicit BartheSmoothDifference(float sharpness = 0.5f) { SetSharpness(sharpness); }
    float GetSharpness() const { return m_sharpness; }
    // Clamped to [0, 1].
    void SetSharpness(float sharpness);
    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

protected:
    void ComputeBounds(Wml::AxisAlignedBox3f& box) override;

private:
    float m_sharpness = 0.5f;
};

}  // namespace vrkimplicit
