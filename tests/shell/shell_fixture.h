// A started program (application object, main frame, one document with its 3D view) for
// the shell's GUI tests.
#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/CommandActions.h"
#include "platform/MessageBox.h"
#include "wml/AxisAlignedBox2.h"
#include "wml/Vector2.h"
#include "shell/CDravvelApp.h"
#include "shell/CMainFrame.h"
#include "shell/CStandard3DView.h"
#include "shell/ResourceRoot.h"
#include "shell/ViewAssembly.h"

namespace shell_test {

// Processes events until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QTest::qWait(5);
    }
    return true;
}

// Window pixel (y from the top) of a point in the view's HUD coordinates (x in [-aspect, aspect],
// y in [-1, 1]).
inline QPoint HudPixel(const CStandard3DView* view, const Wml::Vector2f& p)
{
    const float w = float(view->GetViewportWidth()), h = float(view->GetViewportHeight());
    const float aspect = w / h;
    return QPoint(int(std::lround((p.X() + aspect) * w / (2.0f * aspect))),
                  int(std::lround(h - 1.0f - (p.Y() + 1.0f) * h / 2.0f)));
}

// A mouse drag along the path, as a user's hand would make it.
inline void DragAlong(QWidget* widget, const std::vector<QPoint>& path, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(widget, button, {}, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) QTest::mouseMove(widget, path[i]);
    QTest::mouseRelease(widget, button, {}, path.back());
    QTest::qWait(5);
}

// A short left-to-right drag through the middle of a HUD item's box: how a stroke "crosses" a button.
inline void CrossHudBox(CStandard3DView* view, const Wml::AxisAlignedBox2f& b)
{
    const float y = 0.5f * (b.Min[1] + b.Max[1]);
    const QPoint from = HudPixel(view, Wml::Vector2f(b.Min[0] - 0.02f, y));
    const QPoint to = HudPixel(view, Wml::Vector2f(b.Max[0] + 0.02f, y));
    DragAlong(view, {from, (from + to) / 2, to});
}

// Waits until the command's action is enabled (the actions refresh on a timer), then presses
// its keys in the widget. The frame must be the active window for shortcuts to reach it.
inline void PressShortcut(CMainFrame* frame, QWidget* widget, unsigned id, int key, Qt::KeyboardModifiers modifiers)
{
    QAction* action = frame->GetCommands().Find(id);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(WaitFor([action] { return action->isEnabled(); }));
    QTest::keyClick(widget, Qt::Key(key), modifiers);
}

// Clicks a title of a menu bar, then an entry of its menu, as a user would.
inline void ClickMenuBar(QMenuBar* bar, const QString& title, const QString& entry)
{
    QAction* top = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == title) top = action;
    ASSERT_NE(top, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }));
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == entry) item = action;
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    ASSERT_TRUE(WaitFor([menu] { return !menu->isVisible(); }));
}

// Clicks a menu-bar title of the frame, then an entry of its menu.
inline void ClickMenu(QMainWindow* frame, const QString& title, const QString& entry)
{
    ClickMenuBar(frame->menuBar(), title, entry);
}

// Runs the test in a fresh working directory, so the files the program reads there
// ("srcroot.txt", "devbuild.txt") never mix between tests running in parallel.
class PrivateWorkingDirectory {
public:
    PrivateWorkingDirectory() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~PrivateWorkingDirectory() { QDir::setCurrent(m_previous); }
    // The directory the test started in (the test's build folder).
    const QString& Previous() const { return m_previous; }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

// Starts the program with the given views' assembly (the shell's own when null) and waits
// until its first view has a camera. Callers check HasFatalFailure() afterwards.
inline void StartProgram(std::shared_ptr<dravvel::ViewAssembly> assembly, std::unique_ptr<CDravvelApp>& app,
                         CMainFrame*& frame, CStandard3DView*& view)
{
    app = std::make_unique<CDravvelApp>();
    if (assembly) app->SetViewAssembly(std::move(assembly));
    ASSERT_TRUE(app->InitInstance());
    frame = app->GetMainFrame();
    // No activation: tests running in parallel on one display would take the focus
    // from each other in the middle of a drag.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&view] { return view->GetCamera() != nullptr; }));
}

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnterWorkingDirectory();
        QStandardPaths::setTestModeEnabled(true);
        dravvel::SetMessageResponder([this](const dravvel::MessageRequest& request) {
            messages.push_back(request);
            return dravvel::MessageAnswer::Ok;
        });
        dravvel::ResetResourceLookup();
        Start();
    }

    void TearDown() override
    {
        app.reset();
        dravvel::SetMessageResponder({});
        dravvel::ResetResourceLookup();
        QTest::qWait(1);
    }

    void EnterWorkingDirectory()
    {
        if (!workingDirectory) workingDirectory = std::make_unique<PrivateWorkingDirectory>();
    }

    // The views' assembly; the shell's own (no managers) unless a suite plugs managers in.
    virtual std::shared_ptr<dravvel::ViewAssembly> MakeAssembly() { return nullptr; }

    void Start()
    {
        StartProgram(MakeAssembly(), app, frame, view);
        if (::testing::Test::HasFatalFailure()) return;
        QTest::qWait(20);
        EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
    }

    std::unique_ptr<PrivateWorkingDirectory> workingDirectory;
    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    std::vector<dravvel::MessageRequest> messages;
};

}  // namespace shell_test
