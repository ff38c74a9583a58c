#include <gtest/gtest.h>

#include <cmath>

#include "memory_limit.h"
#include "stroke_fixtures.h"
#include "vrksketch/MarchingQuads.h"
#include "vrksketch/PointSet.h"
#include "vrksketch/PolyLine.h"
#include "vrksketch/Stroke.h"

using namespace vrksketch;
using namespace sketchfixture;
using Wml::Vector2f;

namespace {

// Exposes single steps of the extractor.
class SteppedQuads : public MarchingQuads {
public:
    using MarchingQuads::MarchingQuads;
    using MarchingQuads::Initialize;
    using MarchingQuads::ProcessCell;
};

// An exact fit through f on the integer grid points of [0, n]^2.
void FitGrid(SketchField& field, int n, double (*f)(double, double))
{
    PointSet points;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) points.AddPoint(PointSet::Point(Vector2f(float(i), float(j)), float(f(i, j)), 0.0f));
    ASSERT_TRUE(field.GenerateSketchField(points, false, 0.0));
}

std::vector<int> Degrees(const PolyLine& p)
{
    std::vector<int> d;
    for (unsigned v = 0; v < p.GetNumVertices(); ++v) d.push_back(p.GetConnectivity(v));
    return d;
}

}  // namespace

TEST(MarchingQuads, ClosedStrokeGivesOneLoopAndRepeatsExactly)
{
    StrokeFactory factory;
    SetArea(factory);
    Draw(factory, Circle());
    SketchField& field = factory.GetCurrentSketchField();
    ASSERT_TRUE(field.HasSpline());
    PointSet seeds = factory.GetCurrentValuePoints();

    MarchingQuads quads;
    quads.SetBounds(Wml::AxisAlignedBox2<float>(0, 1000, 0, 800));
    quads.SetCellResolution(100);
    EXPECT_FLOAT_EQ(quads.GetCellSize(), 10.0f);
    PolyLine first;
    quads.SetField(&field);
    quads.SetSeedPoints(&seeds);
    quads.SetPolyLine(&first);
    quads.Run();
    ASSERT_GT(first.GetNumVertices(), 40u);
    for (int d : Degrees(first)) EXPECT_EQ(d, 2);
    PolyLine::Loops loops;
    ASSERT_TRUE(first.GetLoops(loops, false));
    EXPECT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].VertexCount(), first.GetNumVertices());

    PolyLine second;
    second.AddVertex({1, 2});  // output is cleared first
    quads.SetPolyLine(&second);
    quads.Run();
    ASSERT_EQ(second.GetNumVertices(), first.GetNumVertices());
    ASSERT_EQ(second.GetNumEdges(), first.GetNumEdges());
    for (unsigned v = 0; v < first.GetNumVertices(); ++v) EXPECT_EQ(second.GetVertex(v), first.GetVertex(v));
    for (unsigned e = 0; e < first.GetNumEdges(); ++e) {
        EXPECT_EQ(second.GetEdge(e).first, first.GetEdge(e).first);
        EXPECT_EQ(second.GetEdge(e).second, first.GetEdge(e).second);
    }
}

TEST(MarchingQuads, ContourEndsInTheOuterRing)
{
    // f = x - 4.3 over [0, 10]^2 with ten cells per side: a vertical line through every row.
    SketchField field;
    FitGrid(field, 10, [](double x, double) { return x - 4.3; });
    PointSet seeds;
    seeds.AddPoint(PointSet::Point(Vector2f(4.5f, 5.5f), 0, 0));
    PolyLine out;
    MarchingQuads quads(10);
    quads.SetBounds(Wml::AxisAlignedBox2<float>(0, 10, 0, 10));
    quads.SetField(&field);
    quads.SetSeedPoints(&seeds);
    quads.SetPolyLine(&out);
    quads.Run();
    // Rows 1..8 are traced; the crossings of grid lines y = 1 .. 9 are the vertices.
    ASSERT_EQ(out.GetNumVertices(), 9u);
    EXPECT_EQ(out.GetNumEdges(), 8u);
    int ends = 0;
    for (int d : Degrees(out)) ends += d == 1;
    EXPECT_EQ(ends, 2);
    for (const Vector2f& v : out.GetVertices()) EXPECT_NEAR(v.X(), 4.3f, 1e-3f);
    // The trace order is fixed: each cell finds its top side before its bottom, and of the two
    // pending neighbours the one below (pushed last) is followed first, down to the ring, then up.
    const float traceY[] = {5, 6, 4, 3, 2, 1, 7, 8, 9};
    for (unsigned v = 0; v < 9; ++v) EXPECT_NEAR(out.GetVertex(v).Y(), traceY[v], 1e-5f) << v;
    EXPECT_TRUE(out.GetEdge(0).first == 0 && out.GetEdge(0).second == 1);  // (top, bottom)
    EXPECT_TRUE(out.GetEdge(1).first == 2 && out.GetEdge(1).second == 0);

    // Seeds far from the zero crossing, or off the grid, give nothing.
    PointSet far;
    far.AddPoint(PointSet::Point(Vector2f(8.5f, 5.5f), 0, 0));
    far.AddPoint(PointSet::Point(Vector2f(-20.0f, 5.5f), 0, 0));
    far.AddPoint(PointSet::Point(Vector2f(4.5f, 50.0f), 0, 0));
    quads.SetSeedPoints(&far);
    quads.Run();
    EXPECT_EQ(out.GetNumVertices(), 0u);

    // Bounds inverted on either axis cover nothing, although the seed cell index would be valid.
    quads.SetSeedPoints(&seeds);
    for (const auto& box : {Wml::AxisAlignedBox2<float>(0, -10, 0, 10), Wml::AxisAlignedBox2<float>(0, 10, 0, -10)}) {
        quads.SetBounds(box);
        quads.Run();
        EXPECT_EQ(out.GetNumVertices(), 0u);
    }
    quads.SetBounds(Wml::AxisAlignedBox2<float>(0, 10, 0, 10));

    // An empty field is positive everywhere: no contour.
    SketchField empty;
    quads.SetSeedPoints(&seeds);
    quads.SetField(&empty);
    quads.Run();
    EXPECT_EQ(out.GetNumVertices(), 0u);

    // Without a field nothing happens, not even clearing.
    MarchingQuads unset;
    unset.SetSeedPoints(&seeds);
    unset.SetPolyLine(&out);
    out.AddVertex({1, 1});
    unset.Run();
    EXPECT_EQ(out.GetNumVertices(), 1u);
}

TEST(MarchingQuads, SaddleCellsFollowTheCentreValue)
{
    // s (x - 5.5)(y - 5.5) + c on cell (5, 5): with s = 1 the inside corners are (5, 5) and
    // (6, 6) (code 9), with s = -1 they are (6, 5) and (5, 6) (code 6). A positive centre joins
    // the inside corners, a non-positive one separates them.
    struct Case {
        double s, c;
        unsigned a0, b0, a1, b1;  // expected edges, as vertex indices
    };
    // Vertex order: left (x = 5) 0, right (x = 6) 1, top (y = 5) 2, bottom (y = 6) 3.
    const Case cases[] = {
        {1.0, 0.1, 0, 3, 2, 1},    // code 9, joined: (left, bottom), (top, right)
        {1.0, -0.1, 0, 2, 3, 1},   // code 9, apart: (left, top), (bottom, right)
        {-1.0, 0.1, 0, 2, 3, 1},   // code 6, joined: (left, top), (bottom, right)
        {-1.0, -0.1, 0, 3, 2, 1},  // code 6, apart: (left, bottom), (top, right)
    };
    for (const Case& k : cases) {
        SketchField field;
        static double sign, offset;
        sign = k.s;
        offset = k.c;
        FitGrid(field, 11, [](double x, double y) { return sign * (x - 5.5) * (y - 5.5) + offset; });
        ASSERT_GT(field.Value(5.5, 5.5) * k.c, 0.0);
        ASSERT_EQ(field.Value(5, 5) > 0.0, k.s > 0.0);
        ASSERT_EQ(field.Value(6, 5) > 0.0, k.s < 0.0);
        PointSet seeds;
        PolyLine out;
        SteppedQuads quads(11);
        quads.SetBounds(Wml::AxisAlignedBox2<float>(0, 11, 0, 11));
        quads.SetField(&field);
        quads.SetSeedPoints(&seeds);
        quads.SetPolyLine(&out);
        ASSERT_TRUE(quads.Initialize());
        ASSERT_TRUE(quads.ProcessCell(5, 5));
        ASSERT_EQ(out.GetNumVertices(), 4u);
        ASSERT_EQ(out.GetNumEdges(), 2u);
        EXPECT_NEAR(out.GetVertex(0).X(), 5.0f, 1e-5f);
        EXPECT_NEAR(out.GetVertex(1).X(), 6.0f, 1e-5f);
        EXPECT_NEAR(out.GetVertex(2).Y(), 5.0f, 1e-5f);
        EXPECT_NEAR(out.GetVertex(3).Y(), 6.0f, 1e-5f);
        EXPECT_TRUE(out.GetEdge(0).Joins(k.a0, k.b0)) << k.s << " " << k.c;
        EXPECT_TRUE(out.GetEdge(1).Joins(k.a1, k.b1)) << k.s << " " << k.c;
    }
}

namespace {

// Asks for the largest grid with little memory to spare; exits 0 when the extractor ends up
// with an empty grid and a run on it finds nothing.
[[noreturn]] void HugeGridWithLittleMemory()
{
    if (!LimitAddressSpace(64)) std::_Exit(2);
    MarchingQuads quads(10);
    quads.SetCellResolution(65536);
    SketchField field;
    PointSet seeds;
    seeds.AddPoint(PointSet::Point(Vector2f(0.5f, 0.5f), 0, 0));
    PolyLine out;
    quads.SetField(&field);
    quads.SetSeedPoints(&seeds);
    quads.SetPolyLine(&out);
    quads.Run();
    std::_Exit(quads.GetCellResolution() == 0 && out.GetNumVertices() == 0 ? 0 : 1);
}

}  // namespace

TEST(MarchingQuads, GridTooLargeForMemoryIsEmpty)
{
    SKETCH_SKIP_UNDER_SANITIZER();
    EXPECT_EXIT(HugeGridWithLittleMemory(), ::testing::ExitedWithCode(0), "");
}
