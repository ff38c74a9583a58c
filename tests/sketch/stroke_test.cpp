#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "debuglog/DebugLog.h"
#include "stroke_fixtures.h"
#include "vrksketch/ArcLengthSampling.h"
#include "vrksketch/Stroke.h"
#include "wml/IntelThinPlateSpline2d.h"
#include "wml/Box2.h"

using namespace vrksketch;
using namespace sketchfixture;
using Wml::Vector2f;
using Type = StrokeFactory::StrokeType;

namespace {

Wml::Box2<float> AxisBox(float cx, float cy, float ex, float ey)
{
    return Wml::Box2<float>(Vector2f(cx, cy), Vector2f(1, 0), Vector2f(0, 1), ex, ey);
}

struct Owned {
    std::vector<Stroke*> strokes;
    ~Owned() { for (Stroke* s : strokes) delete s; }
};

}  // namespace

TEST(StrokeCapture, SpacingInAThousandByEightHundredArea)
{
    StrokeFactory f;
    SetArea(f);
    EXPECT_FLOAT_EQ(f.GetMinVertexSpacingSqr(), 2.5f * 2.5f);
    f.BeginNewStroke();
    f.AddStrokeVertex(100, 100);
    f.AddStrokeVertex(102, 100);  // 2 px: dropped
    f.AddStrokeVertex(103, 100);  // 3 px from the last kept vertex: kept
    f.AddStrokeVertex(105.5f, 100);  // exactly 2.5 px: not strictly greater, dropped
    ASSERT_EQ(f.GetCurrentStroke()->GetNumVertices(), 2u);
    EXPECT_EQ(f.GetCurrentStroke()->GetVertex(1), Vector2f(103, 100));
    EXPECT_EQ(f.EndStroke(), StrokeFactory::LineStroke);
    EXPECT_EQ(f.GetNumStrokes(), 1u);
    EXPECT_FALSE(f.InStroke());
    EXPECT_EQ(f.GetCurrentStroke(), nullptr);
}

TEST(StrokeCapture, ClicksEndsAndRestarts)
{
    StrokeFactory f;
    SetArea(f);
    // A click without movement is discarded (garbage positions never enter a stroke).
    f.BeginNewStroke();
    f.AddStrokeVertex(std::nanf(""), 10);
    f.AddStrokeVertex(10, 10);
    f.AddStrokeVertex(10, 10);
    EXPECT_EQ(f.EndStroke(), StrokeFactory::InvalidStroke);
    EXPECT_EQ(f.GetNumStrokes(), 0u);

    // Ending with no open stroke answers NormalStroke and still marks the field stale.
    f.GetCurrentSketchField();
    EXPECT_TRUE(f.IsFieldCurrent());
    EXPECT_EQ(f.EndStroke(), StrokeFactory::NormalStroke);
    EXPECT_FALSE(f.IsFieldCurrent());

    // Vertices outside a capture are ignored; a new capture keeps the open stroke.
    f.AddStrokeVertex(50, 50);
    f.BeginNewStroke();
    for (const auto& v : Circle()) f.AddStrokeVertex(v);
    f.BeginNewStroke();
    EXPECT_EQ(f.GetNumStrokes(), 1u);
    EXPECT_TRUE(f.InStroke());
    EXPECT_EQ(f.GetCurrentStroke()->GetNumVertices(), 0u);
    EXPECT_EQ(f.EndStroke(), StrokeFactory::InvalidStroke);
    EXPECT_EQ(f.GetNumStrokes(), 1u);
}

TEST(StrokeNormals, PointRightOfTheDrawingDirection)
{
    std::unique_ptr<Stroke> s(MakeStroke(Line({0, 0}, {100, 0}, 10)));
    EXPECT_FALSE(s->HasNormals());
    s->GenerateNormals();
    ASSERT_TRUE(s->HasNormals());
    for (const Vector2f& n : s->GetNormals()) {
        EXPECT_FLOAT_EQ(n.X(), 0.0f);
        EXPECT_FLOAT_EQ(n.Y(), -1.0f);
    }
    s->FlipNormals();
    EXPECT_FLOAT_EQ(s->GetNormals()[3].Y(), 1.0f);
    // Counter-clockwise circle: right of the direction is outwards.
    std::unique_ptr<Stroke> c(MakeStroke(Circle(0, 0, 10, 40, 1.0)));
    c->GenerateNormals();
    for (unsigned i = 0; i < c->GetNumVertices(); ++i) {
        Vector2f radial = c->GetVertex(i);
        radial.Normalize();
        EXPECT_GT(radial.Dot(c->GetNormals()[i]), 0.95f) << i;
    }
    std::unique_ptr<Stroke> single(MakeStroke({Vector2f(1, 1)}));
    single->GenerateNormals();
    EXPECT_FALSE(single->HasNormals());
}

TEST(StrokeSmoothing, GestureRaisesInsideItsBoxAndSaturates)
{
    StrokeFactory f;
    SetArea(f);
    Draw(f, Line({100, 400}, {300, 400}, 40));
    for (int gesture = 1; gesture <= 7; ++gesture) {
        // A small loop drawn over the right end of the line.
        Draw(f, Circle(280, 400, 30, 40, 2.2));
        ASSERT_EQ(f.GetNumStrokes(), 2u);
        f.SmoothStrokes(true);
        ASSERT_EQ(f.GetNumStrokes(), 1u);
        EXPECT_FALSE(f.IsFieldCurrent());
        const Stroke* s = f.GetStroke(0);
        const float expectInside = std::min(0.01f + 0.1f * gesture, 0.5f);
        for (unsigned i = 0; i < s->GetNumVertices(); ++i) {
            const float x = s->GetVertex(i).X();
            if (x > 255 && x < 305) {
                EXPECT_NEAR(s->GetSmoothing()[i], expectInside, 1e-5) << gesture << " " << x;
            } else if (x < 235) {
                EXPECT_FLOAT_EQ(s->GetSmoothing()[i], 0.01f) << x;
            }
        }
    }
    // Lowering stops at its minimum.
    Stroke copy(f.GetStroke(0)->GetVertices(), f.GetStroke(0)->GetSmoothing());
    copy.DecreaseSmoothingParam(AxisBox(280, 400, 20, 20), 0.3f, 0.05f);
    EXPECT_FLOAT_EQ(copy.GetSmoothing()[copy.GetNumVertices() - 3], 0.2f);
    copy.DecreaseSmoothingParam(AxisBox(280, 400, 20, 20), 0.3f, 0.05f);
    EXPECT_FLOAT_EQ(copy.GetSmoothing()[copy.GetNumVertices() - 3], 0.05f);
}

// A horizontal stroke from x = 100 to 300 with a vertex every 10 px, against erase boxes.
TEST(StrokeErase, CutsAtTheRegionBoundary)
{
    const Path line = Line({100, 400}, {300, 400}, 20);
    std::vector<float> smoothing(line.size(), 0.3f);
    struct Case {
        const char* name;
        Wml::Box2<float> region;
        std::vector<std::vector<float>> pieces;  // x of every vertex of every piece
    };
    const std::vector<Case> cases = {
        {"untouched", AxisBox(200, 500, 30, 30), {{100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230,
                                                   240, 250, 260, 270, 280, 290, 300}}},
        {"enters once and ends inside", AxisBox(283, 400, 40, 40), {{100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200,
                                                                    210, 220, 230, 240, 243}}},
        {"starts inside and leaves", AxisBox(100, 400, 25, 25), {{125, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220,
                                                                 230, 240, 250, 260, 270, 280, 290, 300}}},
        {"passes through several vertices", AxisBox(200, 400, 25, 50),
         {{100, 110, 120, 130, 140, 150, 160, 170, 175}, {225, 230, 240, 250, 260, 270, 280, 290, 300}}},
        // Within one segment: the segment's end lies outside the region and stays.
        {"passes through inside one segment", Wml::Box2<float>(Vector2f(205, 400), Vector2f(1, 0), Vector2f(0, 1), 2, 50),
         {{100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 203}, {207, 210, 220, 230, 240, 250, 260, 270, 280, 290, 300}}},
        {"covers everything", AxisBox(200, 400, 150, 50), {}},
    };
    for (const Case& c : cases) {
        Stroke s(line, smoothing);
        s.GenerateNormals();
        Owned out;
        s.Erase(c.region, out.strokes);
        EXPECT_FALSE(s.HasNormals()) << c.name;
        EXPECT_EQ(s.GetNumVertices(), line.size()) << c.name;
        ASSERT_EQ(out.strokes.size(), c.pieces.size()) << c.name;
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            const Stroke* piece = out.strokes[k];
            ASSERT_EQ(piece->GetNumVertices(), c.pieces[k].size()) << c.name << " piece " << k;
            EXPECT_FALSE(piece->HasNormals());
            for (unsigned i = 0; i < piece->GetNumVertices(); ++i) {
                const float x = c.pieces[k][i];
                EXPECT_NEAR(piece->GetVertex(i).X(), x, 1e-3) << c.name;
                EXPECT_FLOAT_EQ(piece->GetVertex(i).Y(), 400.0f);
                // Cut points carry the capture smoothing; surviving vertices keep theirs.
                const bool cut = std::fmod(x, 10.0f) != 0.0f;
                EXPECT_FLOAT_EQ(piece->GetSmoothing()[i], cut ? 0.01f : 0.3f) << c.name << " x " << x;
            }
        }
    }
}

TEST(StrokeErase, ScribbleGestureErasesOnlyWhatItCovers)
{
    StrokeFactory f;
    SetArea(f);
    Draw(f, Line({100, 400}, {300, 400}, 40));
    Draw(f, Line({100, 600}, {300, 600}, 40));
    // Scribble over the middle of the lower stroke.
    const Type t = Draw(f, ZigZag(6, false, 170, 380));
    EXPECT_EQ(t, StrokeFactory::SharpScribbleStroke);
    f.GetCurrentPolyLine();
    f.EraseStrokes(true);
    EXPECT_FALSE(f.IsFieldCurrent());
    ASSERT_EQ(f.GetNumStrokes(), 3u);
    EXPECT_LT(f.GetStroke(0)->GetLastVertex()->X(), 175.0f);
    EXPECT_GT(f.GetStroke(1)->GetVertex(0).X(), 265.0f);
    EXPECT_EQ(f.GetStroke(2)->GetNumVertices(), 41u);  // untouched, as a copy
    EXPECT_FALSE(f.GetStroke(2)->HasNormals());
}

TEST(StrokeFactoryState, RemoveLastAndClear)
{
    StrokeFactory f;
    SetArea(f);
    Draw(f, Circle());
    EXPECT_TRUE(f.GetCurrentPolyLine().GetNumVertices() > 0);
    f.RemoveLastStroke();
    EXPECT_EQ(f.GetNumStrokes(), 0u);
    // Removing the only stroke clears the contour and leaves nothing to refit.
    EXPECT_TRUE(f.IsFieldCurrent());
    EXPECT_TRUE(f.GetCurrentPolyLine().IsEmpty());
    EXPECT_EQ(f.GetCurrentPolyLine().GetNumVertices(), 0u);
    f.RemoveLastStroke();  // nothing left: no effect
    EXPECT_EQ(f.GetNumStrokes(), 0u);

    Draw(f, Circle());
    Draw(f, Circle(300, 300, 50));
    f.RemoveLastStroke();
    EXPECT_EQ(f.GetNumStrokes(), 1u);
    EXPECT_FALSE(f.IsFieldCurrent());
    f.ClearStrokes();
    EXPECT_EQ(f.GetNumStrokes(), 0u);
    EXPECT_TRUE(f.IsFieldCurrent());
}

TEST(StrokeFactoryState, ContourFollowsTheFieldWhicheverIsAskedFirst)
{
    StrokeFactory f;
    SetArea(f);
    Draw(f, Circle());
    // Asking for the field alone must not leave a stale contour behind.
    ASSERT_TRUE(f.GetCurrentSketchField().HasSpline());
    const PolyLine& contour = f.GetCurrentPolyLine();
    ASSERT_GT(contour.GetNumVertices(), 20u);
    for (const Vector2f& v : contour.GetVertices()) EXPECT_NEAR((v - Vector2f(500, 400)).Length(), 150.0f, 3.0f);
    // The stroke's inside value lies to its left: inside a counter-clockwise circle.
    EXPECT_GT(f.GetCurrentSketchField().Value(500, 400), 0.0);
    EXPECT_LT(f.GetCurrentSketchField().Value(500, 600), 0.0);
}

TEST(StrokeFactoryState, FieldIsFittedWithEachVertexsOwnSmoothing)
{
    StrokeFactory f;
    SetArea(f);
    Draw(f, Circle());
    auto residual = [&f]() {
        SketchField& field = f.GetCurrentSketchField();
        double sum = 0.0;
        for (const Vector2f& v : f.GetStroke(0)->GetVertices()) sum += std::fabs(field.Value(v.X(), v.Y()));
        return sum;
    };
    const double tight = residual();
    // Raise the smoothing of the whole stroke to its maximum: the fit follows it less closely.
    for (int k = 0; k < 5; ++k) f.SmoothStrokes(AxisBox(500, 400, 300, 300));
    EXPECT_FLOAT_EQ(f.GetStroke(0)->GetSmoothing()[7], 0.5f);
    EXPECT_GT(residual(), 2.0 * tight);
}

TEST(StrokeSimplify, StraightStrokeKeepsEndsAndLengthCapMidpoints)
{
    Path dense;
    for (int k = 0; k <= 1000; ++k) dense.emplace_back(float(k), 0.0f);
    std::unique_ptr<Stroke> s(MakeStroke(dense));
    // Raise the smoothing of the far end so its value must travel with the vertex.
    s->IncreaseSmoothingParam(AxisBox(1000, 0, 1, 1), 0.4f, 1.0f);
    dravvel::DebugLogCapture log;
    s->Simplify();
    // maxdim 500, tol 10: stage 1 keeps every 10th vertex (101); the length cap then halves the
    // line until no kept segment is longer than 50 (0.1 x maxdim).
    EXPECT_NE(log.Text().find("Simplifying: 1001 verts before\n"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("        maxdim: 500.000000   tol: 10.000000\n"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("             101 verts after stage 1\n"), std::string::npos) << log.Text();
    const unsigned n = s->GetNumVertices();
    EXPECT_NE(log.Text().find("             " + std::to_string(n) + " verts after\n"), std::string::npos);
    ASSERT_GE(n, 21u);
    EXPECT_LE(n, 41u);
    EXPECT_EQ(s->GetVertex(0), Vector2f(0, 0));
    EXPECT_EQ(s->GetVertex(n - 1), Vector2f(1000, 0));
    for (unsigned i = 1; i < n; ++i) EXPECT_LE(s->GetVertex(i).X() - s->GetVertex(i - 1).X(), 50.0f + 1e-3f);
    ASSERT_EQ(s->GetSmoothing().size(), n);
    EXPECT_FLOAT_EQ(s->GetSmoothing()[n - 1], 0.41f);
    EXPECT_FLOAT_EQ(s->GetSmoothing()[0], 0.01f);

    // A corner survives Douglas-Peucker.
    Path bent = Line({0, 0}, {100, 0}, 50);
    Path up = Line({100, 0}, {100, 100}, 50);
    bent.insert(bent.end(), up.begin() + 1, up.end());
    std::unique_ptr<Stroke> b(MakeStroke(bent));
    b->Simplify();
    bool corner = false;
    for (const Vector2f& v : b->GetVertices()) corner = corner || v == Vector2f(100, 0);
    EXPECT_TRUE(corner);
}

TEST(StrokeValuePoints, ThreePointsPerVertexWithTheirSmoothing)
{
    std::unique_ptr<Stroke> s(MakeStroke(Line({0, 0}, {20, 0}, 2)));
    s->IncreaseSmoothingParam(AxisBox(20, 0, 1, 1), 0.2f, 1.0f);
    PointSet points;  // surface 0, inside 1, outside -1, length 10
    s->GetValuePoints(points);
    ASSERT_TRUE(s->HasNormals());
    ASSERT_EQ(points.GetPoints().size(), 9u);
    auto find = [&](float x, float y) -> const PointSet::Point* {
        for (const auto& p : points.GetPoints())
            if (p.position == Vector2f(x, y)) return &p;
        return nullptr;
    };
    // Left of a stroke drawn along +x is +y: the inside value.
    ASSERT_TRUE(find(10, 10) && find(10, -10) && find(10, 0));
    EXPECT_EQ(find(10, 10)->value, 1.0f);
    EXPECT_EQ(find(10, -10)->value, -1.0f);
    EXPECT_EQ(find(10, 0)->value, 0.0f);
    EXPECT_FLOAT_EQ(find(20, -10)->smoothing, 0.21f);
    EXPECT_FLOAT_EQ(find(0, 10)->smoothing, 0.01f);
}

// A stroke of 100,000 mouse samples (twenty rounds of a trembling circle) is fitted through a
// bounded number of points, and its contour is still the circle within the usual tolerance.
TEST(StrokeFactoryState, LongStrokeFitsThroughABoundedPointBudget)
{
    Path samples;
    for (int k = 0; k < 100000; ++k) {
        const double a = 20.0 * 2.0 * kPi * k / 100000.0;
        const double r = 150.0 + std::sin(37.0 * a + 0.01 * k);
        samples.emplace_back(500.0f + float(r * std::cos(a)), 400.0f + float(r * std::sin(a)));
    }
    StrokeFactory f;
    SetArea(f);
    Draw(f, samples);
    ASSERT_EQ(f.GetNumStrokes(), 1u);
    ASSERT_GT(f.GetStroke(0)->GetNumVertices(), 10 * kMaxFitVertices);
    SketchField& field = f.GetCurrentSketchField();
    ASSERT_TRUE(field.HasSpline());
    EXPECT_LE(f.GetCurrentValuePoints().GetPoints().size(), 3 * kMaxFitVertices);
    EXPECT_LE(std::size_t(field.GetSpline()->GetNumSites()), 3 * kMaxFitVertices);
    const PolyLine& contour = f.GetCurrentPolyLine();
    ASSERT_GT(contour.GetNumVertices(), 20u);
    for (const Vector2f& v : contour.GetVertices()) EXPECT_NEAR((v - Vector2f(500, 400)).Length(), 150.0f, 3.0f);

    // Short strokes keep every vertex.
    StrokeFactory g;
    SetArea(g);
    Draw(g, Circle());
    g.GetCurrentSketchField();
    EXPECT_EQ(g.GetCurrentValuePoints().GetPoints().size(), 3 * std::size_t(g.GetStroke(0)->GetNumVertices()));
}
