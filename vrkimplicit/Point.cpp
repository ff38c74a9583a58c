/*
 * Evaluates a blob around a centre whose value is the cube of a = 1 - (t0 r / size)^2, where r is
 * the distance to the centre and t0 is kIsoDistance. The size is kept as its reciprocal, and
 * SetInverseSize only accepts values that pass its check, so evaluation never divides. Value,
 * Gradient and ValueBatch each rebuild the same a from m_center and m_inverseSize, while the
 * bounds come from the radius size / t0, where a reaches 0.
 */
#include "vrkimplicit/Point.h"

#include <cmath>

#include "vrkimplicit/FieldMath.h"

namespace vrkimplicit {

using fieldmath::kIsoDistance;

Point::Point(const Wml::Vector3f& center, float size) : m_center(center)
{
    // A non-positive or NaN size fails the comparison and falls back to 1.
    SetSize(size > 0.0f ? size : 1.0f);
}

void Point::SetInverseSize(float inverseSize)
{
    // A value that fails the check leaves the previous inverse size in place.
    if (fieldmath::IsPositiveFinite(inverseSize)) m_inverseSize = inverseSize;
}

// Field: Wyvill(t0 |p - c| / size) = (1 - t0^2 r^2 / size^2)^3, evaluated without a square root.
float Point::Value(float x, float y, float z)
{
    const float s = kIsoDistance * m_inverseSize;
    float dx = x - m_center.X(), dy = y - m_center.Y(), dz = z - m_center.Z();
    float a = 1.0f - s * s * (dx * dx + dy * dy + dz * dz);
    // A negative a means the point lies beyond the support, so the value is clamped to 0.
    return a > 0.0f ? a * a * a : 0.0f;  // NaN: 0
}

void Point::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    const float s2 = kIsoDistance * kIsoDistance * m_inverseSize * m_inverseSize;
    float dx = x - m_center.X(), dy = y - m_center.Y(), dz = z - m_center.Z();
    float a = 1.0f - s2 * (dx * dx + dy * dy + dz * dz);
    if (!(a > 0.0f)) {  // NaN too: outside
        gx = gy = gz = 0.0f;
        if (value) *value = 0.0f;
        return;
    }
    // d(a^3)/dp = 3a^2 * da/dp, and da/dp = -2 s2 d, which gives -6 s2 a^2 times the offset.
    float k = -6.0f * s2 * a * a;
    gx = k * dx; gy = k * dy; gz = k * dz;
    if (value) *value = a * a * a;
}

void Point::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    const float s2 = kIsoDistance * kIsoDistance * m_inverseSize * m_inverseSize;
    const float cx = m_center.X(), cy = m_center.Y(), cz = m_center.Z();
    for (std::size_t i = 0; i < count; ++i) {
        float dx = points[i].X() - cx, dy = points[i].Y() - cy, dz = points[i].Z() - cz;
        float a = 1.0f - s2 * (dx * dx + dy * dy + dz * dz);
        // Clamping before cubing keeps each value equal to Value, NaN included.
        a = a > 0.0f ? a : 0.0f;
        values[i] = a * a * a;
    }
}

void Point::FieldBounds(Wml::AxisAlignedBox3f& box)
{
    // a is 0 at r = size / t0, so a box reaching that radius holds every nonzero value.
    box = Wml::AxisAlignedBox3f(m_center, GetSize() / kIsoDistance);
}

void Point::SurfaceBounds(float isoValue, Wml::AxisAlignedBox3f& box)
{
    if (isoValue <= 0.0f) { FieldBounds(box); return; }
    // The field peaks only at the centre, so no point reaches iso >= 1 except possibly the centre
    // itself.
    if (isoValue >= 1.0f) { box = Wml::AxisAlignedBox3f(m_center, 0.0f); return; }
    // InverseWyvill gives the t where the falloff equals isoValue, and r = t * size / t0.
    box = Wml::AxisAlignedBox3f(m_center, fieldmath::InverseWyvill(isoValue) * GetSize() / kIsoDistance);
}

void Point::GetSeedPoints(std::vector<Wml::Vector3f>& seeds)
{
    seeds.push_back(m_center);
}

}  // namespace vrkimplicit
