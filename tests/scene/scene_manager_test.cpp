// The scene manager's operations: the notifications each one sends, picking and gestures,
// removal with tidying, and the sketch constructions with their degenerate input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/OperatorSceneObjects.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "debuglog/DebugLog.h"
#include "platform/CommandIds.h"
#include "scene/scene_fixture.h"
#include "vrkblobtree/RootNode.h"

using namespace vrkui_bt;
using scenetest::World;
using Calls = std::vector<std::string>;

namespace {

// The notifications a newly created node sends, in order; several other operations are expected to
// send the same three.
const Calls kCreated = {"Scene", "Tree", "Selection"};

// The manager's flat list can differ from the tree; this tells whether an object is still listed
// after removal.
bool Listed(World& w, vrkui::SceneObject* object)
{
    const auto& objects = w.scene.GetSceneObjectManager().GetObjects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

Wml::Box2<float> BoxAround(const Wml::Vector2<float>& centre)
{
    // A square with axis-aligned edges and extents of 20 along each axis, centred on a pixel.
    return Wml::Box2<float>(centre, {1, 0}, {0, 1}, 20.0f, 20.0f);
}

// Drags the translation tool's X sphere a few steps.
void DragXHandle(World& w, int steps)
{
    vrkui::ToolSpace space;
    ASSERT_TRUE(space.Compute(w.camera, w.tools.GetActiveTool()->GetFrame().Origin()));
    // The X sphere lies 75 units along the tool's own X axis, in the space the tool is drawn in.
    const Wml::Vector3f p = space.position + space.orientation * Wml::Vector3f(75, 0, 0);
    // Perspective divide scaled by the tool space's depth, then shifted to the centre pixel (320,
    // 240); the extra -1 on the row matches PixelOf's bottom-row convention.
    const int x = int(std::lround(p.X() * space.depth / -p.Z() + 320.0f));
    const int y = int(std::lround(p.Y() * space.depth / -p.Z() + 240.0f - 1.0f));
    // The press must be captured, or the tool manager would not route the later moves to the tool.
    ASSERT_EQ(w.tools.OnInputEvent({0, x, y, true, false}), vrkui::INPUT_CAPTURE);
    // Each move goes 10 pixels further right; the drag row expects one Modified per step, so 3
    // steps give 3.
    for (int i = 1; i <= steps; ++i) w.tools.OnInputEvent({0, x + 10 * i, y, true, true});
    w.tools.OnInputEvent({0, x + 10 * steps, y, false, true});
}

}  // namespace

// Every operation, with the exact notifications it sends (after its set-up).
TEST(SceneManager, EachOperationSendsItsNotificationsInOrder)
{
    struct Row {
        const char* name;
        std::function<void(World&)> act;
        Calls expected;
        std::function<void(World&)> prepare = nullptr;  // before the recording starts
    };
    // Captured by reference, so the blend row's preparation can set it and its action can read it.
    BlobTreeNodeSceneObject* other = nullptr;  // made by a row's preparation
    const Wml::Vector3f centre(0, 0, 0);
    // Owned by the test rather than the scene, and reset after each row.
    std::unique_ptr<vrkui::SceneObject> loose;
    const Row rows[] = {
        {"create", [](World& w) { w.scene.CreateNode(SO_Cylinder); }, kCreated},
        {"add and select", [&](World& w) { loose = std::make_unique<vrkui::SceneObject>(); w.scene.AddAndSelect(loose.get()); },
         {"Scene", "Selection"}},
        {"select only", [](World& w) { w.scene.SelectOnly(w.Root()); }, {"Selection"}},
        {"set selection", [](World& w) { w.scene.SetSelection({w.Root()}); }, {"Selection"}},
        {"remove from scene", [](World& w) { w.scene.RemoveFromScene(w.scene.GetSelection().front()); }, {"Scene", "Selection"}},
        {"cutting plane", [](World& w) { w.scene.SetCuttingPlane(Wml::Frame3f()); }, {"CutSet", "Modified"}},
        {"clear cutting plane", [](World& w) { w.scene.OnCommand(ID_EDIT_CLEAR_CUTTING_PLANE); }, {"CutCleared", "Modified"}},
        {"redraw", [](World& w) { w.scene.RequestRedraw(); }, {"Redraw"}},
        {"remove", [](World& w) { w.scene.OnCommand(ID_SCENE_REMOVE); }, kCreated},
        {"remove the root", [](World& w) { w.scene.OnCommand(ID_SCENE_REMOVE); }, {}, [](World& w) { w.scene.SelectOnly(w.Root()); }},
        {"clear selection", [](World& w) { w.scene.OnCommand(ID_EDIT_CLEAR_SELECTION); }, {"Selection"}},
        {"flip", [](World& w) { w.scene.OnCommand(ID_EDIT_FLIP_Y); }, {"Modified"}},
        {"parameter edit", [](World& w) { w.scene.GetSelection().front()->SetName("Renamed shape"); }, {"Modified"}},
        {"tap on the shape", [&](World& w) { w.scene.OnTapGesture(w.PixelOf(centre)); }, {"Picked"}},
        {"tap on nothing", [](World& w) { w.scene.OnTapGesture({3, 3}); }, {"Picked"}},
        {"line up", [](World& w) {
             // Nearly vertical and upward (2 pixels across, 100 up); with a point under a blend
             // selected it sends the same notifications as a creation.
             const Wml::Vector2<float> ends[2] = {{100, 100}, {102, 200}};
             w.scene.OnLineGesture(ends);
         }, kCreated, [](World& w) { w.Make(SO_Point, w.Make(SO_SumBlend)); }},
        {"line sideways", [](World& w) {
             // Mostly sideways (100 across, 20 up), so nothing is sent.
             const Wml::Vector2<float> ends[2] = {{100, 100}, {200, 120}};
             w.scene.OnLineGesture(ends);
         }, {}, [](World& w) { w.Make(SO_Point, w.Make(SO_SumBlend)); }},
        {"scribble over the shape", [&](World& w) { w.scene.OnScribbleGesture(BoxAround(w.PixelOf(centre))); }, kCreated},
        {"scribble beside it", [](World& w) { w.scene.OnScribbleGesture(BoxAround({30, 30})); }, {}},
        {"tool drag", [](World& w) { DragXHandle(w, 3); }, {"Modified", "Modified", "Modified"}},
        {"sweep", [](World& w) { w.scene.CreateSweep(scenetest::NewSquareTemplate(), Wml::Frame3f(), true, 1.0f, 0.5f); }, kCreated},
        {"revolution", [](World& w) { w.scene.CreateRevolution(scenetest::NewSquareTemplate(), Wml::Frame3f()); }, kCreated},
        {"curve sweep", [](World& w) { w.scene.CreateCurveSweep(scenetest::NewSquareTemplate(), true, 0.5f); }, kCreated},
        {"resize sweep", [](World& w) { w.scene.ResizeSelectedSweep({0, 0, 0}, {0, 0, 2}); }, {"Modified"},
         [](World& w) { w.scene.CreateSweep(scenetest::NewSquareTemplate(), Wml::Frame3f(), false, 1.0f, 0.5f); }},
        {"blend", [&](World& w) { w.scene.BlendObjects(w.scene.GetSelection().front(), other, true); }, kCreated,
         [&](World& w) { other = w.Make(SO_Point); w.scene.SelectOnly(w.Root()->GetChildren().front()); }},
        {"cut", [](World& w) {
             w.scene.CutSweepIntoObject(w.scene.GetSelection().front(), scenetest::NewSquareTemplate(), Wml::Frame3f());
         }, kCreated},
        {"blend onto", [](World& w) {
             w.scene.BlendSweepOntoObject(w.scene.GetSelection().front(), scenetest::NewSquareTemplate(), Wml::Frame3f(),
                                          false, 1.0f, 0.5f);
         }, kCreated},
        {"polyline", [](World& w) { w.scene.CreatePolyLine({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0.2f); }, kCreated},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        // Rows such as remove, flip, parameter edit and tap on the shape act on this selected
        // cylinder.
        w.Make(SO_Cylinder);  // selected, with the tool shown on it
        if (row.prepare) row.prepare(w);
        // Clearing after set-up means only the action's own notifications are compared.
        w.recorder.calls.clear();
        row.act(w);
        EXPECT_EQ(w.recorder.calls, row.expected);
        loose.reset();
    }
}

TEST(SceneManager, TapsSelectOrClearAndShowOrHideTheTool)
{
    World w;
    BlobTreeNodeSceneObject* cylinder = w.Make(SO_Cylinder);
    // With nothing selected the tool is hidden, so the tap below must show it again.
    w.scene.OnCommand(ID_EDIT_CLEAR_SELECTION);
    EXPECT_FALSE(w.tools.IsShown());
    EXPECT_TRUE(w.scene.OnTapGesture(w.PixelOf({0, 0, 0})));
    ASSERT_EQ(w.scene.GetSelection().size(), 1u);
    EXPECT_EQ(w.scene.GetSelection().front(), cylinder);
    EXPECT_TRUE(w.tools.IsShown());
    EXPECT_EQ(w.tools.GetActiveTool()->GetTarget(), cylinder);
    // The corner pixel hits nothing; the tap still reports true while clearing the selection and
    // the tool's targets.
    EXPECT_TRUE(w.scene.OnTapGesture({3, 3}));
    EXPECT_TRUE(w.scene.GetSelection().empty());
    EXPECT_FALSE(w.tools.IsShown());
    EXPECT_TRUE(w.tools.GetTargetGroup().IsEmpty());
}

TEST(SceneManager, AnUpwardLineSelectsTheParentButNeverTheRoot)
{
    World w;
    BlobTreeNodeSceneObject* blend = w.Make(SO_SumBlend);
    BlobTreeNodeSceneObject* point = w.Make(SO_Point, blend);
    // An upward line, 10 across and 200 up.
    const Wml::Vector2<float> up[2] = {{100, 100}, {110, 300}};
    EXPECT_TRUE(w.scene.OnLineGesture(up));
    EXPECT_EQ(w.scene.GetSelection(), std::vector<vrkui::SceneObject*>{blend});
    EXPECT_FALSE(w.scene.OnLineGesture(up));  // the blend's parent is the root
    EXPECT_EQ(w.scene.GetSelection(), std::vector<vrkui::SceneObject*>{blend});
    w.scene.SetSelection({point, blend});
    EXPECT_FALSE(w.scene.OnLineGesture(up));  // two selected
}

TEST(SceneManager, ShapesGoIntoASelectedCompositionOtherwiseUnderTheRoot)
{
    World w;
    // Nothing is selected, so the blend goes under the root; being selected, it then receives the
    // next blend.
    BlobTreeNodeSceneObject* blend = w.scene.CreateNode(SO_SumBlend);
    EXPECT_EQ(blend->GetParent(), w.Root());
    BlobTreeNodeSceneObject* inner = w.scene.CreateNode(SO_SumBlend);
    EXPECT_EQ(inner->GetParent(), blend);
    // A selected cylinder is not a composition, so the next node falls back to the root.
    w.scene.SelectOnly(w.Make(SO_Cylinder));
    EXPECT_EQ(w.scene.CreateNode(SO_SumBlend)->GetParent(), w.Root());
    EXPECT_EQ(w.scene.CreateNode(5), nullptr);  // no such code: nothing, selection kept
    EXPECT_TRUE(scenetest::TreesAgree(w.Root()));
}

TEST(SceneManager, PickingSelectsTheClosestPrimitive)
{
    World w;
    BlobTreeNodeSceneObject* blend = w.Make(SO_SumBlend);
    BlobTreeNodeSceneObject* left = w.Make(SO_Point, blend);
    BlobTreeNodeSceneObject* right = w.Make(SO_Point, w.Root());
    // The second argument is passed as false for both points, so each ends one unit from the
    // origin along X.
    left->Translate({-1, 0, 0}, false);
    right->Translate({1, 0, 0}, false);
    w.scene.OnCommand(ID_EDIT_CLEAR_SELECTION);
    // A ray from z = 5 looking down -Z through x = -1 meets the left point first.
    Wml::Ray3f ray({-1, 0, 5}, {0, 0, -1});
    EXPECT_TRUE(w.scene.PickShape(ray));
    EXPECT_EQ(w.scene.GetSelection(), std::vector<vrkui::SceneObject*>{left});
    EXPECT_TRUE(w.scene.PickShape({{1, 0, 5}, {0, 0, -1}}));
    EXPECT_EQ(w.scene.GetSelection(), std::vector<vrkui::SceneObject*>{right});
    // At y = 3 the ray misses both points; the failed pick leaves the selection alone.
    EXPECT_FALSE(w.scene.PickShape({{0, 3, 5}, {0, 0, -1}}));
    EXPECT_EQ(w.scene.GetSelection(), std::vector<vrkui::SceneObject*>{right});
}

TEST(SceneManager, RemovingTidiesEmptiedAndSingleChildCompositions)
{
    World w;
    // An emptied composition under another composition leaves the tree and the scene.
    BlobTreeNodeSceneObject* outer = w.Make(SO_SumBlend);
    BlobTreeNodeSceneObject* inner = w.Make(SO_SumBlend, outer);
    BlobTreeNodeSceneObject* keep = w.Make(SO_Point, outer);
    BlobTreeNodeSceneObject* only = w.Make(SO_Point, inner);
    const size_t listed = w.scene.GetSceneObjectManager().GetObjects().size();
    w.scene.SelectOnly(only);
    // Removing inner's only child empties inner, and tidying removes it as well.
    ASSERT_TRUE(w.scene.RemoveSelected());
    EXPECT_EQ(outer->GetChildren(), std::vector<vrkui::SceneObject*>{keep});
    EXPECT_EQ(w.scene.GetSceneObjectManager().GetObjects().size(), listed - 2);  // the point and its emptied parent
    EXPECT_TRUE(scenetest::TreesAgree(w.Root()));
    EXPECT_TRUE(w.scene.GetSelection().empty());
    EXPECT_FALSE(w.tools.IsShown());

    // A wrapper left with one composition child gives that child its own place: under a
    // difference, the minuend stays the minuend.
    BlobTreeNodeSceneObject* difference = w.Make(SO_MinMaxDifference);
    // The wrapper is the difference's first child (minuend) and the point its second.
    BlobTreeNodeSceneObject* wrapper = w.Make(SO_SumBlend, difference);
    BlobTreeNodeSceneObject* subtrahend = w.Make(SO_Point, difference);
    BlobTreeNodeSceneObject* union_ = w.Make(SO_MinMaxUnion, wrapper);
    BlobTreeNodeSceneObject* extra = w.Make(SO_Point, wrapper);
    w.Make(SO_Cylinder, union_);
    w.scene.SelectOnly(extra);
    // The wrapper keeps only the union, so the union takes the wrapper's slot at index 0 and the
    // wrapper leaves the list.
    ASSERT_TRUE(w.scene.RemoveSelected());
    const std::vector<vrkui::SceneObject*> expected = {union_, subtrahend};
    EXPECT_EQ(difference->GetChildren(), expected);
    EXPECT_FALSE(Listed(w, wrapper));
    EXPECT_TRUE(scenetest::TreesAgree(w.Root()));

    // Without tidying the emptied node stays.
    w.scene.SetTidyAfterRemoval(false);
    BlobTreeNodeSceneObject* lone = w.Make(SO_SumBlend, difference);
    w.scene.SelectOnly(w.Make(SO_Point, lone));
    ASSERT_TRUE(w.scene.RemoveSelected());
    EXPECT_TRUE(lone->GetChildren().empty());
    EXPECT_TRUE(Listed(w, lone));
}

TEST(SceneManager, TheRootIsNeverRemoved)
{
    World w;
    // Captures the debug log for the rest of the test, so the refusal message can be compared.
    dravvel::DebugLogCapture log;
    w.scene.SelectOnly(w.Root());
    EXPECT_FALSE(w.scene.RemoveSelected());
    EXPECT_EQ(log.Text(), "Ignoring attempt to remove root node...\n");
    EXPECT_TRUE(Listed(w, w.Root()));
    // A scribble with the root selected removes nothing either.
    EXPECT_FALSE(w.scene.OnScribbleGesture(BoxAround(w.PixelOf({0, 0, 0}))));
}

TEST(SceneManager, TheCuttingPlaneIsOnlyStored)
{
    World w;
    Wml::Frame3f frame(Wml::Vector3f(0.1f, 0.2f, 0.3f), Wml::Vector3f(0, 0, 1));
    w.scene.SetCuttingPlane(frame);
    Wml::Frame3f stored;
    // GetCuttingPlane reports false, yet it still fills in the frame that was stored.
    EXPECT_FALSE(w.scene.GetRootNode()->GetCuttingPlane(stored));  // the field is unchanged
    EXPECT_EQ(stored.Origin(), frame.Origin());
    EXPECT_TRUE(stored.GetRotation() == frame.GetRotation());
}

TEST(SceneManager, FlippingTwiceRestoresTheFramesExactly)
{
    World w;
    BlobTreeNodeSceneObject* cylinder = w.Make(SO_Cylinder);
    // A rotation of 0.7 about a normalised axis, so the frame is not axis-aligned before flipping.
    cylinder->Rotate(Wml::Matrix3f(Wml::Vector3f(0.3f, 0.8f, 0.1f) / Wml::Vector3f(0.3f, 0.8f, 0.1f).Length(), 0.7f));
    cylinder->Translate({0.2f, -0.1f, 0.4f}, false);
    const Wml::Frame3f before = cylinder->GetFrame();
    for (unsigned id : {ID_EDIT_FLIP_X, ID_EDIT_FLIP_Y, ID_EDIT_FLIP_Z}) {
        w.scene.OnCommand(id);
        const Wml::Frame3f mirrored = cylinder->GetFrame();
        // A negative determinant shows the first flip mirrored the frame.
        EXPECT_LT(mirrored.GetRotation().Determinant(), 0.0f) << id;
        w.scene.OnCommand(id);
        // Compared with ==, not a tolerance: two flips must undo each other bit for bit.
        EXPECT_TRUE(cylinder->GetFrame().GetRotation() == before.GetRotation()) << id;
        EXPECT_EQ(cylinder->GetFrame().Origin(), before.Origin());
    }
}

TEST(SceneManager, ListenersLeavingMidCallAreSkippedAndTheDestructorTellsNobody)
{
    scenetest::Recorder late;
    struct Leaver : IChangeListener {
        dravvel::CSceneManager* scene = nullptr;
        IChangeListener* other = nullptr;
        // Removes the other listener while a redraw notification is being delivered.
        void OnRedrawRequested() override { scene->RemoveChangeListener(other); }
    } leaver;
    {
        World w;
        leaver.scene = &w.scene;
        leaver.other = &late;
        w.scene.RemoveChangeListener(&w.recorder);
        w.scene.AddChangeListener(&leaver);
        w.scene.AddChangeListener(&late);
        // A second add of the same listener is ignored.
        w.scene.AddChangeListener(&late);  // once only
        // The leaver removes late during this dispatch, so late must not be called.
        w.scene.RequestRedraw();
        EXPECT_TRUE(late.calls.empty());
        w.scene.AddChangeListener(&late);
        w.scene.RemoveChangeListener(&leaver);
        // With late re-added once and the leaver gone, exactly one Redraw arrives.
        w.scene.RequestRedraw();
        EXPECT_EQ(late.calls, Calls{"Redraw"});
        late.calls.clear();
    }
    // Late is still registered when World dies, yet the scene's destructor sends it nothing.
    EXPECT_TRUE(late.calls.empty());
}

TEST(SceneManager, ABlendChecksBothObjectsBeforeMovingEither)
{
    World w;
    BlobTreeNodeSceneObject* a = w.Make(SO_Cylinder);
    BlobTreeNodeSceneObject* blend = w.Make(SO_SumBlend);
    BlobTreeNodeSceneObject* nested = w.Make(SO_Point, blend);
    const size_t rootChildren = w.Root()->GetChildren().size();
    w.recorder.calls.clear();
    // Each refused blend (an object with itself, objects under different parents, the root) must
    // leave the tree untouched and send nothing.
    EXPECT_EQ(w.scene.BlendObjects(a, a, false), nullptr);
    EXPECT_EQ(w.scene.BlendObjects(a, nested, false), nullptr);
    EXPECT_EQ(w.scene.BlendObjects(w.Root(), a, false), nullptr);
    EXPECT_EQ(a->GetParent(), w.Root());
    EXPECT_EQ(nested->GetParent(), blend);
    EXPECT_EQ(w.Root()->GetChildren().size(), rootChildren);
    EXPECT_TRUE(w.recorder.calls.empty());
    // A proper blend: smooth gives a Ricci blend of power 6 holding both, in order.
    BlobTreeNodeSceneObject* b = w.Make(SO_Point);
    // Smooth blending gives a Ricci blend; a non-smooth one gives a sharp union, as checked below.
    auto* ricci = dynamic_cast<RicciBlendSceneObject*>(w.scene.BlendObjects(a, b, true));
    ASSERT_NE(ricci, nullptr);
    EXPECT_EQ(ricci->GetRicciNode()->GetPower(), 6.0f);
    EXPECT_EQ(ricci->GetChildren(), (std::vector<vrkui::SceneObject*>{a, b}));
    EXPECT_EQ(w.scene.GetSelection(), std::vector<vrkui::SceneObject*>{ricci});
    EXPECT_TRUE(scenetest::TreesAgree(w.Root()));
    EXPECT_EQ(w.scene.BlendObjects(w.Make(SO_Point), w.Make(SO_Point), false)->GetSceneObjectType(), SO_BartheSharpUnion);
}

TEST(SceneManager, SketchConstructionsPlaceAndSizeTheirShapes)
{
    World w;
    const Wml::Frame3f frame(Wml::Vector3f(0.5f, 0, 0), Wml::Vector3f(1, 0, 0));
    auto* sweep = dynamic_cast<CappedLinearSweepSceneObject*>(
        w.scene.CreateSweep(scenetest::NewSquareTemplate(), frame, true, 3.0f, 0.25f));
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->GetParent(), w.Root());
    EXPECT_EQ(sweep->GetSweep()->GetSweepMode(), 1);
    EXPECT_FLOAT_EQ(sweep->GetSweep()->GetExtent(), 1.5f);
    EXPECT_FLOAT_EQ(sweep->GetSweep()->GetValue(), 0.25f);
    EXPECT_EQ(sweep->GetFrame().Origin(), frame.Origin());
    EXPECT_NE(sweep->GetSweepTemplate(), nullptr);
    // Mode 1: a resize sets the first extent from the length and drops the second.
    ASSERT_TRUE(w.scene.ResizeSelectedSweep({0, 0, 0}, {0, 2, 0}));
    // 2 x 2.2222223 x 0.5 = 2.2222223 expected for the first extent.
    EXPECT_FLOAT_EQ(sweep->GetSweep()->GetExtent(), 2.0f * 2.2222223f * 0.5f);
    EXPECT_EQ(sweep->GetSweep()->GetExtension(), 0.0f);
    // The frame moves to the segment's midpoint.
    EXPECT_EQ(sweep->GetFrame().Origin(), Wml::Vector3f(0, 1, 0));

    // A cut across the X axis takes the object's depth along X.
    BlobTreeNodeSceneObject* cylinder = w.Make(SO_Cylinder);
    Wml::AxisAlignedBox3f box;
    // Bounds are read before the cut, which reparents the cylinder under the difference.
    cylinder->GetNode()->FieldBounds(box);
    BlobTreeNodeSceneObject* difference = w.scene.CutSweepIntoObject(cylinder, scenetest::NewSquareTemplate(), frame);
    ASSERT_NE(difference, nullptr);
    EXPECT_EQ(difference->GetSceneObjectType(), SO_BartheSmoothDifference);
    ASSERT_EQ(difference->GetChildren().size(), 2u);
    EXPECT_EQ(difference->GetChildren()[0], cylinder);
    auto* cut = dynamic_cast<CappedLinearSweepSceneObject*>(difference->GetChildren()[1]);
    ASSERT_NE(cut, nullptr);
    // Half the cylinder's width along X, the cut frame's axis.
    EXPECT_FLOAT_EQ(cut->GetSweep()->GetExtent(), 0.5f * (box.Max[0] - box.Min[0]));
    EXPECT_EQ(cut->GetSweep()->GetSweepMode(), 2);
    EXPECT_FLOAT_EQ(cut->GetSweep()->GetValue(), 0.1f * cut->GetSweep()->GetRadius());
    EXPECT_TRUE(Listed(w, cut));
    EXPECT_EQ(w.scene.GetSelection(), std::vector<vrkui::SceneObject*>{difference});
    EXPECT_TRUE(scenetest::TreesAgree(w.Root()));

    // A polyline goes under a sum blend, simplified.
    BlobTreeNodeSceneObject* sum = w.scene.CreatePolyLine({{0, 0, 0}, {0.5f, 0.001f, 0}, {1, 0, 0}, {1, 1, 0}}, 0.2f);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->GetSceneObjectType(), SO_SumBlend);
    ASSERT_EQ(sum->GetChildren().size(), 1u);
    auto* polyLine = dynamic_cast<PolyLineSceneObject*>(sum->GetChildren().front());
    ASSERT_NE(polyLine, nullptr);
    EXPECT_FLOAT_EQ(polyLine->GetPolyLineNode()->GetRadius(), 0.2f);
    EXPECT_TRUE(scenetest::TreesAgree(w.Root()));
}

TEST(SceneManager, DegenerateSketchInputChangesNothing)
{
    World w;
    BlobTreeNodeSceneObject* cylinder = w.Make(SO_Cylinder);
    // A depth of zero falls back to an extent of 0.1.
    w.scene.CreateSweep(scenetest::NewSquareTemplate(), Wml::Frame3f(), false, 0.0f, 0.5f);
    auto* sweep = dynamic_cast<CappedLinearSweepSceneObject*>(w.scene.GetSelection().front());
    ASSERT_NE(sweep, nullptr);
    EXPECT_FLOAT_EQ(sweep->GetSweep()->GetExtent(), 0.1f);  // no depth: the small default
    const float extent = sweep->GetSweep()->GetExtent(), extension = sweep->GetSweep()->GetExtension();
    const size_t listed = w.scene.GetSceneObjectManager().GetObjects().size();
    w.recorder.calls.clear();
    dravvel::DebugLogCapture log;
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::function<bool()> act;  // true when something was made or changed
    } cases[] = {
        {"resize to zero length", [&] { return w.scene.ResizeSelectedSweep({1, 1, 1}, {1, 1, 1}); }},
        {"resize to NaN", [&] { return w.scene.ResizeSelectedSweep({0, 0, 0}, {nan, 0, 0}); }},
        {"polyline of one point", [&] { return w.scene.CreatePolyLine({{1, 2, 3}}, 0.2f) != nullptr; }},
        {"polyline of one repeated point", [&] { return w.scene.CreatePolyLine({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, 0.2f) != nullptr; }},
        {"polyline with NaN", [&] { return w.scene.CreatePolyLine({{0, 0, 0}, {nan, 0, 0}}, 0.2f) != nullptr; }},
        {"cut into the root", [&] { return w.scene.CutSweepIntoObject(w.Root(), scenetest::NewSquareTemplate(), {}) != nullptr; }},
        {"blend onto the root", [&] {
             return w.scene.BlendSweepOntoObject(w.Root(), scenetest::NewSquareTemplate(), {}, false, 1, 1) != nullptr;
         }},
        {"cut into a parentless object", [&] {
             // Made by the factory but never added to the tree, so it has no parent; the
             // unique_ptr frees it.
             std::unique_ptr<BlobTreeNodeSceneObject> alone(w.scene.GetBlobTree()->GetFactory()->Create(SO_Point));
             return w.scene.CutSweepIntoObject(alone.get(), scenetest::NewSquareTemplate(), {}) != nullptr;
         }},
        {"sweep without a template", [&] { return w.scene.CreateSweep(nullptr, {}, false, 1, 1) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.act());
    }
    // At least one refused case writes to the debug log.
    EXPECT_FALSE(log.Text().empty());
    // The refused resizes left the sweep's sizes as they were.
    EXPECT_EQ(sweep->GetSweep()->GetExtent(), extent);
    EXPECT_EQ(sweep->GetSweep()->GetExtension(), extension);
    EXPECT_EQ(w.scene.GetSceneObjectManager().GetObjects().size(), listed);
    EXPECT_EQ(cylinder->GetParent(), w.Root());
    EXPECT_TRUE(w.recorder.calls.empty());
    EXPECT_TRUE(scenetest::TreesAgree(w.Root()));
}

TEST(SceneManager, TheRootFieldEvaluatesTheScene)
{
    World w;
    // An empty scene gives 0 at the origin; a cylinder there raises the value above 0.5.
    EXPECT_EQ(w.scene.GetRootField()->Value(0, 0, 0), 0.0f);
    w.Make(SO_Cylinder);
    EXPECT_GT(w.scene.GetRootField()->Value(0, 0, 0), 0.5f);
}
