// The pieces of the sketch actions that need no scene and no GL context: the action indices,
// the template of the current sketch, the frame that places it in front of the camera (or at
// the depth of the shapes under the strokes), the template's bounds and the sweep size.
#pragma once
#include <memory>

#include "sketch/StrokeAnalysis.h"
#include "wml/AxisAlignedBox2.h"
#include "wml/Frame3.h"
#include "wml/Vector2.h"
#include "wml/Vector3.h"

namespace Wml {
class ExtendedWmlCamera;
}
namespace vrkimplicit {
class DiscreteScalarField2D;
}
namespace vrksketch {
class StrokeFactory;
}

namespace dravvel {

// The sketch action indices (OnSketchAction); any other index does nothing.
enum SketchAction : int {
    LinearSweep = 0,
    BlobbySweep = 1,
    BezierSweep = 2,
    Revolution = 3,
    BlendSweepToSurface = 4,
    BlendRevolutionToSurface = 5,
    CutFromSurface = 6,
    PointsLine = 7,
    SurfacePointsLine = 8,
    ResizeSweep = 9,
    JoinUnion = 10,
    JoinBlend = 11,
};
constexpr int kSketchActionCount = 12;

// The pick ray through a sketch position (view pixels, y up): the camera's ray through the
// truncated pixel, counted from the top of its viewport. False without a viewport or for a
// position that is not finite; outputs are then unchanged.
bool SketchPickRay(const Wml::ExtendedWmlCamera& camera, const Wml::Vector2<float>& position, Wml::Vector3f& origin,
                   Wml::Vector3f& direction);

// The template of the factory's current polyline: 128 x 128 samples over [0, 3]^2 with the
// contour in [1, 2]^2, and `box`, the polyline's bounding box in view pixels, for placing it.
// Null (box unchanged) unless the polyline is one closed, simple contour (as the analysis's
// IsClosedCurve) and the fit succeeds.
std::unique_ptr<vrkimplicit::DiscreteScalarField2D> BuildTemplate(vrksketch::StrokeFactory& factory,
                                                                   Wml::AxisAlignedBox2f& box);

// Where a box of the sketch lies in the world. The central ray is the pick ray through the
// box centre; Z points back along it, Y is the camera's up made perpendicular to Z and
// X = Y x Z (orthonormal, so the shape is not sheared off its outline away from the view
// centre). The origin lies on the central ray: on the surface (`surfaceSamples` not null and
// not empty), at the depth of the farthest hit among the samples (of `target` only, when it is
// not null), at least 0; otherwise where the ray meets the plane through the world origin
// perpendicular to Z, or, when it does not meet it, at the camera's eye-to-target distance.
// Half width and height: from the origin to where the rays through (xmax, cy) and (cx, ymax)
// meet the frame's XY plane. False (outputs unchanged) unless every value is finite and both
// half sizes are positive.
bool ComputeSketchFrame(const Wml::ExtendedWmlCamera& camera, const Wml::AxisAlignedBox2f& box,
                        const std::vector<SketchSample>* surfaceSamples,
                        const vrkui_bt::BlobTreeNodeSceneObject* target, Wml::Frame3f& frame, float& halfWidth,
                        float& halfHeight);

// Fits the template to the drawn size: bounds the square of +-3 max(halfWidth, halfHeight)
// (the contour spans a third of the template square), then cropped to its zero contour.
void ApplyTemplateBounds(vrkimplicit::DiscreteScalarField2D& sweepTemplate, float halfWidth, float halfHeight);

// The sweep size, sqrt(halfWidth x halfHeight).
float SweepSize(float halfWidth, float halfHeight);
// " Sweep Area: ..." to the debug log.
void LogSweepArea(float halfWidth, float halfHeight);

}  // namespace dravvel
