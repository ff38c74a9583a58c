/*
 * Sets up an OpenGL widget that adds itself to its document on construction and removes itself on
 * destruction. Qt's initializeGL, resizeGL and paintGL hand over to the virtual InitGL, ResizeGL
 * and RenderGL, whose base versions draw coordinate axes in a fixed perspective. m_glResourcesLive
 * pairs each InitGL with at most one ReleaseGL, run either when the context signals
 * aboutToBeDestroyed or from the destructor.
 */
#include "shell/CGLView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOpenGLContext>
#include <QTimer>

#include "debuglog/DebugLog.h"
#include "platform/MessageBox.h"
#include "shell/CDravvelDoc.h"

CGLView::CGLView(CDravvelDoc* document, QWidget* parent) : QOpenGLWidget(parent), m_document(document)
{
    // Asks for at least a 16-bit depth buffer (24 when less) and the compatibility profile, which
    // the fixed-function calls below need.
    QSurfaceFormat fmt = format();
    if (fmt.depthBufferSize() < 16) fmt.setDepthBufferSize(24);
    if (fmt.profile() != QSurfaceFormat::CompatibilityProfile) fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    setFormat(fmt);
    if (m_document) m_document->AddView(this);
}

void CGLView::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    // Without a usable GL context the view stays empty; say so once.
    QTimer::singleShot(0, this, [this]() {
        if (isVisible() && window()->isVisible() && !isValid()) ReportContext();
    });
}

CGLView::~CGLView()
{
    // The context dies in ~QOpenGLWidget, after this part of the object: release now and cut
    // the connection, so that its last signal does not reach a half-destroyed view.
    ReleaseGLResources();
    QObject::disconnect(m_contextConnection);
    if (m_document) m_document->RemoveView(this);
}

// Logical size times the device pixel ratio, rounded: 100 pixels at ratio 1.25 gives int(125.5) =
// 125.
int CGLView::GetViewportWidth() const { return int(width() * devicePixelRatioF() + 0.5); }

int CGLView::GetViewportHeight() const { return int(height() * devicePixelRatioF() + 0.5); }

void CGLView::initializeGL()
{
    if (QOpenGLContext* ctx = context()) {
        const QSurfaceFormat fmt = ctx->format();
        dravvel::DebugLog("GL: %d  DB: %d  RGB: %d  CBits: %d  ABits: %d\n", 1,
                 fmt.swapBehavior() != QSurfaceFormat::SingleBuffer ? 1 : 0, 1,
                 fmt.redBufferSize() + fmt.greenBufferSize() + fmt.blueBufferSize() + fmt.alphaBufferSize(),
                 fmt.alphaBufferSize());
        dravvel::DebugLog("%d layer planes\n", 0);
        // Drops the connection to any earlier context, so only the current one triggers
        // ReleaseGLResources.
        QObject::disconnect(m_contextConnection);
        m_contextConnection = connect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &CGLView::ReleaseGLResources);
    }
    m_glResourcesLive = true;
    InitGL();
}

void CGLView::ReleaseGLResources()
{
    // Skips when InitGL has not run since the last release or no context exists.
    if (!m_glResourcesLive || !context()) return;
    m_glResourcesLive = false;
    makeCurrent();
    ReleaseGL();
    doneCurrent();
}

void CGLView::ReportContext()
{
    if (m_contextReported) return;
    m_contextReported = true;
    dravvel::ShowMessageBox("SetPixelFormat failed (no OpenGL compatible video mode)", "Error",
                            dravvel::MessageButtons::Ok, dravvel::MessageIcon::Error, this);
}

void CGLView::resizeGL(int width, int height)
{
    // Converted to device pixels as in GetViewportWidth; zero sizes are skipped, which also keeps
    // the aspect ratio in ResizeGL from dividing by zero.
    const int w = int(width * devicePixelRatioF() + 0.5), h = int(height * devicePixelRatioF() + 0.5);
    if (w <= 0 || h <= 0) return;
    ResizeGL(w, h);
    update();
}

void CGLView::paintGL() { RenderGL(); }

void CGLView::InitGL() { glEnable(GL_DEPTH_TEST); }

void CGLView::ResizeGL(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, double(width) / double(height), 0.1, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -4.0f);
}

void CGLView::RenderGL()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawCoordinateAxes();
}

void CGLView::DrawCoordinateAxes()
{
    // Saves enable and colour state, so turning lighting and texturing off for the lines does not
    // leak into the caller's drawing.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f); glVertex3f(1.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f); glVertex3f(0.9f, 0.1f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f); glVertex3f(0.9f, -0.1f, 0.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f); glVertex3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f); glVertex3f(0.1f, 0.9f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f); glVertex3f(-0.1f, 0.9f, 0.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f); glVertex3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 1.0f); glVertex3f(0.1f, 0.0f, 0.9f);
    glVertex3f(0.0f, 0.0f, 1.0f); glVertex3f(-0.1f, 0.0f, 0.9f);
    glEnd();
    glPopAttrib();
}
