// Command routing: the managers' order before the view, then document, child frame, main
// frame and application; the first taker stops the walk; menus show the route's state.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <string>
#include <vector>

#include "platform/CommandActions.h"
#include "platform/CommandIds.h"
#include "shell/CChildFrame.h"
#include "shell/CDravvelDoc.h"
#include "shell/CViewController.h"
#include "shell_fixture.h"
#include "wml/ExtendedWmlCamera.h"

using shell_test::ShellFixture;

namespace {

constexpr unsigned kProbe = 40001;  // an id no real target knows

// A manager stand-in: records every offer, takes the commands it is told to take.
struct StandIn : dravvel::CommandTarget {
    StandIn(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    bool OnCommand(unsigned id) override
    {
        log->push_back(name);
        return id == takes;
    }
    bool OnUpdateCommandUI(unsigned id, dravvel::CommandUIState& state) override
    {
        if (id != takes) return false;
        state.Enable(enable);
        state.SetCheck(check);
        return true;
    }
    std::string name;
    std::vector<std::string>* log;
    unsigned takes = 0;
    bool enable = true;
    bool check = false;
};

// The rendering manager offers commands to its texture manager before itself.
struct RenderingStandIn : StandIn {
    RenderingStandIn(std::vector<std::string>* l, StandIn* t) : StandIn("rendering", l), texture(t) {}
    void AppendCommandRoute(dravvel::CommandRoute& route) override
    {
        texture->AppendCommandRoute(route);
        route.push_back(this);
    }
    StandIn* texture;
};

class RoutingTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        using Slot = CStandard3DView::ManagerSlot;
        // Plugged in a different order from the route's, to show the view fixes the order.
        view->SetManagerCommandTarget(Slot::Animation, &animation);
        view->SetManagerCommandTarget(Slot::Surface, &surface);
        view->SetManagerCommandTarget(Slot::Rendering, &rendering);
        view->SetManagerCommandTarget(Slot::Scene, &scene);
        view->SetManagerCommandTarget(Slot::Sketch, &sketch);
    }
    void TearDown() override
    {
        for (int i = 0; i < int(CStandard3DView::ManagerSlot::Count); ++i)
            view->SetManagerCommandTarget(CStandard3DView::ManagerSlot(i), nullptr);
        ShellFixture::TearDown();
    }

    std::vector<std::string> log;
    StandIn sketch{"sketch", &log}, scene{"scene", &log}, texture{"texture", &log}, surface{"surface", &log},
        animation{"animation", &log};
    RenderingStandIn rendering{&log, &texture};
};

}  // namespace

TEST_F(RoutingTest, RouteRunsManagersViewDocumentFramesApplication)
{
    const dravvel::CommandRoute route = frame->BuildCommandRoute();
    CChildFrame* child = frame->GetActiveChildFrame();
    const dravvel::CommandRoute expected = {&sketch, &scene, &texture, &rendering, &surface, &animation,
                                            view, view->GetDocument(), child, frame, app.get()};
    EXPECT_EQ(route, expected);

    // Nobody takes the probe: every manager is offered it, in order, and it stays disabled.
    EXPECT_FALSE(frame->GetCommands().Execute(kProbe));
    EXPECT_EQ(log, (std::vector<std::string>{"sketch", "scene", "texture", "rendering", "surface", "animation"}));
    EXPECT_FALSE(dravvel::RouteUpdateCommandUI(route, kProbe).enabled);
}

TEST_F(RoutingTest, FirstTakerStopsTheWalk)
{
    struct Case { StandIn* taker; std::vector<std::string> offered; };
    const std::vector<Case> cases = {
        {&sketch, {"sketch"}},
        {&scene, {"sketch", "scene"}},
        {&texture, {"sketch", "scene", "texture"}},
        {&surface, {"sketch", "scene", "texture", "rendering", "surface"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taker->name);
        log.clear();
        c.taker->takes = kProbe;
        EXPECT_TRUE(frame->GetCommands().Execute(kProbe));
        EXPECT_EQ(log, c.offered);
        c.taker->takes = 0;
    }
    // A manager before the view takes a command the view also knows: the view never sees it.
    scene.takes = ID_VIEW_SHOW_HUD;
    EXPECT_TRUE(frame->GetCommands().Execute(ID_VIEW_SHOW_HUD));
    EXPECT_TRUE(view->IsShowHUD());
    scene.takes = 0;
    EXPECT_TRUE(frame->GetCommands().Execute(ID_VIEW_SHOW_HUD));
    EXPECT_FALSE(view->IsShowHUD());
}

TEST_F(RoutingTest, MenuEntriesShowTheClaimingTargetsState)
{
    QAction* action = frame->GetCommands().Action(ID_EDIT_CLEAR_STROKES);
    frame->GetCommands().RefreshAll();
    EXPECT_FALSE(action->isEnabled());  // no sketch manager yet

    sketch.takes = ID_EDIT_CLEAR_STROKES;
    sketch.check = true;
    frame->GetCommands().RefreshAll();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(action->isCheckable() && action->isChecked());

    // A claimed but disabled command is not carried out, and later targets are not asked.
    sketch.enable = false;
    log.clear();
    EXPECT_FALSE(frame->GetCommands().Execute(ID_EDIT_CLEAR_STROKES));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(action->isEnabled());

    // Clicking the real menu entry goes through the same route.
    sketch.enable = true;
    frame->GetCommands().RefreshAll();
    action->trigger();
    EXPECT_EQ(log, std::vector<std::string>{"sketch"});
}

TEST_F(ShellFixture, ViewCommandsMoveTheCameraAndShowCheckMarks)
{
    Wml::ExtendedWmlCamera* camera = view->GetCamera();
    dravvel::CommandActions& commands = frame->GetCommands();
    QAction* perspective = commands.Action(ID_VIEW_PERSPECTIVE_CAMERA, "Perspective Camera");
    commands.RefreshAll();
    EXPECT_TRUE(perspective->isChecked());
    EXPECT_TRUE(commands.Execute(ID_VIEW_PERSPECTIVE_CAMERA));
    EXPECT_FALSE(camera->GetUsePerspective());
    EXPECT_FALSE(perspective->isChecked());
    perspective->trigger();
    EXPECT_TRUE(camera->GetUsePerspective());

    view->GetViewController()->Pan(1.0f, 1.0f);
    const Wml::Vector3<float> target = camera->GetTarget();
    const float distance = camera->GetTargetDistance();
    EXPECT_TRUE(commands.Execute(ID_VIEW_TOP));
    EXPECT_NEAR(camera->GetEye().Y(), target.Y() + distance, 1e-4f);
    EXPECT_NEAR(camera->GetTarget().X(), target.X(), 1e-5f);
    EXPECT_TRUE(commands.Execute(ID_VIEW_BOTTOM));
    EXPECT_NEAR(camera->GetEye().Y(), target.Y() - distance, 1e-4f);

    // The application's own commands are live; unwired ones stay disabled.
    EXPECT_TRUE(dravvel::RouteUpdateCommandUI(frame->BuildCommandRoute(), ID_APP_ABOUT).enabled);
    EXPECT_FALSE(dravvel::RouteUpdateCommandUI(frame->BuildCommandRoute(), ID_SHAPES_POINT).enabled);
    EXPECT_FALSE(dravvel::RouteUpdateCommandUI(frame->BuildCommandRoute(), ID_EDIT_UNDO).enabled);
}
