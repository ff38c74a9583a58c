// A capped cylinder along the frame's Z axis, centred on the frame origin: the distance
// field of the exact capped cylinder (flat caps, Euclidean distance around the rims) under
// the Wyvill falloff, with a falloff width of 1.2 radius (the same ratio as a Point).
#pragma once
#include "vrkimplicit/ScalarField.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

class Cylinder : public ScalarField {
public:
    Cylinder(float length = 1.0f, float radius = 0.25f);

    const Wml::Frame3f& GetFrame() const { return m_frame; }
    void SetFrame(const Wml::Frame3f& frame) { m_frame = frame; }
    float GetLength() const { return m_length; }
    float GetRadius() const { return m_radius; }
    // Non-positive values are ignored.
    void SetLength(float length);
    void SetRadius(float radius);
    float GetFalloff() const;

    float Value(float x, float y, float z) override;
    // Without a virtual call per point; equal to Value point by point.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

private:
    // Signed distance in local coordinates with its local gradient.
    float Distance(const Wml::Vector3f& local, Wml::Vector3f* grad) const;
    Wml::Frame3f m_frame;
    float m_length;
    float m_radius;
};

}  // namespace vrkimplicit
