// PNG images through PixelImage::Load: a refused file leaves the image empty (as documented); a
// read one has 1 to 4 channels and all its bytes, can be drawn on and blurred, and a save reads
// back with the same colours.
#include <vector>

#include "FuzzSupport.h"
#include "texturing/PixelImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::ScratchFile input("in.png"), output("out.png");
    PixelImage image(2, 2, 3);
    if (!image.Load(input.Write(data, size))) {
        FUZZ_CHECK(image.IsEmpty() && image.GetWidth() == 0 && image.GetHeight() == 0);
        return 0;
    }
    const unsigned w = image.GetWidth(), h = image.GetHeight(), c = image.GetChannels();
    FUZZ_CHECK(w > 0 && h > 0 && c >= 1 && c <= 4);
    FUZZ_CHECK(image.Pixels().size() == std::size_t(w) * h * c);

    FUZZ_CHECK(image.Save(output.Path()));
    PixelImage back;
    FUZZ_CHECK(back.Load(output.Path()));
    FUZZ_CHECK(back.GetWidth() == w && back.GetHeight() == h && back.GetChannels() == 3);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned k = 0; k < 3; ++k) FUZZ_CHECK(back.Pixel(x, y)[k] == image.Pixel(x, y)[c >= 3 ? k : 0]);

    // What the texture code does with an image it read.
    image.ExpandChannels(4);
    image.FillSmoothDisc(float(w) / 2, float(h) / 2, float(w + h) / 8, Wml::ColorRGBA(1, 0, 0, 1));
    image.Blur(1);
    FUZZ_CHECK(image.Pixels().size() == std::size_t(w) * h * 4);
    return 0;
}
