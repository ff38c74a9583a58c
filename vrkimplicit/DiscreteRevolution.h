// A 2D profile revolved about the frame's Z axis. The profile's x is the distance from the
// axis and its y is the height (local z). Evaluation modes:
//   0 the profile's right half (x >= 0) revolved: v(rho, z);
//   1 the left half revolved: v(-rho, z);
//   2 both halves: max(v(rho, z), v(-rho, z)), for profiles drawn across the axis;
//   3 a ring: the profile's centre carried around a circle of `radius`: v(rho - radius, z).
// The radius is used by mode 3 only.
#pragma once
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/ScalarField2D.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

class DiscreteRevolution : public ScalarField {
public:
    DiscreteRevolution() = default;

    Wml::Frame3f& GetFrame() { return m_frame; }
    const Wml::Frame3f& GetFrame() const { return m_frame; }
    void SetFrame(const Wml::Frame3f& frame) { m_frame = frame; }

    // Not owned; null gives an empty field.
    ScalarField2D* GetProfile() const { return m_profile; }
    void SetProfile(ScalarField2D* profile) { m_profile = profile; }
    int GetEvaluationMode() const { return m_mode; }
    // 0 to 3; others rejected.
    bool SetEvaluationMode(int mode);
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius);  // non-positive ignored

    float Value(float x, float y, float z) override;
    // Without a virtual call per point; equal to Value point by point.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

private:
    float Evaluate(const Wml::Vector3f& local, Wml::Vector3f* localGradient) const;
    Wml::Frame3f m_frame;
    ScalarField2D* m_profile = nullptr;
    int m_mode = 2;
    float m_radius = 1.0f;
};

}  // namespace vrkimplicit
