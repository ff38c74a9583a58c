// The view assembly: its numbered steps run in order around the view's own ones, owned
// managers die after G1 and before the camera, and the view's tables (draw layers, pick
// handler, key table, view commands) run in their fixed order. Stand-ins take the managers'
// places.
#include <GL/gl.h>

#include <QOpenGLContext>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/CommandActions.h"
#include "platform/CommandIds.h"
#include "shell/CChildFrame.h"
#include "shell/CViewController.h"
#include "shell/ViewAssembly.h"
#include "shell_fixture.h"
#include "vrkblobtree/FieldCache.h"
#include "wml/ExtendedWmlCamera.h"

using dravvel::ViewManagers;
using shell_test::ShellFixture;
using shell_test::WaitFor;
using Layer = CStandard3DView::DrawLayer;
using Log = std::vector<std::string>;

namespace {

// A manager stand-in the view owns: logs its end, when the camera must still exist.
struct OwnedStandIn {
    OwnedStandIn(std::string n, Log* l, CStandard3DView* v) : name(std::move(n)), log(l), view(v) {}
    // The log entry and the camera check show when owned managers die relative to G1 and to the
    // camera.
    ~OwnedStandIn()
    {
        log->push_back("~" + name);
        EXPECT_NE(view->GetCamera(), nullptr) << name;
    }
    std::string name;
    Log* log;
    CStandard3DView* view;
};

// Logs every manager step; checks the view's own steps happened around them.
class RecordingAssembly : public dravvel::ViewAssembly {
public:
    Log log;

protected:
    void C2_SceneAndSketchManagers(CStandard3DView& view, ViewManagers&) override
    {
        Step("C2");
        // C1 is the view's own step that makes this view current, and it must run before C2.
        EXPECT_EQ(CStandard3DView::GetCurrentView(), &view);  // C1
    }
    void C3_SurfaceManager(CStandard3DView& view, ViewManagers&) override
    {
        Step("C3");
        // The view takes ownership; the closing test expects owned objects to die in reverse order
        // of making, so rendering goes before surface.
        view.Own(std::make_unique<OwnedStandIn>("surface", &log, &view));
    }
    void C4_RenderingManager(CStandard3DView& view, ViewManagers&) override
    {
        Step("C4");
        view.Own(std::make_unique<OwnedStandIn>("rendering", &log, &view));
    }
    void C5_HUDAndAnimationManagers(CStandard3DView&, ViewManagers&) override { Step("C5"); }
    void C6_ParameterEditor(CStandard3DView&, ViewManagers&) override { Step("C6"); }
    void C8_HideSketchManager(CStandard3DView&, ViewManagers&) override { Step("C8"); }
    void C9_ToolManager(CStandard3DView&, ViewManagers&) override { Step("C9"); }
    void C10_GestureEngine(CStandard3DView&, ViewManagers&) override { Step("C10"); }
    void D_DrawLayers(CStandard3DView&, ViewManagers&) override { Step("D"); }
    void M_MouseActions(CStandard3DView&, ViewManagers&) override { Step("M"); }
    void K_Keys(CStandard3DView&, ViewManagers&) override { Step("K"); }
    void V1_ViewCommands(CStandard3DView&, ViewManagers&) override { Step("V1"); }
    void I1_AuxiliaryWindows(CStandard3DView& view, ViewManagers&) override
    {
        Step("I1");
        // The camera is still null here because the view makes it in I2.
        EXPECT_EQ(view.GetCamera(), nullptr);  // I2 comes after
    }
    void I4_ContextObjects(CStandard3DView& view, ViewManagers&) override
    {
        Step("I4");
        // By I4 the view has run I2 and I3, so its controller exists, its GL context is current
        // and its own GL state (color material) is already set.
        EXPECT_NE(view.GetViewController(), nullptr);  // I2, I3
        EXPECT_EQ(QOpenGLContext::currentContext(), view.context());
        EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));  // the view's GL state first
    }
    void I5_CameraToToolManager(CStandard3DView&, ViewManagers&) override { Step("I5"); }
    void I6_SceneManagerWindow(CStandard3DView&, ViewManagers&) override { Step("I6"); }
    void I7_ManagerWindows(CStandard3DView&, ViewManagers&) override { Step("I7"); }
    void I8_ChangeListeners(CStandard3DView&, ViewManagers&) override { Step("I8"); }
    void I9_ViewAndCamera(CStandard3DView&, ViewManagers&) override { Step("I9"); }
    void I10_ViewControllerToHUD(CStandard3DView&, ViewManagers&) override { Step("I10"); }
    void I11_RootFieldAndLights(CStandard3DView&, ViewManagers&) override { Step("I11"); }
    void I12_SurfaceListeners(CStandard3DView&, ViewManagers&) override { Step("I12"); }
    void I13_InputListeners(CStandard3DView&, ViewManagers&) override { Step("I13"); }
    void I14_GestureListeners(CStandard3DView&, ViewManagers&) override { Step("I14"); }
    void I15_HUDToolbars(CStandard3DView&, ViewManagers&) override { Step("I15"); }
    void I16_TimeListeners(CStandard3DView&, ViewManagers&) override { Step("I16"); }
    void I17_BackgroundThread(CStandard3DView&, ViewManagers&) override { Step("I17"); }
    void S1_DrawingAreaSize(CStandard3DView& view, ViewManagers&, int width, int height) override
    {
        // S1 may run again on later resizes; only the first of a run of repeats is logged so that
        // the step list stays fixed.
        if (log.empty() || log.back() != "S1") Step("S1");
        int x = 0, y = 0, w = 0, h = 0;
        // The camera's viewport already holds the new size when S1 runs.
        view.GetCamera()->GetViewPort(x, y, w, h);  // the camera took the size first
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
    void G1_ReleaseGLObjects(CStandard3DView& view, ViewManagers&) override
    {
        Step("G1");
        // G1 runs with the view's context current, so GL objects can be released in it.
        EXPECT_EQ(QOpenGLContext::currentContext(), view.context());
    }

private:
    void Step(const char* name) { log.push_back(name); }
};

class AssemblyTest : public ShellFixture {
protected:
    // A further view on the document, built by the assembly.
    CChildFrame* OpenView(std::shared_ptr<dravvel::ViewAssembly> assembly)
    {
        // The assembly is set only around this one frame's creation and cleared afterwards, so
        // later frames are not built with it.
        app->SetViewAssembly(std::move(assembly));
        CChildFrame* child = app->CreateViewFrame(view->GetDocument());
        app->SetViewAssembly(nullptr);
        return child;
    }
};

// Records input events; passes them on.
struct InputRecorder : vrkui::IInputEventListener {
    std::vector<vrkui::InputEvent> events;
    int OnInputEvent(const vrkui::InputEvent& event) override
    {
        events.push_back(event);
        // INPUT_PASS lets each event go on to the listeners after this one.
        return vrkui::INPUT_PASS;
    }
};

}  // namespace

TEST_F(AssemblyTest, StepsRunInTheirNumberedOrderAndOwnedManagersDieAfterG1)
{
    auto assembly = std::make_shared<RecordingAssembly>();
    CChildFrame* child = OpenView(assembly);
    ASSERT_NE(child, nullptr);
    CStandard3DView* built = child->GetView();
    // Building finishes asynchronously, so the test waits until the camera exists and S1, the last
    // step, has been logged.
    ASSERT_TRUE(WaitFor([&] { return built->GetCamera() != nullptr && !assembly->log.empty() && assembly->log.back() == "S1"; }));
    // C1, I2 and I3 are the view's own steps, checked from inside the overrides rather than
    // logged.
    const Log steps = {"C2", "C3", "C4",  "C5",  "C6",  "C8",  "C9",  "C10", "D",   "M",   "K",   "V1",  "I1", "I4",
                       "I5", "I6", "I7",  "I8",  "I9",  "I10", "I11", "I12", "I13", "I14", "I15", "I16", "I17", "S1"};
    EXPECT_EQ(assembly->log, steps);
    EXPECT_TRUE(built->IsDeveloperMenuPruned());  // I18

    // Closing: G1 with the context current, then the owned managers, last made first.
    assembly->log.clear();
    child->close();
    // Closing is asynchronous too, so the test waits for G1 and both destructor entries.
    ASSERT_TRUE(WaitFor([&] { return assembly->log.size() >= 3; }));
    // G1 runs first, then the owned managers die in reverse order of making (C4's before C3's),
    // each finding the camera still present.
    EXPECT_EQ(assembly->log, (Log{"G1", "~rendering", "~surface"}));
}

TEST_F(ShellFixture, DrawLayersRunInTheirOrderAndTheHUDLayerFollowsShowHUD)
{
    Log log;
    auto drawer = [&log](std::string name) {
        // Each drawer logs its name and adds " normalized" when GL_NORMALIZE is on, recording the
        // GL state each layer runs with.
        return [&log, name] { log.push_back(name + (glIsEnabled(GL_NORMALIZE) ? " normalized" : "")); };
    };
    // Added out of order; the scene drawer replaces the bare scene with its own background.
    view->AddDrawer(Layer::HoverFeedback, drawer("hover"));
    view->AddDrawer(Layer::Tool, drawer("tool"));
    view->AddDrawer(Layer::HUD, drawer("hud"));
    view->AddDrawer(Layer::Sketch, drawer("sketch"));
    view->AddDrawer(Layer::SceneObjects, drawer("objects"));
    view->AddDrawer(Layer::Scene, [&log] {
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        log.push_back("scene");
    });
    view->AddDrawer(Layer::Scene, drawer("scene 2"));

    // grabFramebuffer may draw more than one frame, so only the first entries of the log are
    // compared.
    const QImage image = view->grabFramebuffer();
    // Layers run in a fixed order whatever the adding order: Scene, SceneObjects, Sketch, Tool,
    // HUD, HoverFeedback; the two Scene drawers run in the order added, and only the Tool layer
    // has GL_NORMALIZE on.
    const Log frame = {"scene", "scene 2", "objects", "sketch", "tool normalized", "hud", "hover"};
    ASSERT_GE(log.size(), frame.size());
    EXPECT_EQ(Log(log.begin(), log.begin() + frame.size()), frame);
    const QColor corner = image.pixelColor(2, 2);
    // The clear colour (0.2, 0.4, 0.6) gives 51, 102 and 153 out of 255, allowing 2 for rounding.
    EXPECT_NEAR(corner.red(), 51, 2);
    EXPECT_NEAR(corner.green(), 102, 2);
    EXPECT_NEAR(corner.blue(), 153, 2);

    // ID_VIEW_SHOW_HUD toggles the HUD; the second call below turns it back on for later tests.
    ASSERT_TRUE(view->OnCommand(ID_VIEW_SHOW_HUD));
    log.clear();
    view->grabFramebuffer();
    EXPECT_EQ(std::count(log.begin(), log.end(), "hud"), 0);
    // Hiding the HUD stops only the HUD layer; the hover layer still runs once per frame, as often
    // as the first scene drawer.
    EXPECT_EQ(std::count(log.begin(), log.end(), "hover"), std::count(log.begin(), log.end(), "scene"));
    ASSERT_TRUE(view->OnCommand(ID_VIEW_SHOW_HUD));
}

TEST_F(ShellFixture, PressesOnShapesGoToThePickHandlerInsteadOfTheListeners)
{
    InputRecorder listener;
    view->AddInputListener(&listener);
    bool hit = false;
    std::vector<bool> additive;
    Wml::Vector3<float> direction;
    // The handler gets the pick ray's origin and direction and the additive flag; its return value
    // says whether the press hit something.
    view->SetPickHandler([&](const Wml::Vector3<float>&, const Wml::Vector3<float>& d, bool add) {
        additive.push_back(add);
        direction = d;
        return hit;
    });
    const QPoint centre = view->rect().center();

    // A miss: the press reaches the listeners as before.
    QTest::mousePress(view, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(view, Qt::LeftButton, {}, centre);
    ASSERT_EQ(listener.events.size(), 2u);
    // On a miss the press goes on to the listeners, followed by the release.
    EXPECT_TRUE(listener.events[0].IsLeftPress());
    // The ray through the centre looks from the eye at the target.
    EXPECT_NEAR(direction.Z(), -1.0f, 1e-2f);

    // A hit with Ctrl (additive): only the release follows to the listeners.
    hit = true;
    listener.events.clear();
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, centre);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, centre);
    // On a hit the handler takes the press, so only the release reaches the listener.
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_TRUE(listener.events[0].IsLeftRelease());
    // The plain press passed false and the Ctrl press passed true.
    EXPECT_EQ(additive, (std::vector<bool>{false, true}));

    // The listener and the captured locals die with this test, so both are unhooked from the view.
    view->SetPickHandler(nullptr);
    view->GetInputDispatcher().RemoveInputListener(&listener);
}

TEST_F(ShellFixture, KeyActionsRunAfterTheViewsOwnKeyWithTheContextCurrent)
{
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    const bool caching = caches.IsCachingEnabled();
    Log ran;
    // Key actions run after the view's own handling of the key, with the view's context current.
    view->SetKeyAction('t', [&] { ran.push_back(QOpenGLContext::currentContext() == view->context() ? "t current" : "t"); });
    // The view's own C key toggles field caching before this action runs, so the action sees the
    // changed setting.
    view->SetKeyAction('c', [&] { ran.push_back(caches.IsCachingEnabled() != caching ? "c toggled" : "c"); });
    QTest::keyClick(view, Qt::Key_T);
    QTest::keyClick(view, Qt::Key_C);
    EXPECT_EQ(ran, (Log{"t current", "c toggled"}));

    view->SetKeyAction('t', nullptr);
    view->SetKeyAction('c', nullptr);
    QTest::keyClick(view, Qt::Key_T);
    QTest::keyClick(view, Qt::Key_C);
    // With the actions cleared nothing more is logged, while the view's own C key still toggles
    // caching; this second toggle restores the saved setting.
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(caches.IsCachingEnabled(), caching);
}

TEST_F(ShellFixture, ViewCommandsServeManagersAfterTheViewsOwnCommands)
{
    int cycled = 0;
    bool checked = false;
    // A view command pairs an execute function with an update function that fills the command's UI
    // state.
    view->SetViewCommand(ID_EDIT_CYCLE_TOOL, {[&] { return ++cycled > 0; }, [&](dravvel::CommandUIState& state) {
                                                  state.SetCheck(checked);
                                              }});
    QAction* action = frame->GetCommands().Action(ID_EDIT_CYCLE_TOOL);
    checked = true;
    // RefreshAll runs the update functions, so the command is enabled and gets its check mark from
    // checked.
    frame->GetCommands().RefreshAll();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(action->isChecked());
    action->trigger();
    EXPECT_EQ(cycled, 1);

    // The view's own command stays the view's; removing a command leaves nobody to take it.
    view->SetViewCommand(ID_VIEW_SHOW_HUD, {[] { return true; }, nullptr});
    // Execute succeeds through the view's own handler, which hides the HUD; the lambda set above
    // does not touch it.
    EXPECT_TRUE(frame->GetCommands().Execute(ID_VIEW_SHOW_HUD));
    EXPECT_FALSE(view->IsShowHUD());
    // An empty entry removes the command, and with no handler left the action is disabled and
    // Execute fails.
    view->SetViewCommand(ID_VIEW_SHOW_HUD, {});
    view->SetViewCommand(ID_EDIT_CYCLE_TOOL, {});
    frame->GetCommands().RefreshAll();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(frame->GetCommands().Execute(ID_EDIT_CYCLE_TOOL));
    EXPECT_EQ(cycled, 1);
}
