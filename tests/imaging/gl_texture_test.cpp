/*
 * Tests the texture class on the CPU side (ids from a shared counter, copies, flipping, border
 * alpha, colour keying, a checkerboard generator and a registry kept in id order) and then against
 * a real GL context created off screen. The GL tests check that a name released or destroyed with
 * no current context is kept back and deleted once a context is current and a texture is bound
 * again, that uploads follow the bytes per texel worked out from the data, and that a draw can be
 * read back with its channels remapped. The last tests check that the context wrapper restores
 * whatever context was current before it, and that a failed creation shows a message box and
 * returns false.
 */
#include "texturing/GLTexture.h"
#include "texturing/GLTextureRegistry.h"
#include "texturing/OffscreenGLContext.h"

#include <QApplication>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTimer>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#ifndef GL_CLAMP
// Fallback for GL headers that do not define GL_CLAMP.
#define GL_CLAMP 0x2900
#endif

namespace {

// Produces w * h RGBA bytes whose values count upwards and wrap at 256, so byte i holds i mod 256.
std::vector<uint8_t> Rgba(unsigned w, unsigned h)
{
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    return bytes;
}

TEST(GLTexture, NewTexturesAndCopiesTakeConsecutiveIds)
{
    GLTexture first;
    GLTexture second;
    // Each default-constructed texture takes the next id from a shared counter.
    EXPECT_EQ(second.GetID(), first.GetID() + 1);
    second.SetTexels(2, 2, Rgba(2, 2).data(), GL_RGBA);
    second.SetParameters(GL_TEXTURE_2D, GL_NEAREST, GL_REPEAT);
    second.SetEnvironmentMode(GL_DECAL);
    // The copy takes a fresh id of its own but copies the texels, filter, wrap and environment
    // mode; it has no GL name until it is uploaded.
    GLTexture copy(second);
    EXPECT_EQ(copy.GetID(), first.GetID() + 2);
    EXPECT_EQ(copy.Texels(), second.Texels());
    EXPECT_EQ(copy.GetFilter(), unsigned(GL_NEAREST));
    EXPECT_EQ(copy.GetWrap(), unsigned(GL_REPEAT));
    EXPECT_EQ(copy.GetEnvironmentMode(), GL_DECAL);
    EXPECT_EQ(copy.GetGLName(), 0u);
    GLTexture fixed(5000);
    EXPECT_EQ(fixed.GetID(), 5000);
    // Constructing with an explicit id (5000) leaves the counter alone, so the next default
    // texture is only three past the first.
    EXPECT_EQ(GLTexture().GetID(), first.GetID() + 3);  // a given id does not use the counter
}

TEST(GLTexture, TexelOperations)
{
    GLTexture texture;
    EXPECT_EQ(texture.GetEnvironmentMode(), GL_MODULATE);
    EXPECT_EQ(texture.GetFilter(), unsigned(GL_LINEAR));
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    texture.SetTexels(2, 2, rgb.data(), GL_RGB);
    EXPECT_EQ(texture.GetBytesPerTexel(), 3u);
    // The two rows are {1..6} and {7..12}; flipping swaps them, so texel (0, 0) starts with 7 and
    // texel (1, 1) holds 4, 5, 6.
    texture.FlipVertical();
    EXPECT_EQ(texture.Texel(0, 0)[0], 7);
    EXPECT_EQ(texture.Texel(1, 1)[2], 6);
    texture.SetBorderAlpha(0);  // no alpha: ignored
    EXPECT_EQ(texture.Texel(0, 0)[0], 7);
    // This overload takes the bytes as a vector; 6 bytes for a 2 x 1 image again give 3 bytes per
    // texel.
    texture.SetTexels(2, 1, std::vector<uint8_t>{1, 2, 3, 4, 5, 6}, GL_RGB);
    EXPECT_EQ(texture.GetBytesPerTexel(), 3u);
    texture.SetTexels(2, 2, rgb, GL_RGB);
    texture.FlipVertical();
    EXPECT_EQ(texture.Texel(0, 0)[0], 7);

    std::vector<uint8_t> rgba(4 * 4 * 4, 200);
    rgba[(1 * 4 + 1) * 4 + 0] = rgba[(1 * 4 + 1) * 4 + 1] = rgba[(1 * 4 + 1) * 4 + 2] = 255;
    texture.SetTexels(4, 4, rgba.data(), GL_RGBA);
    EXPECT_EQ(texture.GetBytesPerTexel(), 4u);
    // In a 4 x 4 image of 200s, every texel on the outer ring, such as (0, 2), (3, 1) and (2, 3),
    // gets alpha 7, while inner texels such as (1, 2) keep 200.
    texture.SetBorderAlpha(7);
    EXPECT_EQ(texture.Texel(0, 2)[3], 7);
    EXPECT_EQ(texture.Texel(3, 1)[3], 7);
    EXPECT_EQ(texture.Texel(2, 3)[3], 7);
    EXPECT_EQ(texture.Texel(1, 2)[3], 200);
    // Only texel (1, 1) was made white, so only its alpha becomes 0.
    texture.KeyColour(255, 255, 255, 0);
    EXPECT_EQ(texture.Texel(1, 1)[3], 0);
    EXPECT_EQ(texture.Texel(2, 2)[3], 200);
    texture.Clear();
    EXPECT_FALSE(texture.HasTexels());
}

TEST(GLTexture, Checkerboard)
{
    // An 8 x 8 board with squares 2 texels wide and an alpha channel has 256 bytes; the square at
    // the origin and the diagonal square at (2, 2) hold 255 channels, and the square at column 2
    // of the first row has blue 0; without alpha a 4 x 4 board has 48 bytes.
    const std::vector<uint8_t> board = MakeCheckerboardTexels(8, 2, true);
    ASSERT_EQ(board.size(), 8u * 8u * 4u);
    auto at = [&](unsigned column, unsigned row) { return &board[(row * 8 + column) * 4]; };
    EXPECT_EQ(at(0, 0)[0], 255);
    EXPECT_EQ(at(1, 1)[1], 255);
    EXPECT_EQ(at(2, 0)[2], 0);
    EXPECT_EQ(at(2, 2)[0], 255);
    EXPECT_EQ(at(2, 0)[3], 255);
    EXPECT_EQ(MakeCheckerboardTexels(4, 2, false).size(), 48u);
}

TEST(GLTextureRegistry, EnumeratesInIdOrder)
{
    // The textures are added out of id order, yet At() returns them sorted by id.
    GLTexture a(30), b(10), c(20);
    GLTextureRegistry registry;
    registry.Add(&a);
    registry.Add(&b);
    registry.Add(&c);
    EXPECT_EQ(registry.Count(), 3);
    EXPECT_EQ(registry.At(0), &b);
    EXPECT_EQ(registry.At(2), &a);
    // Indices past either end and ids not present return null.
    EXPECT_EQ(registry.At(3), nullptr);
    EXPECT_EQ(registry.At(-1), nullptr);
    EXPECT_EQ(registry.Find(20), &c);
    EXPECT_EQ(registry.Find(21), nullptr);
    EXPECT_EQ(registry.IndexOf(30), 2);
    EXPECT_TRUE(registry.Remove(10));
    // Removing id 10 shifts the remaining entries down, so id 20 is now first.
    EXPECT_EQ(registry.At(0), &c);
}

class OffscreenFixture : public ::testing::Test {
protected:
    // Each test gets a fresh 32 x 16 off-screen context, which is created but not made current.
    void SetUp() override { ASSERT_TRUE(context.Create(32, 16)); }
    OffscreenGLContext context;
};

TEST_F(OffscreenFixture, ReleaseWithoutContextIsDeferredUntilTheNextBind)
{
    GLTexture texture;
    texture.SetTexels(2, 2, Rgba(2, 2).data(), GL_RGBA);
    ASSERT_TRUE(context.MakeCurrent(false));
    texture.Bind();
    texture.Unbind();
    const unsigned first = texture.GetGLName();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(glIsTexture(first));
    context.Done(false);
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);

    // With no context current, Release cannot delete the GL name; it clears the name and keeps it
    // as pending.
    texture.Release();
    EXPECT_EQ(texture.GetGLName(), 0u);
    EXPECT_EQ(texture.GetPendingGLName(), first);

    ASSERT_TRUE(context.MakeCurrent(false));
    EXPECT_TRUE(glIsTexture(first));  // nothing was deleted without a context
    // On the next Bind with a context current, the pending name is deleted before a new one is
    // generated, so GL may hand out the same number again.
    texture.Bind();
    texture.Unbind();
    EXPECT_EQ(texture.GetPendingGLName(), 0u);
    const unsigned second = texture.GetGLName();
    EXPECT_NE(second, 0u);
    // The old name was deleted first: it is gone, or generated afresh for this texture.
    EXPECT_TRUE(second == first || !glIsTexture(first));

    texture.Release();  // with a context: immediate
    EXPECT_EQ(texture.GetPendingGLName(), 0u);
    EXPECT_FALSE(glIsTexture(second));
    context.Done(false);
}

TEST_F(OffscreenFixture, TextureDestroyedWithoutContextIsDeletedAtTheNextCreation)
{
    unsigned orphan = 0;
    {
        GLTexture texture;
        texture.SetTexels(2, 2, Rgba(2, 2).data(), GL_RGBA);
        ASSERT_TRUE(context.MakeCurrent(false));
        texture.Bind();
        texture.Unbind();
        orphan = texture.GetGLName();
        context.Done(false);
    }
    ASSERT_TRUE(context.MakeCurrent(false));
    EXPECT_TRUE(glIsTexture(orphan));  // not deleted without a context
    GLTexture next;
    next.SetTexels(1, 1, Rgba(1, 1).data(), GL_RGBA);
    next.Bind();
    next.Unbind();
    EXPECT_TRUE(next.GetGLName() == orphan || !glIsTexture(orphan));
    next.Release();
    context.Done(false);
}

TEST_F(OffscreenFixture, UploadFollowsTheBytesPerTexel)
{
    // RGB bytes handed in as GL_RGBA: GL gets them as RGB (and never reads past them).
    GLTexture texture;
    // Twelve bytes for a 2 x 2 image mean 3 bytes per texel despite the GL_RGBA argument, so the
    // upload is done as RGB and reading back as RGBA fills in an alpha of 255.
    texture.SetTexels(2, 2, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, GL_RGBA);
    ASSERT_EQ(texture.GetBytesPerTexel(), 3u);
    ASSERT_TRUE(context.MakeCurrent(false));
    texture.Bind();
    std::vector<uint8_t> back(2 * 2 * 4, 0);
    // A pack alignment of 1 keeps the rows read back tightly packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    texture.Unbind();
    context.Done(false);
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
}

TEST_F(OffscreenFixture, DrawsAndReadsBackWithChannelMap)
{
    ASSERT_TRUE(context.MakeCurrent(false));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLTexture texture;
    // One texel: red 200, green 100, blue 50.
    const uint8_t texel[4] = {200, 100, 50, 255};
    texture.SetTexels(1, 1, texel, GL_RGBA);
    // Nearest: a linear filter with GL_CLAMP would mix in the black border colour.
    texture.SetParameters(GL_TEXTURE_2D, GL_NEAREST, GL_CLAMP);
    texture.SetEnvironmentMode(GL_REPLACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit of the orthographic projection is one pixel of the 32 x 16 buffer, so the quad
    // below covers columns 0 to 15.
    glOrtho(0, 32, 0, 16, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    texture.Bind();
    glBegin(GL_QUADS);  // left half only
    glTexCoord2f(0, 0); glVertex2f(0, 0);
    glTexCoord2f(1, 0); glVertex2f(16, 0);
    glTexCoord2f(1, 1); glVertex2f(16, 16);
    glTexCoord2f(0, 1); glVertex2f(0, 16);
    glEnd();
    texture.Unbind();
    glFinish();
    context.Done(false);

    std::vector<uint8_t> bytes;
    // The channel map writes blue, green and red in that order, so the red 200 of the texel ends
    // up in byte 2.
    const unsigned bgr[3] = {2, 1, 0};
    ASSERT_TRUE(context.ReadPixels(bytes, bgr, true));  // works with no context current
    ASSERT_EQ(bytes.size(), 32u * 16u * 4u);
    EXPECT_EQ(bytes[0], 50);
    EXPECT_EQ(bytes[1], 100);
    EXPECT_EQ(bytes[2], 200);
    EXPECT_EQ(bytes[3], 255);
    // Row 5, column 20 lies in the undrawn right half, which reads back as blue 0 with alpha 255.
    const size_t right = (5 * 32 + 20) * 4;
    EXPECT_EQ(bytes[right + 2], 0);
    EXPECT_EQ(bytes[right + 3], 255);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);

    ASSERT_TRUE(context.MakeCurrent(false));
    std::vector<uint8_t> rgb;
    // Passing false reads 3 bytes per pixel in plain RGB order.
    OffscreenGLContext::ReadCurrentPixels(rgb, 32, 16, false);
    ASSERT_EQ(rgb.size(), 32u * 16u * 3u);
    EXPECT_EQ(rgb[0], 200);
    EXPECT_EQ(rgb[2], 50);
    context.Done(false);
}

TEST_F(OffscreenFixture, MakeCurrentAndDestroyRestoreThePreviousContext)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext other;
    ASSERT_TRUE(other.create());
    ASSERT_TRUE(other.makeCurrent(&surface));

    // Passing true saves the context that was current, and Done(true) makes it current again.
    ASSERT_TRUE(context.MakeCurrent(true));
    EXPECT_NE(QOpenGLContext::currentContext(), &other);
    context.Done(true);
    EXPECT_EQ(QOpenGLContext::currentContext(), &other);

    // Destroying the context leaves the other context current, and a destroyed context can no
    // longer be made current.
    context.Destroy();
    EXPECT_FALSE(context.IsCreated());
    EXPECT_EQ(QOpenGLContext::currentContext(), &other);
    other.doneCurrent();
    EXPECT_FALSE(context.MakeCurrent(false));
}

TEST(OffscreenGLContext, FailureShowsTheMessageAndReturnsFalse)
{
    QString shown;
    // The zero-delay timer runs inside the message box's modal loop; it records the text and
    // accepts the box so that Create can return instead of blocking the test.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    OffscreenGLContext context;
    // A width of 0 makes creation fail, and the failure is reported in a message box.
    EXPECT_FALSE(context.Create(0, 10));
    EXPECT_EQ(shown, QStringLiteral("ChoosePixelFormat failed"));
    EXPECT_FALSE(context.IsCreated());
}

}  // namespace
