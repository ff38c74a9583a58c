/*
 * FieldCache keeps a field pointer and gives subclasses a batch query built from their
 * single-point Value. PassThroughFieldCache stores nothing: it forwards value, batch and gradient
 * queries to the field, or answers zero everywhere when the field is null.
 */
#include "vrkblobtree/FieldCache.h"

namespace vrkbt {

FieldCache::FieldCache(vrkimplicit::ScalarField* field) : m_field(field) {}

FieldCache::~FieldCache() = default;

void FieldCache::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) values[i] = Value(points[i].X(), points[i].Y(), points[i].Z());
}

PassThroughFieldCache::PassThroughFieldCache(vrkimplicit::ScalarField* field) : FieldCache(field) {}

float PassThroughFieldCache::Value(float x, float y, float z)
{
    return m_field ? m_field->Value(x, y, z) : 0.0f;
}

void PassThroughFieldCache::ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count)
{
    if (m_field) {
        m_field->ValueBatch(points, values, count);
        return;
    }
    // With no field every value is zero, matching Value.
    for (std::size_t i = 0; i < count; ++i) values[i] = 0.0f;
}

void PassThroughFieldCache::Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value)
{
    if (m_field) {
        m_field->Gradient(x, y, z, gx, gy, gz, value);
        return;
    }
    gx = gy = gz = 0.0f;
    if (value) *value = 0.0f;
}

}  // namespace vrkbt
