/*
 * Evaluates a 2D template swept along local z. Each point is taken into frame coordinates, and its
 * (x, y) is divided by the radius to read the template. SweepProfile then combines that template
 * value with the point's z to give the field. Evaluate is the one shared path: Value and
 * ValueBatch call it without a gradient, and Gradient calls it with one. FieldBounds and
 * GetSeedPoints use the same radius and extended half length, so the box and seed match what
 * Evaluate can return.
 */
#include "vrkimplicit/DiscreteLinearSweep.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

DiscreteLinearSweep::DiscreteLinearSweep()
{
    m_profile.sweepMode = 2;
    m_profile.capStyle = 1;
    m_profile.halfLength = 0.5f;
    m_profile.value = 0.25f;
    m_profile.falloffLength = 0.25f;
    // Derives endcapK from the default 20-degree angle, so a new sweep starts with endcap
    // parameters that agree with m_endcapAngle.
    ComputeEndcapParams();
}

bool DiscreteLinearSweep::SetSweepMode(int mode)
{
    if (mode != 1 && mode != 2) return false;
    m_profile.sweepMode = mode;
    return true;
}

void DiscreteLinearSweep::SetHalfLength(float halfLength) { if (fieldmath::IsFinite(halfLength)) m_profile.halfLength = std::max(0.0f, halfLength); }
void DiscreteLinearSweep::SetExtension(float extension) { if (fieldmath::IsFinite(extension)) m_extension = std::max(0.0f, extension); }
void DiscreteLinearSweep::SetRadius(float radius) { if (fieldmath::IsPositiveFinite(radius)) m_radius = radius; }
void DiscreteLinearSweep::SetValue(float value) { if (fieldmath::IsFinite(value)) m_profile.value = std::max(0.0f, value); }
void DiscreteLinearSweep::SetFalloffLength(float length) { if (fieldmath::IsPositiveFinite(length)) m_profile.falloffLength = length; }

bool DiscreteLinearSweep::SetCapStyle(int style)
{
    // Unlike the sweep mode, cap styles 3 and 4 are accepted here.
    if (style < 0 || style > 4) return false;
    m_profile.capStyle = style;
    return true;
}

void DiscreteLinearSweep::SetEndcapSmoothness(float degrees) { m_endcapAngle = SweepProfile::ClampEndcapAngle(degrees); }
void DiscreteLinearSweep::ComputeEndcapParams() { m_profile.endcapK = SweepProfile::EndcapParamFromAngle(m_endcapAngle); }

float DiscreteLinearSweep::Evaluate(const Wml::Vector3f& p, Wml::Vector3f* grad) const
{
    if (grad) *grad = Wml::Vector3f::ZERO;
    if (!m_template) return 0.0f;
    // The profile is copied so the extension can be added without changing the stored half length.
    // For example, halfLength 0.5 with extension 0.4 gives a path half length of 0.7.
    SweepProfile prof = m_profile;
    prof.halfLength += 0.5f * m_extension;
    // Beyond the path end plus the profile's end reach, the field is zero, so the template is not
    // sampled there.
    if (std::fabs(p.Z()) >= prof.halfLength + prof.EndReach()) return 0.0f;
    const float inv = 1.0f / m_radius;
    float u = p.X() * inv, w = p.Y() * inv;
    const Wml::AxisAlignedBox2f& tb = m_template->GetBounds();
    // Outside the template's bounds the field is treated as zero, and the template is never called
    // there.
    if (u < tb.Min[0] || u > tb.Max[0] || w < tb.Min[1] || w > tb.Max[1]) return 0.0f;
    float v = m_template->Value(u, w);
    if (v <= 0.0f) return 0.0f;
    // Without a gradient request, the cheaper profile evaluation without derivatives is used.
    if (!grad) return prof.Evaluate(v, p.Z());
    float dfdv, dfdz;
    float f = prof.Evaluate(v, p.Z(), &dfdv, &dfdz);
    if (f > 0.0f) {
        float gu, gw;
        // The chain rule through u = x / radius scales the template gradient by 1 / radius, while
        // z feeds the profile directly. The gradient stays zero wherever the field is not
        // positive.
        m_template->Gradient(u, w, gu, gw);
        *grad = Wml::Vector3f(dfdv * gu * inv, dfdv * gw * inv, dfdz);
    }
    return f;
}

float DiscreteLinearSweep::Value(float x, float y, float z)
{
    return Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), nullptr);
}

void DiscreteLinearSweep::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = Evaluate(m_frame.ToLocal(points[i]), nullptr);
}

void DiscreteLinearSweep::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    Wml::Vector3f g;
    float v = Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), &g);
    Wml::Vector3f w = m_frame.ToWorldVector(g);
    gx = w.X(); gy = w.Y(); gz = w.Z();
    if (value) *value = v;
}

void DiscreteLinearSweep::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    if (!m_template) return;
    const Wml::AxisAlignedBox2f& tb = m_template->GetBounds();
    if (tb.Min[0] > tb.Max[0] || tb.Min[1] > tb.Max[1]) return;
    // Uses the same extended half length and end reach as Evaluate's cutoff, so no positive value
    // falls outside the box.
    float h = m_profile.halfLength + 0.5f * m_extension + m_profile.EndReach();
    Wml::AxisAlignedBox3f local(tb.Min[0] * m_radius, tb.Max[0] * m_radius, tb.Min[1] * m_radius,
                                tb.Max[1] * m_radius, -h, h);
    box = fieldmath::LocalToWorldBox(m_frame, local);
}


void DiscreteLinearSweep::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    float u = 0.0f, w = 0.0f;
    FindTemplateMaximum(m_template, u, w);
    // The seed is the template's maximum scaled by the radius, placed at the path's middle (local
    // z = 0).
    seeds.push_back(m_frame.ToWorld(Wml::Vector3f(u * m_radius, w * m_radius, 0.0f)));
}

}  // namespace vrkimplicit
