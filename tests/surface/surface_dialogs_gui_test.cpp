// The surface manager's dialogs driven with real clicks and keys: "Polygonizer Control" and
// "Refine Mesh".
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "dialogs/CMeshRefinementOptionsDialog.h"
#include "dialogs/CPolygonizerControlDialog.h"
#include "dialogs/modal_helper.h"
#include "mesh/MeshChecks.h"
#include "platform/CommandIds.h"
#include "surface/surface_fixtures.h"

using dravvel::CSurfaceManager;
using dravvel_test::CancelWatch;
using dravvel_test::OnNextModal;
using surfacetest::Surface;
using Dialog = CPolygonizerControlDialog;

namespace {

// qobject_cast gives null when the control with that id is not of the asked type, so a wrong id
// shows up as a null pointer at its first use in the test.
QLineEdit* Edit(CControlDialog& d, int id) { return qobject_cast<QLineEdit*>(d.GetControl(id)); }
QAbstractButton* Button(CControlDialog& d, int id) { return qobject_cast<QAbstractButton*>(d.GetControl(id)); }

// Selecting all first makes the typed keys replace the old entry instead of being appended to it;
// keyClicks sends real key events, so the edit gets them as typed input.
void Type(QLineEdit* edit, const char* text)
{
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

// Two blobs, a shown parent widget for the manager's hidden window, a listener that counts, and a
// surface already built in SetUp, so each test starts from an up-to-date mesh.
class SurfaceDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.AddBlob(Wml::Vector3f(-0.3f, 0.0f, 0.0f), 0.35f);
        scene.AddBlob(Wml::Vector3f(0.35f, 0.1f, 0.0f), 0.3f);
        view = std::make_unique<QWidget>();
        view->resize(200, 200);
        view->show();
        manager = std::make_unique<CSurfaceManager>();
        manager->GetSettings().cellSize = 0.08f;
        // The hidden window is made with the view as parent; HiddenWindowAndCommandsAreInPlace
        // checks this, and DialogCommandsNeedTheWindow shows the dialog command is disabled
        // without it.
        manager->CreateHiddenWindow(view.get());
        manager->AddSurfaceListener(&listener);
        manager->AddBlobTree(&scene.root);
        // Called for its effect: fetching the surfaces polygonizes them, so later listener counts
        // come only from what a test does.
        Surface(*manager);
    }
    void TearDown() override
    {
        // The manager is released before the view that parents its hidden window, the same order
        // the members would be destroyed in anyway.
        manager.reset();
        view.reset();
    }
    // Opens the dialog through its command, as the menu entry does.
    Dialog& Open()
    {
        EXPECT_TRUE(manager->OnCommand(ID_VIEW_POLYGONIZER_CONTROL));
        Dialog* d = manager->GetPolygonizerDialog();
        EXPECT_TRUE(d && d->isVisible());
        return *d;
    }
    // Clicks "Apply"; returns the refusal message, if any.
    QString Apply(Dialog& d)
    {
        QString message;
        // The handler is armed before the click because the click opens a modal box that would
        // block until closed; it records the refusal text and accepts the box so the click
        // returns.
        const QPointer<QTimer> watch = OnNextModal<QMessageBox>([&](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        QTest::mouseClick(Button(d, Dialog::IDC_APPLY), Qt::LeftButton);
        // Stops the watch when no box came, so a later box is not caught by a handler that writes
        // to this function's finished local.
        CancelWatch(watch);
        return message;
    }

    surfacetest::Scene scene;
    surfacetest::CountingListener listener;
    std::unique_ptr<QWidget> view;
    std::unique_ptr<CSurfaceManager> manager;
};

TEST_F(SurfaceDialogsTest, HiddenWindowAndCommandsAreInPlace)
{
    QWidget* window = manager->GetHiddenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "Invisible CSurfaceManager");
    EXPECT_EQ(window->parentWidget(), view.get());
    EXPECT_FALSE(window->isVisible());
    dravvel::CommandUIState state;
    // True means the manager handles this id; enabled follows from the hidden window made in
    // SetUp.
    EXPECT_TRUE(manager->OnUpdateCommandUI(ID_VIEW_POLYGONIZER_CONTROL, state));
    EXPECT_TRUE(state.enabled);
}

TEST_F(SurfaceDialogsTest, ShowingCopiesTheSettingsAndTheTickEnablesTheCellCount)
{
    auto& settings = manager->GetSettings();
    // Set before opening, so the checks below show that the dialog copies the settings when it is
    // shown.
    settings.edgeBisections = 12;
    settings.isoValue = 0.4f;
    settings.cellCount = 30;
    Dialog& d = Open();
    EXPECT_EQ(d.windowTitle(), "Polygonizer Control");
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    // Marching cubes is the starting algorithm; RefusedEntriesApplyNothing relies on the same
    // default.
    EXPECT_TRUE(Button(d, Dialog::IDC_MARCHING_CUBES)->isChecked());
    EXPECT_EQ(Edit(d, Dialog::IDC_MC_EDGE_BISECTIONS)->text(), "12");
    EXPECT_EQ(Edit(d, Dialog::IDC_ISO_VALUE)->text(), "0.4");
    EXPECT_EQ(Edit(d, Dialog::IDC_MC_CELLS)->text(), "30");
    // The cell count edit follows the grid resolution tick: off at first, on after one click, off
    // again after the second.
    EXPECT_FALSE(Edit(d, Dialog::IDC_MC_CELLS)->isEnabled());
    QTest::mouseClick(Button(d, Dialog::IDC_CONTROL_GRID_RESOLUTION), Qt::LeftButton);
    EXPECT_TRUE(Edit(d, Dialog::IDC_MC_CELLS)->isEnabled());
    QTest::mouseClick(Button(d, Dialog::IDC_CONTROL_GRID_RESOLUTION), Qt::LeftButton);
    EXPECT_FALSE(Edit(d, Dialog::IDC_MC_CELLS)->isEnabled());
}

TEST_F(SurfaceDialogsTest, ApplyingBoundedMarchingCubesMakesEverySurfaceBounded)
{
    Dialog& d = Open();
    QTest::mouseClick(Button(d, Dialog::IDC_BOUNDED_MARCHING_CUBES), Qt::LeftButton);
    Type(Edit(d, Dialog::IDC_MC_EDGE_BISECTIONS), "5");
    // Reset just before Apply, so the count below comes from Apply alone.
    listener.changed = 0;
    EXPECT_TRUE(Apply(d).isEmpty());
    const auto& settings = manager->GetSettings();
    EXPECT_EQ(settings.algorithm, CSurfaceManager::BoundedMarchingCubes);
    EXPECT_EQ(settings.edgeBisections, 5u);
    EXPECT_FALSE(settings.extendedMarchingCubes);
    // One notification for the whole Apply, though it changed several settings.
    EXPECT_EQ(listener.changed, 1);
    dravvel::TreeSurface* surface = Surface(*manager);
    EXPECT_TRUE(surface->bounded);
    EXPECT_GT(surface->Mesh().GetNumTriangles(), 0u);
    // In bounded mode the surface's mesh is the bounded polygonizer's own mesh object, compared
    // here by address.
    EXPECT_EQ(&surface->Mesh(), static_cast<vrkimplicit::IMesh*>(&surface->boundedPolygonizer.GetMesh()));
}

// The dialog refuses, and the manager keeps every setting and its surfaces as they were.
TEST_F(SurfaceDialogsTest, RefusedEntriesApplyNothing)
{
    // controlGrid ticks the grid resolution box first, since the cell count is only checked while
    // that is on.
    struct Case {
        int id;
        const char* text;
        bool controlGrid;
    } cases[] = {{Dialog::IDC_MC_EDGE_BISECTIONS, "0", false},
                 {Dialog::IDC_MC_EDGE_BISECTIONS, "101", false},
                 {Dialog::IDC_ISO_VALUE, "100.5", false},
                 {Dialog::IDC_MC_CELLS, "1001", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Dialog& d = Open();
        QTest::mouseClick(Button(d, Dialog::IDC_BOUNDED_MARCHING_CUBES), Qt::LeftButton);
        if (c.controlGrid) QTest::mouseClick(Button(d, Dialog::IDC_CONTROL_GRID_RESOLUTION), Qt::LeftButton);
        Type(Edit(d, c.id), c.text);
        listener.changed = 0;
        EXPECT_FALSE(Apply(d).isEmpty());
        // The bounded algorithm was picked in the dialog, yet the manager keeps marching cubes, 8
        // bisections and no grid control: a refused entry keeps the other valid entries from being
        // applied too.
        EXPECT_EQ(manager->GetSettings().algorithm, CSurfaceManager::MarchingCubes);
        EXPECT_EQ(manager->GetSettings().edgeBisections, 8u);
        EXPECT_FALSE(manager->GetSettings().controlGridResolution);
        EXPECT_EQ(listener.changed, 0);
        EXPECT_TRUE(Surface(*manager)->upToDate);
        // Hidden so the next Open shows it again through the command and its visibility check
        // means something.
        d.hide();
    }
    // "MC Cells:" is checked only while the grid resolution is controlled.
    Dialog& d = Open();
    // With grid control off, a count of 0 that would be refused is not checked.
    Type(Edit(d, Dialog::IDC_MC_CELLS), "0");
    EXPECT_TRUE(Apply(d).isEmpty());
}

TEST_F(SurfaceDialogsTest, MarchingTrianglesKeepsTheFlagsButPolygonizesAgain)
{
    Dialog& first = Open();
    QTest::mouseClick(Button(first, Dialog::IDC_EXTENDED_MARCHING_CUBES), Qt::LeftButton);
    // Only the extended flag matters here; the Surface call after it rebuilds, so the change count
    // below comes from the second Apply alone.
    Apply(first);
    ASSERT_TRUE(manager->GetSettings().extendedMarchingCubes);
    Surface(*manager);
    Dialog& d = Open();
    QTest::mouseClick(Button(d, Dialog::IDC_MARCHING_TRIANGLES), Qt::LeftButton);
    listener.changed = 0;
    EXPECT_TRUE(Apply(d).isEmpty());
    EXPECT_EQ(manager->GetSettings().algorithm, CSurfaceManager::MarchingTriangles);
    EXPECT_TRUE(manager->GetSettings().extendedMarchingCubes);
    EXPECT_EQ(listener.changed, 1);
    EXPECT_FALSE(Surface(*manager)->bounded);
}

TEST_F(SurfaceDialogsTest, RefineMeshRunsTheEnteredStepsAndCancelChangesNothing)
{
    const auto before = meshtest::TriangleSet(Surface(*manager)->Mesh());
    bool allZero = false;
    // Cancel first.
    QPointer<QTimer> watch = OnNextModal<CMeshRefinementOptionsDialog>([&](CMeshRefinementOptionsDialog* d) {
        Type(Edit(*d, CMeshRefinementOptionsDialog::IDC_R_STEPS), "5");
        QTest::mouseClick(Button(*d, CMeshRefinementOptionsDialog::IDCANCEL), Qt::LeftButton);
    });
    manager->RunRefinementDialog();
    CancelWatch(watch);
    // Typing 5 and then cancelling leaves the same set of triangles.
    EXPECT_EQ(meshtest::TriangleSet(Surface(*manager)->Mesh()), before);

    // 501 is refused and the dialog stays; 5 "R Steps:" then refine.
    QString refusal;
    watch = OnNextModal<CMeshRefinementOptionsDialog>([&](CMeshRefinementOptionsDialog* d) {
        allZero = true;
        // The loop assumes the step edits' ids are contiguous from IDC_RZN_STEPS to IDC_N_STEPS;
        // every step count must start at 0.
        for (int id = CMeshRefinementOptionsDialog::IDC_RZN_STEPS; id <= CMeshRefinementOptionsDialog::IDC_N_STEPS; ++id)
            allZero = allZero && Edit(*d, id)->text() == "0";
        Type(Edit(*d, CMeshRefinementOptionsDialog::IDC_R_STEPS), "501");
        // A second watch for the refusal box, armed inside the first handler before OK is clicked.
        const QPointer<QTimer> box = OnNextModal<QMessageBox>([&](QMessageBox* m) {
            refusal = m->text();
            m->accept();
        });
        QTest::mouseClick(Button(*d, CMeshRefinementOptionsDialog::IDOK), Qt::LeftButton);
        CancelWatch(box);
        // After the refusal the refinement dialog is still open, so a corrected value can be
        // entered.
        EXPECT_TRUE(d->isVisible());
        Type(Edit(*d, CMeshRefinementOptionsDialog::IDC_R_STEPS), "5");
        QTest::mouseClick(Button(*d, CMeshRefinementOptionsDialog::IDOK), Qt::LeftButton);
    });
    listener.changed = 0;
    manager->RunRefinementDialog();
    CancelWatch(watch);
    EXPECT_TRUE(allZero);
    EXPECT_TRUE(refusal.contains("between 0 and 500")) << refusal.toStdString();
    EXPECT_EQ(listener.changed, 1);
    const auto refined = meshtest::TriangleSet(Surface(*manager)->Mesh());
    // Refinement changed the triangles but not how many there are.
    EXPECT_NE(refined, before);
    EXPECT_EQ(refined.size(), before.size());
}

}  // namespace
