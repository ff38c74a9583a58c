#include "shell/CGLView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "shell/CDravvelDoc.h"

CGLView::CGLView(CDravvelDoc* document, QWidget* parent) : QOpenGLWidget(parent), m_document(document)
{
    QSurfaceFormat fmt = format();
    if (fmt.depthBufferSize() < 16) fmt.setDepthBufferSize(24);
    if (fmt.profile() != QSurfaceFormat::CompatibilityProfile) fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    setFormat(fmt);
    if (m_document) m_document->AddView(this);
}

CGLView::~CGLView()
{
    if (m_document) m_document->RemoveView(this);
}

int CGLView::GetViewportWidth() const { return int(width() * devicePixelRatioF() + 0.5); }

int CGLView::GetViewportHeight() const { return int(height() * devicePixelRatioF() + 0.5); }

void CGLView::initializeGL() { InitGL(); }

void CGLView::resizeGL(int width, int height)
{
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
