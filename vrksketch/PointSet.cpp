#include "vrksketch/PointSet.h"

#include <cmath>

namespace vrksketch {

PointSet::PointSet(float surfaceValue, float insideValue, float outsideValue, float normalProjectionLength)
    : m_surfaceValue(surfaceValue),
      m_insideValue(insideValue),
      m_outsideValue(outsideValue),
      m_normalProjectionLength(normalProjectionLength)
{
}

PointSet::~PointSet() = default;

void PointSet::AddPoint(const Point& point)
{
    // A NaN position has no place in the order (and would corrupt the set); infinite ones
    // could never be fitted.
    if (!std::isfinite(point.position.X()) || !std::isfinite(point.position.Y())) return;
    m_points.insert(point);
}

}  // namespace vrksketch
