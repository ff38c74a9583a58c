// The surface manager inside the program's 3D view: a tree handed to it is meshed and drawn,
// the keys, menu entries and toolbar button reach it, and the view's worker thread comes and
// goes with the view.
#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QToolBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "assembly/StandardViewAssembly.h"
#include "dialogs/CMeshRefinementOptionsDialog.h"
#include "dialogs/CPolygonizerControlDialog.h"
#include "dialogs/modal_helper.h"
#include "platform/CommandIds.h"
#include "scene/CSceneManager.h"
#include "shell/CChildFrame.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "surface/CBackgroundProcessManager.h"
#include "surface/surface_fixtures.h"
#include "vrkimplicit/parallel/ThreadPool.h"

using dravvel::CSurfaceManager;
using shell_test::WaitFor;

namespace {


// Vertex positions of the drawn mesh, to see whether a refinement moved them.
std::vector<float> Positions(CSurfaceManager& manager)
{
    // Flattens the mesh to x, y, z per vertex, so comparing two results checks the vertex count
    // and every coordinate at once.
    const vrkimplicit::IMesh& mesh = surfacetest::Surface(manager)->Mesh();
    std::vector<float> out;
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        Wml::Vector3f p;
        mesh.GetVertex(i, p);
        out.insert(out.end(), {p.X(), p.Y(), p.Z()});
    }
    return out;
}

class SurfaceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        // Every message request is answered Ok at once, so no message box can block the test.
        dravvel::SetMessageResponder([](const dravvel::MessageRequest&) { return dravvel::MessageAnswer::Ok; });
        scene.AddBlob(Wml::Vector3f(-0.35f, 0.0f, 0.0f), 0.5f);
        scene.AddBlob(Wml::Vector3f(0.45f, 0.2f, 0.0f), 0.4f);
        shell_test::StartProgram(dravvel::MakeStandardViewAssembly(), app, frame, view);
        // StartProgram reports failures from inside a helper, which only leave that helper; this
        // stops SetUp as well.
        ASSERT_FALSE(HasFatalFailure());
        surface = view->Managers().surface;
        ASSERT_NE(surface, nullptr);
        // The test meshes a tree of its own in place of the view's scene.
        surface->RemoveBlobTree(dravvel::GetSceneManager(view)->GetRootNode());
        surface->AddBlobTree(&scene.root);
    }
    void TearDown() override
    {
        // The program is shut down first, while the responder still answers and the working
        // directory still exists; only then are both removed.
        app.reset();
        dravvel::SetMessageResponder({});
        directory.reset();
    }
    // Looks up the frame's QAction for a command id, so a test can trigger it as a menu entry
    // would.
    QAction* Action(unsigned id) { return frame->GetCommands().Action(id); }

    surfacetest::Scene scene;  // outlives the program and its surface manager
    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::unique_ptr<CDravvelApp> app;
    // frame, view and surface are not owned here; they belong to the program held by app.
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    CSurfaceManager* surface = nullptr;
};

TEST_F(SurfaceViewTest, TheTreeIsDrawnLitOnTheBackground)
{
    const QImage image = view->grabFramebuffer();
    image.save(directory->Previous() + QStringLiteral("/surface_view.png"));  // for a look after the run
    const QColor corner = image.pixelColor(3, 3);
    EXPECT_EQ(corner, QColor(Qt::white));
    // The blobs sit around the middle: lit (not black), coloured (not the background), and
    // brighter where they face the light than at their rims.
    const QColor middle = image.pixelColor(image.width() / 2 - image.width() / 12, image.height() / 2);
    EXPECT_NE(middle, QColor(Qt::white));
    EXPECT_GT(middle.green(), 100);
    EXPECT_GT(middle.green(), middle.blue());  // light green: no selection
    int covered = 0;
    // Every fourth pixel in each direction is sampled, so more than 50 covered samples means
    // roughly 800 or more covered pixels.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) covered += image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(covered, 50);
    EXPECT_GT(surfacetest::Surface(*surface)->Mesh().GetNumTriangles(), 100u);
}

// The expected sizes follow from a start of 0.1 that each finer step multiplies by 0.9 and each
// coarser step by 1.1: 0.1 → 0.09 ('+') → 0.099 ('-') → 0.0891 (finer entry) → 0.09801 (coarser
// entry).
TEST_F(SurfaceViewTest, KeysAndEditEntriesChangeTheDensity)
{
    auto& settings = surface->GetSettings();
    const unsigned coarse = surfacetest::Surface(*surface)->Mesh().GetNumTriangles();
    struct Step {
        char key;        // 0: the menu entry
        unsigned id;
        float expected;
    } steps[] = {{'+', 0, 0.09f}, {'-', 0, 0.099f}, {0, ID_EDIT_FINER_MESH, 0.0891f}, {0, ID_EDIT_COARSER_MESH, 0.09801f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.expected);
        if (s.key)
            QTest::keyClick(view, s.key);
        else
            Action(s.id)->trigger();
        EXPECT_NEAR(settings.cellSize, s.expected, 1e-6f);
        EXPECT_FALSE(surfacetest::Surface(*surface)->Mesh().GetNumTriangles() == 0);
    }
    // The last step ends at 0.09801, finer than the start of 0.1, so the mesh ends with more
    // triangles than at the start.
    EXPECT_GT(surfacetest::Surface(*surface)->Mesh().GetNumTriangles(), coarse);
}

TEST_F(SurfaceViewTest, PolygonizerControlFromTheMenuAppliesBoundedMarchingCubes)
{
    Action(ID_VIEW_POLYGONIZER_CONTROL)->trigger();
    // The dialog is looked up only after the menu entry, because the entry is what shows it.
    CPolygonizerControlDialog* dialog = surface->GetPolygonizerDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog->GetControl(CPolygonizerControlDialog::IDC_BOUNDED_MARCHING_CUBES)),
                      Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog->GetControl(CPolygonizerControlDialog::IDC_APPLY)),
                      Qt::LeftButton);
    EXPECT_TRUE(surfacetest::Surface(*surface)->bounded);
    // The view is grabbed again to check that a surface is still drawn after the polygonizer was
    // switched.
    const QImage image = view->grabFramebuffer();
    EXPECT_NE(image.pixelColor(image.width() / 2 - image.width() / 12, image.height() / 2), QColor(Qt::white));
}

TEST_F(SurfaceViewTest, RefineMeshAndTheQuickRefineButtonBothRefine)
{
    const std::vector<float> before = Positions(*surface);
    // The watch handles the next modal refinement dialog: selectAll lets "5" replace the steps
    // field's text, then OK closes it.
    const QPointer<QTimer> watch = dravvel_test::OnNextModal<CMeshRefinementOptionsDialog>([](CMeshRefinementOptionsDialog* d) {
        auto* edit = qobject_cast<QLineEdit*>(d->GetControl(CMeshRefinementOptionsDialog::IDC_R_STEPS));
        edit->selectAll();
        QTest::keyClicks(edit, "5");
        QTest::mouseClick(qobject_cast<QAbstractButton*>(d->GetControl(CMeshRefinementOptionsDialog::IDOK)), Qt::LeftButton);
    });
    // trigger runs the dialog modally, so it returns only after the watch has pressed OK.
    Action(ID_EDIT_REFINE_MESH)->trigger();
    // Stops the watch if no dialog came, so it cannot act on a later modal.
    dravvel_test::CancelWatch(watch);
    const std::vector<float> refined = Positions(*surface);
    // Refinement must move vertices without adding or removing any, so the sizes match and the
    // coordinates differ.
    ASSERT_EQ(refined.size(), before.size());
    EXPECT_NE(refined, before);

    // The main toolbar's "Quick Refine" button, clicked.
    QWidget* button = nullptr;
    // Several actions may carry the command id; each is looked up on every toolbar, and
    // widgetForAction gives null where a bar lacks it.
    for (QAction* quick : frame->GetCommands().FindAll(ID_EDIT_QUICK_REFINE))
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
            if (QWidget* w = bar->widgetForAction(quick)) button = w;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_NE(Positions(*surface), refined);
}

TEST_F(SurfaceViewTest, OpeningAndClosingFiveViewsLeavesTheThreadCountUnchanged)
{
    // A short wait lets threads still starting or stopping from SetUp settle before the baseline
    // count is taken.
    QTest::qWait(20);
    const int before = surfacetest::WorkerThreadCount();
    std::vector<CChildFrame*> children;
    for (int i = 0; i < 5; ++i) {
        children.push_back(app->CreateViewFrame(view->GetDocument()));
        ASSERT_NE(children.back(), nullptr);
        CStandard3DView* opened = children.back()->GetView();
        ASSERT_TRUE(WaitFor([&] { return opened->Managers().background != nullptr; }));
        EXPECT_TRUE(opened->Managers().background->IsRunning());
    }
    // Each opened view adds exactly one worker thread, five in all.
    EXPECT_TRUE(WaitFor([&] { return surfacetest::WorkerThreadCount() == before + 5; }));
    for (CChildFrame* child : children) child->close();
    EXPECT_TRUE(WaitFor([&] { return surfacetest::WorkerThreadCount() == before; }));
    // The polygonizers' pool is one for the process, never one per view.
    EXPECT_LE(vrkimplicit::WorkersStarted(), std::max(0, vrkimplicit::ThreadCount() - 1));
}

}  // namespace
