// The program's own window with its standard assembly, driven by real mouse events: a closed
// stroke offers its shapes on the HUD, the HUD's camera buttons and view-direction pop-up
// move the camera, and so do the middle button and the wheel. The frame is grabbed and
// inspected; a screenshot is saved beside the test.
#include <QImage>
#include <QWheelEvent>

#include <cmath>

#include "assembly/StandardViewAssembly.h"
#include "hud/CHUDManager.h"
#include "hud/hud_fixture.h"
#include "platform/CommandIds.h"
#include "scene/CSceneManager.h"
#include "shell/CChildFrame.h"
#include "shell/CViewController.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "sketch/CSketchManager.h"
#include "wml/ExtendedWmlCamera.h"

using dravvel::CHUDManager;
using dravvel::CSketchManager;
using shell_test::WaitFor;
using V3 = Wml::Vector3f;

namespace {

class SketchingGuiTest : public shell_test::ShellFixture {
protected:
    std::shared_ptr<dravvel::ViewAssembly> MakeAssembly() override { return dravvel::MakeStandardViewAssembly(); }

    void SetUp() override
    {
        dravvel_test::UseSourceIcons();
        ShellFixture::SetUp();
        hud = view->Managers().hud;
        sketch = view->Managers().sketch;
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(sketch, nullptr);
        sketch->ClearStrokes();
    }

    // Window pixel (y from the top) of a HUD point.
    QPoint WindowPixel(const Wml::Vector2f& p) const { return shell_test::HudPixel(view, p); }
    static Wml::Vector2f Centre(const vrkui::HUDItem* item)
    {
        const Wml::AxisAlignedBox2f& b = item->GetBox();
        return Wml::Vector2f(0.5f * (b.Min[0] + b.Max[0]), 0.5f * (b.Min[1] + b.Max[1]));
    }
    void Tap(const QPoint& p)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, p);
        QTest::mouseRelease(view, Qt::LeftButton, {}, p);
        QTest::qWait(5);
    }
    void Drag(Qt::MouseButton button, const std::vector<QPoint>& path) { shell_test::DragAlong(view, path, button); }
    std::vector<std::string> Suggestions() const
    {
        std::vector<std::string> names;
        for (vrkui::HUDItem* item : sketch->GetSuggestionToolbar()->GetItems()) names.push_back(item->GetName());
        return names;
    }
    QImage Frame()
    {
        view->update();
        QTest::qWait(20);
        return view->grabFramebuffer();
    }
    Wml::ExtendedWmlCamera& Camera() { return *view->GetCamera(); }
    // A closed loop of 72 steps round a window point.
    static std::vector<QPoint> Loop(const QPoint& centre, int radius)
    {
        std::vector<QPoint> loop;
        for (int i = 0; i <= 72; ++i) {
            const double a = 2.0 * M_PI * i / 72.0 + 0.8;
            loop.emplace_back(centre.x() + int(std::lround(radius * std::cos(a))),
                              centre.y() + int(std::lround(radius * std::sin(a))));
        }
        return loop;
    }
    bool RunCommand(CStandard3DView* target, unsigned id)
    {
        dravvel::CommandRoute route;
        target->AppendCommandRoute(route);
        return dravvel::RouteCommand(route, id);
    }

    CHUDManager* hud = nullptr;
    CSketchManager* sketch = nullptr;
};

// Whether a pixel within 4 pixels of p shows the translucent blue of a stroke over white.
bool StrokeNear(const QImage& image, const QPoint& p)
{
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const QColor c(image.pixel(p + QPoint(dx, dy)));
            if (c.blue() > 200 && c.blue() > c.red() + 40 && c.red() > 120) return true;
        }
    return false;
}

// Pixels in the box (window pixels) that differ from the white background.
int InkIn(const QImage& image, const QRect& box)
{
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.rect().contains(x, y) && QColor(image.pixel(x, y)) != QColor(Qt::white)) ++ink;
    return ink;
}

}  // namespace

TEST_F(SketchingGuiTest, ClosedStrokeOffersItsShapesAndTheClearButtonClearsIt)
{
    const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
    ASSERT_GT(w, 300);
    ASSERT_GT(h, 300);
    const QPoint centre(w / 2, h / 2);
    const int radius = std::min(w, h) / 5;
    std::vector<QPoint> circle;
    for (int i = 0; i <= 72; ++i) {
        const double a = 2.0 * M_PI * i / 72.0;
        circle.emplace_back(centre.x() + int(std::lround(radius * std::cos(a))),
                            centre.y() + int(std::lround(radius * std::sin(a))));
    }
    Drag(Qt::LeftButton, circle);
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 1u);
    EXPECT_TRUE(sketch->GetAnalysis().IsClosedCurve());
    EXPECT_EQ(Suggestions(), (std::vector<std::string>{"ClearSketchButton", "BlobbySweepButton", "LinearSweepButton",
                                                        "RevolutionButton"}));

    const QImage image = Frame();
    image.save(workingDirectory->Previous() + "/sketching_closed_stroke.png");
    // The stroke: translucent blue over white, where it was drawn.
    EXPECT_TRUE(StrokeNear(image, circle[0]));
    EXPECT_TRUE(StrokeNear(image, circle[18]));
    // Inside the loop, away from the stroke and the axes, the background shows.
    EXPECT_EQ(QColor(image.pixel(centre + QPoint(radius / 2, radius / 3))), QColor(Qt::white));
    // Each suggestion's icon is drawn where its box maps to.
    for (vrkui::HUDItem* item : sketch->GetSuggestionToolbar()->GetItems()) {
        const Wml::AxisAlignedBox2f& b = item->GetBox();
        const QRect box(WindowPixel(Wml::Vector2f(b.Min[0], b.Max[1])), WindowPixel(Wml::Vector2f(b.Max[0], b.Min[1])));
        EXPECT_GT(InkIn(image, box.adjusted(2, 2, -2, -2)), box.width() * box.height() / 10) << item->GetName();
    }

    Tap(WindowPixel(Centre(sketch->GetSuggestionButton(0))));
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 0u);
    EXPECT_EQ(Suggestions(), std::vector<std::string>{"ClearSketchButton"});
    EXPECT_FALSE(StrokeNear(Frame(), circle[18]));
}

TEST_F(SketchingGuiTest, ZoomButtonDragAndPopUpTopMoveTheCamera)
{
    const float distance = Camera().GetTargetDistance();
    const QPoint start = WindowPixel(Centre(hud->GetZoomButton()));
    Drag(Qt::LeftButton, {start, start + QPoint(10, 0), start + QPoint(30, 0)});
    // 30 pixels right are 60 aspect / width HUD units: Zoom(10 dx, 0).
    const float dx = 60.0f * hud->GetHalfWidth() / float(view->GetViewportWidth());
    EXPECT_NEAR(Camera().GetTargetDistance(), distance * std::exp(-Wml::ExtendedWmlCamera::DOLLY_RATE * 10.0f * dx),
                1e-3f * distance);
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 0u);
    EXPECT_EQ(view->GetInputDispatcher().GetCapturedListener(), nullptr);

    // A downward flick on the arrow opens the pop-up (a press on a clickable button is the
    // HUD's, so it never becomes a tap).
    vrkui::HUDPopUpToolbar* popUp = hud->GetViewDirectionPopUp();
    const QPoint arrow = WindowPixel(Centre(popUp->GetDownArrow()));
    Drag(Qt::LeftButton, {arrow, arrow + QPoint(0, 4), arrow + QPoint(0, 12)});
    ASSERT_TRUE(popUp->IsOpen());
    Tap(WindowPixel(Centre(hud->GetViewDirectionButton(CHUDManager::TOP))));
    EXPECT_FALSE(popUp->IsOpen());
    EXPECT_EQ(popUp->GetSelected(), int(CHUDManager::TOP));
    const V3 look = Camera().GetEye() - Camera().GetTarget();
    EXPECT_NEAR(look.Y(), Camera().GetTargetDistance(), 1e-3f);
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 0u);
}

TEST_F(SketchingGuiTest, MiddleDragOrbitsAndTheWheelZooms)
{
    const V3 eye = Camera().GetEye();
    const float distance = Camera().GetTargetDistance();
    const QPoint start(view->width() / 2, view->height() / 2);
    Drag(Qt::MiddleButton, {start, start + QPoint(20, 0), start + QPoint(40, 10)});
    EXPECT_GT((Camera().GetEye() - eye).Length(), 0.1f);
    EXPECT_NEAR(Camera().GetTargetDistance(), distance, 1e-3f);  // an orbit keeps the distance
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 0u);

    // One notch away from the user zooms in by Zoom(0, 1); half a notch by half as much.
    for (int delta : {120, 60}) {
        const float before = Camera().GetTargetDistance();
        QWheelEvent wheel(QPointF(start), view->mapToGlobal(QPointF(start)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        EXPECT_NEAR(Camera().GetTargetDistance(),
                    before * std::exp(-Wml::ExtendedWmlCamera::DOLLY_RATE * float(delta) / 120.0f), 1e-3f * before);
    }
}

TEST_F(SketchingGuiTest, LoopOverAShapeOffersTheSurfaceShapesUntilTheShapeIsRemoved)
{
    shell_test::ClickMenu(frame, "Shapes", "Cylinder");
    dravvel::CSceneManager* scene = view->Managers().scene;
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    vrkui::SceneObject* cylinder = scene->GetSelection().front();
    // A tap on empty space clears the selection (and hides the tool): every shape is a candidate.
    Tap(QPoint(8, 8));
    ASSERT_TRUE(scene->GetSelection().empty());

    const QPoint centre(view->width() / 2, view->height() / 2);
    Drag(Qt::LeftButton, Loop(centre, 25));
    EXPECT_TRUE(sketch->GetAnalysis().AllStrokeSamplesHit());
    EXPECT_EQ(Suggestions(), (std::vector<std::string>{"ClearSketchButton", "BlendBlobbySweepButton",
                                                        "CutSurfaceButton", "SurfacePointsLineButton",
                                                        "BlobbySweepButton", "LinearSweepButton", "RevolutionButton",
                                                        "CutRegionButton", "VectorPolyLineButton"}));

    // "Remove" frees the shape under the sketch: the analysis no longer names it.
    scene->SelectOnly(cylinder);
    EXPECT_TRUE(RunCommand(view, ID_SCENE_REMOVE));
    EXPECT_EQ(sketch->GetAnalysis().GetFirstHitObject(), nullptr);
    EXPECT_EQ(Suggestions(), (std::vector<std::string>{"ClearSketchButton", "BlobbySweepButton", "LinearSweepButton",
                                                        "RevolutionButton"}));
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 1u);
    Frame();
}

TEST_F(SketchingGuiTest, AfterTheFirstOfTwoViewsClosesTheSecondSketchesOverItsOwnScene)
{
    const QPoint centre(view->width() / 2, view->height() / 2);
    Drag(Qt::LeftButton, Loop(centre, 60));
    EXPECT_TRUE(sketch->IsBoundTo(view));
    ASSERT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 1u);

    shell_test::ClickMenu(frame, "&Window", "&New Window");
    ASSERT_TRUE(WaitFor([this] { return frame->GetActiveView() && frame->GetActiveView() != view; }));
    CStandard3DView* second = frame->GetActiveView();
    ASSERT_TRUE(WaitFor([second] { return second->GetCamera() != nullptr; }));
    shell_test::ClickMenu(frame, "Shapes", "Cylinder");
    ASSERT_EQ(second->Managers().scene->GetSelection().size(), 1u);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(8, 8));

    // The first view's strokes were drawn over another scene: gone once the second view sketches.
    EXPECT_TRUE(sketch->IsBoundTo(second));
    EXPECT_EQ(sketch->GetStrokeFactory().GetNumStrokes(), 0u);

    QWidget* child = view->parentWidget();
    while (child && !qobject_cast<CChildFrame*>(child)) child = child->parentWidget();
    ASSERT_NE(child, nullptr);
    child->close();
    ASSERT_TRUE(WaitFor([this, second] { return frame->GetActiveView() == second; }));
    view = second;

    Drag(Qt::LeftButton, Loop(QPoint(second->width() / 2, second->height() / 2), 25));
    EXPECT_TRUE(sketch->IsBoundTo(second));
    EXPECT_TRUE(sketch->GetAnalysis().AllStrokeSamplesHit());
    EXPECT_EQ(Suggestions().size(), 9u);  // with the texture manager's cut and surface line
    second->grabFramebuffer();
}

TEST_F(SketchingGuiTest, EnableSketchingShowsTheOptionsAndChecksTheEntry)
{
    dravvel::CommandRoute route;
    view->AppendCommandRoute(route);
    EXPECT_FALSE(dravvel::RouteUpdateCommandUI(route, ID_VIEW_ENABLE_SKETCHING).checked);
    EXPECT_TRUE(dravvel::RouteUpdateCommandUI(route, ID_EDIT_CLEAR_STROKES).enabled);
    EXPECT_FALSE(dravvel::RouteUpdateCommandUI(route, ID_EDIT_POP_STROKE).enabled);
    EXPECT_TRUE(RunCommand(view, ID_VIEW_ENABLE_SKETCHING));
    EXPECT_TRUE(sketch->IsSketchingActive());
    EXPECT_TRUE(sketch->GetOptionsDialog()->isVisible());
    EXPECT_TRUE(dravvel::RouteUpdateCommandUI(route, ID_VIEW_ENABLE_SKETCHING).checked);
    EXPECT_TRUE(RunCommand(view, ID_VIEW_ENABLE_SKETCHING));
    EXPECT_FALSE(sketch->IsSketchingActive());
    EXPECT_FALSE(sketch->GetOptionsDialog()->isVisible());
}
