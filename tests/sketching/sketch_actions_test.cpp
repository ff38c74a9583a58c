// The sketch actions on a real scene: a scene manager (640 x 480 camera, eye on +Z five units
// out) seen by a sketch manager through the scene adapter. Two blobby shapes A and B are
// sketched first; each row then draws its strokes and runs one action.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assembly/SceneSketchAdapter.h"
#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "debuglog/DebugLog.h"
#include "hud/hud_fixture.h"
#include "scene/scene_fixture.h"
#include "sketch/CSketchManager.h"
#include "sketch/SketchActions.h"
#include "sketch_fixtures.h"

using dravvel::CSketchManager;
using sketch_test::Circle;
using sketch_test::MakeStroke;
using sketch_test::Polyline;
using sketch_test::V2;
using vrkui_bt::BlobTreeNodeSceneObject;
using V3 = Wml::Vector3f;

namespace {

// Pixels (y up) of the two shapes' outlines and of empty space.
const V2 kA(200, 240), kB(440, 240), kEmpty(320, 400);
// Radius in pixels of the circles that sketch A and B; kEmpty lies 200 pixels from both centres
// (dx 120, dy 160), so a 50-pixel circle there stays clear of both 70-pixel outlines.
constexpr float kShapeRadius = 70.0f;

// Writes the scene hierarchy as type names, with each node's children in parentheses and separated
// by commas, recursing depth first; a leaf is just its name, so a root with two sweeps gives
// "RootNode(CappedLinearSweep,CappedLinearSweep)".
std::string Tree(vrkui::SceneObject* object)
{
    std::string text = object->GetTypeName();
    const auto& children = object->GetChildren();
    if (children.empty()) return text;
    text += "(";
    for (size_t i = 0; i < children.size(); ++i) text += (i ? "," : "") + Tree(children[i]);
    return text + ")";
}

// Counts the sketch manager's change notices, so Snapshot can show an action that notified
// listeners even when nothing else changed.
struct SketchCount : IChangeListener {
    int changes = 0;
    void OnSketchChanged() override { ++changes; }
};

// One scene with its sketch manager, as a view wires them.
struct Stage {
    // The adapter is built from world.scene in the initialiser list, which relies on world being
    // declared before adapter. The viewport is set before A and B are sketched because their
    // strokes are in pixels of this 640 x 480 view.
    Stage() : adapter(world.scene)
    {
        dravvel_test::UseSourceIcons();
        world.camera.SetViewPort(0, 0, 640, 480);
        world.scene.AddChangeListener(&manager);
        manager.AddChangeListener(&sketchCount);
        manager.BindView(this, &world.camera, &adapter);
        // Each shape is drawn as a 200-point closed circle and built as a blobby sweep; Sketch
        // returns whatever the action left selected.
        a = Sketch(Circle(kA, kShapeRadius, 200), dravvel::BlobbySweep);
        b = Sketch(Circle(kB, kShapeRadius, 200), dravvel::BlobbySweep);
        // Clearing the selection makes every test start with nothing selected; b, built last,
        // would otherwise still be selected.
        world.scene.SetSelection({});
    }
    // Undoes the constructor's wiring; world is destroyed after manager, so the scene must drop
    // the manager as a listener first.
    ~Stage()
    {
        manager.UnbindView(this);
        world.scene.RemoveChangeListener(&manager);
    }

    // Feeds one stroke to the manager, which records it and updates its analysis; nothing is built
    // until OnSketchAction runs.
    void Draw(const std::vector<V2>& points)
    {
        vrkui::GestureStroke stroke = MakeStroke(points);
        manager.OnStrokeGesture(&stroke);
    }
    // Draws and then acts, returning the first selected object cast to a BlobTree scene object, or
    // null when the selection is empty or the first object is another type.
    BlobTreeNodeSceneObject* Sketch(const std::vector<V2>& points, int action)
    {
        Draw(points);
        manager.OnSketchAction(action);
        const auto& selection = world.scene.GetSelection();
        return selection.empty() ? nullptr : dynamic_cast<BlobTreeNodeSceneObject*>(selection.front());
    }
    // Requires exactly one selected object, so any multi-selection gives null; rows use this to
    // find the object an action built.
    BlobTreeNodeSceneObject* Selected() const
    {
        const auto& selection = world.scene.GetSelection();
        return selection.size() == 1 ? dynamic_cast<BlobTreeNodeSceneObject*>(selection.front()) : nullptr;
    }
    // Everything an action may change.
    std::string Snapshot()
    {
        // Joins the tree, the selected names, the stroke count, the toolbar button names, the
        // analysis sample count and the two notice counts into one string, so an equality check
        // before and after an action catches a change in any of them.
        std::string text = Tree(world.Root()) + " selected:";
        for (vrkui::SceneObject* o : world.scene.GetSelection()) text += std::string(" ") + o->GetName();
        text += " strokes:" + std::to_string(manager.GetStrokeFactory().GetNumStrokes()) + " buttons:";
        for (vrkui::HUDItem* item : manager.GetSuggestionToolbar()->GetItems()) text += " " + item->GetName();
        text += " samples:" + std::to_string(manager.GetAnalysis().strokeSamples.size());
        // Written as recorder calls "/" sketch change notices.
        text += " notices:" + std::to_string(world.recorder.calls.size()) + "/" + std::to_string(sketchCount.changes);
        return text;
    }

    // Declaration order fixes construction order: world, then adapter (which needs world.scene),
    // then manager, which is bound to both.
    scenetest::World world;
    dravvel::SceneSketchAdapter adapter;
    CSketchManager manager;
    SketchCount sketchCount;
    // Set by the constructor to the two built shapes; they stay null if building failed, which the
    // first test asserts against.
    BlobTreeNodeSceneObject* a = nullptr;
    BlobTreeNodeSceneObject* b = nullptr;
};

// s of the " Sweep Area" line; 0 without one.
float LoggedSweepSize(const std::string& log)
{
    // Finds the first " Sweep Area:" line and needs all three numbers parsed, otherwise it returns
    // 0; it checks that the area is width times height and returns sqrt(w*h), so width 0.4 and
    // height 0.9 give 0.6.
    float area = 0, w = 0, h = 0;
    const size_t at = log.find(" Sweep Area:");
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at, " Sweep Area: %f   (width: %f  height: %f)", &area, &w, &h) != 3)
        return 0.0f;
    EXPECT_NEAR(area, w * h, 1e-5f);
    return std::sqrt(w * h);
}

// Null for anything that is not a capped linear sweep, so ASSERT_NE on the result also checks the
// type.
vrkui_bt::CappedLinearSweepSceneObject* AsSweep(vrkui::SceneObject* o)
{
    return dynamic_cast<vrkui_bt::CappedLinearSweepSceneObject*>(o);
}

// A straight two-point polyline resampled every 6 pixels; kA to kB is 240 pixels, giving 40 steps
// and 41 points.
std::vector<V2> StrokeFrom(const V2& from, const V2& to) { return Polyline({from, to}, 6.0f); }

// Checks the fixture itself: two sweeps under the root, and a stroke from A to B whose analysis
// hits A first and B last.
TEST(SketchActions, FixtureShapesAreHitByTheAnalysis)
{
    Stage stage;
    ASSERT_NE(stage.a, nullptr);
    ASSERT_NE(stage.b, nullptr);
    EXPECT_EQ(Tree(stage.world.Root()), "RootNode(CappedLinearSweep,CappedLinearSweep)");
    stage.Draw(StrokeFrom(kA, kB));
    EXPECT_EQ(stage.manager.GetAnalysis().GetFirstHitObject(), stage.a);
    EXPECT_EQ(stage.manager.GetAnalysis().GetLastHitObject(), stage.b);
}

// Each action that builds: what it made, where, what is selected, and whether the sketch
// stays.
TEST(SketchActions, EveryActionBuildsItsShape)
{
    // sketch draws the row's strokes, action is the index passed to OnSketchAction, sketchKept
    // says whether the strokes survive it, and check gets the built object and the logged sweep
    // size.
    struct Row {
        const char* name;
        std::function<void(Stage&)> sketch;
        int action;
        bool sketchKept;
        std::function<void(Stage&, BlobTreeNodeSceneObject* made, float s)> check;
    };
    auto overEmpty = [](Stage& st) { st.Draw(Circle(kEmpty, 50, 200)); };
    auto overA = [](Stage& st) { st.Draw(Circle(kA, 30, 200)); };
    // Centred on A's rightmost outline pixel (270, 240) with radius 35, so about half the loop
    // lies over A; its first vertex (305, 240) is 105 pixels from A's centre, outside A.
    auto overAEdge = [](Stage& st) { st.Draw(Circle(kA + V2(kShapeRadius, 0), 35, 200)); };
    auto rootChild = [](Stage& st, BlobTreeNodeSceneObject* o) {
        EXPECT_EQ(o->GetParent(), st.world.Root());
    };
    const Row rows[] = {
        {"linear sweep over empty space", overEmpty, dravvel::LinearSweep, false,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float s) {
             auto* sweep = AsSweep(made);
             ASSERT_NE(sweep, nullptr);
             rootChild(st, made);
             // Linear sweeps use mode 2 and blobby sweeps mode 1; extent and value scale with the
             // logged size s, e.g. s = 2 gives extent 0.7 and value 0.6.
             EXPECT_EQ(sweep->GetSweep()->GetSweepMode(), 2);
             EXPECT_NEAR(sweep->GetSweep()->GetExtent(), 0.35f * s, 1e-5f);
             EXPECT_NEAR(sweep->GetSweep()->GetValue(), 0.3f * s, 1e-5f);
             // On the plane through the world origin facing the camera, under the stroke.
             const Wml::Frame3f frame = made->GetFrame();
             // Origin · Z equal to 0 puts the origin on the plane through the world origin
             // perpendicular to Z.
             EXPECT_NEAR(frame.Origin().Dot(frame.Z()), 0.0f, 1e-5f);
             // Projecting the origin back must land within 2 pixels of kEmpty, the centre of the
             // drawn circle.
             const V2 at = st.world.PixelOf(made->GetFrame().Origin());
             EXPECT_NEAR(at.X(), kEmpty.X(), 2.0f);
             EXPECT_NEAR(at.Y(), kEmpty.Y(), 2.0f);
         }},
        {"blobby sweep over empty space", overEmpty, dravvel::BlobbySweep, false,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float s) {
             auto* sweep = AsSweep(made);
             ASSERT_NE(sweep, nullptr);
             rootChild(st, made);
             EXPECT_EQ(sweep->GetSweep()->GetSweepMode(), 1);
             // The extent is a fixed 0.0005 whatever the sketch size; only the value follows s.
             EXPECT_NEAR(sweep->GetSweep()->GetExtent(), 0.0005f, 1e-7f);
             EXPECT_NEAR(sweep->GetSweep()->GetValue(), s, 1e-5f);
         }},
        {"curve sweep keeps the sketch", overEmpty, dravvel::BezierSweep, true,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float) {
             auto* curve = dynamic_cast<vrkui_bt::CurveSweepSceneObject*>(made);
             ASSERT_NE(curve, nullptr);
             rootChild(st, made);
             EXPECT_EQ(curve->GetSweep()->GetSweepMode(), 2);
             // The value and template bounds are fixed numbers, which is why this check ignores s.
             EXPECT_FLOAT_EQ(curve->GetSweep()->GetValue(), 0.25f);
             const Wml::AxisAlignedBox2f& bounds = curve->GetSweepTemplate()->GetBounds();
             EXPECT_FLOAT_EQ(bounds.Min[0], -0.3f);
             EXPECT_FLOAT_EQ(bounds.Max[1], 0.3f);
         }},
        {"revolution", overEmpty, dravvel::Revolution, false,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float) {
             ASSERT_NE(dynamic_cast<vrkui_bt::RevolutionSceneObject*>(made), nullptr);
             rootChild(st, made);
         }},
        {"blend sweep onto A", overA, dravvel::BlendSweepToSurface, false,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float s) {
             auto* sweep = AsSweep(made);
             ASSERT_NE(sweep, nullptr);
             // The sweep is built inside a Ricci blend that sits under the root, with A as the
             // blend's first child.
             auto* blend = dynamic_cast<vrkui_bt::RicciBlendSceneObject*>(made->GetParent());
             ASSERT_NE(blend, nullptr);
             EXPECT_EQ(blend->GetParent(), st.world.Root());
             EXPECT_EQ(blend->GetRicciNode()->GetPower(), 6.0f);
             ASSERT_EQ(blend->GetChildren().size(), 2u);
             EXPECT_EQ(blend->GetChildren()[0], st.a);
             EXPECT_EQ(sweep->GetSweep()->GetSweepMode(), 1);
             EXPECT_NEAR(sweep->GetSweep()->GetExtent(), 0.005f, 1e-7f);
             EXPECT_NEAR(sweep->GetSweep()->GetValue(), s, 1e-5f);
         }},
        {"cut into A, first vertex beside it", overAEdge, dravvel::CutFromSurface, false,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float) {
             // The cut turns A into the first child of a smooth difference and puts that
             // difference at A's old place; the cutting sweep is its second child.
             EXPECT_STREQ(made->GetTypeName(), "BartheSmoothDifference");
             // At A's old place: the root's first child.
             ASSERT_FALSE(st.world.Root()->GetChildren().empty());
             EXPECT_EQ(st.world.Root()->GetChildren()[0], made);
             ASSERT_EQ(made->GetChildren().size(), 2u);
             EXPECT_EQ(made->GetChildren()[0], st.a);
             auto* sweep = AsSweep(made->GetChildren()[1]);
             ASSERT_NE(sweep, nullptr);
             EXPECT_EQ(sweep->GetSweep()->GetSweepMode(), 2);
         }},
        {"points line on A", overA, dravvel::SurfacePointsLine, false,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float) {
             // The points line is a single polyline child of a SumBlend placed under the root.
             EXPECT_STREQ(made->GetTypeName(), "SumBlend");
             rootChild(st, made);
             ASSERT_EQ(made->GetChildren().size(), 1u);
             auto* line = dynamic_cast<vrkui_bt::PolyLineSceneObject*>(made->GetChildren()[0]);
             ASSERT_NE(line, nullptr);
             EXPECT_FLOAT_EQ(line->GetPolyLineNode()->GetRadius(), 0.15f);
         }},
        {"join A and B by union", [](Stage& st) { st.Draw(StrokeFrom(kA, kB)); }, dravvel::JoinUnion, false,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float) {
             // Child order follows the stroke's direction: A to B puts A first.
             EXPECT_STREQ(made->GetTypeName(), "BartheSharpUnion");
             rootChild(st, made);
             ASSERT_EQ(made->GetChildren().size(), 2u);
             EXPECT_EQ(made->GetChildren()[0], st.a);
             EXPECT_EQ(made->GetChildren()[1], st.b);
         }},
        {"join B and A by blend", [](Stage& st) { st.Draw(StrokeFrom(kB, kA)); }, dravvel::JoinBlend, false,
         [&](Stage& st, BlobTreeNodeSceneObject* made, float) {
             auto* blend = dynamic_cast<vrkui_bt::RicciBlendSceneObject*>(made);
             ASSERT_NE(blend, nullptr);
             rootChild(st, made);
             EXPECT_EQ(blend->GetRicciNode()->GetPower(), 6.0f);
             ASSERT_EQ(made->GetChildren().size(), 2u);
             // The reversed stroke, B to A, puts B first.
             EXPECT_EQ(made->GetChildren()[0], st.b);
             EXPECT_EQ(made->GetChildren()[1], st.a);
         }},
    };
    // A fresh Stage for each row keeps the rows independent of each other.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Stage stage;
        row.sketch(stage);
        // Recorded before the action so that a row which keeps the sketch can compare against it.
        const unsigned strokes = stage.manager.GetStrokeFactory().GetNumStrokes();
        ASSERT_GT(strokes, 0u);
        // Capturing starts just before the action, so only that action's log is parsed; rows that
        // log no sweep area get s = 0.
        dravvel::DebugLogCapture log;
        stage.manager.OnSketchAction(row.action);
        BlobTreeNodeSceneObject* made = stage.Selected();
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, stage.a);
        EXPECT_NE(made, stage.b);
        // A kept sketch keeps exactly the strokes it had; otherwise they are all cleared.
        EXPECT_EQ(stage.manager.GetStrokeFactory().GetNumStrokes(), row.sketchKept ? strokes : 0u);
        EXPECT_TRUE(scenetest::TreesAgree(stage.world.Root()));
        row.check(stage, made, LoggedSweepSize(log.Text()));
    }
}

// A sweep on the surface: with A selected and the stroke partly over it, the frame origin
// moves along the central ray to the depth of the farthest surface point under the stroke.
TEST(SketchActions, SweepWithSelectionSitsAtTheFarthestHitDepth)
{
    // A is selected and the circle straddles A's right edge, so part of the stroke is over A's
    // surface.
    Stage stage;
    stage.world.scene.SelectOnly(stage.a);
    stage.Draw(Circle(kA + V2(kShapeRadius, 0), 40, 200));
    const dravvel::StrokeAnalysis& analysis = stage.manager.GetAnalysis();
    ASSERT_EQ(analysis.GetFirstHitObject(), stage.a);
    // The centre of the stroke's bounding box picks the central ray used to place the frame.
    Wml::AxisAlignedBox2f box = stage.manager.GetStrokeFactory().GetCurrentPolyLine().ComputeBoundingBox();
    V3 origin, direction;
    ASSERT_TRUE(dravvel::SketchPickRay(stage.world.camera, box.Center(), origin, direction));
    float depth = 0;
    // Depth is the largest distance along the ray over hit samples, with misses skipped and 0 as
    // the floor.
    for (const dravvel::SketchSample& s : analysis.strokeSamples)
        if (s.IsHit()) depth = std::max(depth, (s.hitPoint - origin).Dot(direction));
    // More than 4 shows that the hits reached A's surface, which lies about five units from the
    // eye.
    EXPECT_GT(depth, 4.0f);

    stage.manager.OnSketchAction(dravvel::BlobbySweep);
    BlobTreeNodeSceneObject* made = stage.Selected();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, stage.a);
    // The built frame's origin must sit at that depth on the central ray, within 1e-4.
    const V3 expected = origin + direction * depth;
    EXPECT_LT((made->GetFrame().Origin() - expected).Length(), 1e-4f);
}

// Actions that cannot build leave scene, selection, sketch, toolbar and listeners untouched.
TEST(SketchActions, FailingActionsChangeNothing)
{
    struct Row {
        const char* name;
        std::function<void(Stage&)> sketch;
        int action;
    };
    auto overEmpty = [](Stage& st) { st.Draw(Circle(kEmpty, 50, 200)); };
    auto overA = [](Stage& st) { st.Draw(Circle(kA, 30, 200)); };
    // An open stroke from A to B, which the sweep and revolution rows use to fail for lack of a
    // closed loop.
    auto acrossAB = [](Stage& st) { st.Draw(StrokeFrom(kA, kB)); };
    const Row rows[] = {
        {"blend onto nothing", overEmpty, dravvel::BlendSweepToSurface},
        {"cut into nothing", overEmpty, dravvel::CutFromSurface},
        {"join nothing", overEmpty, dravvel::JoinUnion},
        {"join A with itself",
         [&](Stage& st) {
             // Confirms the small circle lies on A, so the join has only one shape to work with.
             overA(st);
             EXPECT_EQ(st.manager.GetAnalysis().GetFirstHitObject(), st.a);
         },
         dravvel::JoinBlend},
        {"join shapes that are not children of the root",
         [&](Stage& st) {
             // A and B under a blend, both selected so that the analysis names them.
             st.Sketch(StrokeFrom(kA, kB), dravvel::JoinBlend);
             // After the blend join, A and B sit under the blend rather than under the root;
             // selecting both keeps them named by the analysis, and CanJoin stays true, so the
             // action itself must refuse.
             st.world.scene.SetSelection({st.a, st.b});
             acrossAB(st);
             EXPECT_TRUE(st.manager.GetAnalysis().CanJoin());
         },
         dravvel::JoinUnion},
        {"linear sweep of an open stroke", acrossAB, dravvel::LinearSweep},
        {"revolution of an open stroke", [](Stage& st) { st.Draw(StrokeFrom(kEmpty, kEmpty + V2(150, 40))); },
         dravvel::Revolution},
        {"blend revolution onto A", overA, dravvel::BlendRevolutionToSurface},
        {"points line", overA, dravvel::PointsLine},
        {"points line over empty space", overEmpty, dravvel::SurfacePointsLine},
        {"resize without resize points", overA, dravvel::ResizeSweep},
        {"index 12", overEmpty, 12},
        {"index -1", overEmpty, -1},
    };
    // The rows include the plain indices 12 and -1, which must change nothing just as the refused
    // actions do.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Stage stage;
        row.sketch(stage);
        // Taken after sketching, so only the action's own effects are compared.
        const std::string before = stage.Snapshot();
        stage.manager.OnSketchAction(row.action);
        EXPECT_EQ(stage.Snapshot(), before);
    }
}

TEST(SketchActions, ResizeMovesTheSelectedSweepOnceItsPointsAreSet)
{
    // A is selected while the stroke lies over empty space; the resize points are set before the
    // action runs.
    Stage stage;
    stage.world.scene.SelectOnly(stage.a);
    stage.Draw(Circle(kEmpty, 50, 200));
    // The midpoint of (0.2, 0.4, 0) and (0.6, 0.4, 0) is (0.4, 0.4, 0), which is where A's frame
    // origin is expected to move.
    stage.manager.SetSweepResizePoints(V3(0.2f, 0.4f, 0), V3(0.6f, 0.4f, 0));
    stage.manager.OnSketchAction(dravvel::ResizeSweep);
    // A successful resize clears the sketch.
    EXPECT_EQ(stage.manager.GetStrokeFactory().GetNumStrokes(), 0u);
    EXPECT_LT((stage.a->GetFrame().Origin() - V3(0.4f, 0.4f, 0)).Length(), 1e-5f);
}

}  // namespace
