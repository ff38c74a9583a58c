/*
 * Builds each node parameter from a name, an inclusive range and two capture-free lambdas that
 * convert to the plain function pointers the parameter templates store. The reader receives the
 * scene object and returns one value. It is only ever called under the scene lock by the
 * parameter, so it takes no lock itself. The writer wraps its change in EditNode or EditField,
 * which take the lock and notify the listeners afterwards. Where a library field keeps values
 * derived from the one being set, the writer recomputes them inside the same bracket, before the
 * after-change region is taken.
 */
#include "blobtreeobjects/NodeParameters.h"

#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"

namespace vrkui_bt {

namespace {
// Endcap and blend angles stay inside (0, 45) degrees, where their tangents are finite.
constexpr float kMaxAngle = 44.9f;
// Upper bound for the sizes, radii, lengths and blend powers below that have no natural limit.
constexpr float kLarge = 10000.0f;
}  // namespace

// Each constructor gives the name, the range, a reader and a writer. Writers through a node
// setter use EditNode (the setter reports); writers on the library object use EditField.

PointParameter_Size::PointParameter_Size(PointSceneObject* o)
    : NodeFloatParameter(
          o, "Radius", 0.001f, kLarge, [](PointSceneObject& s) { return s.GetPointNode()->GetSize(); },
          [](PointSceneObject& s, float v) { s.EditNode([&] { s.GetPointNode()->SetSize(v); }); })
{
}

// The radius is set through the polyline node's own setter, so EditNode's plain lock is enough.
PolyLineParameter_Radius::PolyLineParameter_Radius(PolyLineSceneObject* o)
    : NodeFloatParameter(
          o, "Radius", 0.001f, kLarge, [](PolyLineSceneObject& s) { return s.GetPolyLineNode()->GetRadius(); },
          [](PolyLineSceneObject& s, float v) { s.EditNode([&] { s.GetPolyLineNode()->SetRadius(v); }); })
{
}
// The taper range stops at 100, whereas the radius reaches kLarge.
PolyLineParameter_Taper::PolyLineParameter_Taper(PolyLineSceneObject* o)
    : NodeFloatParameter(
          o, "Taper", 0.001f, 100.0f, [](PolyLineSceneObject& s) { return s.GetPolyLineNode()->GetTaper(); },
          [](PolyLineSceneObject& s, float v) { s.EditNode([&] { s.GetPolyLineNode()->SetTaper(v); }); })
{
}

// Shown as a full length while the sweep stores half of it. For example, a stored half-length of
// 1.5 reads as 3, and writing 3 stores 1.5.
LinearSweepParameter_Length::LinearSweepParameter_Length(CappedLinearSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Length", 0.001f, 100.0f,
          [](CappedLinearSweepSceneObject& s) { return 2.0f * s.GetSweep()->GetHalfLength(); },
          [](CappedLinearSweepSceneObject& s, float v) {
              // A value that is not positive, NaN included, falls back to half-length 0.1 (length
              // 0.2). This keeps the stored half-length positive.
              s.EditField([&] { s.GetSweep()->SetHalfLength(v > 0.0f ? 0.5f * v : 0.1f); });
          })
{
}
// The radius lives on the sweep field, not the node, so the change goes inside EditField's
// before/after region bracket.
LinearSweepParameter_Radius::LinearSweepParameter_Radius(CappedLinearSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Radius", 0.001f, kLarge, [](CappedLinearSweepSceneObject& s) { return s.GetSweep()->GetRadius(); },
          [](CappedLinearSweepSceneObject& s, float v) { s.EditField([&] { s.GetSweep()->SetRadius(v); }); })
{
}
// The falloff range here is 0.01 to 10, narrower than that of the other sweeps, which reaches
// kLarge.
LinearSweepParameter_FalloffLength::LinearSweepParameter_FalloffLength(CappedLinearSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Falloff Length", 0.01f, 10.0f,
          [](CappedLinearSweepSceneObject& s) { return s.GetSweep()->GetFalloffLength(); },
          [](CappedLinearSweepSceneObject& s, float v) { s.EditField([&] { s.GetSweep()->SetFalloffLength(v); }); })
{
}
// Five cap styles, 0 to 4. The curve sweep and the interpolating sweep allow only 0 to 2.
LinearSweepParameter_CapStyle::LinearSweepParameter_CapStyle(CappedLinearSweepSceneObject* o)
    : NodeIntegerParameter(
          o, "Cap Style", 0, 4, [](CappedLinearSweepSceneObject& s) { return s.GetSweep()->GetCapStyle(); },
          [](CappedLinearSweepSceneObject& s, int v) { s.EditField([&] { s.GetSweep()->SetCapStyle(v); }); })
{
}
LinearSweepParameter_EndcapBlendAngle::LinearSweepParameter_EndcapBlendAngle(CappedLinearSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Endcap Smoothness", 0.001f, kMaxAngle,
          [](CappedLinearSweepSceneObject& s) { return s.GetSweep()->GetEndcapSmoothness(); },
          [](CappedLinearSweepSceneObject& s, float v) {
              // ComputeEndcapParams runs right after the setter, inside the bracket. The derived
              // endcap values are therefore current before the after-change region is taken and
              // before the lock is released.
              s.EditField([&] {
                  s.GetSweep()->SetEndcapSmoothness(v);
                  s.GetSweep()->ComputeEndcapParams();
              });
          })
{
}

// Evaluation modes 0 to 3 are accepted, a wider range than the curve sweep and Bezier curve allow
// (0 or 1).
RevolutionParameter_EvalMode::RevolutionParameter_EvalMode(RevolutionSceneObject* o)
    : NodeIntegerParameter(
          o, "Evaluation Mode", 0, 3, [](RevolutionSceneObject& s) { return s.GetRevolution()->GetEvaluationMode(); },
          [](RevolutionSceneObject& s, int v) { s.EditField([&] { s.GetRevolution()->SetEvaluationMode(v); }); })
{
}
// Set on the revolution field, hence EditField.
RevolutionParameter_Radius::RevolutionParameter_Radius(RevolutionSceneObject* o)
    : NodeFloatParameter(
          o, "Radius", 0.001f, kLarge, [](RevolutionSceneObject& s) { return s.GetRevolution()->GetRadius(); },
          [](RevolutionSceneObject& s, float v) { s.EditField([&] { s.GetRevolution()->SetRadius(v); }); })
{
}

// Unlike the sweeps, the cylinder's length is read and written as is, with no halving.
CylinderParameter_Length::CylinderParameter_Length(CylinderSceneObject* o)
    : NodeFloatParameter(
          o, "Length", 0.001f, kLarge, [](CylinderSceneObject& s) { return s.GetCylinder()->GetLength(); },
          [](CylinderSceneObject& s, float v) { s.EditField([&] { s.GetCylinder()->SetLength(v); }); })
{
}
CylinderParameter_Radius::CylinderParameter_Radius(CylinderSceneObject* o)
    : NodeFloatParameter(
          o, "Radius", 0.001f, kLarge, [](CylinderSceneObject& s) { return s.GetCylinder()->GetRadius(); },
          [](CylinderSceneObject& s, float v) { s.EditField([&] { s.GetCylinder()->SetRadius(v); }); })
{
}

// Set on the sweep field inside EditField, which reports the region before and after the change.
CurveSweepParameter_Radius::CurveSweepParameter_Radius(CurveSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Radius", 0.001f, kLarge, [](CurveSweepSceneObject& s) { return s.GetSweep()->GetRadius(); },
          [](CurveSweepSceneObject& s, float v) { s.EditField([&] { s.GetSweep()->SetRadius(v); }); })
{
}
// The sweep's own setters below also mark its cached curve data for recomputation.
CurveSweepParameter_StartRotation::CurveSweepParameter_StartRotation(CurveSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Start Rotation", 0.0f, 360.0f, [](CurveSweepSceneObject& s) { return s.GetSweep()->GetStartRotation(); },
          [](CurveSweepSceneObject& s, float v) { s.EditField([&] { s.GetSweep()->SetStartRotation(v); }); })
{
}
// Falloff length runs from 0.001 up to kLarge.
CurveSweepParameter_FalloffLength::CurveSweepParameter_FalloffLength(CurveSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Falloff Length", 0.001f, kLarge, [](CurveSweepSceneObject& s) { return s.GetSweep()->GetFalloffLength(); },
          [](CurveSweepSceneObject& s, float v) { s.EditField([&] { s.GetSweep()->SetFalloffLength(v); }); })
{
}
// Three cap styles, 0 to 2.
CurveSweepParameter_CapStyle::CurveSweepParameter_CapStyle(CurveSweepSceneObject* o)
    : NodeIntegerParameter(
          o, "Cap Style", 0, 2, [](CurveSweepSceneObject& s) { return s.GetSweep()->GetCapStyle(); },
          [](CurveSweepSceneObject& s, int v) { s.EditField([&] { s.GetSweep()->SetCapStyle(v); }); })
{
}
CurveSweepParameter_EndcapBlendAngle::CurveSweepParameter_EndcapBlendAngle(CurveSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Endcap Smoothness", 0.001f, kMaxAngle,
          [](CurveSweepSceneObject& s) { return s.GetSweep()->GetEndcapSmoothness(); },
          [](CurveSweepSceneObject& s, float v) {
              // The smoothness is set first, so ComputeEndcapParams sees the new angle.
              s.EditField([&] {
                  s.GetSweep()->SetEndcapSmoothness(v);
                  s.GetSweep()->ComputeEndcapParams();
                  // InvalidateCache runs last, after the endcap values are recomputed, so anything
                  // cached afterwards is built from them.
                  s.GetSweep()->InvalidateCache();
              });
          })
{
}
// Only 0 and 1 are in range.
CurveSweepParameter_EvaluationMode::CurveSweepParameter_EvaluationMode(CurveSweepSceneObject* o)
    : NodeIntegerParameter(
          o, "Evaluation Mode", 0, 1, [](CurveSweepSceneObject& s) { return s.GetSweep()->GetEvaluationMode(); },
          [](CurveSweepSceneObject& s, int v) { s.EditField([&] { s.GetSweep()->SetEvaluationMode(v); }); })
{
}

// The radius is read and set through the curve node, yet the change goes through EditField's
// bracket rather than EditNode. Its minimum of 0.0001 is lower than the other radii's 0.001.
BezierCurveParameter_Radius::BezierCurveParameter_Radius(BezierCurveSceneObject* o)
    : NodeFloatParameter(
          o, "Radius", 0.0001f, kLarge, [](BezierCurveSceneObject& s) { return s.GetCurveNode()->GetRadius(); },
          [](BezierCurveSceneObject& s, float v) { s.EditField([&] { s.GetCurveNode()->SetRadius(v); }); })
{
}
BezierCurveParameter_BlendAngle::BezierCurveParameter_BlendAngle(BezierCurveSceneObject* o)
    : NodeFloatParameter(
          o, "Barthe Blend Angle", 0.0001f, kMaxAngle,
          [](BezierCurveSceneObject& s) { return s.GetCurve()->GetBlendAngle(); },
          [](BezierCurveSceneObject& s, float v) {
              // ComputeBartheUnionParams follows the angle inside the same locked bracket, so no
              // evaluation sees the new angle with the old blend parameters.
              s.EditField([&] {
                  s.GetCurve()->SetBlendAngle(v);
                  s.GetCurve()->ComputeBartheUnionParams();
              });
          })
{
}
// Evaluation mode 0 or 1.
BezierCurveParameter_EvalMode::BezierCurveParameter_EvalMode(BezierCurveSceneObject* o)
    : NodeIntegerParameter(
          o, "Evaluation Mode", 0, 1, [](BezierCurveSceneObject& s) { return s.GetCurve()->GetEvaluationMode(); },
          [](BezierCurveSceneObject& s, int v) { s.EditField([&] { s.GetCurve()->SetEvaluationMode(v); }); })
{
}
// The level starts at 1, so 0 lies outside the inclusive range.
BezierCurveParameter_ApproximationLevel::BezierCurveParameter_ApproximationLevel(BezierCurveSceneObject* o)
    : NodeIntegerParameter(
          o, "Approximation Level", 1, 10,
          [](BezierCurveSceneObject& s) { return s.GetCurve()->GetApproximationLevel(); },
          [](BezierCurveSceneObject& s, int v) { s.EditField([&] { s.GetCurve()->SetApproximationLevel(v); }); })
{
}

// Read as twice the half-length. The written value goes to SetLength unchanged, without the capped
// sweep's halving or fallback.
InterpolatingLinearSweepParameter_Length::InterpolatingLinearSweepParameter_Length(
    InterpolatingLinearSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Length", 0.001f, kLarge,
          [](InterpolatingLinearSweepSceneObject& s) { return 2.0f * s.GetSweep()->GetHalfLength(); },
          [](InterpolatingLinearSweepSceneObject& s, float v) { s.EditField([&] { s.GetSweep()->SetLength(v); }); })
{
}
// Set on the interpolating sweep field inside EditField.
InterpolatingLinearSweepParameter_Radius::InterpolatingLinearSweepParameter_Radius(
    InterpolatingLinearSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Radius", 0.001f, kLarge, [](InterpolatingLinearSweepSceneObject& s) { return s.GetSweep()->GetRadius(); },
          [](InterpolatingLinearSweepSceneObject& s, float v) { s.EditField([&] { s.GetSweep()->SetRadius(v); }); })
{
}
InterpolatingLinearSweepParameter_FalloffLength::InterpolatingLinearSweepParameter_FalloffLength(
    InterpolatingLinearSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Falloff Length", 0.001f, kLarge,
          [](InterpolatingLinearSweepSceneObject& s) { return s.GetSweep()->GetFalloffLength(); },
          [](InterpolatingLinearSweepSceneObject& s, float v) {
              // The only step is the setter, bracketed by EditField.
              s.EditField([&] { s.GetSweep()->SetFalloffLength(v); });
          })
{
}
// Cap styles 0 to 2.
InterpolatingLinearSweepParameter_CapStyle::InterpolatingLinearSweepParameter_CapStyle(
    InterpolatingLinearSweepSceneObject* o)
    : NodeIntegerParameter(
          o, "Cap Style", 0, 2, [](InterpolatingLinearSweepSceneObject& s) { return s.GetSweep()->GetCapStyle(); },
          [](InterpolatingLinearSweepSceneObject& s, int v) { s.EditField([&] { s.GetSweep()->SetCapStyle(v); }); })
{
}
InterpolatingLinearSweepParameter_EndcapBlendAngle::InterpolatingLinearSweepParameter_EndcapBlendAngle(
    InterpolatingLinearSweepSceneObject* o)
    : NodeFloatParameter(
          o, "Endcap Smoothness", 0.001f, kMaxAngle,
          [](InterpolatingLinearSweepSceneObject& s) { return s.GetSweep()->GetEndcapSmoothness(); },
          [](InterpolatingLinearSweepSceneObject& s, float v) {
              // As for the capped sweep, the endcap values are recomputed inside the bracket right
              // after the angle is set.
              s.EditField([&] {
                  s.GetSweep()->SetEndcapSmoothness(v);
                  s.GetSweep()->ComputeEndcapParams();
              });
          })
{
}
// The enum is read back as its integer value, so the parameter shows the mode's underlying number.
InterpolatingLinearSweepParameter_BlendMode::InterpolatingLinearSweepParameter_BlendMode(
    InterpolatingLinearSweepSceneObject* o)
    : NodeIntegerParameter(
          o, "Blend Mode", 0, 2,
          [](InterpolatingLinearSweepSceneObject& s) { return static_cast<int>(s.GetSweep()->GetBlendMode()); },
          [](InterpolatingLinearSweepSceneObject& s, int v) {
              s.EditField([&] {
                  // The integer is cast straight to BlendMode, so 0, 1 and 2 select the
                  // enumerators with those underlying values.
                  s.GetSweep()->SetBlendMode(static_cast<vrkimplicit::InterpolatingLinearSweep::BlendMode>(v));
              });
          })
{
}

// The blend power starts at 0.5. It is set through the Ricci node's setter, which reports its own
// region.
RicciBlendParameter_Power::RicciBlendParameter_Power(RicciBlendSceneObject* o)
    : NodeFloatParameter(
          o, "Blend Power", 0.5f, kLarge, [](RicciBlendSceneObject& s) { return s.GetRicciNode()->GetPower(); },
          [](RicciBlendSceneObject& s, float v) { s.EditNode([&] { s.GetRicciNode()->SetPower(v); }); })
{
}

// Same range as the Ricci power, from 0.5 to kLarge.
MirrorParameter_BlendPower::MirrorParameter_BlendPower(MirrorSceneObject* o)
    : NodeFloatParameter(
          o, "Blend Power", 0.5f, kLarge, [](MirrorSceneObject& s) { return s.GetMirrorNode()->GetBlendPower(); },
          [](MirrorSceneObject& s, float v) { s.EditNode([&] { s.GetMirrorNode()->SetBlendPower(v); }); })
{
}

// The boolean is exposed as 0 or 1. Any nonzero write turns the sharp union on.
MirrorParameter_Sharp::MirrorParameter_Sharp(MirrorSceneObject* o)
    : NodeIntegerParameter(
          o, "Sharp Union", 0, 1, [](MirrorSceneObject& s) { return s.GetMirrorNode()->IsSharp() ? 1 : 0; },
          [](MirrorSceneObject& s, int v) { s.EditNode([&] { s.GetMirrorNode()->SetSharp(v != 0); }); })
{
}

// Sharpness is kept between 0.2 and 1 inclusive.
BartheSmoothDiffParameter_Sharpness::BartheSmoothDiffParameter_Sharpness(BartheSmoothDifferenceSceneObject* o)
    : NodeFloatParameter(
          o, "Sharpness", 0.2f, 1.0f,
          [](BartheSmoothDifferenceSceneObject& s) { return s.GetDifferenceNode()->GetSharpness(); },
          [](BartheSmoothDifferenceSceneObject& s, float v) {
              s.EditNode([&] { s.GetDifferenceNode()->SetSharpness(v); });
          })
{
}

LinearSweepWarpParameter_Radius::LinearSweepWarpParameter_Radius(LinearSweepWarpSceneObject* o)
    : NodeFloatParameter(
          o, "Warp Radius", 0.0001f, kLarge, [](LinearSweepWarpSceneObject& s) { return s.GetWarpNode()->GetWarpRadius(); },
          [](LinearSweepWarpSceneObject& s, float v) {
              // SetWarpBounds takes centre and radius together. The current centre is read and
              // passed back so that only the radius changes.
              s.EditNode([&] { s.GetWarpNode()->SetWarpBounds(s.GetWarpNode()->GetWarpCenter(), v); });
          })
{
}
LinearSweepWarpParameter_Smoothing::LinearSweepWarpParameter_Smoothing(LinearSweepWarpSceneObject* o)
    : NodeFloatParameter(
          o, "Warp Smoothing", 0.0f, 5.0f, [](LinearSweepWarpSceneObject& s) { return s.GetWarpNode()->GetSmoothing(); },
          [](LinearSweepWarpSceneObject& s, float v) { s.GetWarpNode()->SetSmoothing(v); })
{
}

namespace {
// The variational warp and the displacement map share their two parameters.
template <class Owner>
float ReadWarpRadius(Owner& s)
{
    // Templates let one reader and writer serve both the variational warp and the displacement
    // map. Each instance becomes the plain function pointer the parameter stores.
    return s.GetWarpNode()->GetWarpRadius();
}
template <class Owner>
void WriteWarpRadius(Owner& s, float v)
{
    // The radius writer, like the linear sweep warp's, keeps the current centre and replaces only
    // the radius.
    s.EditNode([&] { s.GetWarpNode()->SetWarpBounds(s.GetWarpNode()->GetWarpCenter(), v); });
}
template <class Owner>
float ReadWarpSmoothing(Owner& s)
{
    return s.GetWarpNode()->GetSmoothing();
}
template <class Owner>
void WriteWarpSmoothing(Owner& s, float v)
{
    // The smoothing is set through the node's setter inside EditNode.
    s.EditNode([&] { s.GetWarpNode()->SetSmoothing(v); });
}
}  // namespace

// ReadWarpRadius and WriteWarpRadius are instantiated for VariationalWarpSceneObject, deduced from
// the constructor's Reader and Writer pointer types.
VariationalWarpParameter_Radius::VariationalWarpParameter_Radius(VariationalWarpSceneObject* o)
    : NodeFloatParameter(o, "Warp Radius", 0.0001f, kLarge, ReadWarpRadius, WriteWarpRadius)
{
}
// The smoothing minimum is 0.0001 here, whereas the linear sweep warp's range starts at 0.
VariationalWarpParameter_Smoothing::VariationalWarpParameter_Smoothing(VariationalWarpSceneObject* o)
    : NodeFloatParameter(o, "Warp Smoothing", 0.0001f, 5.0f, ReadWarpSmoothing, WriteWarpSmoothing)
{
}
// The same templates are instantiated for VariationalDisplacementMapSceneObject.
VariationalDisplacementMapParameter_Radius::VariationalDisplacementMapParameter_Radius(
    VariationalDisplacementMapSceneObject* o)
    : NodeFloatParameter(o, "Warp Radius", 0.0001f, kLarge, ReadWarpRadius, WriteWarpRadius)
{
}
// Range 0.0001 to 5, as for the variational warp.
VariationalDisplacementMapParameter_Smoothing::VariationalDisplacementMapParameter_Smoothing(
    VariationalDisplacementMapSceneObject* o)
    : NodeFloatParameter(o, "Warp Smoothing", 0.0001f, 5.0f, ReadWarpSmoothing, WriteWarpSmoothing)
{
}

// The switch is read as 1 when caching is on and 0 otherwise.
CompositionParameter_CachingEnabled::CompositionParameter_CachingEnabled(CompositionNodeSceneObject* o)
    : NodeIntegerParameter(
          o, "Caching", 0, 1, [](CompositionNodeSceneObject& s) { return s.GetCompositionNode()->IsCachingEnabled() ? 1 : 0; },
          [](CompositionNodeSceneObject& s, int v) {
              s.EditNode([&] {
                  s.GetCompositionNode()->EnableCaching(v != 0);
                  // OnNodeModified runs inside the same locked EditNode call as the switch, so no
                  // evaluation falls between the change of mode and the node's report.
                  s.GetCompositionNode()->OnNodeModified();
              });
          })
{
}

}  // namespace vrkui_bt
