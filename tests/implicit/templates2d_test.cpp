/*
 * Tests the 2D templates: a sampled grid field, a polygon field and a thin-plate spline deformer.
 * The grid tests check exact interpolation at samples, zero outside the bounds and refused sizes,
 * clamping the bounds to where the field reaches zero, and a binary file round trip. In that round
 * trip each corrupted file fails to load and leaves the loading field untouched. The polygon tests
 * check the value 0.5 on the outline, scaling with the bounds and text files. The deformer tests
 * check that handles land on their targets. Files are written in the working directory and removed
 * before each test ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "field_fixtures.h"
#include "vrkimplicit/ThinPlateSplineDeformer2D.h"

using namespace implicit_test;

TEST(DiscreteField2D, InterpolationIsExactAtSamplesAndZeroOutside)
{
    // With bounds (0, 4, 0, 3) on a 5 x 4 grid the sample spacing is 1, so field coordinates equal
    // sample indices and (i, j) can be passed directly as floats.
    DiscreteScalarField2D f(5, 4);
    f.SetFieldBounds(Wml::AxisAlignedBox2f(0, 4, 0, 3));
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 5; ++i) f.SetValue(i, j, 0.1f * i + 0.05f * j * j);
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 5; ++i) {
            EXPECT_NEAR(f.SampleBiLinear(float(i), float(j)), f.GetValue(i, j), 1e-6f);
            EXPECT_NEAR(f.SampleBiQuadratic(float(i), float(j)), f.GetValue(i, j), 1e-6f);
        }
    // Quadratic data is reproduced exactly between samples by the biquadratic sampler.
    EXPECT_NEAR(f.SampleBiQuadratic(1.5f, 1.5f), 0.15f + 0.05f * 2.25f, 1e-5f);
    float gx, gy;
    // The gradient of 0.1 x + 0.05 y² is (0.1, 0.1 y), so at y = 1.5 it is (0.1, 0.15), whatever x
    // is.
    f.SampleBiQuadraticGradient(1.3f, 1.5f, gx, gy);
    EXPECT_NEAR(gx, 0.1f, 1e-4f);
    EXPECT_NEAR(gy, 0.15f, 1e-4f);
    EXPECT_EQ(f.Value(-0.1f, 1.0f), 0.0f);
    // An index outside the 5 x 4 samples reads as 0.
    EXPECT_EQ(f.GetValue(9, 9), 0.0f);
    f.SetValue(9, 9, 1.0f);  // ignored
    // A side of 1 is expected to leave width 0. An oversized 4 x 100000 request is expected to
    // leave height 0, and the emptied grid then gives 0 everywhere.
    f.Resize(1, 7);
    EXPECT_EQ(f.GetWidth(), 0u);
    f.Resize(4, 100000);  // absurd sizes are refused, not allocated
    EXPECT_EQ(f.GetHeight(), 0u);
    EXPECT_EQ(f.Value(1.0f, 1.0f), 0.0f);
}

TEST(DiscreteField2D, ClampBoundsToZeroContourKeepsTheField)
{
    auto f = MakeDiscTemplate(0.2f, 101);
    float before = f->Value(0.15f, -0.1f);
    // Clamping only shrinks the bounds; the value at (0.15, -0.1), which lies inside the new
    // bounds, must stay the same within 1e-6.
    f->ClampBoundsToZeroContour();
    Wml::AxisAlignedBox2f b;
    f->GetFieldBounds(b);
    float reach = 0.2f / fieldmath::kIsoDistance;  // where the disc's field reaches 0
    EXPECT_NEAR(b.Max[0], reach, 0.05f);
    EXPECT_NEAR(b.Min[1], -reach, 0.05f);
    EXPECT_NEAR(f->Value(0.15f, -0.1f), before, 1e-6f);
    DiscreteScalarField2D empty(4, 4);
    // Clamping a 4 x 4 grid left at its constructed samples must keep its width of 4.
    empty.ClampBoundsToZeroContour();
    EXPECT_EQ(empty.GetWidth(), 4u);
}

TEST(DiscreteField2D, FileRoundTripAndRejectsBadFiles)
{
    auto f = MakeDiscTemplate(0.3f, 17);
    f->SetFieldBounds(Wml::AxisAlignedBox2f(-2, 2, -1, 3));
    ASSERT_TRUE(f->SaveToFile("disc.bsvalue2d"));
    DiscreteScalarField2D g;
    ASSERT_TRUE(g.LoadFromFile("disc.bsvalue2d"));
    EXPECT_EQ(g.GetWidth(), 17u);
    EXPECT_EQ(g.GetBounds().Max[1], 3.0f);
    // Row 8 is the middle row of the 17 x 17 disc; its samples must match exactly.
    for (unsigned i = 0; i < 17; ++i) EXPECT_EQ(g.GetValue(i, 8), f->GetValue(i, 8));

    // Reads the good file as raw bytes. Each bad case is a copy that is altered, cut short by 4
    // bytes, extended by one byte, or empty.
    std::ifstream in("disc.bsvalue2d", std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Bad { const char* what; std::string bytes; };
    std::string badMagic = good; badMagic[0] = 'X';
    std::string badVersion = good; badVersion[8] = 7;
    std::string hugeWidth = good; hugeWidth[15] = 0x7f;
    std::string nanBound = good; nanBound[24] = nanBound[25] = char(0xff); nanBound[26] = char(0xc0); nanBound[27] = char(0x7f);
    std::string flipped = good; std::memcpy(&flipped[20], "\0\0\0\x40", 4);  // xmin 2 == xmax
    // The largest grid the format allows (4 GB of samples) claimed by a short file.
    std::string claimsHuge = good; std::memcpy(&claimsHuge[12], "\0\x80\0\0\0\x80\0\0", 8);
    const Bad bad[] = {{"empty", ""}, {"magic", badMagic}, {"version", badVersion}, {"width", hugeWidth},
                       {"nan bound", nanBound}, {"empty bounds", flipped},
                       {"truncated", good.substr(0, good.size() - 4)}, {"trailing", good + "x"},
                       {"claims 32768 x 32768", claimsHuge}};
    // Each bad file is loaded into a 3 x 3 grid with one marked sample. A failed load must keep
    // both its width and that sample.
    for (const Bad& b : bad) {
        std::ofstream out("bad.bsvalue2d", std::ios::binary | std::ios::trunc);
        out << b.bytes;
        out.close();
        DiscreteScalarField2D h(3, 3);
        h.SetValue(1, 1, 0.7f);
        EXPECT_FALSE(h.LoadFromFile("bad.bsvalue2d")) << b.what;
        EXPECT_EQ(h.GetWidth(), 3u) << b.what;
        EXPECT_EQ(h.GetValue(1, 1), 0.7f) << b.what;
    }
    EXPECT_FALSE(g.LoadFromFile("no/such/file.bsvalue2d"));
    // Nothing is saved that could not be read back; the existing file stays as it was.
    DiscreteScalarField2D unreadable(3, 3);
    unreadable.SetValue(1, 1, std::nanf(""));
    // A NaN sample makes the save fail.
    EXPECT_FALSE(unreadable.SaveToFile("disc.bsvalue2d"));
    unreadable.SetValue(1, 1, 0.5f);
    unreadable.SetFieldBounds(Wml::AxisAlignedBox2f(1, 1, 0, 1));
    // Bounds with xmin equal to xmax also make the save fail.
    EXPECT_FALSE(unreadable.SaveToFile("disc.bsvalue2d"));
    // Reloading the earlier file and finding width 17 confirms that neither failed save replaced
    // or truncated it.
    ASSERT_TRUE(g.LoadFromFile("disc.bsvalue2d"));
    EXPECT_EQ(g.GetWidth(), 17u);
    std::remove("disc.bsvalue2d");
    std::remove("bad.bsvalue2d");
}

TEST(PolygonField2D, HalfOnTheOutlineAndFileRoundTrip)
{
    Polygon2D square({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5f);
    // With falloff 0.5, points on the outline such as (0.5, 0) and (1, 0.3) give 0.5. The point
    // (1.6, 0.5) is 0.6 outside, past the falloff, so it gives 0.
    EXPECT_NEAR(square.Value(0.5f, 0.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(square.Value(1.0f, 0.3f), 0.5f, 1e-5f);
    EXPECT_GT(square.Value(0.5f, 0.5f), 0.9f);
    EXPECT_EQ(square.Value(1.6f, 0.5f), 0.0f);
    // (0.5, 0.25) is 0.25 from the nearest edge y = 0; the sign is negative inside.
    EXPECT_NEAR(square.SignedDistance(0.5f, 0.25f), -0.25f, 1e-6f);
    EXPECT_STREQ(square.GetTypeName(), "PolygonField2D");
    ASSERT_TRUE(square.SaveToFile("square.poly2d"));
    Polygon2D back;
    ASSERT_TRUE(back.LoadFromFile("square.poly2d", 0.5f));
    EXPECT_NEAR(back.Value(0.5f, 0.0f), 0.5f, 1e-5f);
    // The bad texts are: empty, only two vertices, a non-number, a count of 5 with two vertices,
    // and no poly2d first line.
    for (const char* text : {"", "poly2d\n2\n0 0\n1 1\n", "poly2d\n3\n0 0\n1 x\n2 2\n", "poly2d\n5\n0 0\n1 0\n", "3\n0 0\n1 0\n1 1\n"}) {
        std::ofstream("bad.poly2d", std::ios::trunc) << text;
        EXPECT_FALSE(back.LoadFromFile("bad.poly2d")) << text;
    }
    // The failed loads keep the four vertices loaded earlier.
    EXPECT_EQ(back.GetVertices().size(), 4u);
    // Setting the bounds scales the polygon with them.
    Wml::AxisAlignedBox2f b = square.GetBounds();
    // Doubling the bounds about the origin doubles the square, so the outline point (1, 0.5) moves
    // to (2, 1) and still gives 0.5.
    square.SetBounds(Wml::AxisAlignedBox2f(b.Min[0] * 2, b.Max[0] * 2, b.Min[1] * 2, b.Max[1] * 2));
    EXPECT_NEAR(square.Value(2.0f, 1.0f), 0.5f, 1e-4f);
    // Squeezed along one axis the field still fades to 0 inside the new bounds (no cut edge).
    Polygon2D wide({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5f);
    wide.SetBounds(Wml::AxisAlignedBox2f(-2.0f, 4.0f, -0.1f, 0.2f));
    const Wml::AxisAlignedBox2f wb = wide.GetBounds();
    // The bounds are stretched in x and squeezed in y. Just inside the top and bottom edges the
    // value stays near 0 for every x, while the centre stays above 0.5.
    for (float x = wb.Min[0]; x <= wb.Max[0]; x += 0.05f) {
        EXPECT_NEAR(wide.Value(x, wb.Max[1] - 1e-4f), 0.0f, 1e-3f) << x;
        EXPECT_NEAR(wide.Value(x, wb.Min[1] + 1e-4f), 0.0f, 1e-3f) << x;
    }
    EXPECT_GT(wide.Value(1.0f, 0.05f), 0.5f);
    std::remove("square.poly2d");
    std::remove("bad.poly2d");
}

TEST(ThinPlateDeformer, HandlesLandOnTheirTargets)
{
    ThinPlateSplineDeformer2D d;
    // With no handles the deformer is the identity.
    EXPECT_EQ(d.Deform(Wml::Vector2f(0.3f, 0.4f)), Wml::Vector2f(0.3f, 0.4f));
    // y is the outer loop, so handle 4 is (0.5, 0.5), the centre of the 3 x 3 handle grid.
    for (float y : {0.0f, 0.5f, 1.0f})
        for (float x : {0.0f, 0.5f, 1.0f}) d.AddHandle(Wml::Vector2f(x, y));
    ASSERT_EQ(d.GetNumHandles(), 9u);
    Wml::Vector2f p = d.Deform(Wml::Vector2f(0.3f, 0.7f));
    EXPECT_NEAR(p.X(), 0.3f, 1e-4f);  // undeformed: identity
    d.SetDeformedHandle(4, Wml::Vector2f(0.6f, 0.55f));
    EXPECT_EQ(d.GetInitialHandle(4), Wml::Vector2f(0.5f, 0.5f));
    EXPECT_EQ(d.GetDeformedHandle(4), Wml::Vector2f(0.6f, 0.55f));
    Wml::Vector2f q = d.Deform(Wml::Vector2f(0.5f, 0.5f));
    EXPECT_NEAR(q.X(), 0.6f, 1e-4f);
    EXPECT_NEAR(q.Y(), 0.55f, 1e-4f);
    // The corner handle (1, 1) is not moved, so it maps to itself.
    Wml::Vector2f c = d.Deform(Wml::Vector2f(1.0f, 1.0f));
    EXPECT_NEAR(c.X(), 1.0f, 1e-4f);
    // An index past the nine handles returns ZERO.
    EXPECT_EQ(d.GetDeformedHandle(99), Wml::Vector2f::ZERO);
    // Coincident handles: no valid fit, falls back to the mean translation.
    ThinPlateSplineDeformer2D bad;
    // Three coincident handles have no valid fit. Moving one of them by 0.3 in x gives a mean
    // translation of 0.3 / 3 = 0.1, so (0, 0) maps to x = 0.1.
    for (int i = 0; i < 3; ++i) bad.AddHandle(Wml::Vector2f(1, 1));
    bad.SetDeformedHandle(0, Wml::Vector2f(1.3f, 1));
    EXPECT_FALSE(bad.IsValid());
    EXPECT_NEAR(bad.Deform(Wml::Vector2f(0, 0)).X(), 0.1f, 1e-5f);
    d.ClearHandles();
    EXPECT_EQ(d.GetNumHandles(), 0u);
}
