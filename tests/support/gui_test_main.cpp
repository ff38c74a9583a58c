// GoogleTest main for GUI tests. The QApplication is made only when tests really run:
// test discovery lists tests at build time, where there may be no display.
#include <QApplication>
#include <QSurfaceFormat>
#include <QDir>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>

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

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();

    dravvel_test::ConfigureOpenGLDefaults();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
