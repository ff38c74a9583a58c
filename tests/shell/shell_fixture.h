// A started program (application object, main frame, one document with its 3D view) for
// the shell's GUI tests.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/MessageBox.h"
#include "shell/CDravvelApp.h"
#include "shell/CMainFrame.h"
#include "shell/CStandard3DView.h"
#include "shell/ResourceRoot.h"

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

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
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

    void Start()
    {
        app = std::make_unique<CDravvelApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->activateWindow();
        view = frame->GetActiveView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitFor([this] { return view->GetCamera() != nullptr; }));
        QTest::qWait(20);
        EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
    }

    std::unique_ptr<CDravvelApp> app;
    CMainFrame* frame = nullptr;
    CStandard3DView* view = nullptr;
    std::vector<dravvel::MessageRequest> messages;
};

}  // namespace shell_test
