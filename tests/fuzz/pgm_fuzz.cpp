// PGM images, through both readers: the image reader (from memory, refused input changes nothing,
// samples within the maximum and in [0, 1], a save reads back pixel for pixel) and the polyline
// importer (refused input adds nothing; an import is a chain graph with edges between distinct,
// existing vertices whose loops can be walked).
#include <cmath>

#include "FuzzSupport.h"
#include "vrksketch/PolyLine.h"
#include "wml/PGMImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::ScratchFile input("in.pgm"), output("out.pgm");

    Wml::PGMImage image(2, 1, 200), before(2, 1, 200);
    image.SetPixel(1, 0, 7);
    before.SetPixel(1, 0, 7);
    if (!image.LoadFromMemory(data, size)) {
        FUZZ_CHECK(image.GetWidth() == 2 && image.GetHeight() == 1 && image.GetMaxValue() == 200);
        FUZZ_CHECK(image.GetData() == before.GetData());
    } else {
        FUZZ_CHECK(image.GetMaxValue() >= 1 && image.GetMaxValue() <= 255);
        FUZZ_CHECK(image.GetData().size() == std::size_t(image.GetWidth()) * image.GetHeight());
        for (unsigned y = 0; y < image.GetHeight(); ++y)
            for (unsigned x = 0; x < image.GetWidth(); ++x) {
                FUZZ_CHECK(image.GetPixel(x, y) <= image.GetMaxValue());
                const float f = image.GetPixelFloat(x, y);
                FUZZ_CHECK(f >= 0.0f && f <= 1.0f);
            }
        FUZZ_CHECK(image.Save(output.Path().c_str()));
        Wml::PGMImage back;
        FUZZ_CHECK(back.Load(output.Path()));
        FUZZ_CHECK(back.GetWidth() == image.GetWidth() && back.GetHeight() == image.GetHeight());
        FUZZ_CHECK(back.GetMaxValue() == image.GetMaxValue() && back.GetData() == image.GetData());
    }

    vrksketch::PolyLine poly;
    poly.AddVertex(Wml::Vector2<float>(-1, -1));
    poly.AddVertex(Wml::Vector2<float>(-2, -1));
    poly.AddEdge(vrksketch::PolyLine::Edge(0, 1));
    if (!poly.InitializeFromPGM(input.Write(data, size).c_str(), 255)) {
        FUZZ_CHECK(poly.GetNumVertices() == 2 && poly.GetNumEdges() == 1);
        return 0;
    }
    const unsigned n = poly.GetNumVertices();
    for (const auto& e : poly.GetEdges()) FUZZ_CHECK(e.first < n && e.second < n && e.first != e.second);
    for (unsigned v = 2; v < n; ++v) {
        const auto& p = poly.GetVertex(v);
        FUZZ_CHECK(p.X() >= 0.5f && p.Y() >= 0.5f && std::isfinite(p.X()) && std::isfinite(p.Y()));
    }
    vrksketch::PolyLine::Loops loops;
    poly.GetLoops(loops, true);
    for (const auto& loop : loops) FUZZ_CHECK(loop.VertexCount() >= 3);
    poly.ComputeBoundingBox();
    return 0;
}
