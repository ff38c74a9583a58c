// The file commands in the running program, driven by real mouse and key events: a shape from
// the "Shapes" menu, "Save As..." typed into the real file dialog, the file opened in a "New
// Window", the mesh exported through "Export Mesh".
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "assembly/StandardViewAssembly.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "scene/CSceneManager.h"
#include "scenefiles/SceneFileCommands.h"
#include "shell/CMainFrame.h"
#include "file_menu_fixture.h"
#include "shell/shell_fixture.h"
#include "vrkimplicit/mesh/TriangleMesh.h"

using shell_test::ClickMenuPath;
using shell_test::TypeIntoNextFileDialog;
using shell_test::WaitFor;

namespace {

std::vector<std::string> TopShapes(CStandard3DView* view)
{
    std::vector<std::string> names;
    // Type names of the root's direct children only, in order.
    for (vrkui::SceneObject* child : dravvel::GetSceneManager(view)->GetRootSceneObject()->GetChildren())
        names.push_back(child->GetTypeName());
    return names;
}

class SceneFilesGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        // Qt's test mode keeps settings and standard paths away from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // Every message is recorded and answered with Ok, so no message box waits for a click. The
        // test ends by requiring that none appeared.
        dravvel::SetMessageResponder([this](const dravvel::MessageRequest& request) {
            messages.push_back(request.text);
            return dravvel::MessageAnswer::Ok;
        });
        app = std::make_unique<CDravvelApp>();
        app->SetViewAssembly(dravvel::MakeStandardViewAssembly());
        // Opening a file in a window goes through OpenSceneFile and fails when there is no view.
        app->SetSceneFileOpener([](CStandard3DView* view, const QString& path) {
            return view && dravvel::OpenSceneFile(*view, path);
        });
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    void TearDown() override
    {
        app.reset();
        dravvel::SetMessageResponder({});
    }

    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    std::vector<QString> messages;
};

}  // namespace

TEST_F(SceneFilesGui, AShapeIsSavedOpensInANewWindowAndExportsAsAMesh)
{
    CStandard3DView* first = frame->GetActiveView();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(ClickMenuPath(frame, {"Shapes", "Point"}));
    ASSERT_TRUE(ClickMenuPath(frame, {"Shapes", "Cylinder"}));
    EXPECT_EQ(TopShapes(first), (std::vector<std::string>{"Point", "Cylinder"}));

    const QString scenePath = QDir::current().absoluteFilePath("typed.xml");
    bool dialogSeen = false;
    auto watch = TypeIntoNextFileDialog("typed.xml", &dialogSeen);
    ASSERT_TRUE(ClickMenuPath(frame, {"File", "Save As..."}));
    // The dialog watcher is cancelled once the menu command returns, so it does not type into a
    // later dialog.
    dravvel_test::CancelWatch(watch);
    EXPECT_TRUE(dialogSeen);
    ASSERT_TRUE(QFile::exists(scenePath));

    ASSERT_TRUE(ClickMenuPath(frame, {"Window", "New Window"}));
    ASSERT_TRUE(WaitFor([&] { return frame->GetActiveView() && frame->GetActiveView() != first; }));
    CStandard3DView* second = frame->GetActiveView();
    // A new window starts with an empty scene, so shapes seen after Open come from the file.
    EXPECT_TRUE(TopShapes(second).empty());
    dialogSeen = false;
    watch = TypeIntoNextFileDialog("typed.xml", &dialogSeen);
    ASSERT_TRUE(ClickMenuPath(frame, {"File", "Open..."}));
    dravvel_test::CancelWatch(watch);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(TopShapes(second), TopShapes(first));
    // The new window draws what it read: the shapes cover the middle of the white view.
    const QImage image = second->grabFramebuffer();
    image.save(directory->Previous() + "/opened_in_new_window.png");
    int covered = 0;
    // The middle third is sampled every fourth pixel in each direction, and at least 50 samples
    // must differ from white.
    for (int y = image.height() / 3; y < 2 * image.height() / 3; y += 4)
        for (int x = image.width() / 3; x < 2 * image.width() / 3; x += 4) covered += image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(covered, 50);

    const QString meshPath = QDir::current().absoluteFilePath("typed.obj");
    watch = TypeIntoNextFileDialog("typed.obj", &dialogSeen);
    ASSERT_TRUE(ClickMenuPath(frame, {"File", "Export Mesh", "OBJ Format"}));
    dravvel_test::CancelWatch(watch);
    vrkimplicit::TriangleMesh mesh;
    ASSERT_TRUE(mesh.read(meshPath.toUtf8().constData(), vrkimplicit::FileFormat_OBJ));
    EXPECT_GT(mesh.GetNumTriangles(), 100u);

    // The print formats come from the same menu: a binary STL holds 50 bytes a triangle after its
    // 84-byte head, and a PLY starts with its magic line.
    struct PrintFormat { const char* entry; const char* name; };
    for (const PrintFormat& format : {PrintFormat{"STL Format", "typed.stl"}, PrintFormat{"PLY Format", "typed.ply"}}) {
        SCOPED_TRACE(format.entry);
        watch = TypeIntoNextFileDialog(format.name, &dialogSeen);
        ASSERT_TRUE(ClickMenuPath(frame, {"File", "Export Mesh", format.entry}));
        dravvel_test::CancelWatch(watch);
        QFile file(QDir::current().absoluteFilePath(format.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The STL size is checked against the triangle count of the OBJ read above, so both
        // exports must triangulate the scene alike.
        if (QString(format.name).endsWith(".stl"))
            EXPECT_EQ(bytes.size(), 84 + 50 * static_cast<qsizetype>(mesh.GetNumTriangles()));
        else
            EXPECT_TRUE(bytes.startsWith("ply\n"));
    }
    EXPECT_TRUE(messages.empty());
}
