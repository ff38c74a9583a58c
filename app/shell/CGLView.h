// A document view that draws with OpenGL (compatibility profile, depth buffer). The
// widget's context is current around each of InitGL (once per context), ResizeGL and
// RenderGL; Qt presents the frame after RenderGL.
#pragma once
#include <QOpenGLWidget>

#include "platform/CommandTarget.h"

class CDravvelDoc;

class CGLView : public QOpenGLWidget, public dravvel::CommandTarget {
    Q_OBJECT
public:
    explicit CGLView(CDravvelDoc* document, QWidget* parent = nullptr);
    ~CGLView() override;

    CDravvelDoc* GetDocument() const { return m_document; }

    // Sizes of the drawing surface in device pixels (the viewport).
    int GetViewportWidth() const;
    int GetViewportHeight() const;

    // X red, Y green, Z blue, unit length, with small arrow heads.
    static void DrawCoordinateAxes();

protected:
    // Base versions: depth testing; a 40 degree perspective looking at the origin from 4
    // units; black background with the coordinate axes.
    virtual void InitGL();
    virtual void ResizeGL(int width, int height);
    virtual void RenderGL();
    // Called with the context current just before it goes away: free display lists,
    // textures and quadrics made in InitGL. InitGL runs again on a new context.
    virtual void ReleaseGL() {}
    // Runs ReleaseGL now if InitGL ran on the current context. Views whose ReleaseGL frees
    // resources call this first in their destructor (the context outlives them).
    void ReleaseGLResources();

    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void showEvent(QShowEvent* event) override;

private:
    void ReportContext();

    CDravvelDoc* m_document;
    bool m_contextReported = false;
    bool m_glResourcesLive = false;
    QMetaObject::Connection m_contextConnection;
};
