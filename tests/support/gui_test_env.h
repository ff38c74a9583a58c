// Shared set-up for GUI tests (the QApplication itself is made by gui_test_main).
#pragma once
#include <QString>
#include <cstdlib>

namespace dravvel_test {
// Compatibility-profile GL with a depth buffer, shared contexts; call before QApplication.
void ConfigureOpenGLDefaults();

// The source tree, for tests that read icons or sample data.
inline QString SourceDir()
{
    const char* dir = std::getenv("DRAVVEL_SOURCE_DIR");
    return dir ? QString::fromUtf8(dir) : QString(".");
}
}
