/*
 * Turns the current closed sketch into an implicit template, places it in the world with a
 * camera-facing frame, sizes it, and hands it to the scene's construction operations.
 * OnSketchAction takes the tree lock and checks the shapes under the first and last stroke
 * samples. Where an action needs a template, it gets one through PlaceTemplate. For most actions
 * it then clears the strokes and passes the template's ownership to the scene.
 * SetSweepResizePoints stores the two points that the ResizeSweep action later uses.
 */
#include "sketch/SketchActions.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "debuglog/DebugLog.h"
#include "sketch/CSketchManager.h"
#include "sketch/ISketchConstruction.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrksketch/PolyLine.h"
#include "vrksketch/Stroke.h"
#include "wml/ExtendedWmlCamera.h"
#include "wml/IntrPlane3Ray3.h"

using Wml::Vector2;
using Wml::Vector3f;

namespace dravvel {

namespace {

bool IsFinite(const Vector3f& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z()); }

// Where the pick ray through a position meets the plane; false when it does not.
bool RayOntoPlane(const Wml::ExtendedWmlCamera& camera, const Vector2<float>& position, const Wml::Plane3f& plane,
                  Vector3f& point)
{
    Vector3f origin, direction;
    // The call is false when there is no pick ray or when the ray misses the plane.
    if (!SketchPickRay(camera, position, origin, direction)) return false;
    return Wml::FindIntersection(plane, Wml::Ray3f(origin, direction), point);
}

}  // namespace

bool SketchPickRay(const Wml::ExtendedWmlCamera& camera, const Vector2<float>& position, Vector3f& origin,
                   Vector3f& direction)
{
    int x = 0, y = 0, width = 0, height = 0;
    camera.GetViewPort(x, y, width, height);
    // The check comes before the int conversion, because converting NaN or infinity to int is
    // undefined behaviour.
    if (!std::isfinite(position.X()) || !std::isfinite(position.Y())) return false;
    const int px = int(position.X()), py = int(position.Y());
    // Sketch y counts up from the bottom but pick rows count down, hence height - py - 1. With
    // height 600, py 10 becomes row 589. Only the viewport's size enters the ray.
    return camera.GetPickRay(px, height - py - 1, width, height, origin, direction);
}

std::unique_ptr<vrkimplicit::DiscreteScalarField2D> BuildTemplate(vrksketch::StrokeFactory& factory,
                                                                   Wml::AxisAlignedBox2f& box)
{
    vrksketch::PolyLine& poly = factory.GetCurrentPolyLine();
    // The fit takes any walk it finds; only a closed, simple contour is a shape's outline.
    if (poly.GetNumVertices() <= 3 || !poly.IsClosed() || !poly.IsSimple()) return nullptr;
    // The unique_ptr takes over the field returned by the fit.
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> field(
        poly.MakeImplicitFieldVariational(&factory.GetCurrentSketchField(), 128, true, 0.01f, nullptr, nullptr));
    if (!field) return nullptr;
    // box is written only after a successful fit, so it is unchanged on every failure.
    box = poly.ComputeBoundingBox();
    return field;
}

bool ComputeSketchFrame(const Wml::ExtendedWmlCamera& camera, const Wml::AxisAlignedBox2f& box,
                        const std::vector<SketchSample>* surfaceSamples,
                        const vrkui_bt::BlobTreeNodeSceneObject* target, Wml::Frame3f& frame, float& halfWidth,
                        float& halfHeight)
{
    if (box.IsEmpty()) return false;
    const float cx = box.Min[0] + (box.Max[0] - box.Min[0]) / 2.0f;
    const float cy = box.Min[1] + (box.Max[1] - box.Min[1]) / 2.0f;
    Vector3f rayOrigin, rayDirection;
    if (!SketchPickRay(camera, Vector2<float>(cx, cy), rayOrigin, rayDirection)) return false;

    Vector3f z = -rayDirection;
    // Normalize returns the prior length, and zero means a degenerate pick ray.
    if (z.Normalize() == 0.0f) return false;
    // This removes up's component along Z. It fails (zero length) when the camera's up lies along
    // the central ray.
    Vector3f y = camera.GetUp() - z * camera.GetUp().Dot(z);
    if (y.Normalize() == 0.0f) return false;
    // Y x Z gives X, completing a right-handed orthonormal frame.
    const Vector3f x = y.Cross(z);

    Vector3f origin;
    if (surfaceSamples && !surfaceSamples->empty()) {
        float depth = 0.0f;
        // A hit's depth is its offset along the ray direction from the ray origin. Starting at 0
        // keeps the origin from moving behind the ray origin, and with no qualifying hit the
        // origin is the ray origin itself.
        const float base = rayOrigin.Dot(rayDirection);
        for (const SketchSample& s : *surfaceSamples)
            if (s.IsHit() && (!target || s.hitObject == target))
                depth = std::max(depth, s.hitPoint.Dot(rayDirection) - base);
        origin = rayOrigin + rayDirection * depth;
    } else if (!Wml::FindIntersection(Wml::Plane3f(z, 0.0f), Wml::Ray3f(rayOrigin, rayDirection), origin)) {
        origin = rayOrigin + rayDirection * camera.GetTargetDistance();
    }

    const Wml::Plane3f plane(z, origin);
    Vector3f side, top;
    // The rays through the box's right edge and top edge at the centre lines give the half sizes.
    // For a box spanning x 100 to 300, cx is 200 and the side ray passes x 300, half the box's
    // width.
    if (!RayOntoPlane(camera, Vector2<float>(box.Max[0], cy), plane, side) ||
        !RayOntoPlane(camera, Vector2<float>(cx, box.Max[1]), plane, top))
        return false;
    const float width = (side - origin).Length();
    const float height = (top - origin).Length();
    // A NaN width or height also fails the > 0 tests.
    if (!IsFinite(origin) || !IsFinite(x) || !IsFinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
        !(width > 0.0f) || !(height > 0.0f))
        return false;
    frame = Wml::Frame3f(origin, x, y, z);
    halfWidth = width;
    halfHeight = height;
    return true;
}

void ApplyTemplateBounds(vrkimplicit::DiscreteScalarField2D& sweepTemplate, float halfWidth, float halfHeight)
{
    // The larger half size sets a square. halfWidth 2 and halfHeight 0.5 give bounds of [-6, 6] on
    // both axes.
    const float d = std::max(halfWidth, halfHeight);
    sweepTemplate.SetFieldBounds(Wml::AxisAlignedBox2f(-3.0f * d, 3.0f * d, -3.0f * d, 3.0f * d));
    sweepTemplate.ClampBoundsToZeroContour();
}

// This is the geometric mean, so 2 and 0.5 give 1.
float SweepSize(float halfWidth, float halfHeight) { return std::sqrt(halfWidth * halfHeight); }

void LogSweepArea(float halfWidth, float halfHeight)
{
    DebugLog(" Sweep Area: %f   (width: %f  height: %f)\n", double(halfWidth * halfHeight), double(halfWidth),
             double(halfHeight));
}

// A template placed for the current sketch.
struct CSketchManager::PlacedTemplate {
    // The template stays owned here until it is released to a scene operation.
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> field;
    Wml::Frame3f frame;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float SweepSize() const { return dravvel::SweepSize(halfWidth, halfHeight); }
};

bool CSketchManager::PlaceTemplate(bool onSurface, PlacedTemplate& placed)
{
    Wml::AxisAlignedBox2f box;
    placed.field = BuildTemplate(m_factory, box);
    if (!placed.field) return false;
    // On the surface, depth comes from any hit object among the stroke samples, because target is
    // null.
    if (!m_camera || !ComputeSketchFrame(*m_camera, box, onSurface ? &m_analysis.strokeSamples : nullptr, nullptr,
                                         placed.frame, placed.halfWidth, placed.halfHeight)) {
        // Dropping the field leaves placed.field null whenever placement fails.
        placed.field.reset();
        return false;
    }
    ApplyTemplateBounds(*placed.field, placed.halfWidth, placed.halfHeight);
    return true;
}

void CSketchManager::OnSketchAction(int action)
{
    // Out-of-range indices and PointsLine return without logging.
    if (action < 0 || action >= kSketchActionCount || action == PointsLine) return;
    ISketchConstruction* scene = m_scene ? m_scene->GetSketchConstruction() : nullptr;
    if (!scene) {
        DebugLog("Sketch action %d: no scene to build in\n", action);
        return;
    }
    // The recursive lock is held across the checks and the scene call. The operations take the
    // same lock themselves, which nests.
    std::lock_guard<boost::recursive_mutex> lock(m_scene->GetTreeLock());
    // refuse only logs. The strokes stay, so another action can still use them. Because refuse
    // returns void, return refuse(...) is valid here.
    auto refuse = [action](const char* why) { DebugLog("Sketch action %d: %s; the sketch is kept\n", action, why); };
    vrkui_bt::BlobTreeNodeSceneObject* first = m_analysis.GetFirstHitObject();
    vrkui_bt::BlobTreeNodeSceneObject* last = m_analysis.GetLastHitObject();
    const bool firstIsShape = first && scene->IsSceneShape(first);
    PlacedTemplate placed;

    switch (action) {
    case LinearSweep:
    case BlobbySweep: {
        // The sweep sits at surface depth only with a selection and a shape under the first
        // stroke. Otherwise it is placed in front of the camera.
        const bool onSurface = scene->HasSelection() && firstIsShape;
        if (!PlaceTemplate(onSurface, placed)) return refuse("no template or frame");
        LogSweepArea(placed.halfWidth, placed.halfHeight);
        ClearStrokes();
        const float s = placed.SweepSize();
        // For s = 1, LinearSweep uses sweep mode 2, extent 0.35 and value 0.3. BlobbySweep uses
        // mode 1, extent 0.0005 and value 1.
        if (action == LinearSweep) scene->CreateSweep(placed.field.release(), placed.frame, false, 0.7f * s, 0.3f * s);
        else scene->CreateSweep(placed.field.release(), placed.frame, true, 0.001f, s);
        return;
    }
    case BezierSweep:
        if (!PlaceTemplate(false, placed)) return refuse("no template or frame");
        LogSweepArea(placed.halfWidth, placed.halfHeight);
        // Fixed bounds replace those from ApplyTemplateBounds. The frame is not passed on.
        placed.field->SetFieldBounds(Wml::AxisAlignedBox2f(-0.3f, 0.3f, -0.3f, 0.3f));
        scene->CreateCurveSweep(placed.field.release(), true, 0.25f);
        return;
    case Revolution:
        if (!PlaceTemplate(false, placed)) return refuse("no template or frame");
        ClearStrokes();
        scene->CreateRevolution(placed.field.release(), placed.frame);
        return;
    case BlendSweepToSurface:
    case CutFromSurface: {
        // This check comes before the template fit, so a refusal costs no fit.
        if (!firstIsShape) return refuse("no shape under the strokes");
        if (!PlaceTemplate(true, placed)) return refuse("no template or frame");
        if (action == BlendSweepToSurface) LogSweepArea(placed.halfWidth, placed.halfHeight);
        ClearStrokes();
        if (action == BlendSweepToSurface)
            scene->BlendSweepOntoObject(first, placed.field.release(), placed.frame, true, 0.01f, placed.SweepSize());
        else
            scene->CutSweepIntoObject(first, placed.field.release(), placed.frame);
        return;
    }
    case BlendRevolutionToSurface:
        // No operation blends a revolution onto a shape; the sketch stays.
        return;
    case SurfacePointsLine: {
        std::vector<Vector3f> points;
        // Hit points are kept in sample order, and misses are skipped.
        for (const SketchSample& s : m_analysis.strokeSamples)
            if (s.IsHit()) points.push_back(s.hitPoint);
        if (points.size() < 2) return refuse("fewer than two points on the surface");
        ClearStrokes();
        scene->CreatePolyLine(points, 0.15f);
        return;
    }
    case ResizeSweep:
        // The resize points must have been set by SetSweepResizePoints before this action.
        if (!m_hasSweepResizePoints) return refuse("no resize points");
        ClearStrokes();
        scene->ResizeSelectedSweep(m_sweepResizePoints[0], m_sweepResizePoints[1]);
        return;
    case JoinUnion:
    case JoinBlend:
        if (!firstIsShape || !last || last == first || !scene->IsSceneShape(last))
            return refuse("no two different shapes under the strokes");
        // BlendObjects joins two children of the root.
        if (!scene->IsRootChild(first) || !scene->IsRootChild(last))
            return refuse("the shapes are not both children of the root");
        ClearStrokes();
        // JoinBlend gives the smooth Ricci blend, and JoinUnion the sharp Barthe union.
        scene->BlendObjects(first, last, action == JoinBlend);
        return;
    default:
        return;
    }
}

void CSketchManager::SetSweepResizePoints(const Vector3f& a, const Vector3f& b)
{
    m_sweepResizePoints[0] = a;
    m_sweepResizePoints[1] = b;
    m_hasSweepResizePoints = true;
}

}  // namespace dravvel
