// The parameter editor in the running program: one editor per view, and the radius button
// dragged with real mouse events through the view's input and its HUD manager.
#include "hud/CHUDManager.h"
#include "sceneobjects/ParameterEditorRegistry.h"

#include "sceneobjects/sceneobject_fixture.h"
#include "shell/shell_fixture.h"

#include "platform/CommandActions.h"
#include "platform/CommandIds.h"
#include "shell/CChildFrame.h"

#include <QTest>

using namespace vrkui;
using namespace sotest;
using shell_test::ShellFixture;
using shell_test::WaitFor;

namespace {

TEST_F(ShellFixture, EveryViewHasItsOwnParameterEditorThatDiesWithIt)
{
    const std::size_t before = GetParameterEditors().Size();
    ParameterEditor* mine = GetParameterEditor(view);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetParameterEditor(view), mine);
    EXPECT_EQ(GetParameterEditor(nullptr), nullptr);

    ASSERT_TRUE(frame->GetCommands().Execute(ID_WINDOW_NEW));
    CStandard3DView* second = frame->GetActiveView();
    ASSERT_NE(second, view);
    ParameterEditor* theirs = GetParameterEditor(second);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(GetParameterEditors().Size(), before + 2);

    // Selecting in one view leaves the other view's toolbar alone.
    FramedObject shape;
    shape.AddParameter(new HeldFloat("Radius", 1.0f, 0.001f, 10.0f));
    theirs->OnSelectionChanged({&shape});
    EXPECT_EQ(theirs->GetSelectionToolbar()->GetItems().size(), 1u);
    EXPECT_TRUE(mine->GetSelectionToolbar()->GetItems().empty());

    frame->GetActiveChildFrame()->close();
    ASSERT_TRUE(WaitFor([&] { return GetParameterEditors().Size() == before + 1; }));
    EXPECT_EQ(GetParameterEditors().Find(view), mine);
}

TEST_F(ShellFixture, DraggingTheRadiusButtonWithTheMouseChangesTheRadius)
{
    ParameterEditor* editor = GetParameterEditor(view);
    dravvel::CHUDManager hud;
    hud.SetViewController(view->GetViewController());
    hud.OnViewChanged();
    hud.AddItem(editor->GetSelectionToolbar());
    view->AddInputListener(&hud);

    FramedObject shape;
    HeldFloat* radius = new HeldFloat("Radius", 1.0f, 0.001f, 10000.0f);
    shape.AddParameter(radius);
    editor->OnSelectionPicked({&shape});
    HUDButton* button = editor->FindButton("RadiusButton");
    ASSERT_EQ(editor->GetSelectionToolbar()->GetItems(), (std::vector<HUDItem*>{button}));

    // HUD space back to widget pixels (y from the top).
    const Wml::Vector2f origin = hud.PixelToHUD(0, 0), unit = hud.PixelToHUD(1, 1) - origin;
    const Wml::Vector2f centre = button->GetBox().Center();
    const QPoint press(int(std::lround((centre.X() - origin.X()) / unit.X())),
                       view->height() - int(std::lround((centre.Y() - origin.Y()) / unit.Y())));
    ASSERT_TRUE(view->rect().contains(press));

    QTest::mousePress(view, Qt::LeftButton, {}, press);
    ASSERT_EQ(hud.GetCapturedItem(), button);
    QTest::mouseMove(view, press + QPoint(30, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, press + QPoint(30, 0));
    view->GetInputDispatcher().RemoveInputListener(&hud);

    // 30 pixels to the right in HUD units, times the step one falloff from the minimum.
    const float dx = 30.0f * unit.X();
    EXPECT_GT(radius->m_held, 1.0f);
    EXPECT_NEAR(radius->m_held, 1.0f + dx * editor->FindHandler("RadiusButton")->StepAt(0.999f), 1e-4f);
    hud.RemoveItem(editor->GetSelectionToolbar());
}

}  // namespace
