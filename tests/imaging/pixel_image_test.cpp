/*
 * Tests PixelImage in two groups: file round trips and per-pixel drawing. The file tests write
 * PNGs through the libpng helpers in png_writer.h in grey, palette, 16-bit, 2-bit, gamma and
 * interlaced forms. They load each file back and check that it arrives as 8-bit RGB or RGBA with
 * rows top to bottom, save and reload PNG and BMP, and feed in broken or hostile files. The
 * drawing tests build small zeroed images, pick a blend mode, draw one shape and compare bytes
 * with values worked out from colour × weight × 255 and edge coverage. Blur is compared with a
 * slow in-place reference defined below.
 */
#include "texturing/PixelImage.h"

#include "imaging/png_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cmath>
#include <limits>
#include <random>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Wml::ColorRGBA;
using Wml::Vector2f;

namespace {

// Every file test writes into the current working directory under a "pixel_image_" prefix,
// replacing whatever an earlier run left there.
class PixelImageFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return "pixel_image_" + name; }
};

TEST_F(PixelImageFiles, Grey8BitPngLoadsAsThreeEqualChannels)
{
    dravvel_test::PngLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.colourType = PNG_COLOR_TYPE_GRAY;
    // Three samples per row over two rows: row 0 is 0, 100, 255 and row 1 is 7, 8, 9, so Pixel(1,
    // 0) reads 100 and Pixel(2, 1) reads 9.
    layout.rows = {0, 100, 255, 7, 8, 9};
    ASSERT_TRUE(dravvel_test::WritePng(Path("grey.png"), layout));

    PixelImage image;
    ASSERT_TRUE(image.Load(Path("grey.png")));
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
    ASSERT_EQ(image.GetChannels(), 3u);
    EXPECT_EQ(image.Pixel(1, 0)[0], 100);
    EXPECT_EQ(image.Pixel(1, 0)[1], 100);
    EXPECT_EQ(image.Pixel(1, 0)[2], 100);
    EXPECT_EQ(image.Pixel(2, 1)[2], 9);  // rows stay top to bottom
}

TEST_F(PixelImageFiles, PaletteWithTransparencyLoadsAsFourChannels)
{
    dravvel_test::PngLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.colourType = PNG_COLOR_TYPE_PALETTE;
    layout.palette = {{255, 0, 0}, {0, 0, 255}};
    layout.transparency = {40};  // only entry 0 is transparent
    layout.rows = {0, 1};
    ASSERT_TRUE(dravvel_test::WritePng(Path("palette.png"), layout));

    PixelImage image;
    ASSERT_TRUE(image.Load(Path("palette.png")));
    ASSERT_EQ(image.GetChannels(), 4u);
    const uint8_t* red = image.Pixel(0, 0);
    const uint8_t* blue = image.Pixel(1, 0);
    EXPECT_EQ(red[0], 255);
    // tRNS entry 0 gives the red palette colour alpha 40.
    EXPECT_EQ(red[3], 40);
    EXPECT_EQ(blue[2], 255);
    // Palette entry 1 has no tRNS value, which the PNG rules treat as fully opaque, so blue
    // arrives with alpha 255.
    EXPECT_EQ(blue[3], 255);
}

TEST_F(PixelImageFiles, SixteenBitAndTwoBitPngsComeOutAsEightBitRgb)
{
    dravvel_test::PngLayout wide;
    wide.width = 1;
    wide.height = 1;
    wide.bitDepth = 16;
    // One RGB pixel at two bytes per sample, most significant first: 0x1234, 0xABCD, 0xFFFF. The
    // expected 8-bit values are their high bytes.
    wide.rows = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF};
    ASSERT_TRUE(dravvel_test::WritePng(Path("wide.png"), wide));
    PixelImage image;
    ASSERT_TRUE(image.Load(Path("wide.png")));
    ASSERT_EQ(image.GetChannels(), 3u);
    EXPECT_EQ(image.Pixel(0, 0)[0], 0x12);
    EXPECT_EQ(image.Pixel(0, 0)[1], 0xAB);

    dravvel_test::PngLayout narrow;
    narrow.width = 4;
    narrow.height = 1;
    narrow.bitDepth = 2;
    narrow.colourType = PNG_COLOR_TYPE_GRAY;
    narrow.rows = {0x1B};  // samples 0, 1, 2, 3
    ASSERT_TRUE(dravvel_test::WritePng(Path("narrow.png"), narrow));
    ASSERT_TRUE(image.Load(Path("narrow.png")));
    ASSERT_EQ(image.GetChannels(), 3u);
    EXPECT_EQ(image.Pixel(0, 0)[0], 0);
    // Two-bit samples span 0..3 and are stretched to 0..255 in steps of 85, so sample 1 reads 85
    // and sample 3 reads 255.
    EXPECT_EQ(image.Pixel(1, 0)[0], 85);
    EXPECT_EQ(image.Pixel(3, 0)[2], 255);
}

TEST_F(PixelImageFiles, GammaChunkIsCorrectedAndInterlacingRead)
{
    dravvel_test::PngLayout layout;
    layout.width = 8;
    layout.height = 8;
    layout.colourType = PNG_COLOR_TYPE_GRAY;
    // Pixel (x, y) holds (x + 8y) × 4, from 0 to 252, so each of the 64 positions stays distinct
    // through Adam7 de-interlacing.
    for (int i = 0; i < 64; ++i) layout.rows.push_back(uint8_t(i * 4));
    layout.interlaced = true;
    ASSERT_TRUE(dravvel_test::WritePng(Path("interlaced.png"), layout));
    PixelImage image;
    ASSERT_TRUE(image.Load(Path("interlaced.png")));
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x) ASSERT_EQ(image.Pixel(x, y)[1], (x + 8 * y) * 4) << x << "," << y;

    // Linear samples (file gamma 1.0) brighten for a 2.2 screen; the usual 1/2.2 stays as is.
    layout.interlaced = false;
    layout.rows.assign(64, 128);
    layout.gamma = 1.0;
    ASSERT_TRUE(dravvel_test::WritePng(Path("linear.png"), layout));
    ASSERT_TRUE(image.Load(Path("linear.png")));
    // 128 / 255 raised to 1 / 2.2 is about 0.731, and 0.731 × 255 ≈ 186.
    EXPECT_NEAR(image.Pixel(3, 3)[0], 186, 2);
    layout.gamma = 1.0 / 2.2;
    ASSERT_TRUE(dravvel_test::WritePng(Path("srgb.png"), layout));
    ASSERT_TRUE(image.Load(Path("srgb.png")));
    EXPECT_NEAR(image.Pixel(3, 3)[0], 128, 1);
}

TEST_F(PixelImageFiles, BadFilesFailAndLeaveTheImageEmpty)
{
    {
        std::ofstream notPng(Path("text.png"));
        notPng << "this is not an image";
    }
    // A whole, valid 16×16 RGBA file whose first bytes are copied below to make the truncated one.
    std::vector<unsigned char> rgba(16 * 16 * 4, 200);
    ASSERT_TRUE(dravvel_test::WriteRgbaPng(Path("whole.png"), 16, 16, rgba));
    {
        // Signature and header intact, image data cut short.
        std::ifstream in(Path("whole.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(Path("cut.png"), std::ios::binary);
        // 40 bytes hold the 8-byte signature and the 25-byte IHDR chunk (length, type, 13 data
        // bytes, CRC), plus 7 bytes of the following chunk.
        out << bytes.substr(0, 40);
    }
    for (const char* name : {"missing.png", "text.png", "cut.png", "missing.bmp"}) {
        // Each image starts as a non-empty 2×2 RGB image, so the checks below show that a failed
        // Load clears what was there before.
        PixelImage image(2, 2, 3);
        EXPECT_FALSE(image.Load(Path(name))) << name;
        EXPECT_TRUE(image.IsEmpty()) << name;
        EXPECT_EQ(image.GetWidth(), 0u) << name;
    }
}

TEST_F(PixelImageFiles, SavingFourChannelsKeepsAlphaInPngOnlyAndKeepsColours)
{
    PixelImage image(2, 2, 4);
    // The first colour has full red at alpha 0, so the round trip must keep colour where alpha is
    // zero instead of dropping or scaling it.
    const uint8_t colours[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 10}, {0, 0, 255, 128}, {10, 20, 30, 255}};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned c = 0; c < 4; ++c) image.Pixel(i % 2, i / 2)[c] = colours[i][c];
    for (const char* name : {"saved.png", "saved.bmp"}) {
        const bool png = std::string(name) == "saved.png";
        ASSERT_TRUE(image.Save(Path(name))) << name;
        PixelImage back;
        ASSERT_TRUE(back.Load(Path(name))) << name;
        // BMP comes back with three channels, so the loop below compares alpha only for the PNG.
        ASSERT_EQ(back.GetChannels(), png ? 4u : 3u) << name;
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned c = 0; c < back.GetChannels(); ++c)
                EXPECT_EQ(back.Pixel(i % 2, i / 2)[c], colours[i][c]) << name;
    }
}

TEST_F(PixelImageFiles, SavingOneChannelRepeatsIt)
{
    PixelImage image(1, 1, 1);
    image.Pixel(0, 0)[0] = 77;
    ASSERT_TRUE(image.Save(Path("single.png")));
    EXPECT_EQ(image.GetChannels(), 1u);  // the image itself is not changed
    PixelImage back;
    ASSERT_TRUE(back.Load(Path("single.png")));
    EXPECT_EQ(back.Pixel(0, 0)[0], 77);
    EXPECT_EQ(back.Pixel(0, 0)[2], 77);
    // An empty image, a missing directory and an unknown extension each make Save return false.
    EXPECT_FALSE(PixelImage().Save(Path("empty.png")));
    EXPECT_FALSE(image.Save(Path("no_such_dir/x.png")));
    EXPECT_FALSE(image.Save(Path("unknown.extension")));
}

TEST(PixelImage, SetFromBytesMapsChannelsAndAddsAlpha)
{
    const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
    const unsigned swap[3] = {2, 1, 0};
    PixelImage image;
    // Output channel k takes source byte swap[k], so pixel 0's bytes 1, 2, 3 become 3, 2, 1. With
    // the last argument true, a three-channel source gains alpha 255.
    image.SetFromBytes(2, 1, 3, bgr, swap, true);
    ASSERT_EQ(image.GetChannels(), 4u);
    EXPECT_EQ(image.Pixel(0, 0)[0], 3);
    EXPECT_EQ(image.Pixel(0, 0)[2], 1);
    EXPECT_EQ(image.Pixel(1, 0)[3], 255);

    const uint8_t rgba[4] = {9, 8, 7, 6};
    const unsigned same[3] = {0, 1, 2};
    // A four-channel source keeps its own alpha, 6, instead of receiving 255.
    image.SetFromBytes(1, 1, 4, rgba, same, true);
    ASSERT_EQ(image.GetChannels(), 4u);
    EXPECT_EQ(image.Pixel(0, 0)[3], 6);

    image = PixelImage(1, 1, 2);
    image.Pixel(0, 0)[0] = 50;
    image.Pixel(0, 0)[1] = 60;
    // Expected result from two channels to four: channel 1 stays 60 while channels 2 and 3 both
    // take channel 0's value, 50.
    image.ExpandChannels(4);
    ASSERT_EQ(image.GetChannels(), 4u);
    EXPECT_EQ(image.Pixel(0, 0)[1], 60);
    EXPECT_EQ(image.Pixel(0, 0)[2], 50);
    EXPECT_EQ(image.Pixel(0, 0)[3], 50);
}

TEST(PixelImage, SetPixelBlendModes)
{
    struct Case {
        int mode;
        uint8_t before[4];
        ColorRGBA colour;
        float weight;
        uint8_t after[4];
    };
    // Worked values, byte = round(value × 255). Mode 0 ignores the old pixel and the weight: 0.5
    // gives 128 and 0.2 gives 51. Mode 1 adds colour × weight × 255 and clamps: red 100 + 25.5 →
    // 126, green 63.75 → 64, blue stays 255, alpha 10 + 127.5 → 138. Mode 2 compares weight ×
    // alpha × 255 = 128 with the stored alpha. Only when that is strictly greater does it write
    // colour × weight, so 1 and 0.5 become 128 and 64.
    const Case cases[] = {
        {0, {1, 2, 3, 4}, ColorRGBA(1, 0, 0.5f, 0.2f), 0.3f, {255, 0, 128, 51}},
        {1, {100, 0, 255, 10}, ColorRGBA(0.2f, 0.5f, 0.5f, 1.0f), 0.5f, {126, 64, 255, 138}},
        // Strongest: alpha 200 already beats 0.5 x 255, nothing changes.
        {2, {9, 9, 9, 200}, ColorRGBA(1, 1, 1, 1), 0.5f, {9, 9, 9, 200}},
        {2, {9, 9, 9, 100}, ColorRGBA(1, 0.5f, 0, 1), 0.5f, {128, 64, 0, 128}},
        // Equal alpha does not replace.
        {2, {9, 9, 9, 128}, ColorRGBA(1, 1, 1, 1), 0.5f, {9, 9, 9, 128}},
    };
    for (const Case& c : cases) {
        PixelImage image(1, 1, 4);
        std::copy(c.before, c.before + 4, image.Pixel(0, 0));
        image.SetBlendMode(c.mode);
        image.SetPixel(0, 0, c.colour, c.weight);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(image.Pixel(0, 0)[k], c.after[k]) << "mode " << c.mode << " channel " << k;
    }
    PixelImage image(2, 2, 4);
    // x = -1 and y = 2 both fall outside the 2×2 image. These writes must be ignored, leaving
    // every byte zero.
    image.SetPixel(-1, 0, ColorRGBA::WHITE);
    image.SetPixel(0, 2, ColorRGBA::WHITE);
    for (uint8_t b : image.Pixels()) EXPECT_EQ(b, 0);
}

// Alpha written by one white quad in accumulate mode on a clear image: byte(weight).
std::vector<int> QuadRow(float x0, float x1, int row)
{
    // Accumulate mode on zero bytes stores coverage × 255 in alpha, so the returned row reads
    // coverage directly.
    PixelImage image(16, 16, 4);
    image.SetBlendMode(PixelImage::BLEND_ACCUMULATE);
    // Spans x0..x1 across and y 2..12 down, so row 7 is well inside vertically.
    const Vector2f quad[4] = {{x0, 2}, {x1, 2}, {x1, 12}, {x0, 12}};
    image.FillQuad(quad, ColorRGBA::WHITE);
    std::vector<int> alpha;
    for (unsigned x = 0; x < 16; ++x) alpha.push_back(image.Pixel(x, unsigned(row))[3]);
    return alpha;
}

TEST(PixelImage, FillQuadCoverageAtEdges)
{
    // Pixel centres on the edge get half coverage, one pixel in full, one pixel out none.
    std::vector<int> row = QuadRow(4, 10, 7);
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(row[3], 0);
    // Column 4 has its centre on the left edge x = 4, so it is half covered: 0.5 × 255 rounds to
    // 128.
    EXPECT_EQ(row[4], 128);
    EXPECT_EQ(row[5], 255);
    EXPECT_EQ(row[9], 255);
    EXPECT_EQ(row[10], 128);
    EXPECT_EQ(row[11], 0);
    // Half a pixel outside: table index 8 (0.11); half inside: index 24 (0.89).
    row = QuadRow(4.5f, 9.5f, 7);
    // 0.11 × 255 ≈ 28 and 0.89 × 255 ≈ 227.
    EXPECT_EQ(row[4], 28);
    EXPECT_EQ(row[5], 227);
    EXPECT_EQ(row[9], 227);
    EXPECT_EQ(row[10], 28);
    // The top and bottom edges are treated the same way.
    row = QuadRow(4, 10, 12);
    // Row 12 lies on the bottom edge y = 12 and gets half coverage; row 13, one pixel below, gets
    // none.
    EXPECT_EQ(row[7], 128);
    row = QuadRow(4, 10, 13);
    EXPECT_EQ(row[7], 0);
}

TEST(PixelImage, FillQuadPaintsNothingOutsideInReplaceModeAndNeedsFourChannels)
{
    PixelImage image(16, 16, 4);
    const Vector2f quad[4] = {{4, 4}, {4, 10}, {10, 10}, {10, 4}};  // clockwise works too
    image.FillQuad(quad, ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(image.Pixel(7, 7)[0], 255);
    // Column 11 lies one pixel right of the edge x = 10 and row 3 one pixel above y = 4, so both
    // must stay zero.
    EXPECT_EQ(image.Pixel(11, 7)[0], 0);
    EXPECT_EQ(image.Pixel(7, 3)[0], 0);

    PixelImage rgb(16, 16, 3);
    rgb.FillQuad(quad, ColorRGBA::WHITE);
    // FillQuad on a three-channel image is expected to write nothing at all.
    for (uint8_t b : rgb.Pixels()) EXPECT_EQ(b, 0);
}

TEST(PixelImage, ThickLineCoversItsWidth)
{
    PixelImage image(32, 32, 4);
    image.SetBlendMode(PixelImage::BLEND_ACCUMULATE);
    // Width 4 along y = 16 puts the edges at y = 14 and y = 18. Row 14 sits on an edge and gets
    // 128; row 12 is two pixels out and gets 0.
    image.DrawThickLine(Vector2f(4, 16), Vector2f(28, 16), ColorRGBA::WHITE, 4.0f);
    EXPECT_EQ(image.Pixel(16, 16)[3], 255);
    EXPECT_EQ(image.Pixel(16, 14)[3], 128);  // the line's edge
    EXPECT_EQ(image.Pixel(16, 12)[3], 0);
    // A zero-length line is expected to draw nothing.
    image.DrawThickLine(Vector2f(5, 5), Vector2f(5, 5), ColorRGBA::WHITE, 4.0f);
    EXPECT_EQ(image.Pixel(5, 5)[3], 0);
}

TEST(PixelImage, FillDiscRoundsTheRadiusAndSetsEachPixelOnce)
{
    struct Case { float radius; unsigned span; };
    for (const Case c : {Case{2.5f, 5}, Case{2.6f, 7}, Case{0.0f, 1}}) {
        PixelImage image(16, 16, 4);
        image.SetBlendMode(PixelImage::BLEND_ACCUMULATE);
        // Red 0.25 gives 0.25 × 255 ≈ 64 per write. In accumulate mode a pixel written twice would
        // read 128, so 64 proves a single write.
        image.FillDisc(8, 8, c.radius, ColorRGBA(0.25f, 0, 0, 0));
        unsigned span = 0;
        for (unsigned x = 0; x < 16; ++x) {
            const uint8_t r = image.Pixel(x, 8)[0];
            if (r == 0) continue;
            ++span;
            EXPECT_EQ(r, 64) << "pixel set more than once at x " << x;
        }
        // The centre row must be 5, 7 and 1 pixels wide for radii 2.5, 2.6 and 0.
        EXPECT_EQ(span, c.span) << c.radius;
    }
}

TEST(PixelImage, ShapesFarOutsideOrInvalidDrawNothing)
{
    PixelImage image(8, 8, 4);
    // A centre far off the image, a NaN radius, a negative radius and a quad near 1e15 must all
    // leave the image untouched.
    image.FillDisc(1e6f, 4, 5, ColorRGBA::WHITE);
    image.FillDisc(4, 4, std::nanf(""), ColorRGBA::WHITE);
    image.FillSmoothDisc(-1e30f, 4, 5, ColorRGBA::WHITE);
    image.FillSmoothDisc(4, 4, -2, ColorRGBA::WHITE);
    const Vector2f far[4] = {{1e15f, 1e15f}, {2e15f, 1e15f}, {2e15f, 2e15f}, {1e15f, 2e15f}};
    image.FillQuad(far, ColorRGBA::WHITE);
    for (uint8_t b : image.Pixels()) EXPECT_EQ(b, 0);
    // A disc far larger than the image covers all of it, without walking its whole outline.
    image.FillDisc(4, 4, 1e7f, ColorRGBA::WHITE);
    // With no blend mode set, white is written straight in, so every byte of all four channels
    // becomes 255.
    for (uint8_t b : image.Pixels()) EXPECT_EQ(b, 255);
    // Beyond the integer range too, wherever the centre is.
    for (const Vector2f centre : {Vector2f(4, 4), Vector2f(3e20f, -1e20f), Vector2f(-5e37f, 0)}) {
        // Clears the image between centres so that each check sees only one disc.
        image.Fill(ColorRGBA(0, 0, 0, 0));
        image.FillDisc(centre.X(), centre.Y(), 1e38f, ColorRGBA::WHITE);
        for (uint8_t b : image.Pixels()) ASSERT_EQ(b, 255) << centre.X();
    }
    image.Fill(ColorRGBA(0, 0, 0, 0));
    // This disc reaches only to x = -5e19, nowhere near the image. The infinite radius below is
    // expected to draw nothing.
    image.FillDisc(-1e20f, 4, 5e19f, ColorRGBA::WHITE);
    image.FillDisc(4, 4, std::numeric_limits<float>::infinity(), ColorRGBA::WHITE);
    for (uint8_t b : image.Pixels()) EXPECT_EQ(b, 0);
}

TEST(PixelImage, FillSmoothDiscFadesOverTwoPixels)
{
    PixelImage image(32, 32, 4);
    image.SetBlendMode(PixelImage::BLEND_ACCUMULATE);
    image.FillSmoothDisc(16, 16, 6, ColorRGBA::WHITE);
    EXPECT_EQ(image.Pixel(16, 16)[3], 255);
    EXPECT_EQ(image.Pixel(20, 16)[3], 255);  // s = 4 < r - 1
    EXPECT_EQ(image.Pixel(22, 16)[3], 128);  // s = r: table index 16
    EXPECT_EQ(image.Pixel(23, 16)[3], 0);    // s = r + 1: outside
}

TEST(PixelImage, FillOutsideUsesNormalisedPositions)
{
    PixelImage image(11, 11, 4);
    const std::vector<Vector2f> triangle = {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.2f, 0.8f}};
    // The colour is white with alpha 0. The expected alpha of 0 at (7, 7) shows that the colour is
    // written as given, not blended.
    image.FillOutside(triangle, ColorRGBA(1, 1, 1, 0));
    EXPECT_EQ(image.Pixel(3, 3)[0], 0);     // inside
    // Pixel 7 of 11 maps near 0.7 on both axes, so x + y ≈ 1.4 lies beyond the triangle's
    // hypotenuse x + y = 1.
    EXPECT_EQ(image.Pixel(7, 7)[0], 255);   // in the bounding box, outside the triangle
    EXPECT_EQ(image.Pixel(7, 7)[3], 0);
    EXPECT_EQ(image.Pixel(0, 5)[0], 255);   // outside the bounding box
}

// The blur as defined: each pixel, in scan order, becomes the rounded mean of its clipped
// window, reading the image as it is at that moment.
void ReferenceBlur(PixelImage& image, int a)
{
    // Writes go into the same image, so pixels above and to the left are already blurred when
    // later windows read them.
    const int w = int(image.GetWidth()), h = int(image.GetHeight()), nc = int(image.GetChannels());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < nc; ++c) {
                long sum = 0, n = 0;
                // Windows are clipped at the borders, so for a = 1, n drops from (2a + 1)² = 9
                // inside to 4 at a corner.
                for (int v = std::max(0, y - a); v <= std::min(h - 1, y + a); ++v)
                    for (int u = std::max(0, x - a); u <= std::min(w - 1, x + a); ++u, ++n)
                        sum += image.Pixel(unsigned(u), unsigned(v))[c];
                // Adding n / 2 rounds to nearest: a corner sum of 10 over 4 pixels gives (10 + 2)
                // / 4 = 3.
                image.Pixel(unsigned(x), unsigned(y))[c] = uint8_t((sum + n / 2) / n);
            }
}

TEST(PixelImage, BlurMatchesTheInPlaceScanOrderDefinition)
{
    // A fixed seed gives the same random bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int radius : {1, 3}) {
        PixelImage image(13, 9, 4);
        for (uint8_t& b : image.Pixels()) b = uint8_t(random() & 0xFF);
        PixelImage expected = image;
        ReferenceBlur(expected, radius);
        image.Blur(radius);
        EXPECT_EQ(image.Pixels(), expected.Pixels()) << "radius " << radius;
    }
    PixelImage grey(4, 4, 2);
    grey.Pixel(1, 1)[0] = 255;
    const auto before = grey.Pixels();
    grey.Blur(1);
    // Blur on a two-channel image is expected to leave every byte as it was.
    EXPECT_EQ(grey.Pixels(), before);
}

TEST(PixelImage, BlurInsideLeavesOutsidePixelsAlone)
{
    PixelImage image(9, 9, 3);
    image.Pixel(4, 4)[0] = 255;
    image.Pixel(0, 0)[0] = 255;
    image.Pixel(1, 0)[0] = 0;
    const std::vector<Vector2f> square = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}};
    // The square covers about 0.3..0.7 of the 9×9 image. The bright centre pixel is pulled down
    // and its inside neighbour (3, 3) picks some of it up.
    image.BlurInside(square, 1);
    EXPECT_LT(image.Pixel(4, 4)[0], 255);
    EXPECT_GT(image.Pixel(3, 3)[0], 0);
    EXPECT_EQ(image.Pixel(0, 0)[0], 255);
    // (0, 0) and (1, 0) lie outside the square. (1, 0) sits beside a bright pixel yet must stay 0,
    // so no outside pixel is blurred.
    EXPECT_EQ(image.Pixel(1, 0)[0], 0);
}

TEST(PixelImage, MirrorSwapsColourChannelsOnly)
{
    PixelImage image(3, 3, 4);
    auto mark = [&](unsigned x, unsigned y) {
        // Channel 0 and alpha get distinct values per position, 1..9 and 100..108, so every moved
        // byte can be traced to its source.
        image.Pixel(x, y)[0] = uint8_t(1 + x + 3 * y);
        image.Pixel(x, y)[3] = uint8_t(100 + x + 3 * y);
    };
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 3; ++x) mark(x, y);
    PixelImage h = image, v = image, both = image;
    h.Mirror(true, false);
    v.Mirror(false, true);
    both.Mirror(true, true);
    EXPECT_EQ(h.Pixel(0, 1)[0], image.Pixel(2, 1)[0]);
    // Alpha stays in place while colour moves.
    EXPECT_EQ(h.Pixel(0, 1)[3], image.Pixel(0, 1)[3]);
    EXPECT_EQ(v.Pixel(1, 0)[0], image.Pixel(1, 2)[0]);
    // Anti-diagonal: (x, y) takes (n-1-y, n-1-x).
    EXPECT_EQ(both.Pixel(0, 0)[0], image.Pixel(2, 2)[0]);
    EXPECT_EQ(both.Pixel(1, 0)[0], image.Pixel(2, 1)[0]);
    // (2, 0) lies on the anti-diagonal, so it keeps its own value.
    EXPECT_EQ(both.Pixel(2, 0)[0], image.Pixel(2, 0)[0]);
    PixelImage wide(3, 2, 3);
    wide.Pixel(0, 0)[0] = 5;
    // On a non-square image, both flags together are expected to leave pixel (0, 0) as it was.
    wide.Mirror(true, true);
    EXPECT_EQ(wide.Pixel(0, 0)[0], 5);
}

TEST(PixelImage, FillAndAlphaOnlyFill)
{
    PixelImage image(2, 1, 4);
    image.Fill(ColorRGBA(1, 0.5f, 0, 0.25f));
    // 0.5 × 255 = 127.5 rounds to 128, and 0.25 × 255 = 63.75 rounds to 64.
    EXPECT_EQ(image.Pixel(1, 0)[1], 128);
    EXPECT_EQ(image.Pixel(1, 0)[3], 64);
    // With the second argument true only alpha is written, so red keeps the 255 from the earlier
    // fill.
    image.Fill(ColorRGBA(0, 0, 0, 1), true);
    EXPECT_EQ(image.Pixel(1, 0)[0], 255);
    EXPECT_EQ(image.Pixel(1, 0)[3], 255);
}

}  // namespace

// Tiny hostile files: huge claimed chunks and headers are refused before anything that size is
// allocated (the peak memory of a child process that loads them stays small).
TEST_F(PixelImageFiles, HostilePngsAreRefusedWithoutLargeAllocations)
{
    // The source tree path comes from this environment variable, and the test fails at once when
    // it is unset.
    const char* source = std::getenv("DRAVVEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* name : {"png_huge_text_chunk.png", "png_huge_header.png", "png_too_many_pixels.png"}) {
        const std::string path = std::string(source) + "/tests/data/bad/" + name;
        // Each load runs in a forked child, so its peak memory is measured alone and a crash ends
        // only that child.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            PixelImage image(2, 2, 3);
            const bool loaded = image.Load(path);
            getrusage(RUSAGE_SELF, &after);
            // On Linux ru_maxrss is in kilobytes, so the limit 64 × 1024 allows 64 MiB of growth
            // in peak resident size.
            const long grownKb = after.ru_maxrss - before.ru_maxrss;
            // _exit skips atexit handlers and stream flushing, so the child does not run the
            // parent's test teardown. Exit code 0 means refused, left empty and small.
            _exit(!loaded && image.IsEmpty() && grownKb < 64 * 1024 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that broke a condition exits with 1, and one killed by a signal is not
        // WIFEXITED; either fails this check.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    }
}
