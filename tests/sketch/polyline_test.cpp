/*
 * Tests PolyLine, a graph of 2D vertices and edges: basic queries, scaling into the unit square,
 * loop extraction and walk order, constraint point sets for field fitting, and the implicit fields
 * built from them. It also covers the field of a closed B-spline and reading marked pixels from
 * PGM images. Ring, CirclePoints and Append build the test shapes. PgmFile writes raw bytes to a
 * temporary file that the importer then reads. The memory test runs the importer in a child
 * process under an address-space cap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "debuglog/DebugLog.h"
#include "memory_limit.h"
#include "stroke_fixtures.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrksketch/ArcLengthSampling.h"
#include "vrksketch/PointSet.h"
#include "vrksketch/PolyLine.h"
#include "vrksketch/Stroke.h"
#include "wml/BSplineCurve2.h"
#include "wml/Polygon2.h"

using namespace vrksketch;
using namespace sketchfixture;
using Wml::Vector2f;

namespace {

// A closed polyline through the points, in order.
PolyLine Ring(const Path& points)
{
    // Each vertex joins the next and the last wraps back to the first; for three points that gives
    // the edges (0,1), (1,2) and (2,0).
    PolyLine p;
    for (const auto& v : points) p.AddVertex(v);
    const unsigned n = unsigned(points.size());
    for (unsigned i = 0; i < n; ++i) p.AddEdge(PolyLine::Edge(i, (i + 1) % n));
    return p;
}

// Places n points evenly by angle, starting at (cx + r, cy); clockwise negates the angle, which
// reverses the winding.
Path CirclePoints(float cx, float cy, float r, int n, bool clockwise = false)
{
    Path p;
    for (int k = 0; k < n; ++k) {
        const double a = (clockwise ? -1.0 : 1.0) * 2.0 * kPi * k / n;
        p.emplace_back(cx + r * float(std::cos(a)), cy + r * float(std::sin(a)));
    }
    return p;
}

void Append(PolyLine& into, const PolyLine& other)
{
    // The other polyline's edge indices are shifted by the vertices already present, so they point
    // at the copies just added.
    const unsigned base = into.GetNumVertices();
    for (const auto& v : other.GetVertices()) into.AddVertex(v);
    for (const auto& e : other.GetEdges()) into.AddEdge(PolyLine::Edge(e.first + base, e.second + base));
}

}  // namespace

TEST(PolyLine, GraphQueries)
{
    // The centre of mass averages the four corners, giving (0.5, 0.5).
    PolyLine square = Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_TRUE(square.IsClosed());
    EXPECT_TRUE(square.IsSimple());
    EXPECT_FALSE(square.IsEmpty());
    EXPECT_EQ(square.ComputeCenterOfMass(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(square.GetConnectivity(2), 2);
    // Edge (1, 0) is the existing (0, 1) reversed and is rejected as a duplicate, so direction
    // does not matter; (0, 2) is a new diagonal.
    PolyLine::Edge again(1, 0), fresh(0, 2);
    EXPECT_FALSE(square.IsValidEdge(again));
    EXPECT_TRUE(square.IsValidEdge(fresh));
    square.AddEdge(fresh);
    // The diagonal gives vertices 0 and 2 three edges each, so the graph is no longer simple.
    EXPECT_FALSE(square.IsSimple());
    PolyLine copy = square;
    EXPECT_EQ(copy.GetNumEdges(), 5u);
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(copy.IsClosed());  // no vertex lacks edges
    // With no vertices, the centre of mass falls back to the origin and the bounding box is empty.
    EXPECT_EQ(copy.ComputeCenterOfMass(), Vector2f(0, 0));
    EXPECT_TRUE(copy.ComputeBoundingBox().IsEmpty());

    PolyLine chain;
    chain.AddVertex({0, 0});
    chain.AddVertex({1, 0});
    chain.AddEdge(PolyLine::Edge(0, 1));
    // The ends of a single edge have only one neighbour each, so the chain is open.
    EXPECT_FALSE(chain.IsClosed());
    // A loop edge counts once for connectivity, twice for degree.
    chain.AddEdge(PolyLine::Edge(0, 0));
    EXPECT_EQ(chain.GetConnectivity(0), 2);
}

TEST(PolyLine, ToUnitSquare)
{
    struct Case {
        Path corners;
        float scale, offsetX, offsetY;
    };
    // Scale is the longer side of the box, and the shorter side is centred: a 4 x 2 box maps to a
    // height of 0.5, so the y offset is (1 - 0.5) / 2 = 0.25; a 1 x 4 box gets an x offset of (1 -
    // 0.25) / 2 = 0.375.
    const std::vector<Case> cases = {
        {{{10, 10}, {12, 10}, {12, 12}, {10, 12}}, 2.0f, 0.0f, 0.0f},
        {{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, 4.0f, 0.0f, 0.25f},
        {{{-5, 3}, {-4, 3}, {-4, 7}, {-5, 7}}, 4.0f, 0.375f, 0.0f},
    };
    for (const Case& c : cases) {
        PolyLine p = Ring(c.corners);
        float scale = 0, ox = 0, oy = 0;
        // Vertices are rewritten in place; the return value is the factor applied, the reciprocal
        // of scale.
        const float s = p.ToUnitSquare(scale, ox, oy, nullptr);
        EXPECT_FLOAT_EQ(scale, c.scale);
        EXPECT_FLOAT_EQ(s, 1.0f / c.scale);
        EXPECT_FLOAT_EQ(ox, c.offsetX);
        EXPECT_FLOAT_EQ(oy, c.offsetY);
        const auto box = p.ComputeBoundingBox();
        EXPECT_NEAR(std::max(box.GetDimension(0), box.GetDimension(1)), 1.0f, 1e-6);
        EXPECT_NEAR(box.Center().X(), 0.5f, 1e-6);
        EXPECT_NEAR(box.Center().Y(), 0.5f, 1e-6);
    }
    // A given reference box is used instead of the polyline's own.
    PolyLine p = Ring({{1, 1}, {2, 1}, {2, 2}});
    // A 10 x 5 reference box gives scale 10 and y offset (1 - 0.5) / 2 = 0.25, so vertex (1, 1)
    // becomes (0.1, 0.1 + 0.25) = (0.35 in y).
    Wml::AxisAlignedBox2<float> ref(0, 10, 0, 5);
    float scale = 0, ox = 0, oy = 0;
    p.ToUnitSquare(scale, ox, oy, &ref);
    EXPECT_FLOAT_EQ(scale, 10.0f);
    EXPECT_FLOAT_EQ(oy, 0.25f);
    EXPECT_FLOAT_EQ(p.GetVertex(0).X(), 0.1f);
    EXPECT_FLOAT_EQ(p.GetVertex(0).Y(), 0.35f);
    // A point-sized shape has nothing to scale: it lands at the centre, finite.
    PolyLine dot = Ring({{3, 3}, {3, 3}, {3, 3}});
    // With zero extent there is no division by zero; every vertex ends up at (0.5, 0.5).
    dot.ToUnitSquare(scale, ox, oy, nullptr);
    EXPECT_EQ(dot.GetVertex(1), Vector2f(0.5f, 0.5f));
}

TEST(PolyLine, LoopsAreCounterClockwiseAndNeedMoreThanThreeVertices)
{
    // A ring drawn clockwise still comes back as a single counter-clockwise loop of all twelve
    // vertices.
    PolyLine cw = Ring(CirclePoints(0, 0, 1, 12, true));
    PolyLine::Loops loops;
    ASSERT_TRUE(cw.GetLoops(loops, false));
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].VertexCount(), 12u);
    EXPECT_FALSE(loops[0].IsClockwise());

    PolyLine twoEdges;
    for (int i = 0; i < 3; ++i) twoEdges.AddVertex(Vector2f(float(i), 0));
    twoEdges.AddEdge(PolyLine::Edge(0, 1));
    twoEdges.AddEdge(PolyLine::Edge(1, 2));
    loops.clear();
    // An open chain with end vertices of degree one makes GetLoops fail.
    EXPECT_FALSE(twoEdges.GetLoops(loops, false));

    PolyLine triangle = Ring({{0, 0}, {1, 0}, {0, 1}});
    // A three-vertex ring succeeds, yet yields no loop, because a loop needs more than three
    // vertices.
    EXPECT_TRUE(triangle.GetLoops(loops, false));
    EXPECT_TRUE(loops.empty());

    // Two loops and a dangling chain: the chain is dropped, loops are appended to the list.
    PolyLine both = Ring(CirclePoints(0, 0, 1, 10));
    Append(both, Ring(CirclePoints(5, 0, 1, 8, true)));
    const unsigned a = both.AddVertex({9, 9}), b = both.AddVertex({9, 10});
    both.AddEdge(PolyLine::Edge(a, b));
    // The list starts with one default entry, which is kept; the two loops are appended after it,
    // and with true the dangling edge does not make the call fail.
    PolyLine::Loops more(1);
    ASSERT_TRUE(both.GetLoops(more, true));
    ASSERT_EQ(more.size(), 3u);
    EXPECT_FALSE(more[1].IsClockwise());
    EXPECT_FALSE(more[2].IsClockwise());

    // The ordered list walks the single loop in the asked direction.
    std::vector<Vector2f> ordered;
    // With true, the walk comes out counter-clockwise; with false, clockwise, even though this
    // ring was drawn clockwise.
    ASSERT_TRUE(cw.GetOrderedVertexList(ordered, true));
    EXPECT_EQ(ordered.size(), 12u);
    EXPECT_FALSE(Wml::Polygon2<float>(ordered).IsClockwise());
    ordered.clear();
    ASSERT_TRUE(cw.GetOrderedVertexList(ordered, false));
    EXPECT_TRUE(Wml::Polygon2<float>(ordered).IsClockwise());
    // Two separate loops cannot be walked from one vertex.
    PolyLine twoLoops = Ring(CirclePoints(0, 0, 1, 10));
    Append(twoLoops, Ring(CirclePoints(5, 0, 1, 8)));
    // The capture collects debug log text while it is in scope, so the failure message can be
    // compared.
    dravvel::DebugLogCapture log;
    ordered.clear();
    EXPECT_FALSE(twoLoops.GetOrderedVertexList(ordered, true));
    EXPECT_EQ(log.Text(), "Vertex marking failed...\n");
    // An open chain cannot be walked as a loop either.
    EXPECT_FALSE(twoEdges.GetOrderedVertexList(ordered, true));
}

TEST(PolyLine, RingConstraintsPutTheOutsideValueOnTheMaterial)
{
    // The outer circle of radius 10 runs counter-clockwise and the inner one of radius 5
    // clockwise; together they bound an annulus of material.
    PolyLine ring = Ring(CirclePoints(0, 0, 10, 40));
    Append(ring, Ring(CirclePoints(0, 0, 5, 30, true)));  // the hole, drawn either way
    // The projection length of 0.5 puts offset points half a unit to each side of both circles,
    // inside the 5.2 to 9.8 band or outside it.
    PointSet points(0.0f, 1.0f, -1.0f, 0.5f);
    ASSERT_TRUE(ring.GenPointSet(points));
    int onMaterial = 0, offMaterial = 0;
    for (const auto& p : points.GetPoints()) {
        EXPECT_FLOAT_EQ(p.smoothing, 0.0001f);
        const float r = p.position.Length();
        const bool material = r > 5.2f && r < 9.8f;
        if (p.value == -1.0f) {
            EXPECT_TRUE(material) << r;
            ++onMaterial;
        } else if (p.value == 1.0f) {
            EXPECT_FALSE(material) << r;
            ++offMaterial;
        } else {
            // Points with neither inside nor outside value are surface points, lying on one of the
            // two circles.
            EXPECT_TRUE(std::fabs(r - 10) < 0.01f || std::fabs(r - 5) < 0.01f) << r;
        }
    }
    EXPECT_GT(onMaterial, 20);
    // Each curve point gets one offset point on each side, so the two counts match.
    EXPECT_EQ(onMaterial, offMaterial);

    PointSet circle;
    // Adds fifteen points at distance 2 from (1.5, 1.5), each with value 2.
    ring.AddCircleConstraint(circle, Vector2f(1.5f, 1.5f), 2.0f, 2.0f);
    ASSERT_EQ(circle.GetPoints().size(), 15u);
    for (const auto& p : circle.GetPoints()) {
        EXPECT_NEAR((p.position - Vector2f(1.5f, 1.5f)).Length(), 2.0f, 1e-5);
        EXPECT_EQ(p.value, 2.0f);
    }
    PointSet none;
    // An empty polyline has no loops, so no point set is made.
    EXPECT_FALSE(PolyLine().GenPointSet(none));
}

TEST(PolyLineTemplate, VariationalFieldOfADrawnCircle)
{
    // The contour of a captured circle, as the sketch actions use it.
    StrokeFactory factory;
    // SetArea and Draw feed the circle to the factory as a stroke; its current polyline is the
    // traced contour.
    SetArea(factory);
    Draw(factory, Circle());
    PolyLine contour = factory.GetCurrentPolyLine();
    ASSERT_TRUE(contour.IsClosed() && contour.IsSimple());

    dravvel::DebugLogCapture log;
    PolyLine::Loops loops;
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> field(
        contour.MakeImplicitFieldVariational(nullptr, 128, true, 0.01f, nullptr, &loops));
    // The caller owns the returned field; the loops output receives the contour scaled to the unit
    // square, about one unit wide.
    ASSERT_TRUE(field);
    // Building the field logs the size of the point set it fitted.
    EXPECT_NE(log.Text().find("Point set size is "), std::string::npos);
    ASSERT_EQ(field->GetWidth(), 128u);
    ASSERT_EQ(field->GetHeight(), 128u);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_NEAR(loops[0].BoundingBox().GetDimension(0), 1.0f, 0.02f);

    // Samples: (j, i) at (j d, i d), d = 3 / 127. The circle maps to radius 0.5 around (1.5, 1.5).
    const float d = 3.0f / 127.0f;
    // The four corner samples are far from the shape and read exactly zero.
    for (unsigned c : {0u, 127u})
        for (unsigned r : {0u, 127u}) EXPECT_EQ(field->GetValue(c, r), 0.0f);
    // The sample at (64, 64), about (1.51, 1.51), is near the circle's centre and reads well above
    // the 0.5 iso value.
    EXPECT_GT(field->GetValue(64, 64), 0.6f);
    int checked = 0;
    for (unsigned i = 0; i < 128; ++i) {
        for (unsigned j = 0; j < 128; ++j) {
            const float dist = (Vector2f(j * d, i * d) - Vector2f(1.5f, 1.5f)).Length();
            // Only samples within a quarter cell of the circle are held to 0.5 within 0.06;
            // clearly inside must read above 0.5, clearly outside below.
            if (std::fabs(dist - 0.5f) < 0.25f * d) {
                EXPECT_NEAR(field->GetValue(j, i), 0.5f, 0.06f) << j << "," << i;
                ++checked;
            }
            if (dist < 0.4f) { EXPECT_GT(field->GetValue(j, i), 0.5f); }
            if (dist > 0.6f) { EXPECT_LT(field->GetValue(j, i), 0.5f); }
        }
    }
    // Makes sure the band near the circle actually held enough samples to test.
    EXPECT_GT(checked, 8);

    // A reference box twice the contour's size maps the shape onto half the unit square.
    Wml::AxisAlignedBox2<float> own = contour.ComputeBoundingBox(), twice = own;
    // Growing Max by the contour's own size doubles the reference box while keeping its minimum
    // corner, so the shape scales to half width and stays at the origin.
    twice.Max[0] += own.GetDimension(0);
    twice.Max[1] += own.GetDimension(1);
    PolyLine::Loops halfLoops;
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> half(
        contour.MakeImplicitFieldVariational(nullptr, 32, true, 0.01f, &twice, &halfLoops));
    ASSERT_TRUE(half);
    ASSERT_EQ(halfLoops.size(), 1u);
    const auto halfBox = halfLoops[0].BoundingBox();
    EXPECT_NEAR(halfBox.GetDimension(0), 0.5f, 0.02f);
    EXPECT_NEAR(halfBox.Min[0], 0.0f, 0.01f);
    EXPECT_NEAR(halfBox.Min[1], 0.0f, 0.01f);

    // No loop, no field: not even from the far ring alone.
    PolyLine triangle;
    for (const Vector2f& v : {Vector2f(0, 0), Vector2f(4, 0), Vector2f(0, 3)}) triangle.AddVertex(v);
    for (unsigned i = 0; i < 3; ++i) triangle.AddEdge(PolyLine::Edge(i, (i + 1) % 3));
    // Three vertices make no loop, so neither a field nor a point set can be made.
    EXPECT_EQ(triangle.MakeImplicitFieldVariational(nullptr, 128, true, 0.01f), nullptr);
    PointSet none;
    EXPECT_FALSE(triangle.GenPointSet(none));
    // A resolution of one sample per side is refused.
    EXPECT_EQ(contour.MakeImplicitFieldVariational(nullptr, 1, true, 0.01f), nullptr);
    // A grid too large to hold is a failure, found before any sampling.
    EXPECT_EQ(contour.MakeImplicitFieldVariational(nullptr, 40000, true, 0.01f), nullptr);
    // The brute-force builder refuses the oversized grid in the same way.
    EXPECT_EQ(contour.MakeImplicitFieldBruteForce(nullptr, 40000), nullptr);
}

// A loop whose simplified outline still has thousands of vertices gives a bounded point set, and
// its template still has the loop's shape.
TEST(PolyLineTemplate, LongOutlineIsSampledToTheFitBudget)
{
    PolyLine wavy;
    const int n = 6000;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * kPi * k / n;
        // 600 ripples of amplitude 2 around radius 100 keep thousands of vertices after
        // simplification.
        const double r = 100.0 + 2.0 * std::sin(600.0 * a);  // ripples far above the simplifier's tolerance
        wavy.AddVertex(Vector2f(float(r * std::cos(a)), float(r * std::sin(a))));
        if (k > 0) wavy.AddEdge(PolyLine::Edge(k - 1, k));
    }
    wavy.AddEdge(PolyLine::Edge(n - 1, 0));
    PointSet points;
    ASSERT_TRUE(wavy.GenPointSet(points));
    // The fit budget bounds the set: it stays within six points of three times kMaxFitVertices.
    EXPECT_GT(points.GetPoints().size(), 3 * kMaxFitVertices - 6);
    EXPECT_LE(points.GetPoints().size(), 3 * kMaxFitVertices);
    // Surface points stay within the ripple amplitude of 2, plus some margin, of radius 100.
    for (const auto& p : points.GetPoints())
        if (p.value == points.GetSurfaceValue()) { EXPECT_NEAR(p.position.Length(), 100.0f, 2.6f); }

    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> field(wavy.MakeImplicitFieldVariational(nullptr, 64, true, 0.01f));
    ASSERT_TRUE(field);
    // The shape maps to a disc of radius about 0.5 around (1.5, 1.5): inside high, outside low.
    const float d = 3.0f / 63.0f;
    // Sample (32, 32) sits at the centre of the mapped disc.
    EXPECT_GT(field->GetValue(32, 32), 0.6f);
    // Column 2.2 / d truncates to 46, about (2.19, 1.52), some 0.69 from the centre and outside
    // the disc.
    EXPECT_LT(field->GetValue(unsigned(2.2f / d), 32), 0.4f);
}

TEST(PolyLineTemplate, ClosedBSplineAndBruteForce)
{
    // Control points on a circle chosen so the periodic cubic passes near radius 1.
    Path ctrl;
    for (int k = 0; k < 24; ++k) {
        const double a = 2.0 * kPi * k / 24;
        ctrl.emplace_back(float(std::cos(a) / 0.9886), float(std::sin(a) / 0.9886));
    }
    Wml::BSplineCurve2<float> curve(ctrl, 3, true);
    Wml::AxisAlignedBox2<float> bounds;
    // Bounds receives the sampled region: from -3 to 3 on both axes around a curve of radius about
    // 1.
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> field(PolyLine::GetFieldForClosedBSpline(curve, 64, bounds));
    ASSERT_TRUE(field);
    EXPECT_NEAR(bounds.Min[0], -3.0f, 0.02f);
    EXPECT_NEAR(bounds.Max[0], 3.0f, 0.02f);
    EXPECT_NEAR(bounds.Min[1], -3.0f, 0.02f);
    EXPECT_NEAR(bounds.Max[1], 3.0f, 0.02f);
    EXPECT_GT(field->GetValue(32, 32), 0.5f);
    // The corner sample is far from the curve and reads exactly zero.
    EXPECT_EQ(field->GetValue(0, 0), 0.0f);
    // An oversized grid is refused here as well.
    EXPECT_EQ(PolyLine::GetFieldForClosedBSpline(curve, 40000, bounds), nullptr);

    // Brute force: distance-based falloff with the sign from a sketch field.
    StrokeFactory factory;
    SetArea(factory);
    Draw(factory, Circle());
    PolyLine contour = factory.GetCurrentPolyLine();
    std::unique_ptr<vrkimplicit::DiscreteScalarField2D> brute(
        contour.MakeImplicitFieldBruteForce(&factory.GetCurrentSketchField(), 64));
    // Unlike the variational field, these samples sit at cell centres, d / 2 + j d, and the sketch
    // field only supplies the sign.
    ASSERT_TRUE(brute);
    const float d = 3.0f / 63.0f;
    for (unsigned i = 0; i < 64; ++i) {
        for (unsigned j = 0; j < 64; ++j) {
            const float dist = (Vector2f(d / 2 + j * d, d / 2 + i * d) - Vector2f(1.5f, 1.5f)).Length();
            const float v = brute->GetValue(j, i);
            if (dist < 0.45f) { EXPECT_GT(v, 0.5f) << j << "," << i; }
            if (dist > 0.55f) { EXPECT_LT(v, 0.5f) << j << "," << i; }
            // Past 1.1 from the centre the falloff has reached zero exactly.
            if (dist > 1.1f) { EXPECT_EQ(v, 0.0f); }
        }
    }
}

namespace {

// Writes the given bytes to a temporary file named from the process id and a counter, and deletes
// it when destroyed; Path gives the name to pass to the importer.
class PgmFile {
public:
    explicit PgmFile(const std::string& bytes)
    {
        // The static counter keeps files created in the same process from sharing a name.
        static int counter = 0;
        m_path = (std::filesystem::temp_directory_path() /
                  ("sketch_pgm_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".pgm")).string();
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~PgmFile() { std::remove(m_path.c_str()); }
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

}  // namespace

TEST(PolyLinePGM, ReadsMarkedPixelsAsChains)
{
    // A horizontal run of marked pixels in row 1 of a 6 x 3 image.
    const std::string ascii = "P2\n6 3\n255\n0 0 0 0 0 0\n0 7 7 7 7 0\n0 0 0 0 0 0\n";
    std::string binary = "P5 6 3 255\n";
    // Row 1 of a six-wide image covers bytes 6 to 11, so bytes 7 to 10 are columns 1 to 4, the
    // same run as in the ASCII file.
    for (int k = 0; k < 18; ++k) binary += char(k >= 7 && k <= 10 ? 7 : 0);
    for (const std::string& bytes : {ascii, binary}) {
        PgmFile file(bytes);
        PolyLine p;
        ASSERT_TRUE(p.InitializeFromPGM(file.Path(), 7));
        ASSERT_EQ(p.GetNumVertices(), 4u);
        // Each marked pixel becomes a vertex at its centre, and neighbours in the run are joined,
        // so the two ends have degree one.
        EXPECT_EQ(p.GetVertex(0), Vector2f(1.5f, 1.5f));
        EXPECT_EQ(p.GetNumEdges(), 3u);
        EXPECT_EQ(p.GetConnectivity(0), 1);
        EXPECT_EQ(p.GetConnectivity(1), 2);
        EXPECT_EQ(p.GetConnectivity(2), 2);
        EXPECT_EQ(p.GetConnectivity(3), 1);
        // Reading again appends.
        ASSERT_TRUE(p.InitializeFromPGM(file.Path(), 7));
        EXPECT_EQ(p.GetNumVertices(), 8u);
        // The second read adds vertices 4 to 7 without clearing, and its first edge starts at
        // vertex 4.
        EXPECT_EQ(p.GetEdge(3).first, 4u);
    }

    // In P5 the header ends with one whitespace byte; pixels that look like whitespace are data.
    PgmFile spaces(std::string("P5 3 1 255\n") + "\x20\x0a\x20");
    // Only the first and last bytes equal the marked level 32, giving vertices at the centres of
    // pixels 0 and 2.
    PolyLine marked;
    ASSERT_TRUE(marked.InitializeFromPGM(spaces.Path(), 32));
    ASSERT_EQ(marked.GetNumVertices(), 2u);
    EXPECT_EQ(marked.GetVertex(0), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(marked.GetVertex(1), Vector2f(2.5f, 0.5f));

    // A 2 x 2 block: diagonal edges next to a marked pixel below are invalid configurations.
    PgmFile block("P2 2 2 255 9 9 9 9");
    // Four marked pixels in a 2 x 2 block give six edges, one for every pair: four sides and both
    // diagonals.
    PolyLine p;
    dravvel::DebugLogCapture log;
    ASSERT_TRUE(p.InitializeFromPGM(block.Path(), 9));
    EXPECT_EQ(p.GetNumEdges(), 6u);
    EXPECT_NE(log.Text().find("Invalid configuration at pixel 0,0\n"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Invalid configuration at pixel 1,0\n"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Connectivity Badness at either (0,0) or (1,1)!\n"), std::string::npos) << log.Text();
}

TEST(PolyLinePGM, RejectsWhatItCannotRead)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Covers bad magic, unsupported maximum values, comments, bad or oversized dimensions, short
    // or invalid pixel data and missing fields.
    const std::vector<Case> cases = {
        {"sixteen-bit maximum", "P2 2 1 65535 0 7"},
        {"maximum 254", "P2 2 1 254 0 7"},
        {"colour magic", "P3 1 1 255 7 7 7"},
        {"binary colour", "P6 1 1 255 abc"},
        {"lower-case magic", "p2 2 1 255 0 7"},
        {"comment line", "P2\n# made by hand\n2 1 255 0 7"},
        {"zero width", "P2 0 1 255"},
        {"negative height", "P2 2 -1 255 0 7"},
        {"absurd size for the file", "P5 100000 100000 255\n" + std::string(64, '\x07')},
        {"overflowing size", "P5 4294967296 4294967296 255\n" + std::string(64, '\x07')},
        {"truncated binary pixels", "P5 4 4 255\n" + std::string(15, '\x07')},
        {"truncated ascii pixels", "P2 3 2 255 7 7 7 7 7"},
        {"ascii pixel above maximum", "P2 2 1 255 0 300"},
        {"non-numeric pixel", "P2 2 1 255 0 x"},
        {"missing header fields", "P2 2"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        PgmFile file(c.bytes);
        PolyLine p;
        // The vertex added beforehand must survive each failed read, so a failure appends nothing.
        p.AddVertex({1, 1});
        EXPECT_FALSE(p.InitializeFromPGM(file.Path(), 7)) << c.name;
        EXPECT_EQ(p.GetNumVertices(), 1u) << c.name;
    }
    PolyLine p;
    // A missing file and a null path both fail without touching the polyline.
    EXPECT_FALSE(p.InitializeFromPGM("/nonexistent/dir/slice.pgm", 7));
    EXPECT_FALSE(p.InitializeFromPGM(nullptr, 7));
}

namespace {

// Imports the file with gray level 0 into a polyline holding one vertex, with little memory
// to spare. Exits 0 when the import failed and left the polyline as it was.
[[noreturn]] void ImportWithLittleMemory(const char* path)
{
    // Exit code 2 marks that the limit could not be set, apart from 1 for a wrong result.
    if (!LimitAddressSpace(48)) std::_Exit(2);
    PolyLine p;
    p.AddVertex({1, 1});
    // With gray level 0, every pixel of the all-zero image is marked, so the import would need far
    // more memory than the cap leaves.
    const bool ok = p.InitializeFromPGM(path, 0);
    std::_Exit(!ok && p.GetNumVertices() == 1 && p.GetNumEdges() == 0 ? 0 : 1);
}

}  // namespace

TEST(PolyLinePGM, RunningOutOfMemoryIsAFailedImport)
{
    // The sanitizer's own address-space reservations would break the cap.
    SKETCH_SKIP_UNDER_SANITIZER();
    // 8192 x 4096 pixels: 32 MB of file, several times that while reading it.
    PgmFile file("P5 8192 4096 255\n" + std::string(size_t(8192) * 4096, '\0'));
    // EXPECT_EXIT runs the import in a child process, so the address-space cap never reaches the
    // rest of the test run.
    EXPECT_EXIT(ImportWithLittleMemory(file.Path()), ::testing::ExitedWithCode(0), "");
}
