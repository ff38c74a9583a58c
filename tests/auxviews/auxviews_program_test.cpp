// The auxiliary windows in the program's own window, driven like a user: a "Point" from the
// "Shapes" menu, "r" on the view, "Field Image" from the "Window" menu, a resolution from the
// field-image window's own menu, closing and reopening it, then "z" and "RayTrace"; finally the
// view closes and takes its windows with it. Screenshots stay in the test's build folder.
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "assembly/StandardViewAssembly.h"
#include "auxviews/AuxiliaryWindows.h"
#include "platform/CommandIds.h"
#include "shell/CChildFrame.h"
#include "shell/ViewManagers.h"
#include "wml/ExtendedWmlCamera.h"
#include "shell/shell_fixture.h"

using shell_test::WaitFor;
using namespace dravvel;

namespace {

int CountPixels(const QImage& image, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += test(image.pixel(x, y));
    return n;
}

bool Tinted(QRgb c) { return qBlue(c) > 0 && qRed(c) == qGreen(c) && qRed(c) < qBlue(c); }
bool Green(QRgb c) { return qGreen(c) > 0 && qRed(c) == 0 && qBlue(c) == 0; }

class AuxiliaryViewsProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::make_unique<shell_test::PrivateWorkingDirectory>();
        SetMessageResponder([this](const MessageRequest& request) {
            messages.push_back(request);
            return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        });
        shell_test::StartProgram(MakeStandardViewAssembly(), app, frame, view);
    }
    void TearDown() override
    {
        app.reset();
        SetMessageResponder({});
        directory.reset();
    }
    void Save(QWidget* widget, const char* name)
    {
        widget->grab().save(directory->Previous() + QStringLiteral("/auxviews_") + name + QStringLiteral(".png"));
    }

    std::unique_ptr<shell_test::PrivateWorkingDirectory> directory;
    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    std::vector<MessageRequest> messages;
};

TEST_F(AuxiliaryViewsProgramTest, FieldImageAndRayTraceOfAPointFromTheMenus)
{
    ASSERT_FALSE(HasFatalFailure());
    AuxiliaryWindows* windows = view->Managers().auxiliaryWindows;
    ASSERT_NE(windows, nullptr);
    QPointer<CFieldImageFrm> fieldFrame = windows->GetFieldImageFrame();
    QPointer<CRayTracedFrm> rayFrame = windows->GetRayTracedFrame();
    ASSERT_TRUE(fieldFrame && rayFrame);
    EXPECT_FALSE(fieldFrame->isVisible());
    EXPECT_FALSE(rayFrame->isVisible());

    shell_test::ClickMenu(frame, "Shapes", "Point");
    QTest::keyClick(view, 'r');
    CFieldImageView* fieldView = fieldFrame->GetView();
    ASSERT_EQ(fieldView->GetBitmap().size(), QSize(256, 256));

    shell_test::ClickMenu(frame, "&Window", "Field Image");
    ASSERT_TRUE(WaitFor([&] { return fieldFrame->isVisible(); }));
    EXPECT_EQ(fieldFrame->mdiArea(), frame->GetMdiArea());
    // The main menu still reaches the view while the field image is active.
    EXPECT_EQ(frame->GetActiveView(), view);
    frame->GetCommands().RefreshAll();
    EXPECT_TRUE(frame->GetCommands().Action(ID_WINDOW_FIELD_IMAGE)->isChecked());
    EXPECT_FALSE(frame->GetCommands().Action(ID_WINDOW_RAYTRACE)->isChecked());
    QTest::qWait(50);
    Save(fieldFrame, "field_image");
    // The point's blue disc sits in the middle of the picture the window shows.
    const QImage shown = fieldView->GetPane()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int tinted = CountPixels(shown, Tinted);
    EXPECT_GT(tinted, 2000);
    EXPECT_TRUE(Tinted(shown.pixel(128, 128)));
    EXPECT_FALSE(Tinted(shown.pixel(3, 3)));

    // The window's own menu: "512" recomputes at that size with the same field.
    const int tinted256 = CountPixels(fieldView->GetBitmap(), Tinted);
    shell_test::ClickMenuBar(fieldFrame->GetMenuBar(), "Resolution", "512");
    EXPECT_EQ(fieldView->GetBitmap().size(), QSize(512, 512));
    EXPECT_NEAR(CountPixels(fieldView->GetBitmap(), Tinted), 4.0 * tinted256, 0.03 * 4.0 * tinted256);
    const QImage at512 = fieldView->GetBitmap();

    // Closing only hides; the Window menu brings back the same image.
    fieldFrame->close();
    ASSERT_TRUE(fieldFrame);
    EXPECT_FALSE(fieldFrame->isVisible());
    EXPECT_EQ(fieldFrame->mdiArea(), nullptr);
    frame->GetCommands().RefreshAll();
    EXPECT_FALSE(frame->GetCommands().Action(ID_WINDOW_FIELD_IMAGE)->isChecked());
    shell_test::ClickMenu(frame, "&Window", "Field Image");
    ASSERT_TRUE(WaitFor([&] { return fieldFrame->isVisible(); }));
    EXPECT_EQ(fieldView->GetBitmap(), at512);

    // Back to the 3D view (maximised again, as the field image was), "z": the question, then
    // the trace at the view's size.
    frame->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
    ASSERT_TRUE(WaitFor([&] { return view->width() > 400; }));
    QTest::qWait(50);
    messages.clear();
    QTest::keyClick(view, 'z');
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Are you sure?");
    EXPECT_EQ(messages[0].text,
              "Do you really want to raytrace? It will take a long time, and the results are not very nice...");
    const QImage traced = rayFrame->GetView()->GetBitmap();
    ASSERT_FALSE(traced.isNull());
    int vx, vy, width, height;
    view->GetCamera()->GetViewPort(vx, vy, width, height);
    EXPECT_EQ(traced.size(), QSize(width, height));
    EXPECT_GT(CountPixels(traced, Green), 1000);
    shell_test::ClickMenu(frame, "&Window", "RayTrace");
    ASSERT_TRUE(WaitFor([&] { return rayFrame->isVisible(); }));
    QTest::qWait(50);
    Save(rayFrame, "ray_trace");

    // The view goes, and its windows with it.
    view->parentWidget()->close();
    ASSERT_TRUE(WaitFor([&] { return !fieldFrame && !rayFrame; }));
}

}  // namespace
