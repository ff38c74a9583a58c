/*
 * Exercises PGMImage on grey images in text (P2) and binary (P5) form, including comments and
 * loose whitespace layout. It checks that each malformed file, a missing file and a null path fail
 * to load while the previously loaded image stays unchanged. It also checks that a saved image
 * loads back with the same pixels and maximum value. Files are written to the working directory
 * and read back by name.
 */
#include <gtest/gtest.h>
#include <fstream>
#include "wml/PGMImage.h"

using namespace Wml;

namespace {
// Writes in binary mode so that zero bytes and high bytes reach the file unchanged.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
}

TEST(PGMImage, LoadsTextAndBinaryFiles)
{
    // Binary pixel data is built with explicit lengths so the leading zero byte is kept. pixel21
    // is the sample at column 2, row 1, the last of six; in the odd-layout case it is 50 with a
    // maximum of 100. In the trailing-bytes case, "extra" follows the six samples and the load
    // still succeeds.
    const struct { const char* name; std::string bytes; unsigned w, h, maxValue; unsigned pixel21; } cases[] = {
        {"text", "P2\n# made by hand\n3 2\n255\n0 10 20\n30 40 255\n", 3, 2, 255, 255},
        {"text, odd layout", "P2 3\n2 #size\n100\n0 10 20 30 40\n50", 3, 2, 100, 50},
        {"binary", std::string("P5\n3 2\n255\n") + std::string("\x00\x0a\x14\x1e\x28\xff", 6), 3, 2, 255, 255},
        {"binary, trailing bytes", std::string("P5 3 2 15\n") + std::string("\x00\x01\x02\x03\x04\x0f" "extra", 11), 3, 2, 15, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("image.pgm", c.bytes);
        PGMImage image;
        ASSERT_TRUE(image.Load("image.pgm"));
        EXPECT_EQ(image.GetWidth(), c.w);
        EXPECT_EQ(image.GetHeight(), c.h);
        EXPECT_EQ(image.GetMaxValue(), c.maxValue);
        EXPECT_EQ(image.GetPixel(2, 1), c.pixel21);
        // GetPixelFloat scales by the maximum value, giving 50 / 100 = 0.5 in the odd-layout case.
        EXPECT_FLOAT_EQ(image.GetPixelFloat(2, 1), float(c.pixel21) / float(c.maxValue));
        EXPECT_EQ(image.GetPixel(0, 0), 0u);
        // Column 3 is one past width 3, and row 2 is one past height 2.
        EXPECT_EQ(image.GetPixelFloat(3, 0), 0.0f);  // outside
        EXPECT_EQ(image.GetPixelFloat(0, 2), 0.0f);
    }
}

TEST(PGMImage, RejectsMalformedFilesAndKeepsTheOldImage)
{
    // Each file here must fail to load. For example, a maximum of 65535 is refused, a maximum of 0
    // is refused, and a size of 65536 x 65536 is refused.
    const struct { const char* name; std::string bytes; } cases[] = {
        {"empty", ""},
        {"wrong magic", "P6\n1 1\n255\n\x01\x02\x03"},
        {"magic glued to a number", "P21 1\n255\n0\n"},
        {"16-bit", "P5\n1 1\n65535\n\x01\x02"},
        {"zero max", "P2\n1 1\n0\n0\n"},
        {"zero width", "P2\n0 1\n255\n"},
        {"huge size", "P5\n65536 65536\n255\n"},
        {"overflowing number", "P2\n99999999999999999999999 1\n255\n0\n"},
        {"negative", "P2\n-1 1\n255\n0\n"},
        {"short text data", "P2\n2 2\n255\n1 2 3\n"},
        {"short binary data", "P5\n2 2\n255\n\x01\x02\x03"},
        {"sample above max", "P2\n2 1\n10\n5 11\n"},
        {"binary sample above max", "P5\n1 1\n10\n\x20"},
        {"letters in data", "P2\n2 1\n255\n5 x\n"},
        {"truncated header", "P5\n2 2"},
        {"no separator after binary header", "P5\n1 1\n255"},
    };
    PGMImage image;
    // A good 2 x 1 image is loaded first; after each failed load, width 2 and pixel (1,0) = 9 show
    // that it was not replaced.
    WriteFile("good.pgm", "P2\n2 1\n255\n7 9\n");
    ASSERT_TRUE(image.Load("good.pgm"));
    for (const auto& c : cases) {
        WriteFile("bad.pgm", c.bytes);
        EXPECT_FALSE(image.Load("bad.pgm")) << c.name;
        EXPECT_EQ(image.GetWidth(), 2u) << c.name;
        EXPECT_EQ(image.GetPixel(1, 0), 9u) << c.name;
    }
    EXPECT_FALSE(image.Load("missing.pgm"));
    EXPECT_FALSE(image.Load(static_cast<const char*>(nullptr)));
}

TEST(PGMImage, SaveRoundTrip)
{
    // A 4 x 3 image with maximum value 200.
    PGMImage image(4, 3, 200);
    image.SetPixel(3, 2, 250);  // clamped to the maximum
    image.SetPixel(1, 0, 17);
    image.SetPixel(9, 9, 5);    // outside: ignored
    ASSERT_TRUE(image.Save("saved.pgm"));
    PGMImage back;
    ASSERT_TRUE(back.Load("saved.pgm"));
    EXPECT_EQ(back.GetMaxValue(), 200u);
    // The whole pixel array survives the round trip, including the clamped 200 and the zeros left
    // untouched.
    EXPECT_EQ(back.GetData(), image.GetData());
    EXPECT_EQ(back.GetPixel(3, 2), 200u);
    // A default-constructed image has nothing to write, so Save fails.
    EXPECT_FALSE(PGMImage().Save("empty.pgm"));
}
