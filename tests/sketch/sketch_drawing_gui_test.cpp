// The sketch library's immediate-mode drawing, rendered off screen and read back.
#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <GL/gl.h>

#include <array>
#include <memory>

#include "stroke_fixtures.h"
#include "vrksketch/CurveBVTree.h"
#include "vrksketch/PolyLine.h"
#include "vrksketch/Stroke.h"

using namespace vrksketch;
using namespace sketchfixture;
using Wml::Vector2f;

namespace {

// The off-screen framebuffer and the factory's drawing area share this size, so a drawing-area
// pixel maps one to one onto a framebuffer pixel.
constexpr int kWidth = 200, kHeight = 160;

class SketchDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The surface must exist and the context be current on it before the framebuffer object is
        // created, because the framebuffer belongs to the current context.
        m_surface.create();
        ASSERT_TRUE(m_context.create());
        ASSERT_TRUE(m_context.makeCurrent(&m_surface));
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight);
        ASSERT_TRUE(m_fbo->bind());
        glViewport(0, 0, kWidth, kHeight);
        // Depth testing and lighting are off so flat red lines reach the buffer unchanged; the
        // black clear makes every red pixel come from the code under test.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 0, 0);
        glLineWidth(1);
        const unsigned area[4] = {0, 0, kWidth, kHeight};
        m_factory.SetDrawingAreaSize(area);
    }
    void TearDown() override
    {
        // The framebuffer is released while its context is still current, before doneCurrent.
        m_fbo.reset();
        m_context.doneCurrent();
    }
    // Red at drawing-area pixel (x, y), y up, in a 3 x 3 neighbourhood.
    bool RedNear(int x, int y)
    {
        // glFinish completes pending drawing before readback. The image's rows run top down, so
        // drawing-area y = 40 reads image row 160 - 1 - 40 = 119. The 3 x 3 window tolerates
        // one-pixel rasterisation offsets.
        glFinish();
        const QImage image = m_fbo->toImage();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (qRed(image.pixel(x + dx, kHeight - 1 - (y + dy))) > 128) return true;
        return false;
    }
    int RedPixels()
    {
        glFinish();
        const QImage image = m_fbo->toImage();
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) count += qRed(image.pixel(x, y)) > 128;
        return count;
    }

    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    StrokeFactory m_factory;
};

std::array<double, 16> Matrix(GLenum which)
{
    // Zero-initialised, then filled with the 16 values glGetDoublev returns for the chosen matrix.
    std::array<double, 16> m{};
    glGetDoublev(which, m.data());
    return m;
}

}  // namespace

TEST_F(SketchDrawing, StrokesInPixelCoordinatesWithYUpAndMatricesRestored)
{
    // Any projection and model-view of the caller's own.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // This projection and translation are unrelated to pixels; the stroke still has to land at
    // pixel (100, 40), so the drawing must set up its own mapping.
    glOrtho(-5, 5, -5, 5, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(3, 2, 0);
    glMatrixMode(GL_PROJECTION);  // left current on purpose
    const auto projection = Matrix(GL_PROJECTION_MATRIX);
    const auto modelview = Matrix(GL_MODELVIEW_MATRIX);

    Draw(m_factory, Line({20, 40}, {180, 40}, 40));
    m_factory.DrawStrokes();
    EXPECT_TRUE(RedNear(100, 40));
    // Pixel (100, 120) is where the line would appear if y were taken as pointing down.
    EXPECT_FALSE(RedNear(100, kHeight - 40));
    EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), modelview);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Projection was left current before drawing, yet the mode is expected to come back as
    // model-view.
    EXPECT_EQ(mode, GL_MODELVIEW);

    // Normals of a stroke drawn to the right point down, 10 pixels long.
    m_factory.DrawStrokeNormals(10);
    // The line runs toward +x, so its right side is -y. Normals 10 px long span y = 40 down to 30,
    // which covers y = 33, while y = 47 stays dark.
    EXPECT_TRUE(RedNear(100, 33));
    EXPECT_FALSE(RedNear(100, 47));
}

TEST_F(SketchDrawing, CurrentStrokeOnlyWhileCapturing)
{
    m_factory.BeginNewStroke();
    for (const auto& v : Line({20, 120}, {180, 120}, 40)) m_factory.AddStrokeVertex(v);
    // The stroke is still open, so the finished-stroke list is empty.
    m_factory.DrawStrokes();  // nothing finished yet
    EXPECT_EQ(RedPixels(), 0);
    m_factory.DrawCurrentStroke();
    EXPECT_TRUE(RedNear(60, 120));
    // The clear makes the following count reflect only the drawing done after EndStroke.
    glClear(GL_COLOR_BUFFER_BIT);
    m_factory.EndStroke();
    m_factory.DrawCurrentStroke();
    EXPECT_EQ(RedPixels(), 0);
}

TEST_F(SketchDrawing, ContourOfAClosedStroke)
{
    Draw(m_factory, Circle(100, 80, 50, 120));
    m_factory.DrawCurrentPolyLine();
    // The circle has centre (100, 80) and radius 50. The rightmost point (150, 80) and the top
    // (100, 130) lie on the contour, and the centre does not.
    EXPECT_TRUE(RedNear(150, 80));
    EXPECT_TRUE(RedNear(100, 130));
    EXPECT_FALSE(RedNear(100, 80));

    // PolyLine and tree drawing use the caller's projection as it is.
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A one-to-one pixel projection, because this drawing uses whatever projection the caller has
    // set.
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    PolyLine chain;  // no loop: drawn edge by edge
    chain.AddVertex({10, 10});
    chain.AddVertex({60, 10});
    chain.AddVertex({60, 60});
    chain.AddEdge(PolyLine::Edge(0, 1));
    chain.AddEdge(PolyLine::Edge(1, 2));
    chain.DrawGL();
    EXPECT_TRUE(RedNear(35, 10));
    EXPECT_TRUE(RedNear(60, 35));

    glClear(GL_COLOR_BUFFER_BIT);
    PolyLine contour = m_factory.GetCurrentPolyLine();
    CurveBVTree tree;
    tree.Create(&contour);
    // The root box is only an outline around a circle about 100 px across, so it leaves the centre
    // dark yet colours well over 300 pixels.
    tree.DrawGL(0, false);  // the root box only: around the whole circle
    EXPECT_FALSE(RedNear(100, 80));
    EXPECT_GT(RedPixels(), 300);
}

TEST_F(SketchDrawing, MinDistPointOnlyWhileTheFieldIsCurrent)
{
    PolyLine wall;  // a vertical line at x = 150
    wall.AddVertex({150, 20});
    wall.AddVertex({150, 140});
    wall.AddEdge(PolyLine::Edge(0, 1));
    m_factory.GetDistanceTree().Create(&wall);

    ASSERT_TRUE(m_factory.IsFieldCurrent());
    // The nearest point of the wall to (50, 80) is (150, 80). The segment between them passes x =
    // 60 and x = 140 at y = 80 and never reaches y = 100.
    m_factory.DrawMinDistPoint(Vector2f(50, 80));
    EXPECT_TRUE(RedNear(60, 80));
    EXPECT_TRUE(RedNear(140, 80));
    EXPECT_FALSE(RedNear(100, 100));

    glClear(GL_COLOR_BUFFER_BIT);
    m_factory.EndStroke();  // the strokes changed: the field is stale
    m_factory.DrawMinDistPoint(Vector2f(50, 80));
    EXPECT_EQ(RedPixels(), 0);
    m_factory.GetDistanceTree().Destroy();
}
