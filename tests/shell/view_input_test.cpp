// Mouse, keys, focus and timers on the real 3D view: events from the window system, the
// input dispatcher's consume/pass/capture/release contract, camera navigation with Alt.
#include <QAction>
#include <QFocusEvent>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <fstream>
#include <vector>

#include "debuglog/DebugLog.h"
#include "platform/CommandIds.h"
#include "platform/StatusText.h"
#include "shell/CChildFrame.h"
#include "shell/CViewController.h"
#include "shell/IAnimationTimeline.h"
#include "shell_fixture.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "wml/ExtendedWmlCamera.h"

using shell_test::ShellFixture;
using shell_test::WaitFor;
using vrkui::InputEvent;
using V = Wml::Vector3<float>;

namespace {

// Records events; answers by a rule.
struct Recorder : vrkui::IInputEventListener {
    // Every event offered to this listener, copied in dispatch order so the tests can inspect them
    // after the dispatch returns.
    std::vector<InputEvent> events;
    // The default rule passes every event on, so a Recorder stops no later listener unless a test
    // replaces the rule.
    std::function<int(const InputEvent&)> answer = [](const InputEvent&) { return vrkui::INPUT_PASS; };
    int OnInputEvent(const InputEvent& event) override
    {
        events.push_back(event);
        return answer(event);
    }
};

void ExpectNear(const V& a, const V& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.X(), b.X(), tol);
    EXPECT_NEAR(a.Y(), b.Y(), tol);
    EXPECT_NEAR(a.Z(), b.Z(), tol);
}

class ViewInputTest : public ShellFixture {
protected:
    void SetUp() override { ShellFixture::SetUp(); }
    // Take both recorders off the view's dispatcher before the shell is torn down, so the
    // dispatcher keeps no pointer to these fixture members once they are destroyed.
    void TearDown() override
    {
        view->GetInputDispatcher().RemoveInputListener(&first);
        view->GetInputDispatcher().RemoveInputListener(&second);
        ShellFixture::TearDown();
    }
    // Qt counts window rows down from the top, while input events count them up from the bottom
    // row. With a viewport 300 high, window row 20 becomes 300 - 20 - 1 = 279.
    int FlippedY(int windowY) const { return view->GetViewportHeight() - windowY - 1; }

    Recorder first, second;
};

}  // namespace

TEST(InputEventDispatcher, ConsumePassCaptureRelease)
{
    vrkui::InputEventDispatcher dispatcher;
    Recorder a, b, c;
    dispatcher.AddInputListener(&a);
    dispatcher.AddInputListener(&b);
    dispatcher.AddInputListener(&c);
    // b is already registered, so this second add changes nothing: one dispatch reaches three
    // listeners, not four.
    dispatcher.AddInputListener(&b);  // once only
    InputEvent event;
    // An event that every listener passes comes back from Dispatch as INPUT_PASS.
    EXPECT_EQ(dispatcher.Dispatch(event), vrkui::INPUT_PASS);
    EXPECT_EQ(a.events.size() + b.events.size() + c.events.size(), 3u);

    b.answer = [](const InputEvent&) { return vrkui::INPUT_CONSUME; };
    // b consumes the event, so the walk stops there and c, still holding only the event from the
    // first dispatch, is not offered this one.
    EXPECT_EQ(dispatcher.Dispatch(event), vrkui::INPUT_CONSUME);
    EXPECT_EQ(c.events.size(), 1u);

    // c captures; then a would consume everything, but only c sees events until it releases.
    b.answer = [](const InputEvent&) { return vrkui::INPUT_PASS; };
    c.answer = [](const InputEvent&) { return vrkui::INPUT_CAPTURE; };
    // Dispatch returns the capturing answer, and c becomes the captured listener.
    EXPECT_EQ(dispatcher.Dispatch(event), vrkui::INPUT_CAPTURE);
    EXPECT_EQ(dispatcher.GetCapturedListener(), &c);
    a.answer = [](const InputEvent&) { return vrkui::INPUT_CONSUME; };
    const size_t aBefore = a.events.size();
    c.answer = [](const InputEvent&) { return vrkui::INPUT_CONSUME; };
    dispatcher.Dispatch(event);
    // While c holds the capture, a is skipped even though it comes first and would consume the
    // event.
    EXPECT_EQ(a.events.size(), aBefore);
    c.answer = [](const InputEvent&) { return vrkui::INPUT_RELEASE; };
    EXPECT_EQ(dispatcher.Dispatch(event), vrkui::INPUT_RELEASE);
    EXPECT_EQ(dispatcher.GetCapturedListener(), nullptr);
    dispatcher.Dispatch(event);
    // Once c releases, the normal walk resumes and a is offered events again.
    EXPECT_EQ(a.events.size(), aBefore + 1);

    // A listener that goes away takes its capture with it.
    c.answer = [](const InputEvent&) { return vrkui::INPUT_CAPTURE; };
    a.answer = [](const InputEvent&) { return vrkui::INPUT_PASS; };
    dispatcher.Dispatch(event);
    // Removing c while it holds the capture drops the capture as well.
    dispatcher.RemoveInputListener(&c);
    EXPECT_EQ(dispatcher.GetCapturedListener(), nullptr);
}

TEST_F(ViewInputTest, LeftAndRightButtonsReachListenersWithFlippedRows)
{
    view->AddInputListener(&first);
    // Press, drag and release with the left button; each event should reach the listener with x
    // unchanged and y flipped to the bottom-up row.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(view, QPoint(14, 26));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(14, 26));
    ASSERT_EQ(first.events.size(), 3u);
    const InputEvent& press = first.events[0];
    EXPECT_EQ(press.kind, 0);
    EXPECT_EQ(press.x, 10);
    EXPECT_EQ(press.y, FlippedY(20));
    EXPECT_TRUE(press.IsLeftPress());
    // A left press carries no state for the right or other buttons, either current or previous.
    EXPECT_FALSE(press.rightDown || press.rightWasDown || press.otherDown || press.otherWasDown);
    EXPECT_TRUE(first.events[1].IsLeftDrag());
    EXPECT_EQ(first.events[1].y, FlippedY(26));
    EXPECT_TRUE(first.events[2].IsLeftRelease());
    EXPECT_EQ(first.events[2].x, 14);

    first.events.clear();
    QTest::mousePress(view, Qt::RightButton, {}, QPoint(40, 50));
    QTest::mouseMove(view, QPoint(45, 52));
    QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(45, 52));
    ASSERT_EQ(first.events.size(), 3u);
    EXPECT_TRUE(first.events[0].IsRightPress());
    EXPECT_TRUE(first.events[1].IsRightDrag());
    EXPECT_TRUE(first.events[2].IsRightRelease());
    // Likewise, a right-button stroke carries no left-button state.
    EXPECT_FALSE(first.events[0].leftDown || first.events[0].leftWasDown);

    // The middle button and plain hover moves send nothing.
    first.events.clear();
    QTest::mousePress(view, Qt::MiddleButton, {}, QPoint(40, 50));
    QTest::mouseMove(view, QPoint(60, 70));
    QTest::mouseRelease(view, Qt::MiddleButton, {}, QPoint(60, 70));
    QTest::mouseMove(view, QPoint(80, 90));
    EXPECT_TRUE(first.events.empty());
}

TEST_F(ViewInputTest, QuickSecondClickIsAnOrdinaryPress)
{
    // The view takes no double clicks: a second press soon after the first starts a new
    // stroke like any other press.
    view->AddInputListener(&first);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(int(button));
        first.events.clear();
        // A double click arrives as press, release, press, release; the view reports the second
        // press as a plain press, which gives four events.
        QTest::mouseDClick(view, button, {}, QPoint(25, 35));
        ASSERT_EQ(first.events.size(), 4u);
        const bool left = button == Qt::LeftButton;
        EXPECT_TRUE(left ? first.events[2].IsLeftPress() : first.events[2].IsRightPress());
        EXPECT_TRUE(left ? first.events[3].IsLeftRelease() : first.events[3].IsRightRelease());
        // After the whole click sequence no button is recorded as held, so no stroke is left open.
        EXPECT_FALSE(view->IsLeftButtonHeld() || view->IsRightButtonHeld());
    }
}

TEST_F(ViewInputTest, CapturingListenerGetsDragsAndReleaseUntilItReleases)
{
    // The first listener passes presses but would consume everything else.
    first.answer = [](const InputEvent& e) { return e.IsLeftPress() ? vrkui::INPUT_PASS : vrkui::INPUT_CONSUME; };
    // second captures on the left press and gives the capture back on the left release, consuming
    // the drags in between.
    second.answer = [](const InputEvent& e) {
        if (e.IsLeftPress()) return vrkui::INPUT_CAPTURE;
        return e.IsLeftRelease() ? vrkui::INPUT_RELEASE : vrkui::INPUT_CONSUME;
    };
    view->AddInputListener(&first);
    view->AddInputListener(&second);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(view, QPoint(35, 32));
    QTest::mouseMove(view, QPoint(40, 34));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(40, 34));
    // first saw only the press; both drags and the release went to second alone, because it held
    // the capture.
    EXPECT_EQ(first.events.size(), 1u);
    ASSERT_EQ(second.events.size(), 4u);
    EXPECT_TRUE(second.events[3].IsLeftRelease());
    EXPECT_EQ(view->GetInputDispatcher().GetCapturedListener(), nullptr);
    // Capture over: the first listener is offered events again.
    QTest::mousePress(view, Qt::RightButton, {}, QPoint(30, 30));
    QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(30, 30));
    // The right press and release reach first again, bringing its total to 1 + 2 = 3 events.
    EXPECT_EQ(first.events.size(), 3u);
}

TEST_F(ViewInputTest, AltDragsOrbitPanAndZoomByTheStatedAmounts)
{
    view->AddInputListener(&first);
    Wml::ExtendedWmlCamera* camera = view->GetCamera();
    // Pairs each button with the camera calls that one Alt drag step is expected to make, given
    // that step's window dx and dy.
    struct Case { Qt::MouseButton button; std::function<void(Wml::ExtendedWmlCamera&, float, float)> expected; };
    const Case cases[] = {
        {Qt::LeftButton, [](Wml::ExtendedWmlCamera& c, float dx, float dy) {
             c.OrbitLateral(-0.02f * dx);
             c.OrbitVertical(0.02f * dy);
         }},
        {Qt::MiddleButton, [](Wml::ExtendedWmlCamera& c, float dx, float dy) {
             c.PanLateral(0.01f * dx);
             c.PanVertical(0.01f * dy);
         }},
        {Qt::RightButton, [](Wml::ExtendedWmlCamera& c, float dx, float dy) { c.DollyZoom(0.07f * dx - 0.02f * dy); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        // Snapshot taken before the drag, then fed the expected calls to compute the camera the
        // drag should produce.
        Wml::ExtendedWmlCamera expected = *camera;
        QTest::keyPress(view, Qt::Key_Alt);
        QTest::mousePress(view, c.button, Qt::AltModifier, QPoint(100, 100));
        // Alt held with a button down puts the view into camera mode for the length of the drag.
        EXPECT_TRUE(view->IsCameraMode());
        QTest::mouseMove(view, QPoint(112, 95));
        QTest::mouseMove(view, QPoint(120, 104));
        QTest::mouseRelease(view, c.button, Qt::AltModifier, QPoint(120, 104));
        QTest::keyRelease(view, Qt::Key_Alt);
        EXPECT_FALSE(view->IsCameraMode());
        // The drag goes (100,100) → (112,95) → (120,104), giving the window steps (12,-5) and
        // (8,9), which are applied one at a time in the same order.
        c.expected(expected, 12.0f, -5.0f);
        c.expected(expected, 8.0f, 9.0f);
        ExpectNear(camera->GetEye(), expected.GetEye());
        ExpectNear(camera->GetTarget(), expected.GetTarget());
        ExpectNear(camera->GetUp(), expected.GetUp());
    }
    // Camera drags are not input events. The left press is not dispatched either, but the
    // release is (a listener holding a capture gets its end); right presses and releases
    // always are.
    ASSERT_EQ(first.events.size(), 3u);
    // Of the Alt-left stroke only the release reaches the listener; the middle-button stroke adds
    // nothing.
    EXPECT_TRUE(first.events[0].IsLeftRelease());
    EXPECT_TRUE(first.events[1].IsRightPress());
    EXPECT_TRUE(first.events[2].IsRightRelease());
}

TEST_F(ViewInputTest, FocusLossDuringDragDispatchesTheRelease)
{
    view->AddInputListener(&first);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 60));
    QTest::mouseMove(view, QPoint(55, 70));
    ASSERT_TRUE(view->IsLeftButtonHeld());
    // The focus goes elsewhere (sent directly: window activation is shared by every test
    // running on the display).
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &focusOut);
    // Losing focus ends the held drag, so the button no longer counts as held.
    EXPECT_FALSE(view->IsLeftButtonHeld());
    ASSERT_EQ(first.events.size(), 3u);
    EXPECT_TRUE(first.events[2].IsLeftRelease());
    // The made-up release carries the last drag position (55,70), not the press position, with its
    // row flipped like any other event.
    EXPECT_EQ(first.events[2].x, 55);
    EXPECT_EQ(first.events[2].y, FlippedY(70));
    // The late real release is ignored: the drag already ended.
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(55, 70));
    EXPECT_EQ(first.events.size(), 3u);
}

namespace {

// Counts ticks, checks that the tick counter never goes backwards, and answers with its redraw
// flag as its request for a repaint.
struct Ticker : vrkui::ITimeEventListener {
    int ticks = 0;
    bool redraw = false;
    std::int64_t last = 0;
    bool OnTimeEvent(std::int64_t counter) override
    {
        ++ticks;
        EXPECT_GE(counter, last);
        last = counter;
        return redraw;
    }
};

// Timeline of count frames that records every frame SetFrame is given, so the tests can check the
// order in which playback visits them.
struct Timeline : IAnimationTimeline {
    unsigned count = 3, current = 0;
    std::vector<unsigned> applied;
    unsigned GetFrameCount() const override { return count; }
    unsigned GetCurrentFrame() const override { return current; }
    void SetFrame(unsigned frame) override
    {
        current = frame;
        applied.push_back(frame);
    }
};

}  // namespace

TEST_F(ShellFixture, TimeListenersTickUntilOneAsksForARedraw)
{
    Ticker a, b;
    a.redraw = true;
    view->AddTimeListener(&a);
    view->AddTimeListener(&b);
    // a asks for a redraw and b does not; which of them comes first depends on where the stack
    // placed them, so the expected outcome is chosen at run time.
    Ticker& earlier = &a < &b ? a : b;
    Ticker& later = &a < &b ? b : a;
    ASSERT_TRUE(WaitFor([&] { return earlier.ticks >= 3; }));
    // Listeners are asked in pointer order and the walk stops at the first redraw request.
    if (earlier.redraw) EXPECT_EQ(later.ticks, 0);
    else EXPECT_GE(later.ticks, 2);
    // Remove both before they go out of scope, so the view keeps no pointer to them.
    view->RemoveTimeListener(&a);
    view->RemoveTimeListener(&b);
}

namespace {
// Event filter that counts paint events on the view; returning false lets each paint go on to the
// view as usual.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};
}  // namespace

TEST_F(ShellFixture, TimeTicksRedrawOnlyWhenAListenerAsks)
{
    Ticker quiet;
    view->AddTimeListener(&quiet);
    // Let paints that were already asked for go through, so they are not counted against the quiet
    // listener.
    QTest::qWait(100);  // frames already asked for are drawn
    PaintCounter counter;
    view->installEventFilter(&counter);
    ASSERT_TRUE(WaitFor([&] { return quiet.ticks >= 4; }));
    // Four ticks whose listener answered false caused no paint.
    EXPECT_EQ(counter.paints, 0);
    quiet.redraw = true;
    const int ticks = quiet.ticks;
    ASSERT_TRUE(WaitFor([&] { return quiet.ticks >= ticks + 3; }));
    // Once the listener asks for a redraw, three ticks lead to at least two paints.
    EXPECT_GE(counter.paints, 2);
    view->removeEventFilter(&counter);
    view->RemoveTimeListener(&quiet);
}

TEST_F(ShellFixture, KeyEMovesTheCameraSmoothlyOverTwentySteps)
{
    Wml::ExtendedWmlCamera* camera = view->GetCamera();
    // Pan first so the target is away from the origin; the camera move that follows must keep that
    // panned target.
    view->GetViewController()->Pan(1.0f, 0.0f);
    const float d = camera->GetTargetDistance();
    // After the move the target is expected 0.5 further along X than it was after the pan.
    const V target = camera->GetTarget() + V(0.5f, 0, 0);
    // s = -2d/√2 puts the final eye on the (-1,-1,0) diagonal at a distance of 2d from the origin;
    // with d = 5, s ≈ -7.071.
    const float s = -2.0f * d / std::sqrt(2.0f);
    // Each tick moves the camera one step and tells the view listeners.
    struct StepCounter : IViewListener {
        Wml::ExtendedWmlCamera* camera;
        std::vector<V> eyes;
        void OnViewChanged() override { eyes.push_back(camera->GetEye()); }
    } steps;
    steps.camera = camera;
    view->GetViewController()->AddViewListener(&steps);
    QTest::keyClick(view, Qt::Key_E);
    // The move runs on timer ticks, so it is still under way right after the key press.
    EXPECT_TRUE(view->IsCameraMoving());
    ASSERT_TRUE(WaitFor([&] { return !view->IsCameraMoving(); }, 5000));
    view->GetViewController()->RemoveViewListener(&steps);
    ExpectNear(camera->GetEye(), V(s, s, 0), 1e-3f);
    ExpectNear(camera->GetTarget(), target, 1e-4f);
    ASSERT_EQ(steps.eyes.size(), 20u);
    // Twenty notifications, each a step longer than 0.01, show that the motion is spread across
    // the ticks rather than made in one jump.
    for (size_t i = 1; i < steps.eyes.size(); ++i) EXPECT_GT((steps.eyes[i] - steps.eyes[i - 1]).Length(), 0.01f) << i;
}

TEST_F(ShellFixture, ResizeRetitlesFrameAndKeepsCameraViewport)
{
    QMdiSubWindow* child = frame->GetActiveChildFrame();
    // Restore the child from maximised first so the resize takes effect.
    child->showNormal();
    child->resize(500, 400);
    // The title follows the resize later, so wait until it shows the view's current viewport size.
    ASSERT_TRUE(WaitFor([&] {
        return child->windowTitle() ==
               QString("Model View : %1 x %2").arg(view->GetViewportWidth()).arg(view->GetViewportHeight());
    }));
    int x, y, w, h;
    view->GetCamera()->GetViewPort(x, y, w, h);
    EXPECT_EQ(w, view->GetViewportWidth());
    EXPECT_EQ(h, view->GetViewportHeight());
    // The aspect follows the viewport; for example, 480 by 360 gives 1.333.
    EXPECT_NEAR(view->GetCamera()->GetAspect(), float(w) / float(h), 1e-5f);
    EXPECT_FLOAT_EQ(view->GetCamera()->GetFieldOfView(), 30.0f);
    // "s" sets the frame to 652 by 511.
    QTest::keyClick(view, Qt::Key_S);
    EXPECT_EQ(child->size(), QSize(652, 511));
}

TEST_F(ShellFixture, PlaybackRestartsAtEndAndSavesNumberedFrames)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    {
        // Write the temporary root into srcroot.txt in the working directory, then reset the
        // lookup so the saved frames land under that root.
        std::ofstream out("srcroot.txt");
        out << root.path().toStdString();
    }
    dravvel::ResetResourceLookup();
    Timeline timeline;
    // The current frame equals the frame count of 3, so the timeline is at its end.
    timeline.current = 3;  // at the end: Play starts over
    view->SetAnimationTimeline(&timeline);
    dravvel::CommandActions& commands = frame->GetCommands();
    EXPECT_TRUE(commands.Execute(ID_ANIMATION_SAVE_FRAMES));
    EXPECT_TRUE(view->IsSavingFrames());
    EXPECT_TRUE(commands.Execute(ID_ANIMATION_PLAY));
    ASSERT_TRUE(WaitFor([&] { return !view->IsPlaying(); }));
    // Play started over at frame 0 and ran up to the frame count of 3, then stopped by itself.
    EXPECT_EQ(timeline.applied, (std::vector<unsigned>{0, 1, 2, 3}));
    // Three numbered files, 0000 to 0002, under animations in the temporary root.
    for (const char* name : {"frame0000.png", "frame0001.png", "frame0002.png"})
        EXPECT_TRUE(QFile::exists(root.path() + "/animations/" + name)) << name;
    QImage saved(root.path() + "/animations/frame0000.png");
    // The saved image is as wide as the view's viewport.
    EXPECT_EQ(saved.width(), view->GetViewportWidth());

    // One frame at a time; Escape stops; Rewind goes to frame 0.
    EXPECT_TRUE(commands.Execute(ID_ANIMATION_SAVE_FRAMES));
    timeline.current = 1;
    timeline.applied.clear();
    // Starting from frame 1, stepping one frame applies only frame 2.
    EXPECT_TRUE(commands.Execute(ID_ANIMATION_PLAY_ONE_FRAME));
    ASSERT_TRUE(WaitFor([&] { return !view->IsPlaying(); }));
    EXPECT_EQ(timeline.applied, std::vector<unsigned>{2});
    // A count this large keeps Play from reaching the end by itself, so only Escape can stop it.
    timeline.count = 1000000;
    EXPECT_TRUE(commands.Execute(ID_ANIMATION_PLAY));
    ASSERT_TRUE(WaitFor([&] { return timeline.current > 4; }));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->IsPlaying());
    // Comparing the frame across two waits shows that no frame is applied after Escape.
    QTest::qWait(50);
    const unsigned stoppedAt = timeline.current;
    QTest::qWait(50);
    EXPECT_EQ(timeline.current, stoppedAt);
    EXPECT_LT(stoppedAt, 1000000u);
    EXPECT_TRUE(commands.Execute(ID_ANIMATION_REWIND));
    EXPECT_EQ(timeline.current, 0u);
    view->SetAnimationTimeline(nullptr);
    // With no timeline set, the play command reports that it could not run.
    EXPECT_FALSE(commands.Execute(ID_ANIMATION_PLAY));
    // Remove srcroot.txt so later tests do not look up resources under the deleted temporary root.
    QFile::remove("srcroot.txt");
}

TEST_F(ViewInputTest, PickRayOfAnEventMatchesItsWindowPoint)
{
    view->AddInputListener(&first);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(70, 45));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(70, 45));
    ASSERT_FALSE(first.events.empty());
    V o1, d1, o2, d2;
    ASSERT_TRUE(view->GetPickRay(QPoint(70, 45), o1, d1));
    // The ray from the Qt window point and the ray from the event's flipped pixel coordinates must
    // match exactly, since the tolerance is zero.
    ASSERT_TRUE(view->GetPickRayAtPixel(first.events[0].x, first.events[0].y, o2, d2));
    ExpectNear(o1, o2, 0.0f);
    ExpectNear(d1, d2, 0.0f);
    // Upper-left of the window: the ray leans left and up of the view direction.
    EXPECT_LT(d1.X(), 0.0f);
    EXPECT_GT(d1.Y(), 0.0f);
}

TEST_F(ViewInputTest, ToggleCachingByCommandAndKey)
{
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    const bool before = caches.IsCachingEnabled();
    // Action bound to the caching toggle; RefreshAll sets its check mark from the current caching
    // state.
    QAction* action = frame->GetCommands().Action(ID_EDIT_TOGGLE_CACHING, "Toggle Caching");
    frame->GetCommands().RefreshAll();
    EXPECT_EQ(action->isChecked(), before);
    EXPECT_TRUE(frame->GetCommands().Execute(ID_EDIT_TOGGLE_CACHING));
    EXPECT_EQ(caches.IsCachingEnabled(), !before);
    EXPECT_EQ(action->isChecked(), !before);
    dravvel::DebugLogCapture log;
    // The C key toggles caching back and logs the new state as 1 or 0.
    QTest::keyClick(view, Qt::Key_C);
    EXPECT_EQ(caches.IsCachingEnabled(), before);
    EXPECT_EQ(log.Text(), std::string("Caching is ") + (before ? "1" : "0") + "\n");
}

TEST_F(ViewInputTest, BackslashTimesTemplateSamplingFromTheImagesFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath("images");
    vrkimplicit::DiscreteScalarField2D field(8, 8);
    // Fills an 8 by 8 grid with 0.1·(i+j), from 0 at (0,0) to 1.4 at (7,7), and saves it in the
    // images folder under the temporary root.
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned j = 0; j < 8; ++j) field.SetValue(i, j, 0.1f * float(i + j));
    ASSERT_TRUE(field.SaveToFile((root.path() + "/images/point.bsvalue2d").toStdString()));
    {
        std::ofstream out("srcroot.txt");
        out << root.path().toStdString();
    }
    dravvel::ResetResourceLookup();
    dravvel::DebugLogCapture log;
    QTest::keyClick(view, Qt::Key_Backslash);
    // rfind starting at position 0 checks that the log begins with "Time was ".
    EXPECT_EQ(log.Text().rfind("Time was ", 0), 0u) << log.Text();
    QFile::remove("srcroot.txt");
    // With srcroot.txt gone and the lookup reset, the file can no longer be found, and the same
    // key logs a load error.
    dravvel::ResetResourceLookup();
    dravvel::DebugLogCapture missing;
    QTest::keyClick(view, Qt::Key_Backslash);
    EXPECT_NE(missing.Text().find("Error loading file"), std::string::npos);
}
