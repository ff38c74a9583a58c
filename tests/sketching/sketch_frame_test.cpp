// Placing a sketch in the world without a scene or GL: the frame of a box of the sketch seen
// through a 400 x 300 camera (perspective and orthographic), the template's bounds and size
// line, and the template of real strokes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "debuglog/DebugLog.h"
#include "sketch/SketchActions.h"
#include "sketch_fixtures.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrksketch/Stroke.h"
#include "wml/ExtendedWmlCamera.h"

using dravvel::ComputeSketchFrame;
using dravvel::SketchSample;
using sketch_test::V2;
using V3 = Wml::Vector3f;

namespace {

constexpr int W = 400, H = 300;
// The pixel whose pick ray is the view direction: (200, 149) with y up.
constexpr float CX = 200.0f, CY = 149.0f;

Wml::ExtendedWmlCamera MakeCamera(bool perspective, const V3& eye, const V3& target)
{
    Wml::ExtendedWmlCamera camera(W, H);
    camera.SetViewPort(0, 0, W, H);
    camera.SetFrustum(30.0f, float(W) / float(H), 0.1f, 100.0f);
    V3 direction = target - eye;
    direction.Normalize();
    V3 up = V3(0, 1, 0) - direction * direction.Y();
    up.Normalize();
    camera.SetTargetFrame(eye, up.Cross(direction), up, target);
    camera.SetUsePerspective(perspective);
    return camera;
}

// Window pixel (x right, y down from the top) of a world point.
V2 Project(const Wml::ExtendedWmlCamera& camera, const V3& p)
{
    float v[16], m[16];
    camera.GetViewMatrix(v);
    camera.GetProjectionMatrix(m);
    float eyeSpace[4], clip[4];
    const float in[4] = {p.X(), p.Y(), p.Z(), 1.0f};
    for (int r = 0; r < 4; ++r) eyeSpace[r] = v[r] * in[0] + v[4 + r] * in[1] + v[8 + r] * in[2] + v[12 + r] * in[3];
    for (int r = 0; r < 4; ++r)
        clip[r] = m[r] * eyeSpace[0] + m[4 + r] * eyeSpace[1] + m[8 + r] * eyeSpace[2] + m[12 + r] * eyeSpace[3];
    return V2((clip[0] / clip[3] + 1.0f) * 0.5f * W, (1.0f - clip[1] / clip[3]) * 0.5f * H);
}

void ExpectNear(const V3& a, const V3& b, float tolerance, const char* what)
{
    EXPECT_LE((a - b).Length(), tolerance) << what << ": (" << a.X() << ", " << a.Y() << ", " << a.Z() << ") vs ("
                                           << b.X() << ", " << b.Y() << ", " << b.Z() << ")";
}

vrkui_bt::BlobTreeNodeSceneObject* Shape(int i) { return reinterpret_cast<vrkui_bt::BlobTreeNodeSceneObject*>(
    static_cast<std::uintptr_t>(0x1000 * i)); }

SketchSample Sample(const V3& hit, vrkui_bt::BlobTreeNodeSceneObject* object)
{
    SketchSample s;
    s.stroke = 0;
    s.hitPoint = hit;
    s.hitObject = object;
    return s;
}

class SketchFrameTest : public ::testing::TestWithParam<bool> {};

TEST_P(SketchFrameTest, CentredSquareBoxGivesEqualHalfSizesBoundsAndSizeLine)
{
    const Wml::ExtendedWmlCamera camera = MakeCamera(GetParam(), V3(2.0f, 1.5f, 5.0f), V3(0, 0, 0));
    const Wml::AxisAlignedBox2f box(CX - 50, CX + 50, CY - 50, CY + 50);
    Wml::Frame3f frame;
    float w = 0, h = 0;
    ASSERT_TRUE(ComputeSketchFrame(camera, box, nullptr, nullptr, frame, w, h));
    EXPECT_NEAR(w, h, 1e-5f * w);
    EXPECT_GT(w, 0.1f);
    // The central ray is the view direction, which meets the plane through the world origin there.
    ExpectNear(frame.Origin(), V3(0, 0, 0), 1e-5f, "origin");
    ExpectNear(frame.Z(), -camera.GetDirection(), 1e-6f, "Z");
    ExpectNear(frame.Y(), camera.GetUp(), 1e-6f, "Y");

    // A template positive everywhere keeps its whole square when cropped to its zero contour.
    vrkimplicit::DiscreteScalarField2D field(4, 4);
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 4; ++i) field.SetValue(i, j, 1.0f);
    dravvel::ApplyTemplateBounds(field, w, h);
    Wml::AxisAlignedBox2f bounds;
    field.GetFieldBounds(bounds);
    const float d = std::max(w, h);
    EXPECT_FLOAT_EQ(bounds.Min[0], -3 * d);
    EXPECT_FLOAT_EQ(bounds.Max[0], 3 * d);
    EXPECT_FLOAT_EQ(bounds.Min[1], -3 * d);
    EXPECT_FLOAT_EQ(bounds.Max[1], 3 * d);

    dravvel::DebugLogCapture log;
    dravvel::LogSweepArea(w, h);
    char expected[128];
    std::snprintf(expected, sizeof expected, " Sweep Area: %f   (width: %f  height: %f)\n", double(w * h), double(w),
                  double(h));
    EXPECT_EQ(log.Text(), expected);
    EXPECT_FLOAT_EQ(dravvel::SweepSize(w, h), std::sqrt(w * h));
}

// Away from the view centre the frame stays orthonormal, lies in the plane P, and the half
// height along Y reaches exactly the box's top-centre pixel (a Y left as the camera's up
// would miss it in perspective).
TEST_P(SketchFrameTest, OffCentreBoxesGiveOrthonormalFramesReachingTheBoxEdges)
{
    const Wml::ExtendedWmlCamera camera = MakeCamera(GetParam(), V3(2.0f, 1.5f, 5.0f), V3(0, 0, 0));
    const Wml::AxisAlignedBox2f boxes[] = {
        {150, 250, 250, 298},  // along the top edge
        {2, 60, 3, 40},        // bottom-left corner
        {320, 398, 20, 290},   // tall, at the right
    };
    for (const Wml::AxisAlignedBox2f& box : boxes) {
        SCOPED_TRACE(::testing::Message() << "box x " << box.Min[0] << ".." << box.Max[0] << " y " << box.Min[1] << ".."
                                          << box.Max[1]);
        Wml::Frame3f frame;
        float w = 0, h = 0;
        ASSERT_TRUE(ComputeSketchFrame(camera, box, nullptr, nullptr, frame, w, h));
        const V3 x = frame.X(), y = frame.Y(), z = frame.Z();
        EXPECT_NEAR(x.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(y.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(z.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(x.Dot(y), 0.0f, 1e-5f);
        EXPECT_NEAR(x.Dot(z), 0.0f, 1e-5f);
        EXPECT_NEAR(y.Dot(z), 0.0f, 1e-5f);
        ExpectNear(x.Cross(y), z, 1e-5f, "right-handed");
        // The origin lies on the plane through the world origin perpendicular to Z.
        EXPECT_NEAR(frame.Origin().Dot(z), 0.0f, 1e-5f);

        const float cx = box.Min[0] + (box.Max[0] - box.Min[0]) / 2, cy = box.Min[1] + (box.Max[1] - box.Min[1]) / 2;
        const V2 centre = Project(camera, frame.Origin());
        const V2 top = Project(camera, frame.Origin() + y * h);
        EXPECT_NEAR(centre.X(), float(int(cx)), 0.01f);
        EXPECT_NEAR(centre.Y(), float(H - int(cy) - 1), 0.01f);
        EXPECT_NEAR(top.X(), float(int(cx)), 0.01f);
        EXPECT_NEAR(top.Y(), float(H - int(box.Max[1]) - 1), 0.01f);
    }
}

TEST_P(SketchFrameTest, SurfaceOriginSitsAtTheFarthestHitDepth)
{
    const bool perspective = GetParam();
    const Wml::ExtendedWmlCamera camera = MakeCamera(perspective, V3(0, 0, 5), V3(0, 0, 0));
    const Wml::AxisAlignedBox2f box(CX - 40, CX + 40, CY - 30, CY + 30);
    // The central ray is the view axis from the eye: depth = 5 - z of the hit.
    struct Case {
        const char* name;
        std::vector<SketchSample> samples;
        const vrkui_bt::BlobTreeNodeSceneObject* target;
        float depth;  // expected distance of the origin from the eye; < 0: no frame
    };
    SketchSample miss = Sample(V3(0, 0, -50), nullptr);
    const Case cases[] = {
        {"farthest of three hits, a miss ignored", {Sample(V3(0.3f, 0, 1), Shape(1)), miss,
                                                    Sample(V3(-0.2f, 0.1f, -0.5f), Shape(2)),
                                                    Sample(V3(0, 0, 0.2f), Shape(1))},
         nullptr, 5.5f},
        {"only the target's hits count", {Sample(V3(0.3f, 0, 1), Shape(1)), Sample(V3(0, 0, -0.5f), Shape(2))},
         Shape(1), 4.0f},
        {"no hits at all: at least 0", {miss}, nullptr, perspective ? -1.0f : 0.0f},
        {"hits behind the eye: at least 0", {Sample(V3(0, 0, 7), Shape(1))}, nullptr, perspective ? -1.0f : 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wml::Frame3f frame(V3(9, 9, 9));
        float w = -1, h = -1;
        const bool made = ComputeSketchFrame(camera, box, &c.samples, c.target, frame, w, h);
        if (c.depth < 0) {
            // Perspective rays all start at the eye: the half sizes are 0 and nothing is placed.
            EXPECT_FALSE(made);
            ExpectNear(frame.Origin(), V3(9, 9, 9), 0.0f, "untouched");
            EXPECT_EQ(w, -1.0f);
            continue;
        }
        ASSERT_TRUE(made);
        ExpectNear(frame.Origin(), V3(0, 0, 5.0f - c.depth), 1e-4f, "origin");
        EXPECT_GT(w, 0.0f);
    }
    // An empty sample list means not on the surface: the plane through the world origin.
    const std::vector<SketchSample> none;
    Wml::Frame3f frame;
    float w = 0, h = 0;
    ASSERT_TRUE(ComputeSketchFrame(camera, box, &none, nullptr, frame, w, h));
    ExpectNear(frame.Origin(), V3(0, 0, 0), 1e-5f, "plane origin");
}

TEST_P(SketchFrameTest, CentralRayMissingTheOriginPlaneFallsBackToTheTargetDistance)
{
    // Looking away from the world origin, which lies behind the eye.
    const Wml::ExtendedWmlCamera camera = MakeCamera(GetParam(), V3(0, 0, 5), V3(0, 0, 12));
    const Wml::AxisAlignedBox2f box(CX - 20, CX + 20, CY - 20, CY + 20);
    Wml::Frame3f frame;
    float w = 0, h = 0;
    ASSERT_TRUE(ComputeSketchFrame(camera, box, nullptr, nullptr, frame, w, h));
    ExpectNear(frame.Origin(), V3(0, 0, 12), 1e-4f, "origin");
    EXPECT_NEAR(w, h, 1e-4f * w);

    // Nothing to place: an empty box, or a camera without a viewport.
    Wml::Frame3f untouched(V3(1, 2, 3));
    EXPECT_FALSE(ComputeSketchFrame(camera, Wml::AxisAlignedBox2f(), nullptr, nullptr, untouched, w, h));
    Wml::ExtendedWmlCamera blind = camera;
    blind.SetViewPort(0, 0, 0, 0);
    EXPECT_FALSE(ComputeSketchFrame(blind, box, nullptr, nullptr, untouched, w, h));
    ExpectNear(untouched.Origin(), V3(1, 2, 3), 0.0f, "untouched");
}

INSTANTIATE_TEST_SUITE_P(Cameras, SketchFrameTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Perspective" : "Orthographic");
                         });

// The template of real strokes: a closed loop gives a 128 x 128 template and the loop's box;
// an open stroke gives none and leaves the box alone.
TEST(SketchTemplate, ClosedLoopGivesTemplateAndBoxOpenStrokeNone)
{
    vrksketch::StrokeFactory factory;
    const unsigned int area[4] = {0, 0, W, H};
    factory.SetDrawingAreaSize(area);
    auto draw = [&](const std::vector<V2>& points) {
        factory.BeginNewStroke();
        for (const V2& p : points) factory.AddStrokeVertex(p);
        factory.EndStroke();
    };

    draw(sketch_test::Polyline({{60, 60}, {300, 120}}));
    Wml::AxisAlignedBox2f box(1, 2, 3, 4);
    EXPECT_EQ(dravvel::BuildTemplate(factory, box), nullptr);
    EXPECT_EQ(box.Min[0], 1.0f);
    EXPECT_EQ(box.Max[1], 4.0f);

    factory.ClearStrokes();
    draw(sketch_test::Circle(V2(250, 140), 60, 200));
    auto field = dravvel::BuildTemplate(factory, box);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetWidth(), 128u);
    EXPECT_EQ(field->GetHeight(), 128u);
    EXPECT_NEAR(box.Min[0], 190.0f, 3.0f);
    EXPECT_NEAR(box.Max[0], 310.0f, 3.0f);
    EXPECT_NEAR(box.Min[1], 80.0f, 3.0f);
    EXPECT_NEAR(box.Max[1], 200.0f, 3.0f);
    // Above 0.5 inside the contour (the grid's centre), below it outside.
    EXPECT_GT(field->GetValue(64, 64), 0.5f);
    EXPECT_LT(field->GetValue(5, 5), 0.5f);
}

}  // namespace
