/*
 * Exercises the Wml 2D polygon, 3D polyline and 2D B-spline curve templates with GoogleTest.
 * Polygon tests cover winding, area, flipping, point containment on a concave L shape,
 * simplification measured against the unsimplified vertices, and text file loading and saving,
 * including rejection of malformed files and independence from the numeric locale. Polyline and
 * curve tests check that simplification keeps the end points and stays within tolerance, and that
 * open, closed and floating B-splines hit their expected points with derivatives matching finite
 * differences. Fixture files are written to and read from the current working directory.
 */
#include <gtest/gtest.h>
#include <clocale>
#include <fstream>
#include <limits>
#include "wml/BSplineCurve2.h"
#include "wml/DistPointSegment.h"
#include "wml/Polygon2.h"
#include "wml/PolyLine3.h"

using namespace Wml;

namespace {
// Vertices are appended in list order, so the winding of the result is exactly the winding of the
// listed points.
Polygon2f MakePolygon(std::initializer_list<Vector2f> pts)
{
    Polygon2f p;
    for (const auto& v : pts) p.AppendVertex(v);
    return p;
}
// An L shape, counter-clockwise: the 2 x 2 square minus its upper right quarter.
Polygon2f LShape() { return MakePolygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}); }

// Returns the smallest distance from p to any edge, including the closing edge from the last
// vertex back to the first, because the second index wraps through the modulo; each edge is passed
// as its start point and offset b - a. For an empty polygon the loop never runs and MAX_REAL is
// returned.
float DistanceToOutline(const Polygon2f& poly, const Vector2f& p)
{
    float best = Mathf::MAX_REAL;
    for (unsigned i = 0; i < poly.VertexCount(); ++i) {
        const Vector2f& a = poly[i];
        const Vector2f& b = poly[(i + 1) % poly.VertexCount()];
        best = std::min(best, Distance(p, Segment2f(a, b - a)));
    }
    return best;
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next Load reads it; text is written as given, including the non-text bytes of one bad
// case.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
}  // namespace

TEST(Polygon2, OrientationAndFlip)
{
    // For the triangle, the base from (1,5) to (5,5) is 4 long and the apex at y = 9 is 4 above
    // it, giving area 8; the turn from (5,5) to (3,9) to (1,5) is positive, so it is
    // counter-clockwise.
    const struct { Polygon2f poly; bool clockwise; float area; } cases[] = {
        {MakePolygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), false, 1.0f},
        {MakePolygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), true, 1.0f},
        {LShape(), false, 3.0f},
        {MakePolygon({{5, 5}, {3, 9}, {1, 5}}), false, 8.0f},
    };
    for (const auto& c : cases) {
        Polygon2f p = c.poly;
        EXPECT_EQ(p.IsClockwise(), c.clockwise);
        EXPECT_NEAR(p.Area(), c.area, 1e-6f);
        // FlipOrientation is expected to keep vertex 0 in place and reverse the rest, which is why
        // p[1] must equal the old last vertex.
        const Vector2f first = p[0];
        p.FlipOrientation();
        EXPECT_EQ(p.IsClockwise(), !c.clockwise);
        EXPECT_EQ(p[0], first);
        EXPECT_EQ(p.VertexCount(), c.poly.VertexCount());
        EXPECT_EQ(p[1], c.poly[c.poly.VertexCount() - 1]);
        p.FlipOrientation();
        for (unsigned i = 0; i < p.VertexCount(); ++i) EXPECT_EQ(p[i], c.poly[i]);
    }
    // An empty polygon must report not clockwise and an empty bounding box rather than fail.
    Polygon2f empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsClockwise());
    EXPECT_TRUE(empty.BoundingBox().IsEmpty());
}

TEST(Polygon2, InsideTestOnAConcaveShapeInBothOrientations)
{
    // The last two points sit around the reflex corner at (1,1): (0.999, 1.999) is just inside the
    // upper-left arm, (1.001, 1.001) just inside the cut-out quarter.
    const struct { Vector2f p; bool inside; } cases[] = {
        {{0.5f, 0.5f}, true}, {{1.5f, 0.5f}, true}, {{0.5f, 1.5f}, true},
        {{1.5f, 1.5f}, false},  // the cut-out corner
        {{-0.1f, 0.5f}, false}, {{2.5f, 0.5f}, false}, {{0.5f, 2.1f}, false}, {{1.0f, -3.0f}, false},
        {{0.999f, 1.999f}, true}, {{1.001f, 1.001f}, false}};
    // The same answers are required in both windings, so IsInside must not depend on orientation.
    Polygon2f ccw = LShape(), cw = LShape();
    cw.FlipOrientation();
    for (const auto& c : cases) {
        EXPECT_EQ(ccw.IsInside(c.p), c.inside) << c.p.X() << "," << c.p.Y();
        EXPECT_EQ(cw.IsInside(c.p), c.inside) << c.p.X() << "," << c.p.Y();
    }
    const AxisAlignedBox2f box = ccw.BoundingBox();
    EXPECT_EQ(box.GetMin(), Vector2f(0, 0));
    EXPECT_EQ(box.GetMax(), Vector2f(2, 2));
}

TEST(Polygon2, SimplifyKeepsTheShapeClosed)
{
    // A densely sampled circle and square, and a ring whose end repeats its start.
    Polygon2f circle, square;
    for (int i = 0; i < 720; ++i) circle.AppendVertex(Vector2f(10 + 5 * std::cos(i * Mathf::TWO_PI / 720), 5 * std::sin(i * Mathf::TWO_PI / 720)));
    // 100 evenly spaced samples per side of a 4 by 4 square, each side starting at its corner; the
    // appended copy of vertex 0 then makes the ring end where it starts.
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i < 100; ++i) {
            const float s = i / 100.0f;
            const Vector2f corners[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
            square.AppendVertex(corners[side] + (corners[(side + 1) % 4] - corners[side]) * s);
        }
    square.AppendVertex(square[0]);

    for (bool coarse : {false, true}) {
        for (const Polygon2f* original : {&circle, &square}) {
            Polygon2f p = *original;
            p.Simplify(coarse);
            SCOPED_TRACE(coarse ? "coarse" : "fine");
            EXPECT_LT(p.VertexCount(), original->VertexCount());
            EXPECT_GE(p.VertexCount(), 4u);
            EXPECT_EQ(p[0], (*original)[0]);
            EXPECT_NE(p[p.VertexCount() - 1], p[0]);  // closed implicitly, no repeated end
            EXPECT_EQ(p.IsClockwise(), original->IsClockwise());
            const float size = 10.0f;
            // The allowed deviation scales with a fixed size of 10: fine gives 0.0025 * 10 +
            // 0.0001 = 0.0251, coarse gives 0.1001.
            const float tol = (coarse ? 0.01f : 0.0025f) * size + 1e-4f;
            for (unsigned i = 0; i < original->VertexCount(); ++i) EXPECT_LE(DistanceToOutline(p, (*original)[i]), tol);
            // Moving the outline by at most tol changes the area by at most a band of width tol
            // along the perimeter, hence the perimeter * tol bound.
            EXPECT_NEAR(p.Area(), original->Area(), original->Perimeter() * tol);
            if (!coarse) {
                // Fine mode also limits every edge to 0.5 plus slack; for the last i the index
                // passed to Vertex is one past the end.
                for (unsigned i = 0; i < p.VertexCount(); ++i)
                    EXPECT_LE((p.Vertex(int(i) + 1) - p[i]).Length(), 0.05f * size + 1e-4f);
            }
        }
    }
    Polygon2f sq = square;
    sq.Simplify(true);
    EXPECT_EQ(sq.VertexCount(), 4u);  // only the corners

    // A thin, nearly flat triangle stays a triangle.
    Polygon2f flat = MakePolygon({{0, 0}, {5, 0.0001f}, {10, 0}});
    // The middle vertex is only 0.0001 off the base line, well within tolerance, yet it must stay,
    // since removing it would leave two vertices.
    flat.Simplify(true);
    EXPECT_EQ(flat.VertexCount(), 3u);
}

TEST(Polygon2, LoadAndSave)
{
    // Layout exercised here: lines starting with '#' are comments and may appear between vertices,
    // then the 'poly2d' header, the vertex count, and one 'x y' pair per line.
    WriteFile("poly_ok.poly2d", "# a triangle\npoly2d\n3\n0 0\n1.5 0\n# apex\n0 2\n");
    Polygon2f p;
    ASSERT_TRUE(p.Load("poly_ok.poly2d"));
    ASSERT_EQ(p.VertexCount(), 3u);
    EXPECT_EQ(p[1], Vector2f(1.5f, 0));
    // Saved coordinates must read back exactly (EXPECT_EQ, not EXPECT_NEAR), for the L shape and
    // for plus or minus max float below.
    ASSERT_TRUE(LShape().Save("poly_l.poly2d"));
    ASSERT_TRUE(p.Load(std::string("poly_l.poly2d")));
    ASSERT_EQ(p.VertexCount(), 6u);
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(p[i], LShape()[i]);
    // Whatever Save writes reads back, the extreme finite coordinates included.
    {
        const float m = std::numeric_limits<float>::max();
        Polygon2f extreme;
        extreme.AppendVertex(Vector2f(-m, -m));
        extreme.AppendVertex(Vector2f(m, -m));
        extreme.AppendVertex(Vector2f(0.0f, m));
        ASSERT_TRUE(extreme.Save("poly_max.poly2d"));
        Polygon2f back;
        ASSERT_TRUE(back.Load("poly_max.poly2d"));
        ASSERT_EQ(back.VertexCount(), 3u);
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(back[i], extreme[i]);
    }

    // Each text must be rejected: empty, no header, header only, too few vertices, a trailing
    // extra value, a count of 2, a NaN or non-numeric coordinate, a negative, fractional or
    // oversized count, a coordinate beyond float range, and non-text bytes.
    const char* bad[] = {
        "", "3\n0 0\n1 0\n0 1\n", "poly2d\n", "poly2d\n3\n0 0\n1 0\n", "poly2d\n3\n0 0\n1 0\n0 1\n7\n",
        "poly2d\n2\n0 0\n1 0\n", "poly2d\n3\n0 0\n1 nan\n0 1\n", "poly2d\n3\n0 0\n1 x\n0 1\n", "poly2d\n-3\n",
        "poly2d\n3.5\n0 0\n1 0\n0 1\n", "poly2d\n99999999999\n", "poly2d\n3\n0 0\n1 1e39\n0 1\n", "\x01\x02\xff binary"};
    for (const char* text : bad) {
        WriteFile("poly_bad.poly2d", text);
        EXPECT_FALSE(p.Load("poly_bad.poly2d")) << text;
        // A failed Load must leave the polygon unchanged; it still holds the six L-shape vertices
        // loaded earlier.
        EXPECT_EQ(p.VertexCount(), 6u);
    }
    // A decimal-comma C locale (as a GUI toolkit may set) must not change how files read.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale with a null name only queries; the result is copied because later setlocale calls
    // may overwrite the buffer it points into.
    const std::string saved = previous ? previous : "C";
    // If neither locale is installed the block is skipped and the test still passes.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        ASSERT_TRUE(p.Load("poly_ok.poly2d"));
        EXPECT_EQ(p[1], Vector2f(1.5f, 0));
        ASSERT_TRUE(LShape().Save("poly_l.poly2d"));
        ASSERT_TRUE(p.Load("poly_l.poly2d"));
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_FALSE(p.Load("no_such_file.poly2d"));
    // A null path must fail like a missing file, without touching the loaded vertices.
    EXPECT_FALSE(p.Load(static_cast<const char*>(nullptr)));
    EXPECT_EQ(p.VertexCount(), 6u);
}

TEST(PolyLine3, SimplifyKeepsEndsAndStaysWithinTolerance)
{
    PolyLine3f straight;
    // 101 collinear points from the origin to (10, 20, 0), which simplification should reduce to
    // the two end points.
    for (int i = 0; i <= 100; ++i) straight.AppendVertex(Vector3f(i * 0.1f, 2 * i * 0.1f, 0));
    PolyLine3f wave;
    for (int i = 0; i <= 400; ++i) wave.AppendVertex(Vector3f(i * 0.01f, 0.5f * std::sin(i * 0.02f), 0.1f * std::cos(i * 0.05f)));
    const struct { PolyLine3f line; float tol; bool relative; unsigned maxCount; } cases[] = {
        {straight, 0.025f, false, 2}, {wave, 0.025f, false, 40}, {wave, 0.001f, true, 120}};
    for (const auto& c : cases) {
        PolyLine3f p = c.line;
        p.Simplify(c.tol, c.relative);
        EXPECT_LE(p.VertexCount(), c.maxCount);
        EXPECT_GE(p.VertexCount(), 2u);
        EXPECT_EQ(p[0], c.line[0]);
        EXPECT_EQ(p[p.VertexCount() - 1], c.line[c.line.VertexCount() - 1]);
        const AxisAlignedBox3f box = c.line.BoundingBox();
        // A relative tolerance is scaled by the diagonal of the original line's bounding box; the
        // wave's box spans about 4 by 1 by 0.2, a diagonal near 4.13, so 0.001 becomes about
        // 0.0041.
        const float tol = c.relative ? c.tol * (box.GetMax() - box.GetMin()).Length() : c.tol;
        for (unsigned i = 0; i < c.line.VertexCount(); ++i) {
            float best = Mathf::MAX_REAL;
            // The simplified line is measured as an open chain: j + 1 < count leaves out any
            // closing segment.
            for (unsigned j = 0; j + 1 < p.VertexCount(); ++j) best = std::min(best, Distance(c.line[i], Segment3f(p[j], p[j + 1] - p[j])));
            EXPECT_LE(best, tol * 1.001f);
        }
    }
    // A repeated first vertex must collapse, leaving just the two distinct end points.
    PolyLine3f two;
    two.AppendVertex(Vector3f(0, 0, 0));
    two.AppendVertex(Vector3f(0, 0, 0));
    two.AppendVertex(Vector3f(1, 0, 0));
    two.Simplify(0.1f);
    EXPECT_EQ(two.VertexCount(), 2u);
}

TEST(BSplineCurve2, OpenCurveEndsAtItsEndPointsAndDerivativesAgree)
{
    const Vector2f ctrl[] = {{0, 0}, {1, 2}, {3, 3}, {4, 0}, {6, 1}, {7, 3}};
    for (int degree : {1, 2, 3, 5}) {
        SCOPED_TRACE(degree);
        // The fourth argument false gives an open curve; the fifth, true here and false in the
        // floating case below, selects clamped ends, so the curve must start at the first control
        // point and end at the last.
        BSplineCurve2f c(6, ctrl, degree, false, true);
        ASSERT_TRUE(c.IsValid());
        EXPECT_NEAR((c.GetPosition(0) - ctrl[0]).Length(), 0.0f, 1e-5f);
        EXPECT_NEAR((c.GetPosition(1) - ctrl[5]).Length(), 0.0f, 1e-5f);
        // Partition of unity keeps the curve in the control points' box.
        for (float t = 0.0f; t <= 1.0f; t += 0.01f) {
            const Vector2f p = c.GetPosition(t);
            EXPECT_GE(p.X(), -1e-5f);
            EXPECT_LE(p.X(), 7.00001f);
        }
        for (float t : {0.1f, 0.33f, 0.61f, 0.9f}) {
            // Central differences with step 1e-3 are compared with the analytic derivative, the
            // tolerance growing with the derivative's length.
            const float h = 1e-3f;
            Vector2f fd = (c.GetPosition(t + h) - c.GetPosition(t - h)) / (2 * h);
            Vector2f d = c.GetFirstDerivative(t);
            EXPECT_NEAR(d.X(), fd.X(), 0.02f * (1 + d.Length()));
            EXPECT_NEAR(d.Y(), fd.Y(), 0.02f * (1 + d.Length()));
            // Only from degree 3 is the second derivative continuous, so only then does a central
            // difference of the first derivative approximate it everywhere; only the x component
            // is compared.
            if (degree >= 3) {
                Vector2f fd2 = (c.GetFirstDerivative(t + h) - c.GetFirstDerivative(t - h)) / (2 * h);
                Vector2f d2 = c.GetSecondDerivative(t);
                EXPECT_NEAR(d2.X(), fd2.X(), 0.05f * (1 + d2.Length()));
            }
        }
    }
    // Degree 1 is the control polygon, traversed at even parameter steps.
    BSplineCurve2f poly(6, ctrl, 1, false, true);
    // Six points give five legs of 0.2 in parameter each: t = 0.2 ends the first leg at ctrl[1],
    // and t = 0.5 is halfway through the third leg, from ctrl[2] to ctrl[3].
    EXPECT_NEAR((poly.GetPosition(0.2f) - ctrl[1]).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR((poly.GetPosition(0.5f) - (ctrl[2] + ctrl[3]) * 0.5f).Length(), 0.0f, 1e-5f);
}

TEST(BSplineCurve2, ClosedCurveIsSmoothAcrossTheSeam)
{
    // A cubic through the corners of a regular octagon: a closed, symmetric, round curve.
    std::vector<Vector2f> ctrl;
    for (int i = 0; i < 8; ++i) ctrl.emplace_back(std::cos(i * Mathf::TWO_PI / 8), std::sin(i * Mathf::TWO_PI / 8));
    BSplineCurve2f c(ctrl, 3, true);
    ASSERT_TRUE(c.IsValid());
    // The two ends of the parameter range must coincide; derivatives are sampled just below 1 and
    // compared with looser tolerances.
    EXPECT_NEAR((c.GetPosition(0) - c.GetPosition(1)).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR((c.GetFirstDerivative(0.0f) - c.GetFirstDerivative(0.99999f)).Length(), 0.0f, 1e-2f);
    EXPECT_NEAR((c.GetSecondDerivative(0.0f) - c.GetSecondDerivative(0.99999f)).Length(), 0.0f, 0.5f);
    const float r0 = c.GetPosition(0).Length();
    for (int k = 1; k < 8; ++k) EXPECT_NEAR(c.GetPosition(k / 8.0f).Length(), r0, 1e-5f);
    // The curve must stay between radius 0.9 and 1.0, inside the octagon's corners that pull it.
    for (float t = 0; t < 1; t += 0.01f) EXPECT_NEAR(c.GetPosition(t).Length(), 0.95f, 0.05f);
    // Winding once counter-clockwise around the centre.
    float turn = 0;
    // Summing the signed angle between 800 successive samples 0.00125 apart over the whole
    // parameter range gives the total turn, which must be one positive full turn.
    for (int k = 0; k < 800; ++k) {
        Vector2f a = c.GetPosition(k * 0.00125f), b = c.GetPosition((k + 1) * 0.00125f);
        turn += std::atan2(a.Kross(b), a.Dot(b));
    }
    EXPECT_NEAR(turn, Mathf::TWO_PI, 1e-3f);
    // Wraps outside [0, 1].
    EXPECT_NEAR((c.GetPosition(1.25f) - c.GetPosition(0.25f)).Length(), 0.0f, 1e-5f);
}

TEST(BSplineCurve2, RejectsUnsuitableDegrees)
{
    const Vector2f ctrl[] = {{0, 0}, {1, 0}, {1, 1}};
    BSplineCurve2f c;
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(c.GetPosition(0.5f), Vector2f::ZERO);
    // As exercised, a degree is accepted only from 1 to one less than the control point count:
    // three points allow 2 but not 0, 3 or 5, and a null array with no points fails.
    EXPECT_FALSE(c.Set(3, ctrl, 3, false));
    EXPECT_FALSE(c.Set(3, ctrl, 0, true));
    EXPECT_FALSE(c.Set(0, nullptr, 1, false));
    EXPECT_TRUE(c.Set(3, ctrl, 2, true));
    EXPECT_FALSE(c.Set(3, ctrl, 5, false));
    EXPECT_EQ(c.GetDegree(), 2);  // unchanged by the failed call
    // Floating (not clamped) knots: the curve misses the end points.
    const Vector2f line[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    // With floating knots a uniform quadratic starts and ends at the midpoints of its first and
    // last control legs, so on points 0 to 4 along x it runs from 0.5 to 3.5.
    BSplineCurve2f floating(5, line, 2, false, false);
    EXPECT_NEAR(floating.GetPosition(0).X(), 0.5f, 1e-5f);
    EXPECT_NEAR(floating.GetPosition(1).X(), 3.5f, 1e-5f);
}

// Explicit instantiation compiles every member of these templates for double, not just the float
// members the tests call.
template class Wml::Polygon2<double>;
template class Wml::PolyLine3<double>;
template class Wml::BSplineCurve2<double>;
