// Mirror symmetry: the union of the children's field and its reflection across a plane.
#pragma once
#include "vrkimplicit/CompositionOperator.h"
#include "wml/Frame3.h"

namespace vrkimplicit {

// f(p) = U(g(p), g(R p)), where g blends the children the same way U does and R reflects
// across the plane through the frame's origin with the frame's Z axis as normal. U is Ricci's
// blend with the blend power (shapes touching the plane merge without a crease) or, when sharp,
// the maximum. U is symmetric in its arguments, so f(p) and f(R p) agree to the last bit
// wherever R is exact (planes through the origin along a coordinate axis).
class Mirror : public CompositionOperator {
public:
    explicit Mirror(const Wml::Frame3f& plane = Wml::Frame3f(), float power = 2.0f, bool sharp = false);

    const Wml::Frame3f& GetPlane() const { return m_plane; }
    // The normal is the frame's Z axis, normalised; a zero axis keeps the current normal.
    void SetPlane(const Wml::Frame3f& plane);
    const Wml::Vector3f& GetNormal() const { return m_normal; }
    float GetBlendPower() const { return m_power; }
    // Powers below 0.01 are raised to it, as for RicciBlend.
    void SetBlendPower(float power);
    bool IsSharp() const { return m_sharp; }
    void SetSharp(bool sharp) { m_sharp = sharp; }

    // Signed distance of p from the plane (positive on the normal's side).
    float Side(const Wml::Vector3f& p) const { return m_normal.Dot(p - m_plane.Origin()); }
    Wml::Vector3f Reflect(const Wml::Vector3f& p) const { return p - (2.0f * Side(p)) * m_normal; }
    Wml::Vector3f ReflectDirection(const Wml::Vector3f& v) const { return v - (2.0f * m_normal.Dot(v)) * m_normal; }
    // The box around the reflection of `box` (empty stays empty).
    Wml::AxisAlignedBox3f ReflectBox(const Wml::AxisAlignedBox3f& box) const;

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    // One batch of the children over the points and their reflections.
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    // The children's colours at p and at its reflection, weighted by the blended values there.
    void Color(float x, float y, float z, float& r, float& g, float& b) override;
    // The children's seeds and their reflections.
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override;

protected:
    // The children's bounds and their reflection.
    void ComputeBounds(Wml::AxisAlignedBox3f& box) override;

private:
    // g at p, and its gradient.
    float Blended(const Wml::Vector3f& p);
    float BlendedGradient(const Wml::Vector3f& p, Wml::Vector3f& gradient);
    // U(a, b).
    float Combine(float a, float b) const;

    Wml::Frame3f m_plane;
    Wml::Vector3f m_normal = Wml::Vector3f::UNIT_Z;
    float m_power = 2.0f;
    bool m_sharp = false;
};

}  // namespace vrkimplicit
