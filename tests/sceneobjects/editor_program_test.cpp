// The parameter editor inside the program's own view: a new shape's radius button is bound to
// the shape's radius and drags it, and the resolution button scales that view's cell size.
#include "assembly/StandardViewAssembly.h"
#include "hud/CHUDManager.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "scene/CSceneManager.h"
#include "sceneobjects/ParameterEditorRegistry.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "surface/CSurfaceManager.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using shell_test::WaitFor;

namespace {

// Each test starts a full program with the standard view assembly inside a private working
// directory, answers every message request with Ok so no dialog can block, and stores the main
// frame's active view.
class EditorProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        dravvel::SetMessageResponder([](const dravvel::MessageRequest&) { return dravvel::MessageAnswer::Ok; });
        app = std::make_unique<CDravvelApp>();
        app->SetViewAssembly(dravvel::MakeStandardViewAssembly());
        ASSERT_TRUE(app->InitInstance());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->GetMainFrame()));
        view = app->GetMainFrame()->GetActiveView();
        ASSERT_NE(view, nullptr);
        // Creating the app and exposing its window do not by themselves give the view a camera, so
        // set-up polls until it has one.
        ASSERT_TRUE(WaitFor([this] { return view->GetCamera() != nullptr; }));
    }
    // Teardown runs in reverse order of set-up: the app is destroyed while its message responder
    // still answers and its working directory still exists.
    void TearDown() override
    {
        app.reset();
        dravvel::SetMessageResponder({});
        directory.reset();
    }

    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::unique_ptr<CDravvelApp> app;
    CStandard3DView* view = nullptr;
};

TEST_F(EditorProgramTest, ANewShapesRadiusButtonDragsItsRadius)
{
    vrkui::ParameterEditor* editor = vrkui::GetParameterEditor(view);
    dravvel::CSceneManager* scene = dravvel::GetSceneManager(view);
    vrkui_bt::BlobTreeNodeSceneObject* point = scene->CreateNode(vrkui_bt::SO_Point);
    ASSERT_NE(point, nullptr);
    vrkui::IParameter* radius = point->GetParameterList().Find("Radius");
    ASSERT_NE(radius, nullptr);
    // Only CreateNode runs between creating the shape and this check, so creating a node must
    // reach this view's editor and bind the radius button to the new shape's radius.
    ASSERT_EQ(editor->FindHandler("RadiusButton")->GetParameter(), radius);

    const float before = radius->GetFloatValue();
    // A drag of 0.1 HUD units to the right must make the radius grow.
    editor->FindHandler("RadiusButton")->OnDrag(Wml::Vector2f(0.1f, 0.0f));
    EXPECT_GT(radius->GetFloatValue(), before);

    // An empty selection must clear the toolbar and also unbind the handler, so a later drag
    // cannot reach the shape.
    scene->SetSelection({});
    EXPECT_TRUE(editor->GetSelectionToolbar()->GetItems().empty());
    EXPECT_EQ(editor->FindHandler("RadiusButton")->GetParameter(), nullptr);
}

TEST_F(EditorProgramTest, TheResolutionButtonScalesThisViewsCellSize)
{
    dravvel::CSurfaceManager* surface = view->Managers().surface;
    ASSERT_NE(surface, nullptr);
    const float before = surface->GetSettings().cellSize;
    vrkui::HUDButton* button = vrkui::GetParameterEditor(view)->FindButton("MeshResButton");
    const Wml::Vector2f centre = button->GetBox().Center();
    // The press must be taken by the button itself, or the drag and release that follow would not
    // reach it.
    ASSERT_EQ(button->MouseDown(centre), button);
    button->MouseDrag(centre + Wml::Vector2f(10.0f, 10.0f));
    button->MouseUp();
    // A (10, 10) drag is far past the largest step one move may make, so the cell size is expected
    // to halve exactly.
    EXPECT_NEAR(surface->GetSettings().cellSize, before * 0.5f, 1e-6f);
}

// Real mouse events on the view: the press lands on the radius button through the view's
// input listeners and its HUD manager, and the drag changes the new shape's radius.
TEST_F(EditorProgramTest, DraggingTheRadiusButtonWithTheMouseResizesTheSelectedShape)
{
    dravvel::CSceneManager* scene = dravvel::GetSceneManager(view);
    vrkui_bt::BlobTreeNodeSceneObject* point = scene->CreateNode(vrkui_bt::SO_Point);
    ASSERT_NE(point, nullptr);
    vrkui::IParameter* radius = point->GetParameterList().Find("Radius");
    ASSERT_NE(radius, nullptr);
    vrkui::ParameterEditor* editor = vrkui::GetParameterEditor(view);
    vrkui::HUDButton* button = editor->FindButton("RadiusButton");
    ASSERT_TRUE(editor->GetSelectionToolbar()->IsVisible());

    dravvel::CHUDManager* hud = view->Managers().hud;
    ASSERT_NE(hud, nullptr);
    // Lets queued events be processed before the HUD manager's pixel mapping is read.
    QTest::qWait(20);
    // origin is the HUD position of pixel (0, 0), and unit is the HUD size of one pixel on each
    // axis.
    const Wml::Vector2f origin = hud->PixelToHUD(0, 0), unit = hud->PixelToHUD(1, 1) - origin;
    const Wml::Vector2f centre = button->GetBox().Center();
    // Turns the button's HUD centre back into widget pixels and flips y, because widget y counts
    // from the top; with origin x -1 and unit x 0.005, a centre x of -0.6 gives pixel 80.
    const QPoint press(int(std::lround((centre.X() - origin.X()) / unit.X())),
                       view->height() - int(std::lround((centre.Y() - origin.Y()) / unit.Y())));
    // A press outside the widget would miss the button; the streamed coordinates show where it
    // landed.
    ASSERT_TRUE(view->rect().contains(press)) << press.x() << ", " << press.y();

    const float before = radius->GetFloatValue();
    QTest::mousePress(view, Qt::LeftButton, {}, press);
    EXPECT_EQ(hud->GetCapturedItem(), button);
    QTest::mouseMove(view, press + QPoint(40, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, press + QPoint(40, 0));
    // The expected change is the 40-pixel move in HUD units times the handler's step at the start
    // radius's distance from its minimum.
    const float dx = 40.0f * unit.X();
    const float minimum = dynamic_cast<vrkui::GenericFloatParameter*>(radius)->GetMinimum();
    const float step = editor->FindHandler("RadiusButton")->StepAt(std::fabs(before - minimum));
    EXPECT_NEAR(radius->GetFloatValue(), before + dx * step, 1e-4f);
    EXPECT_GT(radius->GetFloatValue(), before);
}

}  // namespace
