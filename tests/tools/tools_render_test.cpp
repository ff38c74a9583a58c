// Draws the tools into an off-screen framebuffer: handle colours where the handles project,
// nothing for a target behind the camera, and the per-context handle models.
#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLContext>
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "texturing/OffscreenGLContext.h"
#include "tools/LocalRotationTool3D.h"
#include "tools/LocalTranslationTool3D.h"
#include "tools/ShapeDisplayLists.h"
#include "tools/tool_fixture.h"

using namespace vrkui;
using V3 = Wml::Vector3<float>;

namespace {

// Both the off-screen context and the camera take this size, and Picture indexes its pixels by
// kWidth, so a change here reaches all three.
constexpr int kWidth = 320, kHeight = 240;

struct Picture {
    std::vector<uint8_t> rgba;  // bottom row first
    // Four bytes per pixel, row by row: (2, 1) is byte (1 * 320 + 2) * 4 = 1288. There is no
    // bounds check; HasNear filters its coordinates before calling.
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * kWidth + size_t(x)) * 4]; }
    // Whether a pixel within `radius` of (x, y) has this colour (within 40 per channel).
    bool HasNear(float fx, float fy, int r, int g, int b, int radius = 2) const
    {
        // The float pixel is rounded, then a (2 * radius + 1) square is scanned, 25 pixels for the
        // default radius of 2; pixels outside the frame are skipped.
        const int cx = int(std::lround(fx)), cy = int(std::lround(fy));
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                const uint8_t* p = At(x, y);
                if (std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40) return true;
            }
        return false;
    }
    int Lit() const
    {
        int lit = 0;
        // A pixel counts when any of R, G or B is non-zero; alpha is ignored. The clear colour is
        // black, so this counts whatever was drawn.
        for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
        return lit;
    }
    // Written for a look when DRAVVEL_TEST_SHOTS names a folder.
    void Shot(const char* name) const
    {
        const char* dir = std::getenv("DRAVVEL_TEST_SHOTS");
        if (!dir) return;
        // The bytes are viewed in place, and mirrored() flips them vertically so the saved picture
        // is upright.
        QImage image(rgba.data(), kWidth, kHeight, QImage::Format_RGBA8888);
        image.mirrored().save(QString("%1/%2.png").arg(dir, name));
    }
};

class ToolRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context must exist before anything draws; the manager then gets the camera, both
        // tools and the offset target, with the translation tool active and shown.
        ASSERT_TRUE(context.Create(kWidth, kHeight));
        manager.SetCamera(&camera);
        manager.AddTool(&translation);
        manager.AddTool(&rotation);
        manager.GetTargetGroup().AddTarget(&target);
        manager.SelectTool("Translation3D");
        manager.Show(true);
    }
    Picture Draw()
    {
        EXPECT_TRUE(context.MakeCurrent(false));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The depth test is what hides the far halves of the rotation rings behind their near
        // halves.
        glEnable(GL_DEPTH_TEST);
        // The camera is updated before Render so the tools draw with its current matrices;
        // glFinish makes sure drawing is complete before the pixels are read.
        camera.Update();
        manager.Render();
        glFinish();
        Picture picture;
        OffscreenGLContext::ReadCurrentPixels(picture.rgba, kWidth, kHeight, true);
        context.Done(false);
        return picture;
    }
    void PixelOf(const V3& local, float& x, float& y)
    {
        tooltest::PixelOf(manager.GetToolSpace(), local, x, y);
        // The fixture helper returns rows one lower for picking, so adding 1 gives the framebuffer
        // row.
        y += 1.0f;  // framebuffer rows, not the pick convention
    }

    OffscreenGLContext context;
    Wml::ExtendedWmlCamera camera = tooltest::MakeCamera(kWidth, kHeight);
    Tool3DManager manager;
    LocalTranslationTool3D translation;
    LocalRotationTool3D rotation;
    tooltest::FrameTarget target{V3(0.3f, -0.2f, 0)};
};

TEST_F(ToolRenderTest, TranslationHandlesAppearWithTheirColours)
{
    Picture picture = Draw();
    picture.Shot("translation");
    float x = 0, y = 0;
    for (int axis = 0; axis < 2; ++axis) {
        V3 end = V3::ZERO;
        // 75 tool-local units out along X or Y, where the blue sphere sits; half of that lands on
        // the axis line, red for X and green for Y.
        end[axis] = 75.0f;
        PixelOf(end, x, y);
        EXPECT_TRUE(picture.HasNear(x, y, 0, 0, 255)) << "blue sphere on axis " << axis;
        PixelOf(end * 0.5f, x, y);
        EXPECT_TRUE(picture.HasNear(x, y, axis == 0 ? 255 : 0, axis == 1 ? 255 : 0, 0)) << "axis line " << axis;
    }
    // The sphere that was hit turns red.
    int px = 0, py = 0;
    PixelOf(V3(75, 0, 0), x, y);
    px = int(std::lround(x));
    // Subtracting 1 turns the framebuffer row back into the pick-row convention that input events
    // use.
    py = int(std::lround(y)) - 1;
    ASSERT_EQ(manager.OnInputEvent(tooltest::Press(px, py)), INPUT_CAPTURE);
    manager.OnInputEvent(tooltest::Release(px, py));
    picture = Draw();
    PixelOf(V3(75, 0, 0), x, y);
    EXPECT_TRUE(picture.HasNear(x, y, 255, 0, 0));
}

TEST_F(ToolRenderTest, RotationRingsShowTheirColoursAndOnlyTheirNearHalves)
{
    // The 0.6 radian turn about X tilts the Y and Z rings so each shows a near half and a far
    // half. The X ring stays in a plane that contains the view direction, so it is seen edge-on.
    target.frame.Rotate(Wml::Matrix3<float>(V3(1, 0, 0), 0.6f));
    manager.SelectTool("Rotation3D");
    Picture picture = Draw();
    picture.Shot("rotation");
    const float r = LocalRotationTool3D::kRadius;
    const Wml::Frame3<float>& frame = rotation.GetFrame();
    float x = 0, y = 0;
    PixelOf(V3::ZERO, x, y);
    EXPECT_TRUE(picture.HasNear(x, y, 255, 255, 255, 1)) << "the white centre point";
    // Near points of each ring (toward the viewer) in its colour; far points hidden. The X ring
    // sits in the frame's Y-Z plane.
    struct Ring {
        int axis;
        int r, g, b;
    } rings[] = {{0, 0, 0, 255}, {1, 255, 0, 0}, {2, 0, 128, 0}};
    for (const Ring& ring : rings) {
        SCOPED_TRACE(ring.axis);
        // The two frame axes after the ring's axis span its plane; points are taken every 15
        // degrees around it.
        const V3 u = frame.Axis((ring.axis + 1) % 3), v = frame.Axis((ring.axis + 2) % 3);
        int nearShown = 0, farShown = 0, nearCount = 0, farCount = 0;
        for (int k = 0; k < 24; ++k) {
            const float a = Wml::Math<float>::TWO_PI * float(k) / 24.0f;
            const V3 p = (u * std::cos(a) + v * std::sin(a)) * r;
            if (std::fabs(p.Z()) < 60.0f) continue;  // near the silhouette: either may win
            PixelOf(p, x, y);
            const bool shown = picture.HasNear(x, y, ring.r, ring.g, ring.b, 1);
            // The camera sits on +Z, so a positive Z is the half toward the viewer.
            int& count = p.Z() > 0 ? nearCount : farCount;
            int& shownCount = p.Z() > 0 ? nearShown : farShown;
            ++count;
            shownCount += shown;
        }
        EXPECT_EQ(nearShown, nearCount);
        // Each ring must have at least one far point, or the far-half check would prove nothing.
        EXPECT_GT(farCount, 0);
        if (ring.axis != 0) {
            EXPECT_EQ(farShown, 0);  // the X ring is edge-on: its halves overlap
        }
    }
}

TEST_F(ToolRenderTest, NothingIsDrawnForATargetBehindTheCameraOrAHiddenTool)
{
    // The eye is at z = 5 looking toward the origin, so z = 8 lies behind it and nothing may be
    // drawn.
    target.frame.SetOrigin(V3(0, 0, 8));
    EXPECT_EQ(Draw().Lit(), 0);
    target.frame.SetOrigin(V3::ZERO);
    EXPECT_GT(Draw().Lit(), 100);
    manager.Show(false);
    EXPECT_EQ(Draw().Lit(), 0);
}

TEST_F(ToolRenderTest, HandleModelsAreKeptPerContextAndDroppedWithIt)
{
    Draw();
    ASSERT_TRUE(context.MakeCurrent(false));
    // The pointer is kept so the first context's lists can be queried once it is no longer
    // current.
    const QOpenGLContext* first = QOpenGLContext::currentContext();
    context.Done(false);
    EXPECT_TRUE(ShapeDisplayLists::HasLists(first));
    const int before = ShapeDisplayLists::ContextCount();
    {
        OffscreenGLContext second;
        ASSERT_TRUE(second.Create(64, 64));
        ASSERT_TRUE(second.MakeCurrent(false));
        const unsigned sphere = ShapeDisplayLists::Get(UnitShape::Sphere);
        EXPECT_NE(sphere, 0u);
        // A second Get in the same context returns the same id without compiling again.
        EXPECT_EQ(ShapeDisplayLists::Get(UnitShape::Sphere), sphere);  // compiled once
        EXPECT_TRUE(glIsList(sphere));
        EXPECT_EQ(ShapeDisplayLists::ContextCount(), before + 1);
        second.Done(false);
    }
    // The destroyed context's entry went with it.
    EXPECT_EQ(ShapeDisplayLists::ContextCount(), before);
    // Releasing explicitly frees the lists of the current context; the next draw recompiles.
    ASSERT_TRUE(context.MakeCurrent(false));
    // The Circle list id is taken first so glIsList can confirm that ReleaseGL deleted it while
    // this context is still current.
    const unsigned list = ShapeDisplayLists::Get(UnitShape::Circle);
    manager.ReleaseGL();
    EXPECT_FALSE(glIsList(list));
    EXPECT_FALSE(ShapeDisplayLists::HasLists(first));
    context.Done(false);
    EXPECT_GT(Draw().Lit(), 100);
}

}  // namespace
