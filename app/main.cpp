// Dravvel start-up: options ("--export", "--info", ...) run the command line before any Qt
// object exists; otherwise OpenGL defaults, then the application object builds the main frame
// and the first document.
#include <QApplication>
#include <QSurfaceFormat>
#include <clocale>
#include <iostream>

#include "assembly/StandardViewAssembly.h"
#include "batch/CommandLine.h"
#include "hud/HUDIconDirectory.h"
#include "scenefiles/SceneFileCommands.h"
#include "shell/CDravvelApp.h"
#include "shell/ResourceRoot.h"

int main(int argc, char** argv)
{
    if (dravvel::IsCommandLineInvocation(argc, argv))
        return dravvel::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);

    // Compatibility profile for immediate mode and display lists; shared contexts so a view
    // keeps its GL objects when its window moves between top-level windows.
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication qtApp(argc, argv);
    // Qt adopts the user's locale; number text in files and the C library's formatting must
    // keep the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // No display name: Qt would append it to every window title ("Dravvel - [Model View :
    // 974 x 782] — Dravvel").
    QApplication::setApplicationName("Dravvel");

    // HUD icons come from the resource root, wherever the program was started from.
    vrkui::SetHUDIconDirectory(dravvel::GetIconDirectory());
    CDravvelApp app;
    app.SetViewAssembly(dravvel::MakeStandardViewAssembly());
    app.SetSceneFileOpener([](CStandard3DView* view, const QString& path) {
        return view && dravvel::OpenSceneFile(*view, path);
    });
    if (!app.InitInstance(QApplication::arguments().mid(1))) return 1;
    const int result = qtApp.exec();
    app.ExitInstance();
    return result;
}
