// Dravvel start-up. The application object builds the main frame and the first document.
#include <QApplication>
#include <QMainWindow>
#include <QSurfaceFormat>

int main(int argc, char** argv)
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dravvel");
    QMainWindow window;
    window.setWindowTitle("Dravvel");
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
