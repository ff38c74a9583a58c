#include "vrksketch/PointSet.h"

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
    m_points.insert(point);
}

}  // namespace vrksketch
