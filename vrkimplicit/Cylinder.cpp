#include "vrkimplicit/Cylinder.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

// Falloff width relative to the radius, as for a Point: the field reaches 0 at radius / t0.
static constexpr float kFalloffRatio = 1.0f / fieldmath::kIsoDistance - 1.0f;

Cylinder::Cylinder(float length, float radius)
    : m_length(length > 0.0f ? length : 1.0f), m_radius(radius > 0.0f ? radius : 0.25f)
{
}

void Cylinder::SetLength(float length)
{
    if (fieldmath::IsPositiveFinite(length)) m_length = length;
}

void Cylinder::SetRadius(float radius)
{
    if (fieldmath::IsPositiveFinite(radius)) m_radius = radius;
}

float Cylinder::GetFalloff() const { return m_radius * kFalloffRatio; }

// Exact signed distance of the capped cylinder: q = (rho - r, |z| - L/2);
// d = |max(q, 0)| + min(max(q.x, q.y), 0).
float Cylinder::Distance(const Wml::Vector3f& p, Wml::Vector3f* grad) const
{
    float rho = std::sqrt(p.X() * p.X() + p.Y() * p.Y());
    float qx = rho - m_radius;
    float qz = std::fabs(p.Z()) - 0.5f * m_length;
    float sz = p.Z() >= 0.0f ? 1.0f : -1.0f;
    // Radial unit direction (any direction on the axis).
    float ux = rho > 1e-12f ? p.X() / rho : 1.0f, uy = rho > 1e-12f ? p.Y() / rho : 0.0f;
    if (qx > 0.0f && qz > 0.0f) {
        float d = std::sqrt(qx * qx + qz * qz);
        if (grad) *grad = Wml::Vector3f(ux * qx / d, uy * qx / d, sz * qz / d);
        return d;
    }
    if (qx > qz) {
        if (grad) *grad = Wml::Vector3f(ux, uy, 0.0f);
        return qx;
    }
    if (grad) *grad = Wml::Vector3f(0.0f, 0.0f, sz);
    return qz;
}

float Cylinder::Value(float x, float y, float z)
{
    Wml::Vector3f local = m_frame.ToLocal(Wml::Vector3f(x, y, z));
    return fieldmath::DistanceField(Distance(local, nullptr), GetFalloff());
}

void Cylinder::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    const float falloff = GetFalloff();
    for (std::size_t i = 0; i < count; ++i)
        values[i] = fieldmath::DistanceField(Distance(m_frame.ToLocal(points[i]), nullptr), falloff);
}

void Cylinder::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    Wml::Vector3f local = m_frame.ToLocal(Wml::Vector3f(x, y, z));
    Wml::Vector3f g;
    float dfdd;
    float v = fieldmath::DistanceField(Distance(local, &g), GetFalloff(), &dfdd);
    // Outside the falloff shell the direction may be undefined (a point at infinity).
    Wml::Vector3f w = dfdd != 0.0f ? m_frame.ToWorldVector(g * dfdd) : Wml::Vector3f::ZERO;
    gx = w.X(); gy = w.Y(); gz = w.Z();
    if (value) *value = v;
}

void Cylinder::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    float f = GetFalloff();
    float r = m_radius + f, h = 0.5f * m_length + f;
    box = fieldmath::LocalToWorldBox(m_frame, Wml::AxisAlignedBox3f(-r, r, -r, r, -h, h));
}

void Cylinder::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    seeds.push_back(m_frame.Origin());
}

}  // namespace vrkimplicit
