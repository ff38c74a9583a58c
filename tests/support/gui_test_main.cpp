// GoogleTest main for GUI tests. The QApplication is made only when tests really run:
// test discovery lists tests at build time, where there may be no display.
//
// Each test process gets a private Xvfb server when one is available, so GUI tests that
// run in parallel never steal focus, grabs or windows from each other. Set
// DRAVVEL_TEST_DISPLAY=shared to use the current DISPLAY instead (to watch a test run).
#include <QApplication>
#include <QSurfaceFormat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/gui_test_env.h"

namespace dravvel_test {
void ConfigureOpenGLDefaults()
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
}

namespace {

// Starts `Xvfb -displayfd`, which picks a free display and writes its number when ready.
class PrivateXServer {
public:
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        m_pid = fork();
        if (m_pid < 0) { close(fds[0]); close(fds[1]); return false; }
        if (m_pid == 0) {
            close(fds[0]);
            // A crashed test must not leave its server behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) { dup2(devnull, 1); dup2(devnull, 2); }
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) { Stop(); return false; }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    void Stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    ~PrivateXServer() { Stop(); }

private:
    pid_t m_pid = -1;
};

bool WantsSharedDisplay()
{
    const char* mode = std::getenv("DRAVVEL_TEST_DISPLAY");
    return mode && std::strcmp(mode, "shared") == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();

    PrivateXServer server;
    if (!WantsSharedDisplay() && !server.Start() && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "GUI tests need Xvfb or a DISPLAY\n");
        return 1;
    }
    // A private runtime folder when none is set, removed again at the end: one test process per
    // test would otherwise leave thousands behind.
    std::string ownRuntimeDir;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        char dir[] = "/tmp/dravvel-xdg-XXXXXX";
        if (mkdtemp(dir)) {
            ownRuntimeDir = dir;
            setenv("XDG_RUNTIME_DIR", dir, 1);
        }
    }

    int result;
    {
        dravvel_test::ConfigureOpenGLDefaults();
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!ownRuntimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ownRuntimeDir, ignored);
    }
    return result;
}
