// Undo and redo in the program's own window with real mouse and key events: a point from
// "Shapes", dragged with the move tool; Ctrl+Z puts node and mesh back, Ctrl+Shift+Z and
// Ctrl+Y redo; Ctrl+Z in the parameters bar's editor edits only its text; closing asks to
// save changes, and does not after a save.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "assembly/StandardViewAssembly.h"
#include "history/SceneHistory.h"
#include "panels/CParametersDialogBar.h"
#include "platform/CommandActions.h"
#include "platform/CommandIds.h"
#include "platform/FileDialog.h"
#include "scene/CSceneManager.h"
#include "shell/CChildFrame.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "surface/surface_fixtures.h"
#include "tools/Tool3DManager.h"
#include "wml/ExtendedWmlCamera.h"

using shell_test::WaitFor;
using V3 = Wml::Vector3f;

namespace {

// Vertex count and bounds of the surface mesh, taken to compare the drawn shape before a drag,
// after it, and after undo and redo.
struct MeshLook {
    unsigned vertices = 0;
    V3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
};

// Each test starts the whole program in a private working directory; a responder records every
// message box as "title: text" in questions and returns answer instead of showing it.
class HistoryGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        dravvel::SetMessageResponder([this](const dravvel::MessageRequest& request) {
            questions.push_back((request.title + ": " + request.text).toStdString());
            return answer;
        });
        shell_test::StartProgram(dravvel::MakeStandardViewAssembly(), app, frame, view);
        // StartProgram reports its failures with ASSERT, which only leave StartProgram itself;
        // HasFatalFailure stops SetUp here as well.
        ASSERT_FALSE(HasFatalFailure());
        scene = dravvel::GetSceneManager(view);
        tools = view->Managers().tools;
        surface = view->Managers().surface;
        ASSERT_TRUE(scene && tools && surface);
        // Shortcuts need an active window.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    void TearDown() override
    {
        // The program is destroyed before the responders are cleared and the directory removed, so
        // anything it asks or writes while closing still finds them.
        app.reset();
        dravvel::SetMessageResponder({});
        dravvel::SetFileDialogResponder({});
        directory.reset();
    }

    // Turns a point in the active tool's local frame into a window pixel: ToolSpace gives
    // position, orientation and projection depth; the point is scaled by depth / -z about the
    // viewport centre, and y is flipped because Qt counts rows from the top. A point with x = y =
    // 0 lands on the centre.
    QPoint ToolPixel(const V3& local)
    {
        vrkui::ToolSpace space;
        EXPECT_TRUE(space.Compute(*view->GetCamera(), tools->GetActiveTool()->GetFrame().Origin()));
        const V3 p = space.position + space.orientation * local;
        const float x = p.X() * space.depth / -p.Z() + 0.5f * float(space.viewport.width);
        const float yUp = p.Y() * space.depth / -p.Z() + 0.5f * float(space.viewport.height);
        return QPoint(int(std::lround(x)), int(std::lround(float(space.viewport.height) - yUp)));
    }
    MeshLook Mesh()
    {
        // grabFramebuffer renders the view first, so the mesh is read after a paint.
        view->grabFramebuffer();
        MeshLook look;
        const vrkimplicit::IMesh& mesh = surfacetest::Surface(*surface)->Mesh();
        look.vertices = mesh.GetNumVertices();
        surfacetest::MeshBounds(mesh, look.min, look.max);
        return look;
    }
    void Press(unsigned id, int key, Qt::KeyboardModifiers modifiers)
    {
        shell_test::PressShortcut(frame, view, id, key, modifiers);
    }
    // Edits reach the history through the event loop, so tests wait for this count to reach a
    // number rather than reading it once.
    std::size_t Undos() { return scene->GetHistory().GetUndoCount(); }
    void Screenshot(const char* name)
    {
        // Screenshots go under directory->Previous(), not into the private directory that TearDown
        // removes.
        view->grabFramebuffer().save(directory->Previous() + "/" + name);
    }

    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    dravvel::CSceneManager* scene = nullptr;
    vrkui::Tool3DManager* tools = nullptr;
    dravvel::CSurfaceManager* surface = nullptr;
    std::vector<std::string> questions;
    // Cancel by default, so a question that is asked leaves everything open.
    dravvel::MessageAnswer answer = dravvel::MessageAnswer::Cancel;
};

TEST_F(HistoryGuiTest, ADragIsUndoneAndRedoneWithTheKeys)
{
    // Making the point is the first undo step; the mesh must already have vertices before the
    // drag.
    shell_test::ClickMenu(frame, "Shapes", "Point");
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    vrkui::SceneObject* point = scene->GetSelection().front();
    ASSERT_TRUE(WaitFor([this] { return Undos() == 1; }));
    const V3 start = point->GetFrame().Origin();
    const MeshLook before = Mesh();
    ASSERT_GT(before.vertices, 0u);

    // The handle at local (75, 0, 0) is pressed, moved in 10-pixel steps to 50 pixels right and
    // released, one drag that must add exactly one step (Undos from 1 to 2).
    const QPoint handle = ToolPixel(V3(75, 0, 0));
    QTest::mousePress(view, Qt::LeftButton, {}, handle);
    for (int dx = 10; dx <= 50; dx += 10) QTest::mouseMove(view, handle + QPoint(dx, 0), 10);
    QTest::mouseRelease(view, Qt::LeftButton, {}, handle + QPoint(50, 0), 10);
    ASSERT_TRUE(WaitFor([this] { return Undos() == 2; }));
    const V3 moved = point->GetFrame().Origin();
    ASSERT_GT(moved.X() - start.X(), 0.05f);
    const MeshLook dragged = Mesh();
    // Dragging right must move the mesh's right edge by more than 0.05, not just the point's
    // origin.
    EXPECT_GT(dragged.max.X(), before.max.X() + 0.05f);
    Screenshot("undo_dragged.png");

    Press(ID_EDIT_UNDO, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([this] { return Undos() == 1; }));
    // Undo must restore the origin exactly and keep the point as the only selection, and the mesh
    // must return to the same vertex count and to bounds within 1e-5.
    EXPECT_EQ(point->GetFrame().Origin(), start);
    EXPECT_EQ(scene->GetSelection(), std::vector<vrkui::SceneObject*>{point});
    const MeshLook undone = Mesh();
    EXPECT_EQ(undone.vertices, before.vertices);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(undone.min[k], before.min[k], 1e-5f);
        EXPECT_NEAR(undone.max[k], before.max[k], 1e-5f);
    }
    Screenshot("undo_undone.png");

    // Both redo shortcuts are tried, with an undo between them; each must bring the origin back to
    // moved exactly.
    Press(ID_EDIT_REDO, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([this] { return Undos() == 2; }));
    EXPECT_EQ(point->GetFrame().Origin(), moved);
    Press(ID_EDIT_UNDO, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([this] { return Undos() == 1; }));
    Press(ID_EDIT_REDO, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([this] { return Undos() == 2; }));
    EXPECT_EQ(point->GetFrame().Origin(), moved);
    EXPECT_NEAR(Mesh().max.X(), dragged.max.X(), 1e-5f);
    Screenshot("undo_redone.png");
}

TEST_F(HistoryGuiTest, CtrlZInTheParametersEditorEditsOnlyItsText)
{
    shell_test::ClickMenu(frame, "Shapes", "Point");
    ASSERT_TRUE(WaitFor([this] { return Undos() == 1; }));
    // The Radius row is found by the text in column 1 and waited for, since the list may not show
    // the new point's parameters at once.
    QTableWidget* list = dravvel::CParametersDialogBar::Get()->GetList();
    int row = -1;
    ASSERT_TRUE(WaitFor([&] {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 1) && list->item(r, 1)->text() == "Radius") row = r;
        return row >= 0;
    }));
    list->scrollToItem(list->item(row, 0));
    // Clicking column 0 of that row opens a line editor, which is then found as a visible child of
    // the list's viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 0)).center());
    QLineEdit* edit = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (edit = list->viewport()->findChild<QLineEdit*>()) && edit->isVisible(); }));
    const QString original = edit->text();
    edit->selectAll();
    QTest::keyClicks(edit, "0.75");
    ASSERT_EQ(edit->text(), "0.75");
    // Ctrl+Z typed in the editor must change only its text: the history stays at one step and the
    // scene still lists 3 objects.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_NE(edit->text(), "0.75");
    EXPECT_EQ(Undos(), 1u);
    EXPECT_EQ(scene->GetSceneObjectManager().GetObjects().size(), 3u);
    QTest::keyClick(edit, Qt::Key_Escape);
}

TEST_F(HistoryGuiTest, ClosingAsksAfterAnEditAndNotAfterASave)
{
    shell_test::ClickMenu(frame, "Shapes", "Point");
    ASSERT_TRUE(WaitFor([this] { return Undos() == 1; }));
    CChildFrame* child = frame->GetActiveChildFrame();
    ASSERT_NE(child, nullptr);
    QAction* close = nullptr;
    // The child window's Close is looked up in its system menu by its text, so the test closes it
    // the way the menu would.
    for (QAction* action : child->systemMenu()->actions())
        if (action->text() == "&Close") close = action;
    ASSERT_NE(close, nullptr);

    // The window's Close and the program's Exit ask; Cancel keeps everything open.
    answer = dravvel::MessageAnswer::Cancel;
    // With answer Cancel, Close asks once, Exit asks a second time, and the frame stays visible
    // with the same active view.
    close->trigger();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Kelmora: Save changes to the scene?");
    shell_test::ClickMenu(frame, "&File", "E&xit");
    EXPECT_EQ(questions.size(), 2u);
    QTest::qWait(50);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->GetActiveView(), view);

    // After a save nothing asks.
    const QString path = QDir::currentPath() + "/saved.xml";
    // The file dialog responder answers Save As with saved.xml in the working directory; the file
    // must exist afterwards.
    dravvel::SetFileDialogResponder([path](const dravvel::FileDialogRequest&) { return QStringList{path}; });
    shell_test::ClickMenu(frame, "&File", "Save &As...");
    ASSERT_TRUE(QFileInfo::exists(path));
    // After the save, Close asks nothing (the count stays 2) and the frame ends up with no active
    // view.
    close->trigger();
    EXPECT_EQ(questions.size(), 2u);
    ASSERT_TRUE(WaitFor([this] { return frame->GetActiveView() == nullptr; }));
}

}  // namespace
