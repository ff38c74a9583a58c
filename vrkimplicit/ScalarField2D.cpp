#include "vrkimplicit/ScalarField2D.h"

namespace vrkimplicit {

void ScalarField2D::Gradient(float x, float y, float& gx, float& gy)
{
    // Step relative to the domain, so fields of any scale difference well.
    float h = 1e-3f * std::max(m_bounds.Max[0] - m_bounds.Min[0], m_bounds.Max[1] - m_bounds.Min[1]);
    if (!(h > 0.0f)) h = 1e-4f;
    gx = (Value(x + h, y) - Value(x - h, y)) / (2.0f * h);
    gy = (Value(x, y + h) - Value(x, y - h)) / (2.0f * h);
}

}  // namespace vrkimplicit
