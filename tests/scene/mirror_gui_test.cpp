// Live symmetry in the program's own window, the way a user gets there, with real mouse and key
// events: a closed stroke becomes a shape through "BlobbySweepButton", "Mirror Selection X"
// wraps it, a tap picks it through the mirror and its move tool drags it: both halves move
// symmetrically, on the mesh and in the picture; Ctrl+Z takes the drag back. The scene saved
// through "Save As..." opens in a new window with the same mesh, "Export Mesh" writes that mesh
// as STL, PLY and OBJ, and the command line's --export of the saved file gives it too.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "assembly/StandardViewAssembly.h"
#include "batch/batch_process.h"
#include "batch/mesh_readers.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "history/SceneHistory.h"
#include "hud/hud_fixture.h"
#include "platform/CommandIds.h"
#include "scene/CSceneManager.h"
#include "scenefiles/file_menu_fixture.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "sketch/CSketchManager.h"
#include "surface/surface_fixtures.h"
#include "tools/Tool3DManager.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "wml/ExtendedWmlCamera.h"

using batchtest::SimpleMesh;
using shell_test::ClickMenuIntoFileDialog;
using shell_test::ClickMenuPath;
using shell_test::WaitFor;
using V3 = Wml::Vector3f;

namespace {

struct Extent {
    V3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
};

Extent ExtentOf(const SimpleMesh& mesh)
{
    Extent e;
    for (const auto& p : mesh.positions)
        for (int k = 0; k < 3; ++k) {
            e.min[k] = std::min(e.min[k], p[k]);
            e.max[k] = std::max(e.max[k], p[k]);
        }
    return e;
}

// The same triangles corner by corner, positions within `tolerance` (0: the same floats).
::testing::AssertionResult SameTriangles(const SimpleMesh& a, const SimpleMesh& b, float tolerance)
{
    if (a.triangles.size() != b.triangles.size())
        return ::testing::AssertionFailure() << a.triangles.size() << " triangles against " << b.triangles.size();
    for (std::size_t t = 0; t < a.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const auto& p = a.positions[a.triangles[t][k]];
            const auto& q = b.positions[b.triangles[t][k]];
            for (int c = 0; c < 3; ++c)
                if (!(std::fabs(p[c] - q[c]) <= tolerance))
                    return ::testing::AssertionFailure() << "triangle " << t << " corner " << k << " differs";
        }
    return ::testing::AssertionSuccess();
}

// The vertex positions as a sorted list (a mesh's vertex order depends on how it was built).
std::vector<std::array<float, 3>> SortedPositions(const SimpleMesh& mesh)
{
    std::vector<std::array<float, 3>> sorted = mesh.positions;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

float WorstDistance(const std::vector<std::array<float, 3>>& a, const std::vector<std::array<float, 3>>& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(a[i][c] - b[i][c]));
    return worst;
}

std::string ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// A closed, slightly irregular outline of `count` points round a window pixel.
std::vector<QPoint> Outline(const QPoint& centre, double rx, double ry, int count)
{
    std::vector<QPoint> points;
    for (int i = 0; i <= count; ++i) {
        const double a = 2.0 * M_PI * i / count;
        const double wobble = 1.0 + 0.08 * std::sin(3.0 * a);
        points.emplace_back(centre.x() + int(std::lround(rx * wobble * std::cos(a))),
                            centre.y() + int(std::lround(ry * wobble * std::sin(a))));
    }
    return points;
}

// Left and right ends of the lit (green) shape in a picture of the view.
std::pair<int, int> LitColumns(const QImage& image)
{
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return {left, right};
}

class MirrorGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        dravvel_test::UseSourceIcons();
        dravvel::SetMessageResponder([this](const dravvel::MessageRequest& request) {
            messages.push_back((request.title + ": " + request.text).toStdString());
            return dravvel::MessageAnswer::Ok;
        });
        shell_test::StartProgram(dravvel::MakeStandardViewAssembly(), app, frame, view);
        ASSERT_FALSE(HasFatalFailure());
        scene = dravvel::GetSceneManager(view);
        ASSERT_NE(scene, nullptr);
        // Shortcuts need an active window.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    void TearDown() override
    {
        app.reset();
        dravvel::SetMessageResponder({});
        directory.reset();
    }

    QPoint ToolPixel(const V3& local)
    {
        vrkui::ToolSpace space;
        EXPECT_TRUE(space.Compute(*view->GetCamera(), view->Managers().tools->GetActiveTool()->GetFrame().Origin()));
        const V3 p = space.position + space.orientation * local;
        const float x = p.X() * space.depth / -p.Z() + 0.5f * float(space.viewport.width);
        const float yUp = p.Y() * space.depth / -p.Z() + 0.5f * float(space.viewport.height);
        return QPoint(int(std::lround(x)), int(std::lround(float(space.viewport.height) - yUp)));
    }
    // The mesh a view shows, brought up to date by drawing it.
    static SimpleMesh Shown(CStandard3DView* v)
    {
        v->grabFramebuffer();
        return batchtest::FromMesh(surfacetest::Surface(*v->Managers().surface)->Mesh());
    }
    std::size_t Undos() { return scene->GetHistory().GetUndoCount(); }
    void Screenshot(CStandard3DView* v, const char* name) { v->grabFramebuffer().save(directory->Previous() + "/" + name); }

    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    dravvel::CSceneManager* scene = nullptr;
    std::vector<std::string> messages;
};

TEST_F(MirrorGuiTest, ASketchedShapeIsMirroredDraggedSavedReopenedAndExported)
{
    // stroke -> shape: a closed outline left of the view centre (world x < 0), then the button.
    dravvel::CSketchManager* sketch = view->Managers().sketch;
    ASSERT_NE(sketch, nullptr);
    sketch->ClearStrokes();
    const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
    const QPoint centre(int(w * 0.36), int(h * 0.42));
    const double rx = w * 0.11, ry = h * 0.15;
    shell_test::DragAlong(view, Outline(centre, rx, ry, 160));
    ASSERT_TRUE(sketch->GetAnalysis().IsClosedCurve());
    shell_test::CrossHudBox(view, sketch->GetSuggestionButton(1)->GetBox());
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    vrkui::SceneObject* shape = scene->GetSelection().front();
    EXPECT_STREQ(shape->GetTypeName(), "CappedLinearSweep");
    ASSERT_TRUE(WaitFor([this] { return Undos() == 1; }));
    const Extent single = ExtentOf(Shown(view));
    ASSERT_LT(single.max.X(), 0.0f);

    // shape -> mirror: the image appears on the other side of the YZ plane.
    shell_test::ClickMenu(frame, "Shapes", "Mirror Selection X");
    ASSERT_TRUE(WaitFor([this] { return Undos() == 2; }));
    ASSERT_NE(shape->GetParent(), nullptr);
    EXPECT_STREQ(shape->GetParent()->GetTypeName(), "Mirror");
    const Extent mirrored = ExtentOf(Shown(view));
    EXPECT_NEAR(mirrored.max.X(), -single.min.X(), 1e-3f);
    EXPECT_NEAR(mirrored.min.X(), single.min.X(), 1e-3f);

    // A tap on the shape (clear of the mirror's tool in the middle) picks it through the mirror;
    // its move tool then drags it outward along X, and the image goes the other way.
    QTest::mouseClick(view, Qt::LeftButton, {}, centre + QPoint(-int(rx * 0.4), int(ry * 0.3)), 10);
    ASSERT_TRUE(WaitFor([&] { return scene->GetSelection() == std::vector<vrkui::SceneObject*>{shape}; }));
    const V3 start = shape->GetFrame().Origin();
    const QPoint handle = ToolPixel(V3(75, 0, 0));
    QTest::mousePress(view, Qt::LeftButton, {}, handle);
    for (int dx = 10; dx <= 60; dx += 10) QTest::mouseMove(view, handle - QPoint(dx, 0), 10);
    QTest::mouseRelease(view, Qt::LeftButton, {}, handle - QPoint(60, 0), 10);
    ASSERT_TRUE(WaitFor([this] { return Undos() == 3; }));
    ASSERT_LT(shape->GetFrame().Origin().X(), start.X() - 0.05f);
    const Extent dragged = ExtentOf(Shown(view));
    EXPECT_LT(dragged.min.X(), mirrored.min.X() - 0.05f);
    EXPECT_NEAR(dragged.max.X(), -dragged.min.X(), 1e-3f);
    Screenshot(view, "mirror_dragged.png");
    // In the picture too: the lit shape spans the same width either side of the origin's column.
    const QImage picture = view->grabFramebuffer();
    const auto [left, right] = LitColumns(picture);
    ASSERT_GT(right, left);
    EXPECT_NEAR(0.5 * (left + right), 0.5 * picture.width(), 0.03 * picture.width());

    shell_test::PressShortcut(frame, view, ID_EDIT_UNDO, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([this] { return Undos() == 2; }));
    EXPECT_EQ(shape->GetFrame().Origin(), start);
    const SimpleMesh saved = Shown(view);
    const Extent undone = ExtentOf(saved);
    EXPECT_NEAR(undone.min.X(), mirrored.min.X(), 1e-5f);
    EXPECT_NEAR(undone.max.X(), mirrored.max.X(), 1e-5f);

    // mirror -> save -> open in a new window: the same tree and the same mesh.
    bool dialogSeen = false;
    ASSERT_TRUE(ClickMenuIntoFileDialog(frame, {"File", "Save As..."}, "mirrored.xml", &dialogSeen));
    EXPECT_TRUE(dialogSeen);
    const QString scenePath = QDir::current().absoluteFilePath("mirrored.xml");
    ASSERT_TRUE(QFile::exists(scenePath));
    ASSERT_TRUE(ClickMenuPath(frame, {"Window", "New Window"}));
    ASSERT_TRUE(WaitFor([&] { return frame->GetActiveView() && frame->GetActiveView() != view; }));
    CStandard3DView* second = frame->GetActiveView();
    dialogSeen = false;
    ASSERT_TRUE(ClickMenuIntoFileDialog(frame, {"File", "Open..."}, "mirrored.xml", &dialogSeen));
    EXPECT_TRUE(dialogSeen);
    const std::vector<vrkui::SceneObject*>& top = dravvel::GetSceneManager(second)->GetRootSceneObject()->GetChildren();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_STREQ(top[0]->GetTypeName(), "Mirror");
    ASSERT_EQ(top[0]->GetChildren().size(), 1u);
    EXPECT_STREQ(top[0]->GetChildren()[0]->GetTypeName(), "CappedLinearSweep");
    const SimpleMesh reopened = Shown(second);
    Screenshot(second, "mirror_reopened.png");
    ASSERT_EQ(reopened.positions.size(), saved.positions.size());
    EXPECT_EQ(reopened.triangles.size(), saved.triangles.size());
    EXPECT_LE(WorstDistance(SortedPositions(reopened), SortedPositions(saved)), 1e-5f);

    // open -> export: each format holds the shown mesh, triangle by triangle.
    struct Export {
        const char* entry;
        const char* name;
    };
    for (const Export& e : {Export{"STL Format", "mirrored.stl"}, Export{"PLY Format", "mirrored.ply"},
                            Export{"OBJ Format", "mirrored.obj"}}) {
        SCOPED_TRACE(e.entry);
        ASSERT_TRUE(ClickMenuIntoFileDialog(frame, {"File", "Export Mesh", e.entry}, e.name, &dialogSeen));
        const QString path = QDir::current().absoluteFilePath(e.name);
        SimpleMesh written;
        if (path.endsWith(".stl")) {
            ASSERT_TRUE(batchtest::ReadBinarySTL(ReadFile(path), written));
        } else if (path.endsWith(".ply")) {
            ASSERT_TRUE(batchtest::ReadBinaryPLY(ReadFile(path), written));
            EXPECT_EQ(written.positions.size(), reopened.positions.size());
        } else {
            vrkimplicit::TriangleMesh obj;
            ASSERT_TRUE(obj.read(path.toUtf8().constData(), vrkimplicit::FileFormat_OBJ));
            written = batchtest::FromMesh(obj);
            EXPECT_EQ(written.positions.size(), reopened.positions.size());
        }
        EXPECT_TRUE(SameTriangles(written, reopened, 0.0f));
    }

    // The command line, without a display, makes the same mesh from the saved file.
    const std::string cell = QString::number(second->Managers().surface->GetSettings().cellSize, 'g', 9).toStdString();
    const batchtest::Run run = batchtest::RunProgram({"--export", scenePath.toStdString(), "batch.obj", "--cell", cell});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    vrkimplicit::TriangleMesh batch;
    ASSERT_TRUE(batch.read(QDir::current().absoluteFilePath("batch.obj").toUtf8().constData(), vrkimplicit::FileFormat_OBJ));
    const SimpleMesh fromBatch = batchtest::FromMesh(batch);
    EXPECT_EQ(fromBatch.positions.size(), reopened.positions.size());
    EXPECT_TRUE(SameTriangles(fromBatch, reopened, 1e-5f));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
