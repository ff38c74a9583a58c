// The 3D tools on synthetic rays and input events: handle shapes, tool space, hits, drags,
// cycling, and the drags that must leave the target alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tools/IToolActionEventListener.h"
#include "tools/LocalRotationTool3D.h"
#include "tools/LocalTranslationTool3D.h"
#include "tools/tool_fixture.h"
#include "wml/DistLine3.h"

using namespace vrkui;
using tooltest::FrameTarget;
using V3 = Wml::Vector3<float>;

namespace {

constexpr float kPi = Wml::Math<float>::PI;

void ExpectNear(const V3& a, const V3& b, float tolerance)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

void ExpectOrthonormal(const Wml::Frame3<float>& frame)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(std::isfinite(frame.Axis(i).X()) && std::isfinite(frame.Axis(i).Y()) && std::isfinite(frame.Axis(i).Z()));
        EXPECT_NEAR(frame.Axis(i).Length(), 1.0f, 1e-4f);
        EXPECT_NEAR(frame.Axis(i).Dot(frame.Axis((i + 1) % 3)), 0.0f, 1e-4f);
    }
}

// The angle of the turn between two frames with the same origin, and its axis.
float TurnAngle(const Wml::Frame3<float>& before, const Wml::Frame3<float>& after, V3& axis)
{
    const Wml::Matrix3<float> turn = after.GetLocalToWorld() * before.GetRotation();
    float angle = 0.0f;
    turn.ToAxisAngle(axis, angle);
    return angle;
}

struct CountingListener : IToolActionEventListener {
    void OnToolAction() override { ++actions; }
    int actions = 0;
};

}  // namespace

TEST(ToolShapes, SphereHitsTheNearestCrossingInFrontOfTheRay)
{
    const Sphere sphere(V3(0, 0, 0), 15.0f);
    struct Case {
        const char* name;
        Wml::Ray3<float> ray;
        bool hit;
        float t;
    } cases[] = {
        {"from outside", {{0, 0, 100}, {0, 0, -1}}, true, 85.0f},
        {"from inside: the exit", {{0, 0, 5}, {0, 0, -1}}, true, 20.0f},
        {"pointing away", {{0, 0, 100}, {0, 0, 1}}, false, 0.0f},
        {"passing beside", {{16, 0, 100}, {0, 0, -1}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V3 point(-7, -7, -7);
        float t = -1.0f;
        EXPECT_EQ(sphere.HitTest(c.ray, point, t), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-3f);
            ExpectNear(point, c.ray.PointAt(c.t), 1e-3f);
        } else {
            EXPECT_EQ(t, -1.0f);  // outputs untouched on a miss
        }
    }
}

TEST(ToolShapes, CircleIsHitWhenTheRayPassesWithinTwentyUnits)
{
    const Circle ring(V3(0, 0, 0), V3(0, 0, 1), 200.0f);
    struct Case {
        float x;
        float dz;  // ray direction along z
        bool hit;
    } cases[] = {
        {181.0f, -1.0f, true},  {219.0f, -1.0f, true}, {179.0f, -1.0f, false},
        {221.0f, -1.0f, false}, {200.0f, 1.0f, false},  // the ring lies behind the ray origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        V3 point;
        float t = 0.0f;
        EXPECT_EQ(ring.HitTest({{c.x, 0, 100}, {0, 0, c.dz}}, point, t), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, 100.0f, 1e-2f);
            EXPECT_NEAR(point.Length(), 200.0f, 1e-2f);
        }
    }
}

TEST(ToolShapes, CircleOrientationTakesZOntoTheNormal)
{
    const Circle up(V3::ZERO, V3(0, 0, 1), 1.0f);
    EXPECT_TRUE(up.GetOrientation() == Wml::Matrix3<float>::IDENTITY);
    // -Z: a half turn about X.
    const Circle down(V3::ZERO, V3(0, 0, -1), 1.0f);
    ExpectNear(down.GetOrientation() * V3(1, 0, 0), V3(1, 0, 0), 1e-6f);
    ExpectNear(down.GetOrientation() * V3(0, 1, 0), V3(0, -1, 0), 1e-6f);
    const Circle side(V3::ZERO, V3(1, 0, 0), 1.0f);
    ExpectNear(side.GetOrientation() * V3(0, 0, 1), V3(1, 0, 0), 1e-6f);
}

// A view-sized camera, a translation and a rotation tool, the translation tool shown on one target.
class ToolManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.SetCamera(&camera);
        manager.AddTool(&translation);
        manager.AddTool(&rotation);
        manager.AddToolActionListener(&listener);
        SelectTargets({&target});
        manager.SelectTool("Translation3D");
        manager.Show(true);
    }
    void SelectTargets(std::initializer_list<ITool3DTarget*> targets)
    {
        manager.GetTargetGroup().ClearTargets();
        for (ITool3DTarget* t : targets) manager.GetTargetGroup().AddTarget(t);
        manager.RefreshTarget();
    }
    // The pixel over a point of the active tool (tool-local coordinates).
    void Pixel(const V3& local, int& x, int& y)
    {
        ToolSpace space;
        ASSERT_TRUE(space.Compute(camera, manager.GetActiveTool()->GetFrame().Origin()));
        float fx = 0, fy = 0;
        tooltest::PixelOf(space, local, fx, fy);
        x = int(std::lround(fx));
        y = int(std::lround(fy));
    }
    // The point of the X axis through `origin` nearest the camera's pick ray at a pixel.
    V3 AxisPointUnder(const V3& origin, int x, int y)
    {
        V3 o, d;
        EXPECT_TRUE(camera.GetPickRay(x, 480 - 1 - y, 640, 480, o, d));
        const Wml::Vector3<double> a(1, 0, 0), dd(d), w(Wml::Vector3<double>(origin) - Wml::Vector3<double>(o));
        const double b = a.Dot(dd), s = (b * dd.Dot(w) - a.Dot(w)) / (1.0 - b * b);
        return origin + V3(float(s), 0, 0);
    }

    Wml::ExtendedWmlCamera camera = tooltest::MakeCamera();
    Tool3DManager manager;
    LocalTranslationTool3D translation;
    LocalRotationTool3D rotation;
    CountingListener listener;
    FrameTarget target;
};

TEST_F(ToolManagerTest, APressThatMissesEveryHandleIsPassedOn)
{
    EXPECT_EQ(manager.OnInputEvent(tooltest::Press(5, 5)), INPUT_PASS);
    EXPECT_FALSE(manager.IsDragging());
    EXPECT_EQ(manager.OnInputEvent(tooltest::DragTo(9, 9)), INPUT_PASS);
    EXPECT_EQ(target.moves, 0);
    // A hidden tool takes nothing, even on its handle.
    int x = 0, y = 0;
    Pixel(V3(75, 0, 0), x, y);
    manager.Show(false);
    EXPECT_EQ(manager.OnInputEvent(tooltest::Press(x, y)), INPUT_PASS);
}

TEST_F(ToolManagerTest, DraggingTheXSphereFollowsThePickRaysAlongX)
{
    int x = 0, y = 0;
    Pixel(V3(75, 0, 0), x, y);
    ASSERT_EQ(manager.OnInputEvent(tooltest::Press(x, y)), INPUT_CAPTURE);
    EXPECT_EQ(translation.GetHitHandle(), 0);
    const V3 start = AxisPointUnder(V3::ZERO, x, y);
    // Several moves, some of them off the axis on screen.
    const int steps[][2] = {{12, 3}, {25, -4}, {41, 6}, {60, 0}};
    for (const auto& s : steps) EXPECT_EQ(manager.OnInputEvent(tooltest::DragTo(x + s[0], y + s[1])), INPUT_CONSUME);
    EXPECT_EQ(manager.OnInputEvent(tooltest::Release(x + 60, y)), INPUT_RELEASE);
    EXPECT_FALSE(manager.IsDragging());
    const V3 expected = AxisPointUnder(V3::ZERO, x + 60, y) - start;
    EXPECT_GT(expected.X(), 0.1f);
    EXPECT_NEAR(target.frame.Origin().X(), expected.X(), 0.01f * expected.X());
    EXPECT_EQ(target.frame.Origin().Y(), 0.0f);
    EXPECT_EQ(target.frame.Origin().Z(), 0.0f);
    EXPECT_EQ(listener.actions, 4);
    // The tool followed its target.
    ExpectNear(translation.GetFrame().Origin(), target.frame.Origin(), 1e-6f);
}

TEST_F(ToolManagerTest, TwoTargetsShareOneToolAtTheirAverageAndEachTurnsAboutItsOwnOrigin)
{
    FrameTarget a(V3(1, 0, 0)), b(V3(-1, 1, 0));
    a.frame.Rotate(Wml::Matrix3<float>(V3(0, 1, 0), 0.3f));
    SelectTargets({&a, &b});
    manager.SelectTool("Rotation3D");
    EXPECT_EQ(rotation.GetTarget(), &manager.GetTargetGroup());
    ExpectNear(rotation.GetFrame().Origin(), V3(0, 0.5f, 0), 1e-6f);
    EXPECT_TRUE(rotation.GetFrame().GetRotation() == Wml::Matrix3<float>::IDENTITY);

    // The Z ring faces the camera: drag along it a quarter turn, from 45 to 135 degrees.
    const Wml::Frame3<float> aBefore = a.frame, bBefore = b.frame;
    int x = 0, y = 0;
    Pixel(V3(200 * std::cos(kPi / 4), 200 * std::sin(kPi / 4), 0), x, y);
    ASSERT_EQ(manager.OnInputEvent(tooltest::Press(x, y)), INPUT_CAPTURE);
    EXPECT_EQ(rotation.GetHitHandle(), 2);
    for (int k = 1; k <= 6; ++k) {
        const float angle = kPi / 4 + 0.5f * kPi * float(k) / 6.0f;
        Pixel(V3(200 * std::cos(angle), 200 * std::sin(angle), 0), x, y);
        manager.OnInputEvent(tooltest::DragTo(x, y));
    }
    manager.OnInputEvent(tooltest::Release(x, y));
    // The same turn for both (the sphere point under an off-centre ring is a little off its
    // angle in perspective, so the quarter is approximate).
    V3 axisA, axisB;
    const float angleA = TurnAngle(aBefore, a.frame, axisA), angleB = TurnAngle(bBefore, b.frame, axisB);
    EXPECT_NEAR(angleA, 0.5f * kPi, 0.1f);
    EXPECT_NEAR(angleB, angleA, 1e-4f);
    ExpectNear(axisA, V3(0, 0, 1), 1e-3f);
    ExpectNear(axisB, V3(0, 0, 1), 1e-3f);
    ExpectNear(a.frame.Origin(), aBefore.Origin(), 1e-6f);
    ExpectNear(b.frame.Origin(), bBefore.Origin(), 1e-6f);
}

TEST_F(ToolManagerTest, CyclingOnlyActivatesToolsEveryTargetSupports)
{
    FrameTarget point(V3::ZERO, {"Translation3D"});
    SelectTargets({&point});
    for (int i = 0; i < 3; ++i) {
        manager.CycleTool();
        EXPECT_EQ(manager.GetActiveTool(), &translation);
    }
    // A mixed selection: the rotation tool needs every target.
    SelectTargets({&point, &target});
    manager.CycleTool();
    EXPECT_EQ(manager.GetActiveTool(), &translation);
    // Showing an unsupported active tool cycles away from it.
    SelectTargets({&target});
    manager.CycleTool();
    EXPECT_EQ(manager.GetActiveTool(), &rotation);
    SelectTargets({&point});
    manager.Show(true);
    EXPECT_EQ(manager.GetActiveTool(), &translation);
    // Without targets every tool takes its turn, in the order they were added.
    SelectTargets({});
    manager.CycleTool();
    EXPECT_EQ(manager.GetActiveTool(), &rotation);
    manager.CycleTool();
    EXPECT_EQ(manager.GetActiveTool(), &translation);
    manager.SelectTool("no such tool");
    EXPECT_EQ(manager.GetActiveTool(), &translation);
}

TEST_F(ToolManagerTest, HandlesKeepTheirPixelSizeAtAnyDistanceAndInOrthographic)
{
    auto handleOffset = [&]() {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        Pixel(V3::ZERO, x0, y0);
        Pixel(V3(75, 0, 0), x1, y1);
        return float(x1 - x0);
    };
    const float near = handleOffset();
    EXPECT_NEAR(near, 37.5f, 1.0f);
    camera.DollyZoom(-10.0f);  // much farther away
    EXPECT_NEAR(handleOffset(), near, 1.0f);
    camera.SetUsePerspective(false);
    EXPECT_NEAR(handleOffset(), near, 1.0f);
    // And a drag still works in orthographic.
    int x = 0, y = 0;
    Pixel(V3(75, 0, 0), x, y);
    ASSERT_EQ(manager.OnInputEvent(tooltest::Press(x, y)), INPUT_CAPTURE);
    manager.OnInputEvent(tooltest::DragTo(x + 30, y));
    EXPECT_GT(target.frame.Origin().X(), 0.0f);
}

TEST_F(ToolManagerTest, ATargetBehindTheCameraHasNoTool)
{
    // In front, the handle is hit; behind the eye the mirrored projection must not be.
    target.frame.SetOrigin(V3(0.5f, 0, 0));
    int x = 0, y = 0;
    Pixel(V3(75, 0, 0), x, y);
    target.frame.SetOrigin(V3(-0.5f, 0, 10));
    ToolSpace space;
    EXPECT_FALSE(space.Compute(camera, target.frame.Origin()));
    for (int dx = -40; dx <= 40; dx += 8)
        EXPECT_EQ(manager.OnInputEvent(tooltest::Press(x + dx, y)), INPUT_PASS);
    EXPECT_EQ(target.moves, 0);
}

TEST_F(ToolManagerTest, AChangeOfSelectionOrToolMidDragEndsTheDrag)
{
    FrameTarget other(V3(0, 1, 0));
    int x = 0, y = 0;
    Pixel(V3(75, 0, 0), x, y);
    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"another selection", [&] { SelectTargets({&other}); }},
        {"the same selection again", [&] { SelectTargets({&target}); }},  // not a change: the drag goes on
        {"cycle tool", [&] { manager.CycleTool(); }},
        {"hide", [&] { manager.Show(false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        SelectTargets({&target});
        manager.SelectTool("Translation3D");
        manager.Show(true);
        target.moves = other.moves = 0;
        ASSERT_EQ(manager.OnInputEvent(tooltest::Press(x, y)), INPUT_CAPTURE);
        manager.OnInputEvent(tooltest::DragTo(x + 5, y));
        EXPECT_EQ(target.moves, 1);
        change.apply();
        const bool goesOn = std::string(change.name) == "the same selection again";
        EXPECT_EQ(manager.OnInputEvent(tooltest::DragTo(x + 20, y)), INPUT_CONSUME);
        EXPECT_EQ(target.moves, goesOn ? 2 : 1);
        EXPECT_EQ(other.moves, 0);
        EXPECT_EQ(manager.OnInputEvent(tooltest::Release(x + 20, y)), INPUT_RELEASE);
        EXPECT_EQ(manager.OnInputEvent(tooltest::DragTo(x + 20, y)), INPUT_PASS);
        target.frame.SetOrigin(V3::ZERO);
    }
}

TEST(TranslationTool, AnAxisAlongThePickRayLeavesTheTargetAlone)
{
    FrameTarget target;
    LocalTranslationTool3D tool;
    tool.SetTarget(&target);
    tool.UpdateFromTarget();
    V3 point;
    float t = 0;
    // Press on the X sphere (local ray from the side), then drag with rays along X.
    ASSERT_TRUE(tool.HitTest({{75, 0, 100}, {0, 0, -1}}, point, t));
    ASSERT_EQ(tool.GetHitHandle(), 0);
    ToolDragState state;
    tool.Drag({{{0.2f, 0, 5}, {0, 0, -1}}, {}}, state, {}, true);
    for (const V3& direction : {V3(1, 0, 0), V3(-1, 0, 0), V3(1, 0.005f, 0)}) {
        tool.Drag({{{-5, 0.01f, 0}, direction}, {}}, state, {}, false);
        EXPECT_EQ(target.moves, 0);
        EXPECT_FALSE(state.changedTarget);
    }
    // Once the ray crosses the axis again, the move is measured from the press.
    tool.Drag({{{0.7f, 0, 5}, {0, 0, -1}}, {}}, state, {}, false);
    ExpectNear(target.frame.Origin(), V3(0.5f, 0, 0), 1e-5f);
    // The centre handle moves in the plane facing the ray.
    V3 diagonal(1, 1, 1);
    diagonal.Normalize();
    ASSERT_TRUE(tool.HitTest({diagonal * -100.0f, diagonal}, point, t));
    ASSERT_EQ(tool.GetHitHandle(), LocalTranslationTool3D::kCentreHandle);
    tool.Drag({{{0.5f, 0, 5}, {0, 0, -1}}, {}}, state, {}, true);
    tool.Drag({{{0.8f, -0.4f, 5}, {0, 0, -1}}, {}}, state, {}, false);
    ExpectNear(target.frame.Origin(), V3(0.8f, -0.4f, 0), 1e-5f);
}

TEST(RotationTool, DraggingTheEdgeOnXRingFromMinusToPlus45DegreesTurnsAQuarterAboutX)
{
    FrameTarget target;
    LocalRotationTool3D tool;
    tool.SetTarget(&target);
    tool.UpdateFromTarget();
    const float r = LocalRotationTool3D::kRadius;
    // Seen from +Z the X ring is a vertical line; rays straight down -Z at height y.
    auto rayAt = [&](float y, float x = 0.0f) { return Wml::Ray3<float>({x, y, 1000}, {0, 0, -1}); };
    V3 point;
    float t = 0;
    ASSERT_TRUE(tool.HitTest(rayAt(-r * std::sin(kPi / 4)), point, t));
    ASSERT_EQ(tool.GetHitHandle(), 0);
    ToolDragState state;
    tool.Drag({{}, rayAt(-r * std::sin(kPi / 4))}, state, {}, true);
    const Wml::Frame3<float> before = target.frame;
    for (int k = -8; k <= 8; ++k) {
        const float y = r * std::sin(kPi / 4 * float(k) / 8.0f);
        tool.Drag({{}, rayAt(y)}, state, {}, false);
        tool.Drag({{}, rayAt(y)}, state, {}, false);  // the same point again: no turn, no NaN
        ExpectOrthonormal(target.frame);
    }
    V3 axis;
    EXPECT_NEAR(TurnAngle(before, target.frame, axis), 0.5f * kPi, 2.0f * Wml::Math<float>::DEG_TO_RAD);
    EXPECT_NEAR(std::fabs(axis.X()), 1.0f, 1e-4f);
    // The long side along Z swings to Y.
    EXPECT_NEAR(std::fabs(target.frame.Z().Dot(V3(0, 1, 0))), 1.0f, 1e-3f);
    // The ring's pole has no angle: the step is skipped, nothing turns.
    const Wml::Frame3<float> atPole = target.frame;
    const int moves = target.moves;
    tool.Drag({{}, Wml::Ray3<float>({1000, 0, 0}, {-1, 0, 0})}, state, {}, false);
    EXPECT_EQ(target.moves, moves);
    EXPECT_TRUE(target.frame.GetRotation() == atPole.GetRotation());
}

TEST(RotationTool, TheFacingRingTurnsFreelyAndSkipsDegenerateSteps)
{
    FrameTarget target;
    LocalRotationTool3D tool;
    tool.SetTarget(&target);
    tool.UpdateFromTarget();
    tool.SetViewDirection(V3(1, 1, 1));
    // A ray onto the facing ring where no axis ring is near.
    const Wml::Circle3<float>& facing = tool.GetFacingCircle().GetCircle();
    auto missesAxisRings = [&](const Wml::Ray3<float>& r) {
        V3 p;
        float pt = 0;
        for (int i = 0; i < 3; ++i)
            if (tool.GetAxisCircle(i).HitTest(r, p, pt)) return false;
        return true;
    };
    Wml::Ray3<float> ray;
    bool found = false;
    for (int k = 0; k < 72 && !found; ++k) {
        const V3 onRing = facing.PointAt(Wml::Math<float>::TWO_PI * float(k) / 72.0f);
        ray = Wml::Ray3<float>(onRing + facing.N * 500.0f, -facing.N);
        found = missesAxisRings(ray);
    }
    ASSERT_TRUE(found);
    V3 point;
    float t = 0;
    ASSERT_TRUE(tool.HitTest(ray, point, t));
    EXPECT_EQ(tool.GetHitHandle(), LocalRotationTool3D::kFacingHandle);
    EXPECT_NEAR(t, 500.0f, 0.5f);

    // Equal, opposite and missing steps turn nothing; a real step turns by the angle between.
    ToolDragState state;
    const Wml::Ray3<float> right({50, 0, 1000}, {0, 0, -1}), left({-1000, 0, 1000}, {0, 0, -1});
    tool.Drag({{}, right}, state, {}, true);
    tool.Drag({{}, right}, state, {}, false);
    EXPECT_EQ(target.moves, 0);
    // A ray that misses the sphere gives its plane point; here straight opposite the last point.
    const V3 last(50, 0, std::sqrt(200.0f * 200.0f - 50.0f * 50.0f));
    tool.Drag({{}, Wml::Ray3<float>(last * -10.0f - V3(0, 1000, 0), {0, 1, 0})}, state, {}, false);
    EXPECT_EQ(target.moves, 0);
    ExpectOrthonormal(target.frame);
    // From the last point to the far left, in the plane: a turn about Y by the angle between.
    const Wml::Frame3<float> before = target.frame;
    tool.Drag({{}, left}, state, {}, false);
    ExpectOrthonormal(target.frame);
    V3 axis;
    EXPECT_NEAR(TurnAngle(before, target.frame, axis), std::acos(-50.0f / 200.0f), 1e-3f);
    ExpectNear(axis, V3(0, -1, 0), 1e-3f);

    // Where the facing ring lies on an axis ring, the axis ring wins unless the facing one is
    // more than 40 units nearer.
    target.frame = Wml::Frame3<float>();
    tool.UpdateFromTarget();
    tool.SetViewDirection(V3(0, 0, 1));
    ASSERT_TRUE(tool.HitTest({{200 * std::cos(kPi / 4), 200 * std::sin(kPi / 4), 1000}, {0, 0, -1}}, point, t));
    EXPECT_EQ(tool.GetHitHandle(), 2);
}
