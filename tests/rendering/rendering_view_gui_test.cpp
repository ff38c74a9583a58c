// The rendering manager in the program's own window, driven like a user: a "Point" from the
// "Shapes" menu, then "Wireframe" from the "View" menu, each frame grabbed and judged by
// region and colour; then "Show Silhouette" and "NPR Mode". The screenshots stay in the build folder for a look.
// Then the keys and menu entries that end in the rendering manager: caching, redraw, Statistics.
#include <QFile>
#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "assembly/StandardViewAssembly.h"
#include "platform/CommandIds.h"
#include "platform/DataFolder.h"
#include "rendering/CRenderingManager.h"
#include "scene/CSceneManager.h"
#include "shell/CChildFrame.h"
#include "shell/ViewManagers.h"
#include "shell/shell_fixture.h"
#include "vrkblobtree/FieldCache.h"

using shell_test::WaitFor;

namespace {

class RenderingViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        dravvel::SetMessageResponder([](const dravvel::MessageRequest&) { return dravvel::MessageAnswer::Ok; });
        shell_test::StartProgram(dravvel::MakeStandardViewAssembly(), app, frame, view);
        ASSERT_FALSE(HasFatalFailure());
        rendering = view->Managers().rendering;
        ASSERT_NE(rendering, nullptr);
    }
    void TearDown() override
    {
        app.reset();
        dravvel::SetMessageResponder({});
        directory.reset();
    }
    QImage Grab(const char* name)
    {
        const QImage image = view->grabFramebuffer();
        image.save(directory->Previous() + QStringLiteral("/rendering_") + name + QStringLiteral(".png"));
        return image;
    }
    // Pixels in the middle third of the view that pass the test.
    static int CountMiddle(const QImage& image, const std::function<bool(const QColor&)>& test)
    {
        int n = 0;
        for (int y = image.height() / 3; y < 2 * image.height() / 3; y += 2)
            for (int x = image.width() / 3; x < 2 * image.width() / 3; x += 2) n += test(image.pixelColor(x, y));
        return n;
    }
    // The lit surface: mostly green with some red (the axes are pure green).
    static bool Green(const QColor& c) { return c.green() > c.red() + 30 && c.green() > c.blue() + 30 && c.red() > 15; }
    static int CountAll(const QImage& image, const std::function<bool(const QColor&)>& test)
    {
        int n = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) n += test(image.pixelColor(x, y));
        return n;
    }
    static bool Black(const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }
    static bool Red(const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }

    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    dravvel::CRenderingManager* rendering = nullptr;
};

TEST_F(RenderingViewTest, APointFromTheShapesMenuDrawsLitThenAsAWireframe)
{
    const QImage empty = Grab("empty");
    EXPECT_EQ(CountMiddle(empty, Green), 0);

    shell_test::ClickMenu(frame, "Shapes", "Point");
    ASSERT_TRUE(WaitFor([&] { return CountMiddle(Grab("point"), Green) > 100; }));
    const QImage lit = Grab("point");
    EXPECT_EQ(lit.pixelColor(3, 3), QColor(Qt::white));

    shell_test::ClickMenu(frame, "&View", "Wireframe");
    EXPECT_TRUE(rendering->GetDisplayState().wireframe);
    const QImage wire = Grab("wireframe");
    EXPECT_GT(CountMiddle(wire, Red), 50);
    EXPECT_GT(CountMiddle(wire, Green), 50);  // the surface still shows between the lines
    EXPECT_EQ(frame->GetCommands().Action(ID_VIEW_WIREFRAME)->isChecked(), true);

    shell_test::ClickMenu(frame, "&View", "Show Mesh");
    const QImage lines = Grab("wireframe_only");
    EXPECT_GT(CountMiddle(lines, Red), 50);
    EXPECT_EQ(CountMiddle(lines, Green), 0);

    // The silhouette over the wireframe, then "NPR Mode": the black outline alone, no axes.
    shell_test::ClickMenu(frame, "&View", "Wireframe");
    shell_test::ClickMenu(frame, "&View", "Show Silhouette");
    EXPECT_TRUE(frame->GetCommands().Action(ID_VIEW_SHOW_SILHOUETTE)->isChecked());
    const QImage outline = Grab("silhouette");
    EXPECT_GT(CountAll(outline, Black), 150);
    EXPECT_EQ(CountMiddle(outline, Green), 0);
    shell_test::ClickMenu(frame, "&View", "NPR Mode");
    const QImage npr = Grab("npr");
    EXPECT_GT(CountAll(npr, Black), 150);
    EXPECT_LT(CountAll(npr, Red), CountAll(outline, Red) / 2);  // the x axis is gone; the tool's stays
    EXPECT_EQ(CountMiddle(npr, Green), 0);
    EXPECT_FALSE(rendering->GetDisplayState().coordinateAxes);
    // Light-culled stipple dots inside the outline, not just the outline.
    EXPECT_GT(CountMiddle(npr, Black), CountMiddle(outline, Black) + 100);
}

// "Point Set Control" with real clicks: "All Points" and a finer disc density, applied, put
// stipple dots over the lit surface.
TEST_F(RenderingViewTest, ThePointSetDialogTurnsOnStipplePoints)
{
    shell_test::ClickMenu(frame, "Shapes", "Point");
    ASSERT_TRUE(WaitFor([&] { return CountMiddle(Grab("point"), Green) > 100; }));
    const int shadow = CountMiddle(Grab("point"), Black);  // the lit sphere's dark underside
    shell_test::ClickMenu(frame, "&View", "Point Set Control");
    CPointSetRendererControlDialog* dialog = rendering->GetPointSetDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog->GetControl(1011)), Qt::LeftButton);
    auto* density = qobject_cast<QLineEdit*>(dialog->GetControl(1015));
    ASSERT_NE(density, nullptr);
    density->selectAll();
    QTest::keyClicks(density, "0.0005");
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog->GetControl(1008)), Qt::LeftButton);
    EXPECT_TRUE(rendering->GetDisplayState().allPoints);
    EXPECT_FLOAT_EQ(rendering->GetPointSetRenderer().GetDiscDensity(), 0.0005f);
    const QImage dots = Grab("all_points");
    EXPECT_GT(CountMiddle(dots, Black), shadow + 1000);
    EXPECT_GT(CountMiddle(dots, Green), 1000);  // the surface shows between the dots
}

}  // namespace

namespace {

struct RedrawCounter : IChangeListener {
    int redraws = 0;
    void OnRedrawRequested() override { ++redraws; }
};

// Keys "c" and "i" and the caching command reach the rendering manager's redraw; the
// Statistics entries write their reports into the user's data folder.
TEST_F(RenderingViewTest, CachingKeysRedrawAndStatisticsLandInTheDataFolder)
{
    RedrawCounter counter;
    rendering->AddChangeListener(&counter);
    const bool caching = vrkbt::FieldCacheManager::Get().IsCachingEnabled();
    QTest::keyClick(view, Qt::Key_C, Qt::NoModifier);
    EXPECT_NE(vrkbt::FieldCacheManager::Get().IsCachingEnabled(), caching);
    EXPECT_EQ(counter.redraws, 1);
    QTest::keyClick(view, Qt::Key_I, Qt::NoModifier);
    EXPECT_EQ(counter.redraws, 2);
    shell_test::ClickMenu(frame, "&Edit", "Toggle Caching");
    EXPECT_EQ(vrkbt::FieldCacheManager::Get().IsCachingEnabled(), caching);
    EXPECT_EQ(counter.redraws, 3);

    // The data folder under this test's own temporary folder.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    shell_test::ClickMenu(frame, "Shapes", "Point");
    const char* entries[3] = {"Field Value Approximation Error", "Cache Memory Usage", "Cache Evaluation"};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(entries[kind]);
        shell_test::ClickMenu(frame, "Statistics", entries[kind]);
        const std::string path = dravvel::GetWritableDataFolder() + dravvel::CRenderingManager::StatisticsFileName(kind);
        EXPECT_EQ(path.rfind(data.path().toStdString(), 0), 0u) << path;
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_GT(file.size(), 0);
    }
    qunsetenv("XDG_DATA_HOME");
    rendering->RemoveChangeListener(&counter);
}

}  // namespace
