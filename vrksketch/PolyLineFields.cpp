// 2D implicit templates from closed polylines: constraint points on the loops, a thin-plate
// spline through them, and the spline resampled through a compact falloff on a square grid.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "debuglog/DebugLog.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrksketch/CurveBVTree.h"
#include "vrksketch/PointSet.h"
#include "vrksketch/PolyLine.h"
#include "wml/BSplineCurve2.h"
#include "wml/Polygon2.h"

namespace vrksketch {

using Vector2f = Wml::Vector2<float>;

namespace {

// The spline value that the falloff maps to the 0.5 iso-level: (1 - 0.454202^2)^3 = 0.5.
constexpr float kSurfaceValue = 0.454202f;
// Smoothing applied to every constraint point alike, since both template builders fit with
// constant smoothing.
constexpr double kFitSmoothing = 0.0001;
// The template square is [0, 3]^2 with the shape in [1, 2]^2.
constexpr float kTemplateSize = 3.0f;
// A ring of constraint points around the template centre. With radius 2 it passes just outside the
// square's edge midpoints (1.5 away) but inside its corners (about 2.12 away). Value 2 lies past
// the falloff's cut-off of 1, so the outer grid falls to 0.
const Vector2f kRingCentre(1.5f, 1.5f);
constexpr float kRingRadius = 2.0f;
constexpr float kRingValue = 2.0f;
// 800 steps of 0.00125 cover parameters 0 to 0.99875. The closing edge from the last sample back
// to the first completes the loop.
constexpr unsigned int kSplineSamples = 800;
constexpr float kSplineStep = 0.00125f;

// Negative spline values are clamped to 0 and map to 1. Values of 1 and above map to 0. In between
// the result is (1 - t^2)^3, so 0.454202 gives 0.5.
inline float Falloff(double t)
{
    const double e = std::max(t, 0.0);
    const double f = std::max(1.0 - e * e, 0.0);
    return float(f * f * f);
}

// An r x r grid, or null when the grid refuses that size (so no empty field passes as a result).
std::unique_ptr<vrkimplicit::DiscreteScalarField2D> NewGrid(unsigned int r)
{
    auto grid = std::make_unique<vrkimplicit::DiscreteScalarField2D>();
    grid->Resize(r, r);
    // The size is checked after Resize, so a refused size fails here instead of yielding an empty
    // field.
    if (grid->GetWidth() != r || grid->GetHeight() != r) return nullptr;
    return grid;
}

// Resamples the spline over the template square, row by row.
void SampleTemplate(const SketchField& field, vrkimplicit::DiscreteScalarField2D& grid)
{
    const unsigned int r = grid.GetWidth();
    // The spacing puts the first sample at 0 and the last at exactly 3. For example, r = 4 gives d
    // = 1 and samples at 0, 1, 2 and 3.
    const float d = kTemplateSize / float(r - 1);
    std::vector<double> row(r);
    for (unsigned int i = 0; i < r; ++i) {
        // Row i is sampled at y = i * d. Its entries step along x from 0, and entry j goes to
        // column j.
        field.SampleRow(0.0, double(float(i) * d), row.data(), r, d);
        for (unsigned int j = 0; j < r; ++j) grid.SetValue(j, i, Falloff(row[j]));
    }
}

}  // namespace

// The shape is fitted in template space. The copy is scaled into the unit square against box, and
// its loops are recorded there before the shift by (1, 1). Constraint values kSurfaceValue ±
// offset sit beside the curve. Because the falloff decreases, lower spline values come out higher.
// With offset 0.1, 0.354202 maps to about 0.67 and 0.554202 to about 0.33, around 0.5 on the
// curve.
vrkimplicit::DiscreteScalarField2D* PolyLine::MakeImplicitFieldVariational(SketchField*, unsigned int resolution,
                                                                           bool addCircleConstraint, float offset,
                                                                           Wml::AxisAlignedBox2<float>* box,
                                                                           Loops* loops) const
{
    // The grid is made first, so an unusable resolution fails before any fitting work.
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> grid = NewGrid(resolution);
    if (!grid) return nullptr;

    // All mapping happens on a copy, so this polyline keeps its own coordinates.
    PolyLine mapped(*this);
    float scale = 0.0f, offsetX = 0.0f, offsetY = 0.0f;
    mapped.ToUnitSquare(scale, offsetX, offsetY, box);
    if (loops) mapped.GetLoops(*loops, true);
    mapped.Translate(1.0f, 1.0f);

    PointSet points(kSurfaceValue, kSurfaceValue + offset, kSurfaceValue - offset, offset);
    if (!mapped.GenPointSet(points)) return nullptr;
    if (addCircleConstraint) mapped.AddCircleConstraint(points, kRingCentre, kRingRadius, kRingValue);
    dravvel::DebugLog("Point set size is %d\n", int(points.GetPoints().size()));

    SketchField field;
    // On failure the unique_ptr frees the grid. Only release hands ownership to the caller.
    if (!field.GenerateSketchField(points, true, kFitSmoothing)) return nullptr;
    SampleTemplate(field, *grid);
    return grid.release();
}

// Unlike the variational builder, this always adds the ring and uses a fixed offset of 0.01.
// bounds becomes a square of side 3 * scale centred on the origin. For example, scale 4 gives [-6,
// 6]^2.
vrkimplicit::DiscreteScalarField2D* PolyLine::GetFieldForClosedBSpline(Wml::BSplineCurve2<float>& curve,
                                                                       unsigned int resolution,
                                                                       Wml::AxisAlignedBox2<float>& bounds)
{
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> grid = NewGrid(resolution);
    if (!grid) return nullptr;

    PolyLine samples;
    for (unsigned int k = 0; k < kSplineSamples; ++k) {
        samples.AddVertex(curve.GetPosition(float(k) * kSplineStep));
        // Each sample is joined to the one before it, forming a chain.
        if (k >= 1) samples.AddEdge(Edge(k, k - 1));
    }
    samples.AddEdge(Edge(kSplineSamples - 1, 0));

    float scale = 0.0f, offsetX = 0.0f, offsetY = 0.0f;
    samples.ToUnitSquare(scale, offsetX, offsetY, nullptr);
    bounds = Wml::AxisAlignedBox2<float>(-1.5f * scale, 1.5f * scale, -1.5f * scale, 1.5f * scale);
    samples.Translate(1.0f, 1.0f);

    PointSet points(kSurfaceValue, kSurfaceValue + 0.01f, kSurfaceValue - 0.01f, 0.01f);
    if (!samples.GenPointSet(points)) return nullptr;
    samples.AddCircleConstraint(points, kRingCentre, kRingRadius, kRingValue);

    SketchField field;
    if (!field.GenerateSketchField(points, true, kFitSmoothing)) return nullptr;
    SampleTemplate(field, *grid);
    return grid.release();
}

// Builds the field from signed squared distance to the curve, with no spline fit. Cells are read
// at offsets of (j + 0.5) * d.
vrkimplicit::DiscreteScalarField2D* PolyLine::MakeImplicitFieldBruteForce(SketchField* signField,
                                                                          unsigned int resolution) const
{
    if (IsEmpty()) return nullptr;
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> grid = NewGrid(resolution);
    if (!grid) return nullptr;
    const unsigned int r = resolution;

    // This box is taken from the untouched polyline so signAt can map template points back into
    // the sign field's coordinates.
    const Wml::AxisAlignedBox2<float> ownBox = ComputeBoundingBox();
    PolyLine mapped(*this);
    float scale = 0.0f, offsetX = 0.0f, offsetY = 0.0f;
    mapped.ToUnitSquare(scale, offsetX, offsetY, nullptr);
    mapped.Translate(1.0f, 1.0f);
    CurveBVTree tree;
    tree.Create(&mapped);

    const float d = kTemplateSize / float(r - 1);
    // Near means within one cell diagonal (d * sqrt 2) of the curve.
    const float nearSqr = 2.0f * d * d;

    // Inside (negative) where the sign field is positive; evaluated only near the curve, and
    // carried along rows elsewhere since the sign cannot change away from it.
    auto signAt = [&](float px, float py) {
        if (!signField || !signField->HasSpline()) return -1.0f;
        // Undoes the shift by (1, 1), the offsets and the scale of ToUnitSquare, then adds the
        // original box's minimum.
        const double x = (double(px) - 1.0 - offsetX) * scale + ownBox.Min[0];
        const double y = (double(py) - 1.0 - offsetY) * scale + ownBox.Min[1];
        return signField->Value(x, y) > 0.0 ? -1.0f : 1.0f;
    };
    for (unsigned int i = 0; i < r; ++i) {
        for (unsigned int j = 0; j < r; ++j) {
            const float px = 0.5f * d + float(j) * d, py = 0.5f * d + float(i) * d;
            const float q = tree.DistanceSqr(Vector2f(px, py), nullptr, std::numeric_limits<float>::max());
            float sign;
            // Only the first cell and cells near the curve query the sign field. Other cells copy
            // the sign of their left neighbour, or of the cell above in column 0. A stored 0
            // copies as negative.
            if ((i == 0 && j == 0) || q < nearSqr) sign = signAt(px, py);
            else if (j > 0) sign = grid->GetValue(j - 1, i) > 0.0f ? 1.0f : -1.0f;
            else sign = grid->GetValue(j, i - 1) > 0.0f ? 1.0f : -1.0f;
            grid->SetValue(j, i, sign * q);
        }
    }
    for (unsigned int i = 0; i < r; ++i) {
        for (unsigned int j = 0; j < r; ++j) {
            const float v = grid->GetValue(j, i);
            const float c = std::sqrt(std::fabs(v));
            // With c the distance, t is 0.45 on the curve, which gives about 0.51. Outside, the
            // value reaches 0 at c = 0.55. Inside, it reaches 1 once c ≥ 0.45.
            const float t = v > 0.0f ? c + 0.45f : std::max(0.45f - c, 0.0f);
            const float f = 1.0f - t * t;
            grid->SetValue(j, i, f > 0.0f ? f * f * f : 0.0f);
        }
    }
    return grid.release();
}

}  // namespace vrksketch
