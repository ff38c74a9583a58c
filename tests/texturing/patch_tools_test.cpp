// The surface patch tools on a patch lying on a point's surface: moving to the surface hit,
// resizing down to the minimum, turning with the ring, and the deformation handles.
#include <gtest/gtest.h>

#include <cmath>

#include "texturing/SurfacePatchSceneObject.h"
#include "texturing/SurfacePatchTools.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

namespace {

using vrkui_tex::SurfacePatchSceneObject;
using vrkui_tex::SurfacePatchTransformTool;

// A patch of radius 0.2 sits on top of the point's surface, driven by a transform tool and a
// deform tool.
struct PatchOnPoint : ::testing::Test {
    void SetUp() override
    {
        // A downward ray from z = 5 finds the top of the surface, where the patch frame's origin
        // is placed.
        ASSERT_TRUE(field.FindIntersection(Wml::Vector3f(0, 0, 5), Wml::Vector3f(0, 0, -1), top));
        Wml::Frame3f frame;
        frame.SetOrigin(top);
        patch.GetPatch().SetFrame(frame);
        patch.SetRadius(0.2f);
        // Each tool gets the field and the target before UpdateFromTarget copies the patch's state
        // into it.
        for (vrkui_tex::SurfaceToolBase* tool : {static_cast<vrkui_tex::SurfaceToolBase*>(&transform),
                                                  static_cast<vrkui_tex::SurfaceToolBase*>(&deform)}) {
            tool->SetField(&field);
            tool->SetTarget(&patch);
            tool->UpdateFromTarget();
        }
    }
    // A drag of the picked part: the press, then one step along a world ray.
    void DragTo(vrkui::ITool3D& tool, const Wml::Ray3f& press, const Wml::Ray3f& step)
    {
        vrkui::ToolDragState state;
        vrkui::ToolViewport viewport;
        tool.Drag({press, press}, state, viewport, true);
        tool.Drag({step, step}, state, viewport, false);
    }
    // A vertical ray from z = 5 above (x, y).
    static Wml::Ray3f Down(float x, float y) { return Wml::Ray3f(Wml::Vector3f(x, y, 5.0f), Wml::Vector3f(0, 0, -1)); }

    vrkimplicit::Point field;
    Wml::Vector3f top;
    SurfacePatchSceneObject patch{nullptr, nullptr};
    SurfacePatchTransformTool transform;
    vrkui_tex::SurfacePatchDeformTool deform;
};

TEST_F(PatchOnPoint, PartsArePickedClosestFirst)
{
    Wml::Vector3f point;
    float t = 0.0f;
    struct Case {
        Wml::Ray3f ray;
        int part;
    } cases[] = {
        {Wml::Ray3f(Wml::Vector3f(0, 0, 500), Wml::Vector3f(0, 0, -1)), SurfacePatchTransformTool::kMovePart},
        {Wml::Ray3f(Wml::Vector3f(75, 0, 500), Wml::Vector3f(0, 0, -1)), SurfacePatchTransformTool::kRingPart},
    };
    for (const Case& test : cases) {
        ASSERT_TRUE(transform.HitTest(test.ray, point, t));
        EXPECT_EQ(transform.GetPickedPart(), test.part);
    }
    // The resize part sits at ResizeDirection scaled by kRingRadius; a ray at (300, 300) hits
    // nothing.
    const Wml::Vector3f resize = transform.ResizeDirection() * SurfacePatchTransformTool::kRingRadius;
    ASSERT_TRUE(transform.HitTest(Wml::Ray3f(resize + Wml::Vector3f(0, 0, 500), Wml::Vector3f(0, 0, -1)), point, t));
    EXPECT_EQ(transform.GetPickedPart(), SurfacePatchTransformTool::kResizePart);
    EXPECT_FALSE(transform.HitTest(Wml::Ray3f(Wml::Vector3f(300, 300, 500), Wml::Vector3f(0, 0, -1)), point, t));
}

TEST_F(PatchOnPoint, MoveHandleTakesThePatchToTheSurfaceHit)
{
    Wml::Vector3f point;
    float t = 0.0f;
    // Picking first selects the move part that the drag then uses.
    ASSERT_TRUE(transform.HitTest(Wml::Ray3f(Wml::Vector3f(0, 0, 500), Wml::Vector3f(0, 0, -1)), point, t));
    DragTo(transform, Down(0.0f, 0.0f), Down(0.1f, 0.05f));
    Wml::Vector3f expected;
    // The expected origin is the surface point under the drag's second ray.
    ASSERT_TRUE(field.FindIntersection(Wml::Vector3f(0.1f, 0.05f, 5), Wml::Vector3f(0, 0, -1), expected));
    EXPECT_LT((patch.GetFrame().Origin() - expected).Length(), 1e-5f);
    // A ray that misses the surface leaves the patch.
    DragTo(transform, Down(0.0f, 0.0f), Down(30.0f, 30.0f));
    EXPECT_LT((patch.GetFrame().Origin() - expected).Length(), 1e-5f);
}

TEST_F(PatchOnPoint, ResizeHandleGrowsOutwardAndStopsAtTheMinimum)
{
    Wml::Vector3f point;
    float t = 0.0f;
    const Wml::Vector3f handle = transform.ResizeDirection() * SurfacePatchTransformTool::kRingRadius;
    ASSERT_TRUE(transform.HitTest(Wml::Ray3f(handle + Wml::Vector3f(0, 0, 500), Wml::Vector3f(0, 0, -1)), point, t));
    // A drag 0.1 outward along the resize direction grows the radius from 0.2 past 0.25.
    const Wml::Vector3f d = transform.ResizeDirection() * 0.1f;
    DragTo(transform, Down(0.0f, 0.0f), Down(d.X(), d.Y()));
    EXPECT_GT(patch.GetRadius(), 0.25f);
    // Dragging back to -5 d moves 0.6 inward, past zero, so the radius is clamped at the minimum.
    DragTo(transform, Down(d.X(), d.Y()), Down(-5.0f * d.X(), -5.0f * d.Y()));
    EXPECT_FLOAT_EQ(patch.GetRadius(), SurfacePatchSceneObject::kMinimumRadius);
}

TEST_F(PatchOnPoint, RingTurnsAboutTheNormalAndIgnoresRaysAlongThePlane)
{
    Wml::Vector3f point;
    float t = 0.0f;
    ASSERT_TRUE(transform.HitTest(Wml::Ray3f(Wml::Vector3f(75, 0, 500), Wml::Vector3f(0, 0, -1)), point, t));
    // The press lies one unit along X above the origin and the step one unit along Y: a quarter
    // turn, after which the X axis lies on world Y and the normal stays on Z.
    const Wml::Ray3f press(top + Wml::Vector3f(1, 0, 1), Wml::Vector3f(0, 0, -1));
    const Wml::Ray3f quarter(top + Wml::Vector3f(0, 1, 1), Wml::Vector3f(0, 0, -1));
    DragTo(transform, press, quarter);
    EXPECT_NEAR(patch.GetFrame().Axis(0).Dot(Wml::Vector3f::UNIT_Y), 1.0f, 1e-5f);
    EXPECT_NEAR(patch.GetFrame().Axis(2).Dot(Wml::Vector3f::UNIT_Z), 1.0f, 1e-5f);
    const Wml::Frame3f before = patch.GetFrame();
    // Resyncs the tool with the turned frame before the next drag.
    transform.UpdateFromTarget();
    // Both rays run parallel to the patch plane, so the drag leaves the axes as they were.
    DragTo(transform, Wml::Ray3f(top + Wml::Vector3f(0, 0, 1), Wml::Vector3f(1, 0, 0)),
           Wml::Ray3f(top + Wml::Vector3f(0, 0, 1), Wml::Vector3f(0, 1, 0)));
    EXPECT_EQ(patch.GetFrame().Axis(0), before.Axis(0));
}

TEST_F(PatchOnPoint, DraggingAHandleDeformsAndSwitchesTheDeformerOn)
{
    // Without a camera the handles sit at the tool's centre scale 0; pick the centre handle.
    Wml::Vector3f point;
    float t = 0.0f;
    // The ray through the centre selects a handle, which the drag then moves 0.05 along X.
    ASSERT_TRUE(deform.HitTest(Wml::Ray3f(Wml::Vector3f(0, 0, 500), Wml::Vector3f(0, 0, -1)), point, t));
    ASSERT_GE(deform.GetSelectedHandle(), 0);
    DragTo(deform, Down(0.0f, 0.0f), Down(0.05f, 0.0f));
    EXPECT_TRUE(patch.IsDeformerEnabled());
    EXPECT_FALSE(patch.IsUpToDate());
}

}  // namespace
