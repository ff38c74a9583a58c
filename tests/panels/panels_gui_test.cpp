// The parameters bar and the BlobTree editor bar in the program's own window: shapes from the
// "Shapes" menu, values typed into the list, items clicked, dragged and right-clicked in the
// tree, and views opened and closed under the panels.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assembly/StandardViewAssembly.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "debuglog/DebugLog.h"
#include "panels/CBlobTreeEditorDialogBar.h"
#include "panels/CCachingControlDialog.h"
#include "panels/CParametersDialogBar.h"
#include "scene/CSceneManager.h"
#include "sceneobjects/IParameter.h"
#include "shell/CChildFrame.h"
#include "shell/shell_fixture.h"
#include "surface/CSurfaceManager.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/FieldCache.h"

using dravvel::CBlobTreeEditorDialogBar;
using dravvel::CParametersDialogBar;
using shell_test::WaitFor;

namespace {

class PanelsTest : public ::testing::Test {
protected:
    // SetUp runs in a fixed order. The working directory comes first. The message responder is
    // installed next, so any message raised while the program starts is recorded and not shown.
    // The program starts last, and the scene manager and both panels are looked up only once it is
    // running.
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        // Each message text is appended to messages and answered Ok, so tests can assert on its
        // wording and never wait on a box. The lambda captures this, so TearDown must clear the
        // responder before the fixture is gone.
        dravvel::SetMessageResponder([this](const dravvel::MessageRequest& request) {
            messages.push_back(request.text.toStdString());
            return dravvel::MessageAnswer::Ok;
        });
        shell_test::StartProgram(dravvel::MakeStandardViewAssembly(), app, frame, view);
        // StartProgram reports through gtest assertions, so SetUp has to stop here on a fatal
        // failure, before the null members below are used.
        ASSERT_FALSE(HasFatalFailure());
        scene = dravvel::GetSceneManager(view);
        parameters = CParametersDialogBar::Get();
        editor = CBlobTreeEditorDialogBar::Get();
        ASSERT_TRUE(scene && parameters && editor);
        list = parameters->GetList();
        tree = editor->GetTree();
    }
    // TearDown undoes SetUp in reverse order. The program is destroyed first. Then the responder
    // is cleared, so no callback refers to this fixture. The working directory is released last,
    // after nothing uses it any more.
    void TearDown() override
    {
        app.reset();
        dravvel::SetMessageResponder({});
        directory.reset();
    }

    void ClickMenu(const QString& title, const QString& entry) { shell_test::ClickMenu(frame, title, entry); }
    // Looks up a parameter by the text in column 1 and returns the first matching row. It returns
    // -1 when no row matches, which includes an empty list.
    int Row(const QString& name) const
    {
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 1)->text() == name) return row;
        return -1;
    }
    // Clicks the value of a row once, types the text and presses Return.
    void EditValue(const QString& name, const QString& text)
    {
        const int row = Row(name);
        ASSERT_GE(row, 0);
        // The row is scrolled into view first, because the rectangle of an item off screen lies
        // outside the viewport and the click would miss.
        list->scrollToItem(list->item(row, 0));
        // A single click on column 0, the value column, has to open the editor; if it does not,
        // the WaitFor below times out.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 0)).center());
        QLineEdit* edit = nullptr;
        // The line edit appears through the event loop as a child of the viewport. The lambda both
        // stores it and checks it, so the later calls use that same widget.
        ASSERT_TRUE(WaitFor([&] { return (edit = list->viewport()->findChild<QLineEdit*>()) && edit->isVisible(); }));
        // Selecting all first makes the typed text replace the old value instead of being added to
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        // The short wait lets the commit and the row's refresh run before the caller reads the
        // object or the row.
        QTest::qWait(20);
    }
    // Returns the centre of the object's tree item in viewport coordinates, for mouse events. A
    // missing item is a non-fatal failure and gives the point (0, 0).
    QPoint ItemCenter(vrkui::SceneObject* object) const
    {
        QTreeWidgetItem* item = editor->FindItem(object);
        EXPECT_NE(item, nullptr);
        return item ? tree->visualItemRect(item).center() : QPoint();
    }
    // Walks every item depth-first, children included, so one vector can be both counted and
    // compared whole before and after an action.
    std::vector<std::string> TreeNames() const
    {
        std::vector<std::string> names;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) names.push_back((*it)->text(0).toStdString());
        return names;
    }
    // Returns null for no selection and for several, so a test can tell exactly one selected
    // object from anything else.
    vrkui::SceneObject* Selected() const
    {
        return scene->GetSelection().size() == 1 ? scene->GetSelection().front() : nullptr;
    }

    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::vector<std::string> messages;
    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    dravvel::CSceneManager* scene = nullptr;
    CParametersDialogBar* parameters = nullptr;
    CBlobTreeEditorDialogBar* editor = nullptr;
    QTableWidget* list = nullptr;
    QTreeWidget* tree = nullptr;
};

TEST_F(PanelsTest, TheListShowsTheOneSelectedObjectAndTakesTypedValues)
{
    // With nothing selected, the list has no rows.
    EXPECT_EQ(list->rowCount(), 0);
    ClickMenu("Shapes", "Point");
    auto* point = dynamic_cast<vrkui_bt::PointSceneObject*>(Selected());
    ASSERT_NE(point, nullptr);
    // Parameter order, "Position" first; "Name" shows left of "Value".
    const vrkui::ParameterList& list0 = point->GetParameterList();
    ASSERT_EQ(list->rowCount(), int(list0.Size()));
    EXPECT_EQ(list->item(0, 1)->text(), "Position");
    // A smaller viewport position means logical section 1 (the name) is drawn to the left of
    // section 0 (the value).
    EXPECT_LT(list->horizontalHeader()->sectionViewportPosition(1), list->horizontalHeader()->sectionViewportPosition(0));

    EditValue("Radius", "0.75");
    EXPECT_FLOAT_EQ(point->GetPointNode()->GetSize(), 0.75f);
    // Both the node and the row's text are checked, so the edit has to reach the object and come
    // back to the display.
    EXPECT_EQ(list->item(Row("Radius"), 0)->text().toFloat(), 0.75f);
    // A text that does not parse changes nothing and the row shows the value again.
    EditValue("Radius", "wide");
    EXPECT_FLOAT_EQ(point->GetPointNode()->GetSize(), 0.75f);
    EXPECT_EQ(list->item(Row("Radius"), 0)->text().toFloat(), 0.75f);
    // The bad text is refused without any message.
    EXPECT_TRUE(messages.empty());

    // Two selected objects empty the list; one fills it again.
    ClickMenu("Shapes", "Point");
    // A newly added point becomes the single selection, so Selected returns the second point here.
    vrkui::SceneObject* second = Selected();
    scene->SetSelection({point, second});
    EXPECT_EQ(list->rowCount(), 0);
    scene->SelectOnly(point);
    EXPECT_EQ(list->rowCount(), int(list0.Size()));
}

TEST_F(PanelsTest, AnEditWithoutTheMainViewChangesNothing)
{
    ClickMenu("Shapes", "Point");
    auto* point = dynamic_cast<vrkui_bt::PointSceneObject*>(Selected());
    ASSERT_NE(point, nullptr);
    const float size = point->GetPointNode()->GetSize();
    // The scene shown, but no view of it is the current one.
    parameters->Bind(nullptr, scene);
    ASSERT_GT(list->rowCount(), 0);
    EditValue("Radius", "0.5");
    EXPECT_EQ(point->GetPointNode()->GetSize(), size);
    // The edit raises exactly one message with this wording, the size is not applied, and the row
    // shows the old size again.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ack! current view is not main view... ignored option change!");
    EXPECT_EQ(list->item(Row("Radius"), 0)->text().toFloat(), size);
}

TEST_F(PanelsTest, PanelsFollowTheCurrentViewAndForgetAClosedOne)
{
    ClickMenu("Shapes", "Point");
    // Two items: the root and the point.
    ASSERT_EQ(TreeNames().size(), 2u);
    ClickMenu("&Window", "&New Window");
    // The new window's view becomes active through the event loop, hence the wait; its camera is
    // then awaited as a sign that its setup has finished.
    ASSERT_TRUE(WaitFor([this] { return frame->GetActiveView() && frame->GetActiveView() != view; }));
    CStandard3DView* second = frame->GetActiveView();
    ASSERT_TRUE(WaitFor([second] { return second->GetCamera() != nullptr; }));
    dravvel::CSceneManager* secondScene = dravvel::GetSceneManager(second);
    // Both panels move to the new view's scene manager as soon as that view is current.
    EXPECT_EQ(editor->GetBoundSceneManager(), secondScene);
    EXPECT_EQ(parameters->GetBoundSceneManager(), secondScene);
    ClickMenu("Shapes", "Sum Blend");
    EXPECT_EQ(TreeNames().size(), 2u);
    EXPECT_GT(list->rowCount(), 0);

    QWidget* child = second->parentWidget();
    while (child && !qobject_cast<CChildFrame*>(child)) child = child->parentWidget();
    ASSERT_NE(child, nullptr);
    child->close();
    ASSERT_TRUE(WaitFor([this, second] { return frame->GetActiveView() != second; }));
    // Nothing of the closed view's scene is kept: edits and menus find no dead object.
    EXPECT_NE(editor->GetBoundSceneManager(), secondScene);
    EXPECT_NE(parameters->GetBoundSceneManager(), secondScene);
    // Focusing the first view makes it current again. The panels rebind to its scene manager
    // through the event loop, so the test waits for that.
    view->setFocus();
    ASSERT_TRUE(WaitFor([this] { return editor->GetBoundSceneManager() == scene; }));
    EXPECT_EQ(parameters->GetBoundSceneManager(), scene);
    // The first scene's tree and parameter list come back as they were before the second window
    // opened.
    EXPECT_EQ(TreeNames().size(), 2u);
    EXPECT_GT(list->rowCount(), 0);
}

TEST_F(PanelsTest, TreeItemsAndSceneSelectionFollowEachOther)
{
    ClickMenu("Shapes", "Point");
    vrkui::SceneObject* point = Selected();
    ClickMenu("Shapes", "Sum Blend");
    vrkui::SceneObject* blend = Selected();
    ASSERT_TRUE(point && blend);
    ASSERT_EQ(TreeNames().size(), 3u);
    // The point and the blend both sit directly under the root item.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(editor->ItemObject(tree->currentItem()), blend);

    // Clicking the point's item selects the point in the scene, and the list switches to its
    // parameters, with "Position" in row 0.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, ItemCenter(point));
    EXPECT_EQ(Selected(), point);
    EXPECT_EQ(list->item(0, 1)->text(), "Position");
    // The other direction: a selection made in the scene moves the tree's current item.
    scene->SelectOnly(blend);
    EXPECT_EQ(editor->ItemObject(tree->currentItem()), blend);
    // The screenshot is only saved under directory->Previous(); nothing is asserted on it.
    frame->grab().save(directory->Previous() + QStringLiteral("/panels_tree_and_list.png"));
}

TEST_F(PanelsTest, TheContextMenuOffersPrimitivesOnlyForCompositions)
{
    ClickMenu("Shapes", "Point");
    vrkui::SceneObject* point = Selected();
    ClickMenu("Shapes", "Sum Blend");
    vrkui::SceneObject* blend = Selected();
    // Each case pairs an object with whether its "Add Primitive" entries should be enabled:
    // disabled for the point, enabled for the blend.
    struct Case {
        vrkui::SceneObject* object;
        bool enabled;
    };
    for (const Case& c : {Case{point, false}, Case{blend, true}}) {
        const QPoint at = ItemCenter(c.object);
        // The right click both selects the object and opens a popup, which is found as the active
        // popup widget.
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        EXPECT_EQ(Selected(), c.object);
        QMenu* add = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Add Primitive") add = action->menu();
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(menu->actions().front()->text(), "Remove");
        int entries = 0;
        for (QAction* action : add->actions()) {
            if (action->isSeparator()) continue;
            ++entries;
            EXPECT_EQ(action->isEnabled(), c.enabled) << action->text().toStdString();
        }
        // Both menus have 16 entries once separators are skipped.
        EXPECT_EQ(entries, 16);
        // Nothing is triggered for the point. The menu is closed so that the next iteration's
        // popup is the active one.
        if (!c.enabled) {
            menu->close();
            continue;
        }
        // "Point" from the blend's menu puts a point into the blend.
        QAction* pointEntry = add->actions().front();
        // Triggering the entry adds one child to the blend, both in the scene and as a child item
        // in the tree.
        pointEntry->trigger();
        ASSERT_TRUE(WaitFor([&] { return c.object->GetChildren().size() == 1u; }));
        EXPECT_EQ(editor->FindItem(c.object)->childCount(), 1);
        menu->close();
    }
}

TEST_F(PanelsTest, DraggingOntoNothingOrItselfLeavesTheTree)
{
    ClickMenu("Shapes", "Point");
    vrkui::SceneObject* point = Selected();
    ClickMenu("Shapes", "Sum Blend");
    ASSERT_TRUE(point && Selected());
    const std::vector<std::string> before = TreeNames();
    // A point near the bottom of the viewport, checked to lie below every item, so a drop there
    // hits no item.
    const QPoint empty(tree->viewport()->width() / 2, tree->viewport()->height() - 4);
    ASSERT_EQ(tree->itemAt(empty), nullptr);
    // Two drop ends: empty space, and 2 pixels to the right of the dragged item's own centre,
    // which is a drop onto itself.
    for (const QPoint& end : {empty, ItemCenter(point) + QPoint(2, 0)}) {
        // A fresh capture for each drag, so the "Drag Ended!" check sees only that drag's output.
        dravvel::DebugLogCapture log;
        const QPoint start = ItemCenter(point);
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, start);
        // Moving 12 pixels first makes the press count as a drag and not as a click.
        QTest::mouseMove(tree->viewport(), start + QPoint(0, 12));
        QTest::mouseMove(tree->viewport(), end);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, end);
        EXPECT_NE(log.Text().find("Drag Ended!\n"), std::string::npos);
        // Neither drop changes the tree or the point's parent.
        EXPECT_EQ(TreeNames(), before);
        EXPECT_EQ(point->GetParent(), scene->GetRootSceneObject());
    }
}

TEST_F(PanelsTest, DroppingAPointOnABlendMovesItAndNotTheOtherWay)
{
    ClickMenu("Shapes", "Point");
    vrkui::SceneObject* point = Selected();
    ClickMenu("Shapes", "Min Max CSG Union");
    vrkui::SceneObject* blend = Selected();
    ASSERT_TRUE(point && blend);
    ASSERT_EQ(point->GetParent(), scene->GetRootSceneObject());
    // Drags one item onto another, with a move to halfway first. While still pressed, the tree's
    // drop target has to be the target's item.
    auto drag = [this](vrkui::SceneObject* from, vrkui::SceneObject* onto) {
        const QPoint start = ItemCenter(from);
        const QPoint end = ItemCenter(onto);
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(tree->viewport(), start + QPoint(0, (end - start).y() / 2));
        QTest::mouseMove(tree->viewport(), end);
        EXPECT_EQ(editor->ItemObject(static_cast<dravvel::BlobTreeEditorTree*>(tree)->GetDropTarget()), onto);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, end);
    };
    drag(point, blend);
    // After the drop the point is the union's child, both in the scene and in the tree.
    EXPECT_EQ(point->GetParent(), blend);
    EXPECT_EQ(editor->FindItem(blend)->childCount(), 1);
    EXPECT_EQ(editor->FindItem(point)->parent(), editor->FindItem(blend));
    // The blend onto its own child: refused, nothing changes.
    drag(blend, point);
    EXPECT_EQ(point->GetParent(), blend);
    // The refused drop also leaves the union under the root.
    EXPECT_EQ(blend->GetParent(), scene->GetRootSceneObject());
}

TEST_F(PanelsTest, CachingControlRefusesAResolutionOutOfRangeAndAppliesTheRest)
{
    // A blend under the root reads its cache, so what the dialog applies changes the surface.
    ClickMenu("Shapes", "Point");
    ClickMenu("Shapes", "Sum Blend");
    // The surfaces are meshed once before the dialog, so a later re-mesh can be told apart from
    // this one.
    dravvel::CSurfaceManager* surfaces = view->Managers().surface;
    ASSERT_NE(surfaces, nullptr);
    std::vector<dravvel::TreeSurface*> meshed;
    surfaces->GetSurfaces(meshed);
    // The capture starts before the dialog, so every polygonization caused by the new settings is
    // logged.
    dravvel::DebugLogCapture log;
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    const unsigned resolution = caches.GetDefaultCacheResolution();
    // The final checks mean something only if 1024 is not already the default and caching starts
    // enabled.
    ASSERT_NE(resolution, 1024u);
    ASSERT_TRUE(caches.IsCachingEnabled());
    // The modal dialog and its refusal box are answered by clicks scheduled from inside them.
    int step = 0;
    QString presetText, refusal;
    bool stayedOpen = false;
    // ClickMenu blocks inside the dialog's modal loop, so drive runs from timers. Each click that
    // may open another modal box first schedules drive again; otherwise nothing would be left to
    // answer that box.
    std::function<void()> drive = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = dynamic_cast<dravvel::CCachingControlDialog*>(modal);
        // Replaces the text of control 1021, arms drive, and then clicks control 1007.
        auto typeAndApply = [&](const QString& text) {
            auto* edit = qobject_cast<QLineEdit*>(dialog->GetControl(1021));
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTimer::singleShot(20, drive);
            QTest::mouseClick(static_cast<QWidget*>(dialog->GetControl(1007)), Qt::LeftButton);
        };
        if (step == 0 && dialog) {
            step = 1;
            // The initial text is kept, to check that it shows the current default resolution.
            presetText = qobject_cast<QLineEdit*>(dialog->GetControl(1021))->text();
            QTest::mouseClick(static_cast<QWidget*>(dialog->GetControl(1004)), Qt::LeftButton);
            // A value of 2000 is expected to be refused with a message box.
            typeAndApply("2000");
            return;
        }
        // Keeps the refusal text. drive is rescheduled before accept, so it runs once the box has
        // closed and the dialog is modal again.
        if (step == 1 && qobject_cast<QMessageBox*>(modal)) {
            step = 2;
            refusal = qobject_cast<QMessageBox*>(modal)->text();
            QTimer::singleShot(20, drive);
            qobject_cast<QMessageBox*>(modal)->accept();
            return;
        }
        if (step == 2 && dialog) {
            step = 3;
            stayedOpen = dialog->isVisible();
            QTest::mouseClick(static_cast<QWidget*>(dialog->GetControl(1051)), Qt::LeftButton);
            // 1024 is accepted. The dialog closes, step is 3, and drive stops scheduling itself.
            typeAndApply("1024");
            return;
        }
        // In any other state, for example no modal widget yet, drive polls again every 20 ms until
        // step 3.
        if (step < 3) QTimer::singleShot(20, drive);
    };
    QTimer::singleShot(20, drive);
    ClickMenu("&View", "Caching Control");
    // ClickMenu returns only after the dialog has finished, so every step must have run.
    ASSERT_EQ(step, 3);
    EXPECT_EQ(presetText.toUInt(), resolution);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(caches.GetDefaultCacheResolution(), 1024u);
    EXPECT_EQ(caches.GetDefaultValueMode(), vrkbt::TriQuadratic);
    EXPECT_FALSE(caches.IsCachingEnabled());
    // The view re-meshed for the new settings (when it painted, or now), and then is current.
    meshed.clear();
    surfaces->GetSurfaces(meshed);
    // The wait lets a pending paint do its re-mesh.
    QTest::qWait(50);
    const std::string polygonized = "Polygonization Time: ";
    int count = 0;
    // Counts the timing lines; starting the next search at at + 1 moves past the last match, so no
    // line is counted twice.
    for (std::size_t at = log.Text().find(polygonized); at != std::string::npos; at = log.Text().find(polygonized, at + 1))
        ++count;
    EXPECT_GE(count, 1);
    const std::size_t before = log.Text().size();
    // A second GetSurfaces must not polygonize again, because the surfaces are already current.
    surfaces->GetSurfaces(meshed);
    EXPECT_EQ(log.Text().find(polygonized, before), std::string::npos);
}

}  // namespace
