// A sphere-like blob: Wyvill falloff of the distance to its centre. The 0.5 surface is the
// sphere of radius `size`; the field reaches 0 at size / 0.4542 (about 2.2 size).
// The reciprocal of the size is stored, so evaluation multiplies instead of dividing.
#pragma once
#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/ScalarField.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

class Point : public ScalarField {
public:
    explicit Point(const Wml::Vector3f& center = Wml::Vector3f::ZERO, float size = 1.0f);

    const Wml::Vector3f& GetCenter() const { return m_center; }
    void SetCenter(const Wml::Vector3f& center) { if (fieldmath::IsFinite(center)) m_center = center; }
    // Only the frame's origin is used: a point has no orientation.
    void SetFrame(const Wml::Frame3f& frame) { SetCenter(frame.Origin()); }
    Wml::Frame3f GetFrame() const { return Wml::Frame3f(m_center); }

    // The stored reciprocal of the size; values <= 0 are ignored.
    float GetInverseSize() const { return m_inverseSize; }
    void SetInverseSize(float inverseSize);
    float GetSize() const { return 1.0f / m_inverseSize; }
    void SetSize(float size) { if (size > 0.0f) SetInverseSize(1.0f / size); }

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;

private:
    Wml::Vector3f m_center;
    float m_inverseSize = 1.0f;
};

}  // namespace vrkimplicit
