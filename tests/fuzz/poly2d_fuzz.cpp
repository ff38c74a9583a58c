// ".poly2d" outlines, through the polygon's parser and through the polygon field: a refused file
// changes nothing; a read one saves to a file that reads back vertex for vertex, simplifies to a
// ring of at least three vertices, and its field samples inside [0, 1] with finite gradients.
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "vrkimplicit/Polygon2D.h"
#include "wml/Polygon2.h"

namespace {

const std::vector<Wml::Vector2f> kTriangle = {{0, 0}, {1, 0}, {0, 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::ScratchFile input("in.poly2d"), output("out.poly2d");
    const std::string text(reinterpret_cast<const char*>(data), size);

    Wml::Polygon2f polygon(kTriangle);
    std::istringstream in(text);
    const bool parsed = polygon.Parse(in);
    if (!parsed) {
        FUZZ_CHECK(polygon.Vertices() == kTriangle);
    } else {
        FUZZ_CHECK(polygon.VertexCount() >= 3);
        FUZZ_CHECK(polygon.Save(output.Path()));
        Wml::Polygon2f back;
        FUZZ_CHECK(back.Load(output.Path()));
        FUZZ_CHECK(back.Vertices() == polygon.Vertices());
        Wml::Polygon2f simple = polygon;
        simple.Simplify(false);
        FUZZ_CHECK(simple.VertexCount() >= 3);
    }

    vrkimplicit::Polygon2D field(kTriangle, 0.5f);
    const bool loaded = field.LoadFromFile(input.Write(data, size));
    FUZZ_CHECK(loaded == parsed);
    if (!loaded) {
        FUZZ_CHECK(field.GetVertices() == kTriangle && field.GetFalloff() == 0.5f);
        return 0;
    }
    const Wml::AxisAlignedBox2f box = field.GetBounds();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = -1; k <= 9; ++k) {
        const float t = float(k) / 8.0f;
        const float x = box.Min[0] + t * (box.Max[0] - box.Min[0]);
        const float y = box.Min[1] + (1.0f - t) * (box.Max[1] - box.Min[1]);
        for (float px : {x, nan}) {
            const float v = field.Value(px, y);
            FUZZ_CHECK(v >= 0.0f && v <= 1.0f);
            float gx = 0, gy = 0;
            field.Gradient(px, y, gx, gy);
            FUZZ_CHECK(std::isfinite(gx) && std::isfinite(gy));
        }
    }
    return 0;
}
