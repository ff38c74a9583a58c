// A 2D template swept along the frame's Z axis. Cross-section coordinates are the frame's
// local (x, y) divided by the radius (a scale of the template); the path runs along local z
// from -(halfLength + extension / 2) to +(halfLength + extension / 2). The combination of
// template and path (blobby inflation or extrusion with cap styles 0 to 4) is SweepProfile's.
#pragma once
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/ScalarField2D.h"
#include "vrkimplicit/SweepProfile.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

class DiscreteLinearSweep : public ScalarField {
public:
    enum SweepMode { BlobbyInflation = 1, Extrusion = 2 };

    DiscreteLinearSweep();

    // The placement; read and assigned directly by owners.
    Wml::Frame3f& GetFrame() { return m_frame; }
    const Wml::Frame3f& GetFrame() const { return m_frame; }
    void SetFrame(const Wml::Frame3f& frame) { m_frame = frame; }

    // The cross-section field, not owned. Null gives an empty field.
    ScalarField2D* GetSweepTemplate() const { return m_template; }
    void SetSweepTemplate(ScalarField2D* field) { m_template = field; }

    int GetSweepMode() const { return m_profile.sweepMode; }
    // Modes other than 1 and 2 are rejected (false, unchanged).
    bool SetSweepMode(int mode);
    // Half the length of the straight part (the sweep's first extent); negative values give 0.
    float GetHalfLength() const { return m_profile.halfLength; }
    void SetHalfLength(float halfLength);
    float GetExtent() const { return GetHalfLength(); }
    void SetExtent(float extent) { SetHalfLength(extent); }
    // Extra straight length added to the path, half at each end (the second extent); >= 0.
    float GetExtension() const { return m_extension; }
    void SetExtension(float extension);
    // Scale of the cross-section; non-positive values are ignored.
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius);
    // Blobby thickness (mode 1) or dome height (cap styles 3 and 4); negative values give 0.
    float GetValue() const { return m_profile.value; }
    void SetValue(float value);
    // Non-positive values are ignored.
    float GetFalloffLength() const { return m_profile.falloffLength; }
    void SetFalloffLength(float length);
    // 0 to 4; others are rejected (false, unchanged).
    int GetCapStyle() const { return m_profile.capStyle; }
    bool SetCapStyle(int style);
    // Endcap smoothness angle in degrees, clamped to [0.001, 44.9]; takes effect with
    // ComputeEndcapParams (the setter stores only, as callers expect).
    float GetEndcapSmoothness() const { return m_endcapAngle; }
    void SetEndcapSmoothness(float degrees);
    void ComputeEndcapParams();

    float Value(float x, float y, float z) override;
    // Without a virtual call per point; equal to Value point by point.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void FieldBounds(Wml::AxisAlignedBox3f& box) override;
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

private:
    float Evaluate(const Wml::Vector3f& local, Wml::Vector3f* localGradient) const;
    Wml::Frame3f m_frame;
    ScalarField2D* m_template = nullptr;
    SweepProfile m_profile;
    float m_extension = 0.0f;
    float m_radius = 1.0f;
    float m_endcapAngle = 20.0f;
};

}  // namespace vrkimplicit
