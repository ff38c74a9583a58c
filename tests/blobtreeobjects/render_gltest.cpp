// Drawing in a real compatibility context (off-screen, under Xvfb): a selected sweep shows its
// field bounds in blue and its handle points; an unselected one draws nothing; the root adds
// grey lines to its children.
#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <GL/gl.h>
#include <GL/glu.h>

#include "bt_fixtures.h"

using namespace bt_test;

namespace {

// Side of the square off-screen image, in pixels.
constexpr int kSize = 200;

Vector3f Lo(const Wml::AxisAlignedBox3f& b) { return Vector3f(b.Min[0], b.Min[1], b.Min[2]); }
Vector3f Hi(const Wml::AxisAlignedBox3f& b) { return Vector3f(b.Max[0], b.Max[1], b.Max[2]); }

// An exact 8-bit colour; ColourNear matches it with no tolerance.
struct Pixel {
    int r, g, b;
};

// Whether a pixel within one of (x, y) has this colour.
bool ColourNear(const QImage& image, int x, int y, Pixel c)
{
    // Checks the 3×3 block around (x, y), clamped to the image edges. The y coordinate is flipped
    // because GL window rows count up from the bottom while QImage rows count down; for example, y
    // = 0 reads row 199.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor p = image.pixelColor(std::clamp(x + dx, 0, kSize - 1), std::clamp(kSize - 1 - (y + dy), 0, kSize - 1));
            if (p.red() == c.r && p.green() == c.g && p.blue() == c.b) return true;
        }
    return false;
}

// SetUp makes a compatibility context current on an off-screen surface and binds a framebuffer
// with depth, so every draw in a test lands in fbo. TearDown releases them in reverse order.
class SceneObjectDrawing : public testing::Test {
protected:
    void SetUp() override
    {
        surface.create();
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        fbo = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(fbo->bind());
    }
    void TearDown() override
    {
        fbo->release();
        fbo.reset();
        context.doneCurrent();
    }
    // Looks at `box` from +Z, slightly turned so that front and back corners separate.
    void Frame(const Wml::AxisAlignedBox3f& box)
    {
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const Vector3f c = (Lo(box) + Hi(box)) * 0.5f;
        // The half-width r is 0.6 of the box diagonal, which leaves a margin around the box's
        // half-diagonal of 0.5 whatever the turn. The depth range of ±4r keeps the whole box from
        // being clipped.
        const float r = (Hi(box) - Lo(box)).Length() * 0.6f;
        glOrtho(-r, r, -r, r, -4 * r, 4 * r);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(20, 1, 0, 0);
        glRotatef(-30, 0, 1, 0);
        glTranslatef(-c.X(), -c.Y(), -c.Z());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // With lighting and depth testing off, lines keep their flat colours whatever order they
        // are drawn in. A 5-pixel point covers the 3×3 block that ColourNear checks.
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glPointSize(5.0f);
    }
    // Uses the matrices currently set, so it is only meaningful after Frame(). The window
    // coordinates are truncated to whole pixels.
    void Project(const Vector3f& p, int& x, int& y)
    {
        GLdouble model[16], projection[16], wx, wy, wz;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluProject(p.X(), p.Y(), p.Z(), model, projection, viewport, &wx, &wy, &wz);
        x = int(wx);
        y = int(wy);
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

TEST_F(SceneObjectDrawing, ASelectedSweepShowsBlueBoundsAndItsHandles)
{
    Scene scene;
    auto* sweep = static_cast<CurveSweepSceneObject*>(BuildShape(scene, SO_CubicCurveSweep));
    Wml::AxisAlignedBox3f box;
    sweep->GetNode()->FieldBounds(box);
    ASSERT_FALSE(box.IsEmpty());

    Frame(box);
    // While the object is still inactive, rendering must leave every pixel opaque black.
    sweep->Render(true);  // inactive: nothing
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    QImage image = fbo->toImage();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) ASSERT_EQ(image.pixelColor(x, y), QColor(0, 0, 0)) << x << " " << y;

    sweep->SetInactive(false);
    // Framing again clears the image before the active render.
    Frame(box);
    sweep->Render(true);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    image = fbo->toImage();
    image.save("blobtree_selected_sweep.png");
    for (int corner = 0; corner < 8; ++corner) {
        // Bit 0 of corner picks X, bit 1 picks Y and bit 2 picks Z. For example, corner 5 is (Max
        // x, Min y, Max z).
        const Vector3f p(corner & 1 ? box.Max[0] : box.Min[0], corner & 2 ? box.Max[1] : box.Min[1],
                         corner & 4 ? box.Max[2] : box.Min[2]);
        int x, y;
        Project(p, x, y);
        EXPECT_TRUE(ColourNear(image, x, y, {0, 0, 255})) << "corner " << corner << " at " << x << ", " << y;
    }
    // A cubic curve sweep has four control-point handles, each drawn as a blue point.
    ASSERT_EQ(sweep->GetSubObjects().size(), 4u);
    for (vrkui::SceneObject* handle : sweep->GetSubObjects()) {
        int x, y;
        Project(handle->GetFrame().Origin(), x, y);
        EXPECT_TRUE(ColourNear(image, x, y, {0, 0, 255})) << "handle at " << x << ", " << y;
    }
    // The box's middle stays empty (no surface is drawn here).
    int cx, cy;
    Project((Lo(box) + Hi(box)) * 0.5f, cx, cy);
    // A point 7 pixels off the centre must not be blue, which shows that no surface fills the box.
    EXPECT_FALSE(ColourNear(image, cx + 7, cy + 7, {0, 0, 255}));
}

TEST_F(SceneObjectDrawing, TheHighlightedRootDrawsGreyLinesToItsChildren)
{
    Scene scene;
    BlobTreeNodeSceneObject* a = BuildShape(scene, SO_Point);
    BlobTreeNodeSceneObject* b = BuildShape(scene, SO_Cylinder);
    // Moving the cylinder away from the point gives each child a distinct line from the root.
    b->Translate(Vector3f(1.5f, 0.8f, 0), true);
    Wml::AxisAlignedBox3f box;
    scene.Root()->FieldBounds(box);
    scene.RootObject()->SetInactive(false);
    Frame(box);
    scene.RootObject()->Render(true);
    const QImage image = fbo->toImage();
    const Vector3f from = scene.RootObject()->GetFrame().Origin();
    for (BlobTreeNodeSceneObject* child : {a, b}) {
        const Vector3f mid = (from + child->GetFrame().Origin()) * 0.5f;
        int x, y;
        Project(mid, x, y);
        // Either of the two greys nearest half intensity is accepted at the midpoint of each line
        // from the root to a child.
        EXPECT_TRUE(ColourNear(image, x, y, {128, 128, 128}) || ColourNear(image, x, y, {127, 127, 127})) << x << ", " << y;
    }
}

}  // namespace
