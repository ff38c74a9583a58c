// The HUD manager of one view on a real camera controller (800 x 600 pixels): the pixel
// mapping, presses and drags on the camera buttons, taps on the view-direction pop-up, the V
// that brings the view toolbar back, anchors, a hidden HUD and rebinding.
#include "hud/CHUDManager.h"

#include "hud/hud_fixture.h"
#include "shell/CViewController.h"
#include "shell/InputEventDispatcher.h"
#include "sketch/GestureEngine.h"
#include "wml/ExtendedWmlCamera.h"

#include <cmath>
#include <memory>

using dravvel::CHUDManager;
using vrkui::InputEvent;
using Wml::Vector2f;
using V3 = Wml::Vector3<float>;

namespace {

struct CountingListener : IViewListener {
    int count = 0;
    void OnViewChanged() override { ++count; }
};

class HUDManagerTest : public ::testing::Test {
protected:
    // The camera is declared before the controller, so it is constructed first and the controller
    // receives the address of a live camera; the 800 x 600 viewport gives an aspect of 4/3, so HUD
    // x runs from -4/3 to 4/3 and y from -1 to 1.
    HUDManagerTest() : camera(1, 1), controller(&camera)
    {
        dravvel_test::UseSourceIcons();
        camera.SetTargetFrame(V3(0, 0, 5), V3(-1, 0, 0), V3(0, 1, 0), V3(0, 0, 0));
        camera.SetViewPort(0, 0, 800, 600);
        // The manager is created and bound only after the viewport is set; the expectations below
        // (a half width of 4/3, the toolbar position) depend on that 800 x 600 size.
        hud = std::make_unique<CHUDManager>();
        hud->SetViewController(&controller);
        // Every redraw request increments the counter, which the pop-up test uses to check that a
        // tap changed something.
        hud->SetRedrawRequest([this] { ++redraws; });
        controller.AddViewListener(&viewListener);
    }

    // HUD point to the view pixel under it (y from the bottom).
    Vector2f Pixel(const Vector2f& p) const
    {
        // Inverse of PixelToHUD for this viewport: 600 pixels span 2 HUD units, so one unit is 300
        // pixels, and x is shifted by the half width; for example HUD (0, 0) gives pixel (400,
        // 300) and (-4/3, -1) gives (0, 0).
        return Vector2f((p.X() + 4.0f / 3.0f) * 300.0f, (p.Y() + 1.0f) * 300.0f);
    }
    static Vector2f Centre(const vrkui::HUDItem* item)
    {
        return Vector2f(0.5f * (item->GetBox().Min[0] + item->GetBox().Max[0]),
                        0.5f * (item->GetBox().Min[1] + item->GetBox().Max[1]));
    }
    // Each pixel coordinate is rounded to the nearest integer; the two flags encode the phase,
    // with (true, false) a press, (true, true) a drag and (false, true) a release.
    static InputEvent Event(const Vector2f& pixel, bool down, bool wasDown)
    {
        InputEvent e;
        e.x = int(std::lround(pixel.X()));
        e.y = int(std::lround(pixel.Y()));
        e.leftDown = down;
        e.leftWasDown = wasDown;
        return e;
    }
    // Taps the pixel under the item's centre and returns whether the manager handled the tap.
    bool Tap(const vrkui::HUDItem* item) { return hud->OnTapGesture(Pixel(Centre(item))); }

    Wml::ExtendedWmlCamera camera;
    CViewController controller;
    // Held by pointer so that the rebinding test can destroy the manager while the controller,
    // camera and listener are still alive.
    std::unique_ptr<CHUDManager> hud;
    // Counts the view changes the first controller reports, letting tests tell which camera a HUD
    // action moved.
    CountingListener viewListener;
    int redraws = 0;
};

}  // namespace

TEST_F(HUDManagerTest, PixelsMapToHUDSpaceAndAZeroViewportKeepsTheMapping)
{
    EXPECT_NEAR(hud->GetHalfWidth(), 4.0f / 3.0f, 1e-6f);
    // The far corner maps to (4/3, 1) and the middle of the view maps to the origin.
    const Vector2f corner = hud->PixelToHUD(0, 0), far = hud->PixelToHUD(800, 600), middle = hud->PixelToHUD(400, 300);
    EXPECT_NEAR(corner.X(), -4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(corner.Y(), -1.0f, 1e-5f);
    EXPECT_NEAR(far.X(), 4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(far.Y(), 1.0f, 1e-5f);
    EXPECT_NEAR(middle.X(), 0.0f, 1e-5f);

    // A zero-sized viewport must not change the mapping: the manager is expected to keep the
    // previous one and not divide by a zero height.
    camera.SetViewPort(0, 0, 0, 0);
    controller.NotifyViewChanged();
    EXPECT_EQ(hud->PixelToHUD(400, 300), middle);
    EXPECT_TRUE(std::isfinite(hud->GetHalfWidth()));
}

TEST_F(HUDManagerTest, BuiltInToolbarHangsFromTheTopWithItsButtonsInOrder)
{
    vrkui::HUDToolbar* toolbar = hud->GetViewToolbar();
    // Before anything is added, the built-in view toolbar is the manager's only top-level item.
    ASSERT_EQ(hud->GetItems().size(), 1u);
    EXPECT_EQ(hud->GetItems()[0], toolbar);
    EXPECT_EQ(toolbar->GetName(), "ViewToolbar");
    // The toolbar's lower-left corner sits at (-0.2, 0.875), near the top edge of the HUD, which
    // is at y = 1.
    EXPECT_NEAR(toolbar->GetBox().Min[0], -0.2f, 1e-6f);
    EXPECT_NEAR(toolbar->GetBox().Min[1], 0.875f, 1e-6f);
    ASSERT_EQ(toolbar->GetItems().size(), 4u);
    EXPECT_EQ(toolbar->GetItems()[0]->GetName(), "ZoomButton");
    EXPECT_EQ(toolbar->GetItems()[1]->GetName(), "PanButton");
    EXPECT_EQ(toolbar->GetItems()[2]->GetName(), "OrbitButton");
    EXPECT_EQ(toolbar->GetItems()[3], hud->GetViewDirectionPopUp());
    const char* names[] = {"ViewFrontButton", "ViewBackButton", "ViewTopButton",
                           "ViewBottomButton", "ViewLeftButton", "ViewRightButton"};
    for (int i = 0; i < CHUDManager::DIRECTION_COUNT; ++i) {
        EXPECT_EQ(hud->GetViewDirectionButton(i)->GetName(), names[i]);
        // The direction buttons are crossable but not clickable, so they react to a tap or
        // crossing and not to a plain click.
        EXPECT_TRUE(hud->GetViewDirectionButton(i)->IsCrossable());
        EXPECT_FALSE(hud->GetViewDirectionButton(i)->IsClickable());
    }
    // Index 0, the front view, is the pop-up's first selection.
    EXPECT_EQ(hud->GetViewDirectionPopUp()->GetSelected(), 0);
}

TEST_F(HUDManagerTest, PressOnEmptyHUDReachesTheGestureEngine)
{
    vrkui::GestureEngine engine;
    vrkui::InputEventDispatcher dispatcher;
    // The HUD is registered before the gesture engine, so it sees each event first and the engine
    // receives only what the HUD passes on.
    dispatcher.AddInputListener(hud.get());
    dispatcher.AddInputListener(&engine);
    // A press away from every HUD item passes, and in the dispatcher that lets the engine capture
    // the press and begin a stroke.
    EXPECT_EQ(hud->OnInputEvent(Event(Vector2f(400, 300), true, false)), vrkui::INPUT_PASS);
    EXPECT_EQ(dispatcher.Dispatch(Event(Vector2f(400, 300), true, false)), vrkui::INPUT_CAPTURE);
    EXPECT_EQ(dispatcher.GetCapturedListener(), &engine);
    EXPECT_NE(engine.GetCurrentStroke(), nullptr);
}

TEST_F(HUDManagerTest, ZoomButtonDragZoomsByTenTimesTheHUDMovement)
{
    const Vector2f start = Pixel(Centre(hud->GetZoomButton()));
    EXPECT_EQ(hud->OnInputEvent(Event(start, true, false)), vrkui::INPUT_CAPTURE);
    EXPECT_EQ(hud->GetCapturedItem(), hud->GetZoomButton());
    // A copy of the camera taken before the drag replays the zooms the drag should cause, so the
    // result is compared against the camera's own DollyZoom.
    Wml::ExtendedWmlCamera expected = camera;
    const int changesBefore = viewListener.count;
    // Each drag event lies 30 and 12 pixels beyond the previous one, so every step moves by the
    // same amount and causes exactly one view change.
    for (int step = 1; step <= 3; ++step) {
        const Vector2f pixel = start + Vector2f(30.0f * step, 12.0f * step);
        EXPECT_EQ(hud->OnInputEvent(Event(pixel, true, true)), vrkui::INPUT_CONSUME);
        // 30 and 12 pixels are 0.1 and 0.04 HUD units: Zoom(1.0, 0.4) per step.
        expected.DollyZoom(10.0f * (0.1f + 0.04f));
    }
    EXPECT_EQ(viewListener.count - changesBefore, 3);
    EXPECT_NEAR(camera.GetTargetDistance(), expected.GetTargetDistance(), 1e-4f);
    EXPECT_LT(camera.GetTargetDistance(), 5.0f);
    // The release ends the capture and unpresses the button.
    EXPECT_EQ(hud->OnInputEvent(Event(start, false, true)), vrkui::INPUT_RELEASE);
    EXPECT_EQ(hud->GetCapturedItem(), nullptr);
    EXPECT_FALSE(hud->GetZoomButton()->IsPressed());
    // Drags and releases with nothing captured pass.
    EXPECT_EQ(hud->OnInputEvent(Event(start, true, true)), vrkui::INPUT_PASS);
    EXPECT_EQ(hud->OnInputEvent(Event(start, false, true)), vrkui::INPUT_PASS);
}

TEST_F(HUDManagerTest, PanAndOrbitButtonsMoveTheCamera)
{
    // The camera is not reset between the two buttons; each button's movement is measured against
    // the eye position at the start of its own drag.
    for (vrkui::HUDButton* button : {hud->GetPanButton(), hud->GetOrbitButton()}) {
        SCOPED_TRACE(button->GetName());
        const V3 eye = camera.GetEye();
        const Vector2f start = Pixel(Centre(button));
        hud->OnInputEvent(Event(start, true, false));
        // A drag of 30 pixels to the right is 0.1 HUD units, which is expected to move the eye by
        // more than 0.05.
        hud->OnInputEvent(Event(start + Vector2f(30, 0), true, true));
        hud->OnInputEvent(Event(start + Vector2f(30, 0), false, true));
        EXPECT_GT((camera.GetEye() - eye).Length(), 0.05f);
    }
}

TEST_F(HUDManagerTest, TopButtonOfTheClosedPopUpWorksOnlyAfterOpening)
{
    vrkui::HUDPopUpToolbar* popUp = hud->GetViewDirectionPopUp();
    vrkui::HUDButton* top = hud->GetViewDirectionButton(CHUDManager::TOP);
    const Wml::AxisAlignedBox2f frontBox = hud->GetViewDirectionButton(CHUDManager::FRONT)->GetBox();
    // Closed: the top button is not shown, so a tap where it would be does nothing.
    const Vector2f below(Centre(hud->GetViewDirectionButton(CHUDManager::FRONT)).X(), frontBox.Min[1] - 0.35f);
    EXPECT_FALSE(hud->OnTapGesture(Pixel(below)));
    EXPECT_EQ(redraws, 0);

    // A tap on the down arrow opens it.
    EXPECT_TRUE(Tap(popUp->GetDownArrow()));
    EXPECT_TRUE(popUp->IsOpen());
    EXPECT_EQ(redraws, 1);

    // Tapping Top sets the top view and closes the pop-up with Top now shown first.
    EXPECT_TRUE(Tap(top));
    EXPECT_FALSE(popUp->IsOpen());
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(popUp->GetSelected(), int(CHUDManager::TOP));
    // After the selection, the top button takes over the box the front button held when the pop-up
    // was closed.
    dravvel_test::ExpectBox(top->GetBox(), frontBox.Min[0], frontBox.Max[0], frontBox.Min[1], frontBox.Max[1]);
    const V3 view = camera.GetEye() - camera.GetTarget();
    // A top view puts the eye straight above the target at the same distance of 5: the view vector
    // is (0, 5, 0).
    EXPECT_NEAR(view.Y(), 5.0f, 1e-4f);
    EXPECT_NEAR(view.X(), 0.0f, 1e-4f);
    EXPECT_NEAR(view.Z(), 0.0f, 1e-4f);
}

TEST_F(HUDManagerTest, ClosedViewToolbarComesBackWithAVAtItsFirstPoint)
{
    vrkui::HUDToolbar* toolbar = hud->GetViewToolbar();
    // The close button hides the whole view toolbar, including its camera buttons.
    EXPECT_TRUE(Tap(toolbar->GetCloseButton()));
    EXPECT_FALSE(toolbar->IsVisible());
    // Invisible: the camera buttons take no press any more.
    EXPECT_EQ(hud->OnInputEvent(Event(Pixel(Centre(hud->GetZoomButton())), true, false)), vrkui::INPUT_PASS);

    // A V whose ends are 60 pixels apart on the same row shows the toolbar again, with its
    // lower-left corner at the HUD point of the first end.
    const Vector2f ends[2] = {Vector2f(200, 400), Vector2f(260, 400)};
    EXPECT_TRUE(hud->OnVGesture(ends));
    EXPECT_TRUE(toolbar->IsVisible());
    const Vector2f corner = hud->PixelToHUD(200, 400);
    EXPECT_NEAR(toolbar->GetBox().Min[0], corner.X(), 1e-5f);
    EXPECT_NEAR(toolbar->GetBox().Min[1], corner.Y(), 1e-5f);
    // An empty scribble box is not handled.
    EXPECT_FALSE(hud->OnScribbleGesture(Wml::Box2<float>()));
}

TEST_F(HUDManagerTest, AnchoredToolbarsFollowTheirEdgeOnResize)
{
    struct Case {
        int anchor;
        int width, height;
    } cases[] = {{vrkui::HUDItem::ANCHOR_RIGHT, 1000, 500}, {vrkui::HUDItem::ANCHOR_LEFT, 640, 640},
                 {vrkui::HUDItem::ANCHOR_BOTTOM, 300, 900}, {vrkui::HUDItem::ANCHOR_NONE, 1200, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        // The toolbar is a local of the loop body, created fresh for each case at (0.3, 0.2)
        // before its anchor is set.
        vrkui::HUDToolbar toolbar("Anchored", true, vrkui::HUDToolbar::VERTICAL);
        toolbar.SetPosition(0.3f, 0.2f, false);
        toolbar.SetAnchor(c.anchor);
        hud->AddItem(&toolbar);
        const Wml::AxisAlignedBox2f before = toolbar.GetBox();
        camera.SetViewPort(0, 0, c.width, c.height);
        controller.NotifyViewChanged();
        // After the resize, the HUD's half width equals the new aspect.
        const float aspect = float(c.width) / float(c.height);
        const Wml::AxisAlignedBox2f& box = toolbar.GetBox();
        switch (c.anchor) {
        case vrkui::HUDItem::ANCHOR_RIGHT:
            EXPECT_NEAR(box.Max[0], aspect, 1e-5f);
            EXPECT_NEAR(box.Min[1], before.Min[1], 1e-6f);
            break;
        case vrkui::HUDItem::ANCHOR_LEFT:
            // A left-anchored box stays one pixel inside the edge: 2 * aspect / width is one pixel
            // in HUD units, so at 640 x 640 Min[0] is -1 + 2/640 = -0.996875.
            EXPECT_NEAR(box.Min[0], -aspect + 2.0f * aspect / c.width, 1e-5f);
            break;
        case vrkui::HUDItem::ANCHOR_BOTTOM:
            // A bottom-anchored box likewise stays one pixel above the bottom: at 300 x 900 Min[1]
            // is -1 + 2/900.
            EXPECT_NEAR(box.Min[1], -1.0f + 2.0f / c.height, 1e-5f);
            EXPECT_NEAR(box.Min[0], before.Min[0], 1e-6f);
            break;
        default:
            EXPECT_EQ(box.Min[0], before.Min[0]);
            EXPECT_EQ(box.Min[1], before.Min[1]);
        }
        // Dragging it by its handle snaps it back along the anchored axis.
        toolbar.SetPosition(-0.5f, -0.5f, true);
        const Wml::AxisAlignedBox2f moved = toolbar.GetBox();
        toolbar.GetCloseButton()->MouseDown(Centre(toolbar.GetCloseButton()));
        toolbar.GetCloseButton()->MouseDrag(Centre(toolbar.GetCloseButton()));
        if (c.anchor == vrkui::HUDItem::ANCHOR_RIGHT) {
            EXPECT_NEAR(toolbar.GetBox().Max[0], aspect, 1e-5f);
        } else if (c.anchor == vrkui::HUDItem::ANCHOR_NONE) {
            EXPECT_EQ(toolbar.GetBox().Min[0], moved.Min[0]);
        }
        // Removed before the iteration ends, because the manager holds the address of this local
        // toolbar.
        hud->RemoveItem(&toolbar);
    }
}

TEST_F(HUDManagerTest, HiddenHUDTakesNoPressesOrGestures)
{
    // While hidden, the manager passes presses and declines taps and V gestures, so the toolbar's
    // close button cannot hide the toolbar.
    hud->SetShown(false);
    EXPECT_EQ(hud->OnInputEvent(Event(Pixel(Centre(hud->GetZoomButton())), true, false)), vrkui::INPUT_PASS);
    EXPECT_FALSE(Tap(hud->GetViewToolbar()->GetCloseButton()));
    EXPECT_TRUE(hud->GetViewToolbar()->IsVisible());
    const Vector2f ends[2] = {Vector2f(200, 400), Vector2f(260, 400)};
    EXPECT_FALSE(hud->OnVGesture(ends));
    hud->SetShown(true);
    // Showing the HUD again restores press capture on the zoom button.
    EXPECT_EQ(hud->OnInputEvent(Event(Pixel(Centre(hud->GetZoomButton())), true, false)), vrkui::INPUT_CAPTURE);
}

TEST_F(HUDManagerTest, TopDrawnItemAnswersFirst)
{
    // A crossable button lying over the zoom button, added later, so drawn on top.
    std::unique_ptr<vrkui::HUDButton> over(dravvel_test::MakeButton("Over", "cancel.png", true, true));
    // The new button covers the zoom button exactly, so only draw order decides which one answers.
    over->SetBox(hud->GetZoomButton()->GetBox());
    hud->AddItem(over.get());
    // A second AddItem of the same pointer is ignored: the built-in toolbar and the button make
    // two items.
    hud->AddItem(over.get());
    EXPECT_EQ(hud->GetItems().size(), 2u);
    EXPECT_EQ(hud->OnInputEvent(Event(Pixel(Centre(over.get())), true, false)), vrkui::INPUT_CAPTURE);
    EXPECT_EQ(hud->GetCapturedItem(), over.get());
    // The release ends the capture before the button is removed and then freed at the end of the
    // scope.
    hud->OnInputEvent(Event(Pixel(Centre(over.get())), false, true));
    hud->RemoveItem(over.get());
}

TEST_F(HUDManagerTest, RebindingAndDestructionTakeTheHandlersOffSharedToolbars)
{
    // A toolbar that outlives the manager, like the process-wide suggestion toolbar.
    vrkui::HUDToolbar shared("Shared", true, vrkui::HUDToolbar::HORIZONTAL);
    hud->AddItem(&shared);
    // The second camera starts as a copy of the first, so both have the same target distance
    // before the zoom drag.
    Wml::ExtendedWmlCamera camera2 = camera;
    CViewController controller2(&camera2);
    CountingListener second;
    controller2.AddViewListener(&second);
    // After rebinding, view changes, including those caused by moving the shared toolbar, must
    // reach only the second controller.
    hud->SetViewController(&controller2);

    const int firstBefore = viewListener.count;
    vrkui::HUDButton* handle = shared.GetCloseButton();
    handle->MouseDown(Centre(handle));
    // Dragging the handle by 0.1 HUD units moves the shared toolbar, which is reported as one view
    // change on the second controller.
    handle->MouseDrag(Centre(handle) + Vector2f(0.1f, 0.0f));
    EXPECT_EQ(viewListener.count, firstBefore);
    EXPECT_EQ(second.count, 1);  // the move

    // The zoom button now drives the second camera only.
    const float distance = camera.GetTargetDistance();
    const Vector2f start = Pixel(Centre(hud->GetZoomButton()));
    hud->OnInputEvent(Event(start, true, false));
    hud->OnInputEvent(Event(start + Vector2f(30, 0), true, true));
    hud->OnInputEvent(Event(start + Vector2f(30, 0), false, true));
    // The first camera keeps its exact distance, so the rebound manager no longer drives it.
    EXPECT_EQ(camera.GetTargetDistance(), distance);
    EXPECT_NE(camera2.GetTargetDistance(), distance);

    const int secondBefore = second.count;
    hud.reset();
    // The dead manager's listener is gone from the toolbar and from the controller.
    handle->MouseDrag(Centre(handle) + Vector2f(0.2f, 0.0f));
    handle->MouseUp();
    EXPECT_EQ(second.count, secondBefore);
    // The second controller still notifies its own listener, and the first controller's listener
    // has seen nothing since the rebinding.
    controller2.NotifyViewChanged();
    EXPECT_EQ(second.count, secondBefore + 1);
    EXPECT_EQ(viewListener.count, firstBefore);
}
