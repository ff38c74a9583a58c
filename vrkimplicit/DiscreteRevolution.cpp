/*
 * Revolves a 2D profile about local z. A point is taken into frame coordinates, and its distance
 * rho from the axis is mapped to the profile's abscissa u according to the evaluation mode. The
 * profile is then read at (u, z). Value, ValueBatch and Gradient all go through Evaluate, and
 * FieldBounds derives its radial extent from the same mode.
 */
#include "vrkimplicit/DiscreteRevolution.h"

#include <algorithm>
#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

bool DiscreteRevolution::SetEvaluationMode(int mode)
{
    if (mode < 0 || mode > 3) return false;
    m_mode = mode;
    return true;
}

void DiscreteRevolution::SetRadius(float radius)
{
    if (fieldmath::IsPositiveFinite(radius)) m_radius = radius;
}

float DiscreteRevolution::Evaluate(const Wml::Vector3f& p, Wml::Vector3f* grad) const
{
    if (grad) *grad = Wml::Vector3f::ZERO;
    if (!m_profile) return 0.0f;
    const Wml::AxisAlignedBox2f& b = m_profile->GetBounds();
    float z = p.Z();
    // Heights outside the profile's y range give zero before any square root or profile call.
    if (z < b.Min[1] || z > b.Max[1]) return 0.0f;
    float rho = std::sqrt(p.X() * p.X() + p.Y() * p.Y());
    // Profile abscissa and its derivative in rho.
    float u, dudrho = 1.0f;
    switch (m_mode) {
        case 0: u = rho; break;
        case 1: u = -rho; dudrho = -1.0f; break;
        // In mode 3 the profile is shifted by the radius. For example, with radius 2 a point at
        // rho 2.5 reads the profile at u = 0.5.
        case 3: u = rho - m_radius; break;
        // In mode 2 both halves are sampled and the larger value wins. Its side also fixes the
        // sign of du/drho for the gradient.
        default: {
            float a = m_profile->Value(rho, z), c = m_profile->Value(-rho, z);
            if (c > a) { u = -rho; dudrho = -1.0f; }
            else u = rho;
            break;
        }
    }
    if (u < b.Min[0] || u > b.Max[0]) return 0.0f;
    float v = m_profile->Value(u, z);
    if (grad && v > 0.0f) {
        float gu, gz;
        m_profile->Gradient(u, z, gu, gz);
        float dr = gu * dudrho;
        // The radial derivative points along (x, y) / rho. On the axis that direction is
        // undefined, so only the z part is kept.
        if (rho > 1e-12f) *grad = Wml::Vector3f(dr * p.X() / rho, dr * p.Y() / rho, gz);
        else *grad = Wml::Vector3f(0.0f, 0.0f, gz);
    }
    return v;
}

float DiscreteRevolution::Value(float x, float y, float z)
{
    return Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), nullptr);
}

void DiscreteRevolution::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = Evaluate(m_frame.ToLocal(points[i]), nullptr);
}

void DiscreteRevolution::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    Wml::Vector3f g;
    float v = Evaluate(m_frame.ToLocal(Wml::Vector3f(x, y, z)), &g);
    Wml::Vector3f w = m_frame.ToWorldVector(g);
    gx = w.X(); gy = w.Y(); gz = w.Z();
    if (value) *value = v;
}

void DiscreteRevolution::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    box.MakeEmpty();
    if (!m_profile) return;
    const Wml::AxisAlignedBox2f& b = m_profile->GetBounds();
    if (b.Min[0] > b.Max[0] || b.Min[1] > b.Max[1]) return;
    float r;
    switch (m_mode) {
        // Mode 0 reaches the profile's largest x, mode 1 its most negative x, mode 3 the radius
        // plus the largest x, and mode 2 the larger of the two magnitudes.
        case 0: r = b.Max[0]; break;
        case 1: r = -b.Min[0]; break;
        case 3: r = m_radius + b.Max[0]; break;
        default: r = std::max(std::fabs(b.Min[0]), std::fabs(b.Max[0])); break;
    }
    // A non-positive reach means no revolved part can be positive, so the box stays empty.
    if (r <= 0.0f) return;
    box = fieldmath::LocalToWorldBox(m_frame, Wml::AxisAlignedBox3f(-r, r, -r, r, b.Min[1], b.Max[1]));
}

void DiscreteRevolution::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    // A point of the profile's inside that lies on the revolved half.
    Wml::Vector3f best = m_frame.Origin();
    if (m_profile) {
        const Wml::AxisAlignedBox2f& b = m_profile->GetBounds();
        float bestV = 0.0f;
        // Scans a 33 by 33 grid of (rho, z) in the local xz half-plane and keeps the point with
        // the largest positive value. If no value is positive, the frame origin is kept as the
        // seed.
        const int n = 32;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                float rho = std::max(std::fabs(b.Min[0]), std::fabs(b.Max[0])) * static_cast<float>(i) / n;
                // In mode 3 the scan is shifted outward by radius + min x, clamped at 0, so it
                // covers the ring's actual rho range.
                if (m_mode == 3) rho += std::max(0.0f, m_radius + b.Min[0]);
                float z = b.Min[1] + (b.Max[1] - b.Min[1]) * static_cast<float>(j) / n;
                Wml::Vector3f local(rho, 0.0f, z);
                float v = Evaluate(local, nullptr);
                if (v > bestV) { bestV = v; best = m_frame.ToWorld(local); }
            }
    }
    seeds.push_back(best);
}

}  // namespace vrkimplicit
