// The sketch manager over balls seen by a perspective camera (800 x 600 pixels, eye on +Z
// five units from the origin): what each stroke offers, the cutting-plane gesture, popping and
// erasing, components, and the bound view's lifetime.
#include <gtest/gtest.h>

#include <QSlider>
#include <QListWidget>
#include <QTest>

#include <string>
#include <vector>

#include "hud/hud_fixture.h"
#include "platform/CommandIds.h"
#include "sketch/CSketchManager.h"
#include "sketch_fixtures.h"
#include "wml/ExtendedWmlCamera.h"

using dravvel::CSketchManager;
using sketch_test::BallScene;
using sketch_test::Circle;
using sketch_test::MakeStroke;
using sketch_test::Polyline;
using sketch_test::V2;
using V3 = Wml::Vector3f;

namespace {

// Records the sketch actions run and the sketch notifications.
class RecordingSketchManager : public CSketchManager {
public:
    // Each sketch action id the manager runs is appended in call order. Tests compare the whole
    // sequence, so a missing, extra or reordered action fails the check.
    void OnSketchAction(int action) override { actions.push_back(action); }
    std::vector<int> actions;
};

// Counts change notifications cumulatively over the whole test. Checks therefore compare against a
// count taken before the action, not against an absolute number.
struct SketchListener : IChangeListener {
    int sketchChanges = 0;
    void OnSketchChanged() override { ++sketchChanges; }
};

// A component with a button of its own; it may claim the toolbar.
struct Component : dravvel::ISketchInterfaceComponent {
    Component() : button(dravvel_test::MakeButton("TextureButton", "cutTexture.png", false, true)) {}
    // The flag is read through this override. With it set, the toolbar is expected to hold only
    // the clear button and this component's button.
    bool ClaimsSuggestions() override { return claims; }
    // Offers the same button on every call, whatever the analysis holds. Any filtering of what
    // appears comes from the manager, not from here.
    void OfferSuggestions(dravvel::StrokeAnalysis&) override { AddSuggestionButton(button.get()); }
    bool claims = false;
    std::unique_ptr<vrkui::HUDButton> button;
};

class SketchManagerTest : public ::testing::Test {
protected:
    // The camera is fully set up before the manager exists. The manager is registered as a scene
    // listener before binding, so later ball changes reach it. Members are destroyed in reverse
    // order, so the manager goes before the listener, scene and camera it points at.
    SketchManagerTest() : camera(800, 600)
    {
        dravvel_test::UseSourceIcons();
        camera.SetViewPort(0, 0, 800, 600);
        camera.SetFrustum(30.0f, 800.0f / 600.0f, 0.1f, 100.0f);
        camera.SetTargetFrame(V3(0, 0, 5), V3(-1, 0, 0), V3(0, 1, 0), V3(0, 0, 0));
        manager = std::make_unique<RecordingSketchManager>();
        manager->AddChangeListener(&listener);
        scene.listeners.push_back(manager.get());
        manager->BindView(&viewKey, &camera, &scene);
    }

    // Returns whether the manager took the points as a stroke. Two points are too short, and that
    // call returns false.
    bool Draw(const std::vector<V2>& points)
    {
        vrkui::GestureStroke stroke = MakeStroke(points);
        return manager->OnStrokeGesture(&stroke);
    }
    // Names come back in toolbar order, so comparing against a vector checks the order of the
    // suggestions as well as their set.
    std::vector<std::string> Buttons() const
    {
        std::vector<std::string> names;
        for (vrkui::HUDItem* item : manager->GetSuggestionToolbar()->GetItems()) names.push_back(item->GetName());
        return names;
    }

    Wml::ExtendedWmlCamera camera;
    BallScene scene;
    SketchListener listener;
    std::unique_ptr<RecordingSketchManager> manager;
    int viewKey = 0;
};

// The toolbar expected for a closed stroke whose samples hit nothing: with no balls, off the ball,
// or after the hit shape is removed.
const std::vector<std::string> kEmptySpace = {"ClearSketchButton", "BlobbySweepButton", "LinearSweepButton",
                                              "RevolutionButton"};

}  // namespace

TEST_F(SketchManagerTest, StrokesOfferTheShapesTheyAllow)
{
    struct Case {
        const char* name;
        std::vector<std::pair<V3, float>> balls;  // centre, radius
        std::vector<V2> stroke;
        std::vector<std::string> buttons;
    } cases[] = {
        {"closed over empty space", {{V3(0, 0, 0), 2.0f}}, Circle(V2(100, 500), 60), kEmptySpace},
        {"closed over one shape",
         {{V3(0, 0, 0), 2.0f}},
         Circle(V2(400, 300), 100),
         {"ClearSketchButton", "BlendBlobbySweepButton", "CutSurfaceButton", "SurfacePointsLineButton",
          "BlobbySweepButton", "LinearSweepButton", "RevolutionButton"}},
        {"open from one shape to another, all over shapes",
         {{V3(-1.2f, 0, 0), 3.0f}, {V3(1.2f, 0, 0), 3.0f}},
         Polyline({V2(130, 280), V2(400, 330), V2(670, 280)}),
         {"ClearSketchButton", "SurfacePointsLineButton", "JoinUnionButton", "JoinBlendButton"}},
        {"open from one shape to another across a gap",
         {{V3(-1.5f, 0, 0), 2.0f}, {V3(1.5f, 0, 0), 2.0f}},
         Polyline({V2(70, 280), V2(400, 330), V2(730, 280)}),
         {"ClearSketchButton", "JoinUnionButton", "JoinBlendButton"}},
        {"open over empty space", {}, Polyline({V2(100, 100), V2(300, 200), V2(500, 100)}), {"ClearSketchButton"}},
    };
    // Each case adds its own balls and removes them at the end, so later cases see an empty scene.
    // The two open cases differ only in whether the stroke's middle hits, and only the all-hit one
    // expects SurfacePointsLineButton.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vrkbt::BlobTreeNode*> added;
        for (const auto& [centre, radius] : c.balls) added.push_back(scene.AddBall(centre, radius));
        const int before = listener.sketchChanges;
        EXPECT_TRUE(Draw(c.stroke));
        EXPECT_GT(listener.sketchChanges, before);
        EXPECT_EQ(Buttons(), c.buttons);
        // One analysis sample is kept per vertex of the first stroke.
        EXPECT_EQ(manager->GetAnalysis().strokeSamples.size(), manager->GetStrokeFactory().GetStroke(0)->GetNumVertices());
        // After clearing, only the clear button remains on the toolbar.
        manager->OnCommand(ID_EDIT_CLEAR_STROKES);
        EXPECT_EQ(Buttons(), std::vector<std::string>{"ClearSketchButton"});
        for (auto* node : added) scene.RemoveBall(node);
    }
}

TEST_F(SketchManagerTest, BentStrokeAcrossAShapeSetsTheCuttingPlaneAndLaterStrokesMissTheCutHalf)
{
    scene.AddBall(V3(0, 0, 0), 2.0f);
    // Beside the ball, across it, then a right-angle bend downward beside it.
    EXPECT_TRUE(Draw(Polyline({V2(100, 300), V2(700, 300), V2(700, 100)})));
    // Asserted rather than expected, because the checks below read the plane's fields.
    ASSERT_TRUE(scene.planeSet);
    EXPECT_TRUE(manager->IsCuttingPlaneActive());
    // Origin the mean hit point (on the ball's front, in the stroke's horizontal plane); the
    // cut-away half is the one away from where the stroke ends, above.
    EXPECT_NEAR(scene.plane.Origin().Y(), 0.0f, 0.02f);
    EXPECT_NEAR(scene.plane.Origin().X(), 0.0f, 0.05f);
    EXPECT_GT(scene.plane.Origin().Z(), 0.3f);
    // The plane's Z axis is about +Y, so the plane is the horizontal one through the stroke.
    EXPECT_NEAR(scene.plane.Z().Y(), 1.0f, 1e-3f);
    // The gesture is consumed: it leaves no stroke, no samples, and only the clear button.
    EXPECT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 0u);
    EXPECT_TRUE(manager->GetAnalysis().strokeSamples.empty());
    EXPECT_EQ(Buttons(), std::vector<std::string>{"ClearSketchButton"});

    // The upper half is cut away: a loop there misses, a loop below lands on the ball.
    Draw(Circle(V2(400, 400), 50));
    // Stroke y grows upward. The loop at y 400 lies above the plane and misses, as its toolbar
    // shows. The loop at y 200 hits the ball, with every hit point at Y below 0.01.
    EXPECT_EQ(Buttons(), kEmptySpace);
    manager->ClearStrokes();
    Draw(Circle(V2(400, 200), 50));
    EXPECT_TRUE(manager->GetAnalysis().AllStrokeSamplesHit());
    for (const dravvel::SketchSample& s : manager->GetAnalysis().strokeSamples) EXPECT_LT(s.hitPoint.Y(), 0.01f);
}

TEST_F(SketchManagerTest, UndefinedCuttingPlanesAreNeverSet)
{
    vrkbt::BlobTreeNode* ball = scene.AddBall(V3(0, 0, 0), 2.0f);
    dravvel::StrokeAnalysis& analysis = manager->GetAnalysis();
    // Every fake sample shares the hit point (0,0,1). Only hitObject tells a hit from a miss, so
    // the plane depends on which screen positions are hits.
    auto sample = [ball](V2 p, bool hit) {
        dravvel::SketchSample s;
        s.stroke = 0;
        s.position = p;
        s.hitPoint = V3(0, 0, 1);
        s.hitObject = hit ? BallScene::ObjectOf(ball) : nullptr;
        return s;
    };
    // One hit sample: the first and last hit rays are the same ray.
    analysis.strokeSamples = {sample(V2(100, 300), false), sample(V2(400, 300), true), sample(V2(700, 300), false),
                              sample(V2(700, 100), false)};
    // Miss, hit, then a bend still counts as the gesture, even though the plane cannot be built
    // from it.
    EXPECT_TRUE(analysis.IsCuttingPlaneGesture());
    Wml::Frame3f plane;
    // With one hit, the first and last hit rays are the same ray, so there is no plane.
    EXPECT_FALSE(manager->ComputeCuttingPlane(plane));
    // Two hits, but parallel rays (an orthographic camera).
    analysis.strokeSamples.insert(analysis.strokeSamples.begin() + 2, sample(V2(500, 300), true));
    EXPECT_TRUE(manager->ComputeCuttingPlane(plane));
    camera.SetUsePerspective(false);
    // An orthographic camera makes those two rays parallel, so the same samples give no plane.
    EXPECT_FALSE(manager->ComputeCuttingPlane(plane));
    // The whole gesture with that camera leaves the scene's plane alone.
    analysis.Clear();
    Draw(Polyline({V2(100, 300), V2(700, 300), V2(700, 100)}));
    EXPECT_FALSE(scene.planeSet);
}

TEST_F(SketchManagerTest, ScribblesEraseOnlyOverOtherStrokes)
{
    const std::vector<V2> scribble = Polyline({V2(330, 380), V2(470, 360), V2(330, 340), V2(470, 320), V2(330, 300),
                                               V2(470, 280), V2(330, 260), V2(470, 240)});
    // With no stroke under it, the scribble is kept as an ordinary stroke.
    Draw(scribble);
    EXPECT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 1u);
    manager->ClearStrokes();
    Draw(Circle(V2(400, 310), 40));
    Draw(Circle(V2(650, 150), 40));
    ASSERT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 2u);
    // The scribble spans x 330 to 470 and y 240 to 380. It covers the circle at (400,310) radius
    // 40 but not the one at (650,150).
    Draw(scribble);
    // The circle under the scribble and the scribble are gone; the other circle stays.
    ASSERT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 1u);
    // The surviving stroke's vertices lie between x 610 and 690, hence the check above 550.
    EXPECT_GT(manager->GetStrokeFactory().GetStroke(0)->GetVertex(0).X(), 550.0f);
}

TEST_F(SketchManagerTest, RightToLeftLinePopsAStrokeWhenThereIsOne)
{
    const V2 leftward[2] = {V2(600, 300), V2(300, 310)};
    const V2 rightward[2] = {V2(300, 300), V2(600, 300)};
    // A leftward line with no strokes is not taken.
    EXPECT_FALSE(manager->OnLineGesture(leftward));
    Draw(Circle(V2(100, 500), 60));
    Draw(Circle(V2(600, 500), 60));
    // A rightward line is not taken even when strokes exist.
    EXPECT_FALSE(manager->OnLineGesture(rightward));
    EXPECT_TRUE(manager->OnLineGesture(leftward));
    EXPECT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 1u);
    // One circle remains over a ball-less scene, so the empty-space buttons are offered.
    EXPECT_EQ(Buttons(), kEmptySpace);
    dravvel::CommandUIState state;
    EXPECT_TRUE(manager->OnUpdateCommandUI(ID_EDIT_POP_STROKE, state));
    EXPECT_TRUE(state.enabled);
    manager->OnCommand(ID_EDIT_POP_STROKE);
    EXPECT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 0u);
    EXPECT_TRUE(manager->OnUpdateCommandUI(ID_EDIT_POP_STROKE, state));
    EXPECT_FALSE(state.enabled);
    // The clear command is still handled with zero strokes; only its return value is checked.
    EXPECT_TRUE(manager->OnUpdateCommandUI(ID_EDIT_CLEAR_STROKES, state));
    // Too short to be a stroke.
    EXPECT_FALSE(Draw({V2(10, 10), V2(20, 20)}));
}

TEST_F(SketchManagerTest, ComponentsOfferAfterTheManagerUnlessOneClaimsTheToolbar)
{
    Component component;
    manager->AddSketchInterfaceComponent(&component);
    // Adding the same component twice still yields one TextureButton after the manager's buttons.
    manager->AddSketchInterfaceComponent(&component);
    EXPECT_EQ(component.GetSketchManager(), manager.get());
    EXPECT_EQ(component.GetStrokeAnalysis(), &manager->GetAnalysis());
    Draw(Circle(V2(100, 500), 60));
    std::vector<std::string> expected = kEmptySpace;
    expected.push_back("TextureButton");
    EXPECT_EQ(Buttons(), expected);
    component.claims = true;
    // Rebuilt explicitly so the changed claim is applied to the toolbar.
    manager->RebuildSuggestions();
    EXPECT_EQ(Buttons(), (std::vector<std::string>{"ClearSketchButton", "TextureButton"}));
    // A single removal detaches the component and rebuilds the toolbar without its button.
    manager->RemoveSketchInterfaceComponent(&component);
    EXPECT_EQ(component.GetSketchManager(), nullptr);
    EXPECT_EQ(Buttons(), kEmptySpace);
}

TEST_F(SketchManagerTest, CrossingSuggestionButtonsRunsTheirActions)
{
    scene.AddBall(V3(0, 0, 0), 2.0f);
    Draw(Circle(V2(400, 300), 100));
    vrkui::HUDToolbar* toolbar = manager->GetSuggestionToolbar();
    // Laid out left to right from (-0.2, -1), a standard size each.
    EXPECT_NEAR(toolbar->GetBox().Min[1], -1.0f, 1e-5f);
    // A zero-length segment at a button's centre crosses only that button. A non-null return means
    // the toolbar handled it.
    auto tap = [&](int kind) {
        const Wml::AxisAlignedBox2f& box = manager->GetSuggestionButton(kind)->GetBox();
        const Wml::Vector2f centre(0.5f * (box.Min[0] + box.Max[0]), 0.5f * (box.Min[1] + box.Max[1]));
        const Wml::Vector2f segment[2] = {centre, centre};
        return toolbar->Cross(segment);
    };
    EXPECT_NE(tap(1), nullptr);  // blobby sweep
    EXPECT_NE(tap(5), nullptr);  // revolution
    EXPECT_NE(tap(3), nullptr);  // blend sweep
    // Button kinds 1, 5 and 3 ran actions 1, 3 and 4, so kind numbers and action ids differ.
    EXPECT_EQ(manager->actions, (std::vector<int>{1, 3, 4}));
    // Kind 0 is the clear button here: it empties the strokes and leaves only itself on the
    // toolbar.
    EXPECT_NE(tap(0), nullptr);
    EXPECT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 0u);
    EXPECT_EQ(Buttons(), std::vector<std::string>{"ClearSketchButton"});
}

TEST_F(SketchManagerTest, BindingAnotherViewClearsTheSketchAndDyingViewsUnbind)
{
    scene.AddBall(V3(0, 0, 0), 2.0f);
    Draw(Circle(V2(400, 300), 100));
    ASSERT_TRUE(manager->GetAnalysis().AllStrokeSamplesHit());

    BallScene other;
    Wml::ExtendedWmlCamera otherCamera = camera;
    int otherKey = 0;
    // Binding a different view drops the strokes drawn over the first scene.
    manager->BindView(&otherKey, &otherCamera, &other);
    EXPECT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 0u);
    EXPECT_EQ(manager->GetScene(), &other);
    // The first view dies: it is not bound, nothing changes.
    manager->UnbindView(&viewKey);
    EXPECT_TRUE(manager->IsBoundTo(&otherKey));
    // Strokes now land in the second view's scene only.
    Draw(Circle(V2(400, 300), 100));
    EXPECT_EQ(Buttons(), kEmptySpace);
    // The new scene was asked for candidates once, by this stroke. Its empty ball list gives the
    // empty-space toolbar.
    EXPECT_EQ(other.candidateRequests, 1);

    manager->UnbindView(&otherKey);
    EXPECT_EQ(manager->GetBoundView(), nullptr);
    EXPECT_EQ(manager->GetStrokeFactory().GetNumStrokes(), 0u);
    // Unbound: strokes are kept, nothing is hit.
    EXPECT_TRUE(Draw(Circle(V2(400, 300), 100)));
    EXPECT_EQ(Buttons(), kEmptySpace);
}

TEST_F(SketchManagerTest, RemovingTheShapeUnderTheSketchDropsItFromTheAnalysis)
{
    vrkbt::BlobTreeNode* ball = scene.AddBall(V3(0, 0, 0), 2.0f);
    Draw(Circle(V2(400, 300), 100));
    EXPECT_EQ(manager->GetAnalysis().GetFirstHitObject(), BallScene::ObjectOf(ball));
    // The factory's field state is captured so removing the shape can be shown not to change it.
    const unsigned fits = manager->GetStrokeFactory().IsFieldCurrent();
    scene.RemoveBall(ball);
    // The manager is told of the tree change after the ball is gone. After that, the analysis no
    // longer names the ball and the toolbar falls back to empty space.
    manager->OnTreeStructureChanged();
    EXPECT_EQ(manager->GetAnalysis().GetFirstHitObject(), nullptr);
    EXPECT_EQ(Buttons(), kEmptySpace);
    EXPECT_EQ(manager->GetStrokeFactory().IsFieldCurrent(), bool(fits));
}

TEST_F(SketchManagerTest, StrokeRunningOffTheViewIsAnalysedWhole)
{
    scene.AddBall(V3(0, 0, 0), 2.0f);
    // The circle spans x 660 to 900, running past the 800-pixel view edge. Every vertex is still
    // sampled, and positions and any hit points stay finite.
    Draw(Circle(V2(780, 300), 120));
    const dravvel::StrokeAnalysis& analysis = manager->GetAnalysis();
    ASSERT_EQ(analysis.strokeSamples.size(), manager->GetStrokeFactory().GetStroke(0)->GetNumVertices());
    for (const dravvel::SketchSample& s : analysis.strokeSamples) {
        EXPECT_TRUE(std::isfinite(s.position.X()));
        if (s.IsHit()) {
            EXPECT_TRUE(std::isfinite(s.hitPoint.X()));
        }
    }
    EXPECT_EQ(Buttons().front(), "ClearSketchButton");
}

TEST_F(SketchManagerTest, OptionsDialogShowsWithSketchingAndSetsItsSlider)
{
    dravvel::CSketchOptionsDialog* dialog = manager->GetOptionsDialog();
    EXPECT_EQ(dialog->windowTitle(), "Sketch Options");
    manager->SetSketchingActive(true);
    EXPECT_TRUE(dialog->isVisible());
    const QPoint where = dialog->pos();
    manager->SetSketchingActive(false);
    EXPECT_FALSE(dialog->isVisible());
    manager->SetSketchingActive(true);
    // Hiding and reshowing the dialog keeps its position.
    EXPECT_EQ(dialog->pos(), where);

    auto* slider = qobject_cast<QSlider*>(dialog->GetControl(dravvel::CSketchOptionsDialog::SLIDER1));
    ASSERT_NE(slider, nullptr);
    struct Case {
        float minimum, maximum, current;
        const char* label;
        int position;
        bool enabled;
    } cases[] = {{0, 1, 0.5f, "No Option", 500, false}, {2, 4, 3.5f, "Radius", 750, true},
                 {0, 1, 7, "Radius", 1000, true},       {0, 1, -3, "Radius", 0, true},
                 {1, 1, 1, "Radius", 0, true},          {5, 1, 3, "Radius", 0, true}};
    // The slider runs 0 to 1000 at (current - min) / (max - min). For example, 3.5 in [2,4] gives
    // 750. Values outside the range clamp, so 7 gives 1000 and -3 gives 0. Equal or reversed
    // bounds give 0. "No Option" disables it, while it still shows 500 for 0.5.
    for (const Case& c : cases) {
        dialog->SetParameter(c.minimum, c.maximum, c.current, c.label);
        EXPECT_EQ(slider->value(), c.position) << c.label << " " << c.current;
        EXPECT_EQ(slider->isEnabled(), c.enabled);
    }

    // Double-clicking an entry runs its action; the list holds the nine action texts.
    auto* list = qobject_cast<QListWidget*>(dialog->GetControl(dravvel::CSketchOptionsDialog::LIST));
    ASSERT_EQ(list->count(), 9);
    // Double-clicking rows 3 and 8 runs actions 3 and 8 in that order.
    for (int row : {3, 8}) {
        QListWidgetItem* item = list->item(row);
        const QRect rect = list->visualItemRect(item);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    EXPECT_EQ(manager->actions, (std::vector<int>{3, 8}));
    // Sketching is turned off so the dialog is hidden again when the test ends.
    manager->SetSketchingActive(false);
}
