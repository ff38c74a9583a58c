#include "vrkblobtree/FieldCache.h"

namespace vrkbt {

FieldCache::FieldCache(vrkimplicit::ScalarField* field) : m_field(field) {}

FieldCache::~FieldCache() = default;

PassThroughFieldCache::PassThroughFieldCache(vrkimplicit::ScalarField* field) : FieldCache(field) {}

float PassThroughFieldCache::Value(float x, float y, float z)
{
    return m_field ? m_field->Value(x, y, z) : 0.0f;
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
