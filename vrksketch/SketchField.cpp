/*
 * Fits a thin-plate spline to a point set and evaluates it. GenerateSketchField must succeed
 * before the other calls see a spline: until then Value returns EmptyValue and SampleRow writes
 * nothing. A later fit replaces the earlier one even when it fails.
 */
#include <vector>

#include "vrksketch/PointSet.h"
#include "wml/IntelThinPlateSpline2d.h"

namespace vrksketch {

SketchField::SketchField() = default;
SketchField::~SketchField() = default;

bool SketchField::GenerateSketchField(PointSet& points, bool constantSmoothing, double smoothing)
{
    // Dropped first, so a failed fit leaves no spline from an earlier call behind.
    m_spline.reset();

    const PointSet::Points& set = points.GetPoints();
    const size_t n = set.size();
    std::vector<double> x(n), y(n), value(n), perPoint;
    // Per-point smoothing is gathered only when the fit does not use the single smoothing value.
    if (!constantSmoothing) perPoint.resize(n);
    size_t k = 0;
    for (const PointSet::Point& p : set) {
        x[k] = p.position.X();
        y[k] = p.position.Y();
        value[k] = p.value;
        if (!constantSmoothing) perPoint[k] = p.smoothing;
        ++k;
    }

    const int count = static_cast<int>(n);
    std::unique_ptr<Wml::IntelThinPlateSpline2d> spline;
    if (constantSmoothing)
        spline = std::make_unique<Wml::IntelThinPlateSpline2d>(count, x.data(), y.data(), value.data(), smoothing);
    else
        spline = std::make_unique<Wml::IntelThinPlateSpline2d>(count, x.data(), y.data(), value.data(),
                                                               perPoint.data());
    // A fit that reports no Success is discarded, and the result reads false.
    if (spline->Success) m_spline = std::move(spline);
    return m_spline != nullptr;
}

double SketchField::Value(double x, double y) const
{
    return m_spline ? (*m_spline)(x, y) : EmptyValue;
}

void SketchField::SampleRow(double x0, double y, double* out, unsigned int count, float dx) const
{
    // Without a spline the caller's buffer is left exactly as it was, so callers should check the
    // fit's result first.
    if (m_spline) m_spline->SampleRow(x0, y, out, count, dx);
}

}  // namespace vrksketch
