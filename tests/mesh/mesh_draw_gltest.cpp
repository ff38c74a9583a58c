// VFTriangleMesh::DrawGL in a real compatibility context (off-screen, under Xvfb).
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <GL/gl.h>

#include <memory>

#include "mesh/TestFields.h"
#include "vrkimplicit/polygonizer/DynamicGG4Polygonizer3D.h"

using namespace vrkimplicit;

// Draws a polygonized sphere into a 64×64 off-screen framebuffer through VFTriangleMesh::DrawGL,
// both shaded and unshaded. After each draw it checks that no GL error was raised, that the vertex
// and normal client arrays are left disabled, that the centre pixel is covered and that a corner
// pixel stays clear.
TEST(VFTriangleMeshGL, DrawsItsFacesAndRestoresClientState)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    {
        // The inner scope destroys the framebuffer before doneCurrent, while the context is still
        // current.
        QOpenGLFramebufferObject fbo(64, 64, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(fbo.bind());
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // This maps x and y in [−1, 1] onto the viewport, and the depth range ±2 holds the whole
        // sphere of radius 0.454.
        glOrtho(-1, 1, -1, 1, -2, 2);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        meshtest::BlobField field({{0.0f, 0.0f, 0.0f}}, 1.0f);  // sphere of radius 0.454
        Wml::AxisAlignedBox3f box;
        field.FieldBounds(box);
        DynamicGG4Polygonizer3D p;
        p.SetScalarField(&field);
        p.SetCellSize(box, 0.1f);
        ASSERT_TRUE(p.Polygonize(true));

        for (bool shaded : {true, false}) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // With lighting off, every covered pixel is pure white in both modes, so the red
            // channel alone tells covered from empty.
            glDisable(GL_LIGHTING);
            glColor3f(1, 1, 1);
            p.GetMesh().DrawGL(shaded);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
            unsigned char centre[4], corner[4];
            glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
            // Pixel (2, 2) lies near (−0.92, −0.92) in view space, which is well outside the
            // sphere's disc.
            glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
            EXPECT_EQ(centre[0], 255) << shaded;
            EXPECT_EQ(corner[0], 0) << shaded;
        }
        fbo.release();
    }
    context.doneCurrent();
}
