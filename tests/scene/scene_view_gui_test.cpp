// The scene manager and the 3D tools in the program's own window, driven by real mouse and
// key events: a cylinder from the "Shapes" menu, selection by clicking, a drag of the X-axis
// handle and a quarter turn on the X ring, each checked against the camera's pick rays and
// the mesh the surface manager builds.
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "assembly/StandardViewAssembly.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "scene/CSceneManager.h"
#include "shell/CChildFrame.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "surface/surface_fixtures.h"
#include "tools/LocalRotationTool3D.h"
#include "tools/Tool3DManager.h"
#include "wml/ExtendedWmlCamera.h"

using shell_test::WaitFor;
using V3 = Wml::Vector3f;

namespace {

struct Bounds {
    V3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    V3 Size() const { return max - min; }
};

class SceneViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        dravvel::SetMessageResponder([](const dravvel::MessageRequest&) { return dravvel::MessageAnswer::Ok; });
        shell_test::StartProgram(dravvel::MakeStandardViewAssembly(), app, frame, view);
        ASSERT_FALSE(HasFatalFailure());
        scene = dravvel::GetSceneManager(view);
        tools = view->Managers().tools;
        surface = view->Managers().surface;
        ASSERT_TRUE(scene && tools && surface);
    }
    void TearDown() override
    {
        app.reset();
        dravvel::SetMessageResponder({});
        directory.reset();
    }

    // Clicks a menu-bar title, then an entry of its menu.
    void ClickMenu(const QString& title, const QString& entry) { shell_test::ClickMenu(frame, title, entry); }
    // The window position of a point of the active tool (tool-local coordinates).
    QPoint ToolPixel(const V3& local)
    {
        vrkui::ToolSpace space;
        EXPECT_TRUE(space.Compute(*view->GetCamera(), tools->GetActiveTool()->GetFrame().Origin()));
        const V3 p = space.position + space.orientation * local;
        const float x = p.X() * space.depth / -p.Z() + 0.5f * float(space.viewport.width);
        const float yUp = p.Y() * space.depth / -p.Z() + 0.5f * float(space.viewport.height);
        // The pick ray of window row r passes through GL row h - r.
        return QPoint(int(std::lround(x)), int(std::lround(float(space.viewport.height) - yUp)));
    }
    QPoint WindowPixel(const V3& world)
    {
        float m[16], p[16];
        view->GetCamera()->GetViewMatrix(m);
        view->GetCamera()->GetProjectionMatrix(p);
        float eye[4], clip[4];
        const float in[4] = {world.X(), world.Y(), world.Z(), 1.0f};
        for (int r = 0; r < 4; ++r) eye[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
        for (int r = 0; r < 4; ++r) clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
        return QPoint(int(std::lround((clip[0] / clip[3] + 1.0f) * 0.5f * float(view->width()))),
                      int(std::lround((1.0f - clip[1] / clip[3]) * 0.5f * float(view->height()))));
    }
    // The point of the line through `origin` along `axis` nearest the camera's pick ray.
    V3 AxisPointUnder(const V3& origin, const V3& axis, const QPoint& pos)
    {
        V3 o, d;
        EXPECT_TRUE(view->GetPickRay(pos, o, d));
        const double b = axis.Dot(d), s = (b * d.Dot(origin - o) - axis.Dot(origin - o)) / (1.0 - b * b);
        return origin + axis * float(s);
    }
    void Drag(const std::vector<QPoint>& path)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, path.front());
        for (size_t i = 1; i < path.size(); ++i) QTest::mouseMove(view, path[i], 10);
        QTest::mouseRelease(view, Qt::LeftButton, {}, path.back(), 10);
    }
    // The drawn mesh's bounds after a fresh frame.
    Bounds MeshBounds()
    {
        view->grabFramebuffer();
        Bounds b;
        surfacetest::MeshBounds(surfacetest::Surface(*surface)->Mesh(), b.min, b.max);
        return b;
    }

    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    dravvel::CSceneManager* scene = nullptr;
    vrkui::Tool3DManager* tools = nullptr;
    dravvel::CSurfaceManager* surface = nullptr;
};

TEST_F(SceneViewTest, ACylinderIsCreatedSelectedMovedAndTurnedWithTheMouse)
{
    ClickMenu("Shapes", "Cylinder");
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    auto* cylinder = dynamic_cast<vrkui_bt::CylinderSceneObject*>(scene->GetSelection().front());
    ASSERT_NE(cylinder, nullptr);
    EXPECT_TRUE(tools->IsShown());

    // A click on empty space clears the selection and hides the tool; one on the shape
    // selects it and shows the tool there.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(WaitFor([this] { return scene->GetSelection().empty(); }));
    EXPECT_FALSE(tools->IsShown());
    QTest::mouseClick(view, Qt::LeftButton, {}, WindowPixel(V3(0, 0, 0)));
    ASSERT_TRUE(WaitFor([this] { return scene->GetSelection().size() == 1; }));
    EXPECT_EQ(scene->GetSelection().front(), cylinder);
    EXPECT_TRUE(tools->IsShown());
    EXPECT_EQ(tools->GetActiveTool()->GetTarget(), cylinder);

    // Drag the X-axis sphere 60 pixels in several moves.
    const Bounds before = MeshBounds();
    const V3 start = cylinder->GetFrame().Origin();
    const QPoint handle = ToolPixel(V3(75, 0, 0));
    std::vector<QPoint> path;
    for (int dx = 0; dx <= 60; dx += 12) path.push_back(handle + QPoint(dx, dx % 24 == 0 ? 0 : 2));
    Drag(path);
    const V3 expected = AxisPointUnder(start, V3(1, 0, 0), path.back()) - AxisPointUnder(start, V3(1, 0, 0), path.front());
    const V3 moved = cylinder->GetFrame().Origin() - start;
    EXPECT_GT(expected.X(), 0.05f);
    EXPECT_NEAR(moved.X(), expected.X(), 0.01f * expected.X());
    EXPECT_NEAR(moved.Y(), 0.0f, 1e-6f);
    EXPECT_NEAR(moved.Z(), 0.0f, 1e-6f);
    const Bounds after = MeshBounds();
    const float cell = surface->GetSettings().cellSize;
    EXPECT_NEAR(after.min.X() - before.min.X(), moved.X(), cell);
    EXPECT_NEAR(after.max.X() - before.max.X(), moved.X(), cell);
    EXPECT_LT(before.Size().Y(), before.Size().Z());

    // "t" gives the rotation tool; dragging along the edge-on X ring from -45 to +45 degrees
    // turns the shape a quarter about X, and its long side swings from Z to Y.
    QTest::keyClick(view, 't');
    ASSERT_EQ(tools->GetActiveTool()->GetName(), "Rotation3D");
    const Wml::Frame3f frameBefore = cylinder->GetFrame();
    const float r = vrkui::LocalRotationTool3D::kRadius;
    path.clear();
    for (int k = -6; k <= 6; ++k) {
        const float a = Wml::Math<float>::PI / 4 * float(k) / 6.0f;
        path.push_back(ToolPixel(V3(0, r * std::sin(a), r * std::cos(a))));
    }
    Drag(path);
    const Wml::Frame3f frameAfter = cylinder->GetFrame();
    V3 axis;
    float angle = 0.0f;
    (frameAfter.GetLocalToWorld() * frameBefore.GetRotation()).ToAxisAngle(axis, angle);
    EXPECT_NEAR(angle, 0.5f * Wml::Math<float>::PI, 2.0f * Wml::Math<float>::DEG_TO_RAD);
    EXPECT_NEAR(std::fabs(axis.X()), 1.0f, 1e-3f);
    EXPECT_EQ(frameAfter.Origin(), frameBefore.Origin());
    const Bounds turned = MeshBounds();
    EXPECT_GT(turned.Size().Y(), turned.Size().Z());
    view->grabFramebuffer().save(directory->Previous() + QStringLiteral("/scene_view_turned.png"));
}

TEST_F(SceneViewTest, ASecondEditedViewClosesCleanly)
{
    ClickMenu("&Window", "&New Window");
    ASSERT_TRUE(WaitFor([this] { return frame->GetActiveView() && frame->GetActiveView() != view; }));
    CStandard3DView* second = frame->GetActiveView();
    ASSERT_TRUE(WaitFor([second] { return second->GetCamera() != nullptr; }));
    dravvel::CSceneManager* secondScene = dravvel::GetSceneManager(second);
    ASSERT_NE(secondScene, scene);
    ClickMenu("Shapes", "Cylinder");
    EXPECT_EQ(secondScene->GetSelection().size(), 1u);
    EXPECT_TRUE(scene->GetSelection().empty());
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(8, 8));
    second->grabFramebuffer();
    QWidget* child = second->parentWidget();
    while (child && !qobject_cast<CChildFrame*>(child)) child = child->parentWidget();
    ASSERT_NE(child, nullptr);
    child->close();
    ASSERT_TRUE(WaitFor([this, second] { return frame->GetActiveView() != second; }));
    // The first view goes on working.
    ClickMenu("Shapes", "Cylinder");
    EXPECT_EQ(scene->GetSelection().size(), 1u);
    view->grabFramebuffer();
}

}  // namespace
