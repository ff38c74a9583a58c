#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "field_fixtures.h"

using namespace implicit_test;

namespace {

float CentralDifference(ScalarField& f, const Wml::Vector3f& p, int axis, float h)
{
    Wml::Vector3f d;
    d[axis] = h;
    Wml::Vector3f a = p + d, b = p - d;
    return (f.Value(a.X(), a.Y(), a.Z()) - f.Value(b.X(), b.Y(), b.Z())) / (2.0f * h);
}

}  // namespace

class EveryField : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        cases = AllFieldCases();
        for (auto& c : cases)
            if (c.name == GetParam()) current = &c;
        ASSERT_NE(current, nullptr);
    }
    ScalarField& F() { return *current->field; }
    std::vector<FieldCase> cases;
    FieldCase* current = nullptr;
};

TEST_P(EveryField, ValuesStayInUnitRangeAndVanishOutsideBounds)
{
    Wml::AxisAlignedBox3f box;
    F().FieldBounds(box);
    ASSERT_FALSE(box.IsEmpty());
    int outside = 0;
    for (const auto& p : PointsAround(F(), 3000, 0.5f * box.GetMaxDimension())) {
        float v = F().Value(p.X(), p.Y(), p.Z());
        ASSERT_GE(v, 0.0f) << p.X() << " " << p.Y() << " " << p.Z();
        ASSERT_LE(v, 1.0f);
        if (!box.Contained(p)) {
            ++outside;
            ASSERT_EQ(v, 0.0f) << "non-zero outside the field bounds at " << p.X() << " " << p.Y() << " " << p.Z();
        }
    }
    EXPECT_GT(outside, 100);
}

TEST_P(EveryField, GradientAgreesWithCentralDifferences)
{
    int compared = 0, candidates = 0;
    for (const auto& p : PointsAround(F(), 4000, 0.0f, 11)) {
        float v;
        float gx, gy, gz;
        F().Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz, &v);
        ASSERT_NEAR(v, F().Value(p.X(), p.Y(), p.Z()), 1e-5f);
        if (v < 0.02f || v > 0.98f) continue;
        ++candidates;
        float g[3] = {gx, gy, gz};
        bool smooth = true;
        float fd[3];
        for (int a = 0; a < 3 && smooth; ++a) {
            float coarse = CentralDifference(F(), p, a, 2e-3f);
            fd[a] = CentralDifference(F(), p, a, 1e-3f);
            // Where the two step sizes disagree the point sits on a crease (CSG edge, sharp cap).
            if (std::fabs(coarse - fd[a]) > 0.01f * (std::fabs(fd[a]) + 0.2f)) smooth = false;
        }
        if (!smooth) continue;
        ++compared;
        for (int a = 0; a < 3; ++a)
            ASSERT_NEAR(g[a], fd[a], 0.02f * (std::fabs(fd[a]) + 0.5f))
                << "axis " << a << " at " << p.X() << " " << p.Y() << " " << p.Z() << " value " << v;
    }
    EXPECT_GT(compared, candidates / 2) << "too few smooth points to compare";
    EXPECT_GT(compared, 20);
}

TEST_P(EveryField, SeedPointsLieInside)
{
    std::vector<Wml::Vector3f> seeds;
    F().GetSeedPoints(seeds);
    ASSERT_FALSE(seeds.empty());
    float best = 0.0f;
    for (const auto& s : seeds) best = std::max(best, F().Value(s.X(), s.Y(), s.Z()));
    EXPECT_GT(best, 0.5f);
}

static std::vector<std::string> CaseNames()
{
    std::vector<std::string> names;
    for (auto& c : AllFieldCases()) names.push_back(c.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fields, EveryField, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- primitives: shape and bounds ----

// A sphere with its middle cut away still gives a seed inside what is left.
TEST(SeedPoints, SurviveACutThroughTheChildsSeed)
{
    Point body(Wml::Vector3f(0, 0, 0), 1.0f);
    Cylinder hole(4.0f, 0.4f);
    for (CompositionOperator* op : std::initializer_list<CompositionOperator*>{new MinMaxDifference, new BartheSmoothDifference}) {
        std::unique_ptr<CompositionOperator> own(op);
        op->AddChild(&body);
        op->AddChild(&hole);
        EXPECT_LT(op->Value(0, 0, 0), 0.5f);
        std::vector<Wml::Vector3f> seeds;
        op->GetSeedPoints(seeds);
        ASSERT_FALSE(seeds.empty());
        EXPECT_GE(op->Value(seeds[0].X(), seeds[0].Y(), seeds[0].Z()), 0.5f);
    }
}

TEST(PointField, SurfaceAtSizeAndTightBounds)
{
    Point p(Wml::Vector3f(1.0f, 2.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(p.GetInverseSize(), 0.5f);
    EXPECT_NEAR(p.Value(3.0f, 2.0f, 3.0f), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(p.Value(1.0f, 2.0f, 3.0f), 1.0f);
    Wml::AxisAlignedBox3f b;
    p.FieldBounds(b);
    float reach = 2.0f / fieldmath::kIsoDistance;
    EXPECT_NEAR(b.Max[0] - 1.0f, reach, 1e-4f);
    // Tight: the field is still positive 2% inside the bounds.
    EXPECT_GT(p.Value(1.0f + 0.98f * reach, 2.0f, 3.0f), 0.0f);
    p.SetInverseSize(-1.0f);  // ignored
    EXPECT_FLOAT_EQ(p.GetSize(), 2.0f);
}

TEST(CylinderField, FlatCapsAndRadius)
{
    Cylinder c(2.0f, 0.5f);
    EXPECT_NEAR(c.Value(0.5f, 0.0f, 0.0f), 0.5f, 1e-4f);
    EXPECT_NEAR(c.Value(0.0f, 0.0f, 1.0f), 0.5f, 1e-4f);
    EXPECT_NEAR(c.Value(0.3f, 0.2f, 1.0f), 0.5f, 1e-4f);  // flat cap
    EXPECT_GT(c.Value(0.0f, 0.0f, 0.0f), 0.99f);
    c.SetRadius(-2.0f);
    EXPECT_FLOAT_EQ(c.GetRadius(), 0.5f);
}

TEST(PolyLineField, TaperShrinksTheTube)
{
    PolyLinePrimitive p(0.2f);
    p.AppendVertex(Wml::Vector3f(0, 0, 0));
    p.AppendVertex(Wml::Vector3f(2, 0, 0));
    p.SetTaper(0.5f);
    EXPECT_NEAR(p.Value(0.0f, 0.2f, 0.0f), 0.5f, 1e-3f);
    EXPECT_NEAR(p.Value(2.0f, 0.1f, 0.0f), 0.5f, 1e-3f);
    EXPECT_NEAR(p.Value(1.0f, 0.15f, 0.0f), 0.5f, 2e-3f);
}

TEST(LinearSweepField, ExtrusionFollowsTemplateRadiusAndLength)
{
    auto disc = MakeDiscTemplate(0.4f);
    DiscreteLinearSweep s;
    s.SetSweepTemplate(disc.get());
    s.SetCapStyle(0);
    s.SetHalfLength(1.0f);
    s.SetRadius(2.0f);  // the disc of radius 0.4 becomes 0.8
    EXPECT_NEAR(s.Value(0.8f, 0.0f, 0.0f), 0.5f, 0.01f);
    EXPECT_NEAR(s.Value(0.0f, 0.0f, 1.0f), 0.5f, 0.01f);
    EXPECT_GT(s.Value(0.0f, 0.0f, 0.5f), 0.9f);
    EXPECT_EQ(s.Value(0.0f, 0.0f, 1.0f + s.GetFalloffLength() + 1e-3f), 0.0f);
    EXPECT_FALSE(s.SetCapStyle(5));
    EXPECT_TRUE(s.SetCapStyle(4));
    EXPECT_FALSE(s.SetSweepMode(3));
    s.SetExtension(1.0f);  // half at each end
    s.SetCapStyle(0);
    EXPECT_NEAR(s.Value(0.0f, 0.0f, 1.5f), 0.5f, 0.01f);
}

TEST(LinearSweepField, BlobbyThicknessGrowsWithDepth)
{
    auto disc = MakeDiscTemplate(0.4f);
    DiscreteLinearSweep s;
    s.SetSweepTemplate(disc.get());
    s.SetSweepMode(1);
    s.SetHalfLength(0.0005f);
    s.SetValue(1.0f);
    // Surface height along z at a few radii: largest in the middle, 0 at the contour.
    auto height = [&](float x) {
        float lo = 0.0f, hi = 1.0f;
        if (s.Value(x, 0.0f, 0.0f) < 0.5f) return 0.0f;
        for (int i = 0; i < 40; ++i) {
            float m = 0.5f * (lo + hi);
            (s.Value(x, 0.0f, m) >= 0.5f ? lo : hi) = m;
        }
        return lo;
    };
    float h0 = height(0.0f), h1 = height(0.2f), h2 = height(0.35f);
    EXPECT_NEAR(h0, fieldmath::kIsoDistance, 0.02f);
    EXPECT_GT(h0, h1);
    EXPECT_GT(h1, h2);
    EXPECT_GT(h2, 0.0f);
    EXPECT_EQ(height(0.45f), 0.0f);
}

TEST(RevolutionField, ModesRevolveTheRightPart)
{
    // Profile: a disc centred at x = 0.5 in [-1, 1]^2.
    DiscreteScalarField2D prof(81, 81);
    prof.SetFieldBounds(Wml::AxisAlignedBox2f(-1, 1, -1, 1));
    for (unsigned j = 0; j < 81; ++j)
        for (unsigned i = 0; i < 81; ++i) {
            float x = -1.0f + i / 40.0f - 0.5f, y = -1.0f + j / 40.0f;
            prof.SetValue(i, j, fieldmath::Wyvill(fieldmath::kIsoDistance * std::sqrt(x * x + y * y) / 0.2f));
        }
    DiscreteRevolution r;
    r.SetProfile(&prof);
    r.SetEvaluationMode(0);  // a torus of tube radius 0.2 about radius 0.5
    EXPECT_GT(r.Value(0.0f, 0.5f, 0.0f), 0.9f);
    EXPECT_LT(r.Value(0.0f, 0.0f, 0.0f), 0.01f);
    r.SetEvaluationMode(1);  // the left half is empty
    EXPECT_LT(r.Value(0.0f, 0.5f, 0.0f), 0.01f);
    r.SetEvaluationMode(3);
    r.SetRadius(0.5f);  // ring: profile centre carried to radius 0.5 + 0.5
    EXPECT_GT(r.Value(1.0f, 0.0f, 0.0f), 0.9f);
    EXPECT_FALSE(r.SetEvaluationMode(4));
}

TEST(CurveSweepField, TubeFollowsTheCurve)
{
    auto disc = MakeDiscTemplate(0.4f);
    disc->SetFieldBounds(Wml::AxisAlignedBox2f(-0.25f, 0.25f, -0.25f, 0.25f));  // contour radius 0.1
    CubicBezierSweep s;
    s.SetSweepTemplate(disc.get());
    for (float u : {0.1f, 0.5f, 0.9f}) {
        Wml::Vector3f c = s.CurvePoint(u);
        EXPECT_GT(s.Value(c.X(), c.Y(), c.Z()), 0.9f) << u;
        Wml::Vector3f t = s.CurveTangent(u);
        Wml::Vector3f n = t.Cross(Wml::Vector3f::UNIT_Z);
        n.Normalize();
        Wml::Vector3f q = c + n * 0.1f;
        EXPECT_NEAR(s.Value(q.X(), q.Y(), q.Z()), 0.5f, 0.03f) << u;
    }
    // Moving a control point changes the derived data.
    Wml::AxisAlignedBox3f before, after;
    s.FieldBounds(before);
    s.SetControlPoint(3, Wml::Vector3f(3.0f, 0.0f, 0.0f));
    s.FieldBounds(after);
    EXPECT_GT(after.Max[0], before.Max[0] + 1.5f);
    EXPECT_FALSE(s.SetCapStyle(3));
}

TEST(BezierCurveField, ApproximationConvergesToExactTube)
{
    BezierCurve exact, approx;
    approx.SetEvaluationMode(1);
    approx.SetApproximationLevel(8);
    approx.SetBlendAngle(1.0f);
    approx.ComputeBartheUnionParams();
    float worst = 0.0f;
    for (const auto& p : PointsAround(exact, 500, 0.0f))
        worst = std::max(worst, std::fabs(exact.Value(p.X(), p.Y(), p.Z()) - approx.Value(p.X(), p.Y(), p.Z())));
    EXPECT_LT(worst, 0.03f);
}

// The exact tube is the falloff of the true distance to the curve, also for a curve that
// folds back near itself (the nearest piece may lie in a far part of the parameter range).
TEST(BezierCurveField, ExactModeFollowsTheNearestPointOfTheCurve)
{
    BezierCurve c;
    c.SetRadius(0.25f);
    c.SetControlPoint(0, Wml::Vector3f(-1.0f, 0.0f, 0.0f));
    c.SetControlPoint(1, Wml::Vector3f(2.0f, 1.5f, 0.3f));
    c.SetControlPoint(2, Wml::Vector3f(-2.0f, 1.5f, -0.3f));
    c.SetControlPoint(3, Wml::Vector3f(1.0f, 0.0f, 0.0f));
    std::vector<Wml::Vector3f> dense;
    for (int i = 0; i <= 20000; ++i) dense.push_back(c.CurvePoint(i / 20000.0f));
    const float reach = 0.25f / fieldmath::kIsoDistance;
    for (const auto& p : PointsAround(c, 400, 0.1f, 12)) {
        float d2 = 1e30f;
        for (const auto& q : dense) d2 = std::min(d2, (p - q).SquaredLength());
        float expected = fieldmath::Wyvill(std::sqrt(d2) / reach);
        ASSERT_NEAR(c.Value(p.X(), p.Y(), p.Z()), expected, 2e-3f) << p.X() << " " << p.Y() << " " << p.Z();
    }
}

TEST(FastQuadricPointSetField, FrameRoundTripKeepsField)
{
    FastQuadricPointSet s;
    s.AddPoint(Wml::Vector3f(0, 0, 0), 1.0f);
    s.AddPoint(Wml::Vector3f(0.5f, 0, 0), 1.0f, 0.5f);
    EXPECT_FALSE(s.AddPoint(Wml::Vector3f(0, 0, 0), -1.0f));
    float before = s.Value(0.2f, 0.1f, 0.0f);
    Wml::Frame3f f = TiltedFrame(Wml::Vector3f(3, 1, 2));
    s.ApplyFrame(f);
    Wml::Vector3f moved = f.ToWorld(Wml::Vector3f(0.2f, 0.1f, 0.0f));
    EXPECT_NEAR(s.Value(moved.X(), moved.Y(), moved.Z()), before, 1e-5f);
    s.ApplyFrameInverse(f);
    EXPECT_NEAR(s.Value(0.2f, 0.1f, 0.0f), before, 1e-5f);
}

// ---- the base-class queries ----

TEST(RayQueries, FindIntersectionHitsTheSphere)
{
    Point p(Wml::Vector3f(0, 0, 0), 1.0f);
    Wml::Vector3f hit;
    // Ray from outside along -z (the sketch call: origin, direction, clip, start 0, iso 0.5, 10 steps).
    Wml::AxisAlignedBox3f clip(-5, 5, -5, 5, -5, 5);
    ASSERT_TRUE(p.FindIntersection(Wml::Vector3f(0.3f, 0.2f, 4.0f), Wml::Vector3f(0, 0, -2.0f), hit, &clip, 0.0f, 0.5f, 10));
    EXPECT_NEAR(hit.Length(), 1.0f, 1e-3f);
    EXPECT_GT(hit.Z(), 0.0f);
    // No clip box: the field bounds.
    ASSERT_TRUE(p.FindIntersection(Wml::Vector3f(-4, 0, 0), Wml::Vector3f(1, 0, 0), hit));
    EXPECT_NEAR(hit.X(), -1.0f, 1e-3f);
    // Misses and degenerate input.
    EXPECT_FALSE(p.FindIntersection(Wml::Vector3f(0, 3, 4), Wml::Vector3f(0, 0, -1), hit));
    EXPECT_FALSE(p.FindIntersection(Wml::Vector3f(0, 0, 4), Wml::Vector3f(0, 0, 0), hit));
    // Start beyond the sphere: nothing further along.
    EXPECT_FALSE(p.FindIntersection(Wml::Vector3f(0, 0, 4), Wml::Vector3f(0, 0, -1), hit, nullptr, 6.0f));
    // Segment form.
    ASSERT_TRUE(p.FindSegmentIntersection(Wml::Vector3f(0, 0, 0), Wml::Vector3f(0, 3, 0), hit));
    EXPECT_NEAR(hit.Y(), 1.0f, 1e-3f);
    EXPECT_FALSE(p.FindSegmentIntersection(Wml::Vector3f(0, 2, 0), Wml::Vector3f(0, 3, 0), hit));
}

TEST(DifferentialQueries, SphereCurvatureAndHessian)
{
    Point p(Wml::Vector3f(0, 0, 0), 2.0f);
    float k1, k2;
    Wml::Vector3f d1, d2;
    ASSERT_TRUE(p.PrincipalCurvatures(2.0f, 0.0f, 0.0f, k1, k2, &d1, &d2));
    EXPECT_NEAR(k1, 0.5f, 0.01f);
    EXPECT_NEAR(k2, 0.5f, 0.01f);
    EXPECT_NEAR(d1.Dot(Wml::Vector3f::UNIT_X), 0.0f, 1e-3f);
    EXPECT_FALSE(p.PrincipalCurvatures(10.0f, 0.0f, 0.0f, k1, k2));  // no gradient outside
    // Hessian of f = (1 - s r^2)^3 at the centre: -6 s I.
    Wml::Matrix3f H;
    p.SecondDerivatives(0.0f, 0.0f, 0.0f, H);
    float s = fieldmath::kIsoDistance * fieldmath::kIsoDistance / 4.0f;
    EXPECT_NEAR(H(0, 0), -6.0f * s, 1e-2f);
    EXPECT_NEAR(H(0, 1), 0.0f, 1e-3f);
    float t[10];
    p.ThirdDerivatives(0.5f, 0.0f, 0.0f, t);
    // d^3/dx^3 of (1 - s x^2)^3 = 72 s^2 x - 120 s^3 x^3 ... checked against the closed form.
    float x = 0.5f;
    float expect = 72.0f * s * s * x - 120.0f * s * s * s * x * x * x;
    EXPECT_NEAR(t[0], expect, 0.05f);
    EXPECT_NEAR(t[6], 0.0f, 0.05f);
    EXPECT_NEAR(t[3], 24.0f * s * s * x * (1.0f - s * x * x), 0.05f);
}

TEST(InterpolatingSweepField, SlicesMorphSlideAndStretch)
{
    auto big = MakeDiscTemplate(0.4f), small = MakeDiscTemplate(0.2f);
    InterpolatingLinearSweep s;
    EXPECT_EQ(s.AddSlice(nullptr, 0.0f), -1);
    EXPECT_EQ(s.AddSlice(big.get(), 0.0f), 0);
    EXPECT_EQ(s.AddSlice(small.get(), 1.0f, 0.5f, 0.0f), 1);
    s.SetCapStyle(0);
    EXPECT_FLOAT_EQ(s.GetHalfLength(), 0.5f);
    // At each slice its own contour (the second moved by its offset).
    EXPECT_NEAR(s.Value(0.4f, 0.0f, 0.0f), 0.5f, 0.01f);
    EXPECT_NEAR(s.Value(0.5f + 0.2f, 0.0f, 1.0f - 1e-4f), 0.5f, 0.01f);
    // Half way the centre has slid half way.
    EXPECT_GT(s.Value(0.25f, 0.0f, 0.5f), 0.9f);
    // Stretching keeps the slices' order and middle.
    s.SetLength(3.0f);
    EXPECT_FLOAT_EQ(s.GetSlicePosition(0), -1.0f);
    EXPECT_FLOAT_EQ(s.GetSlicePosition(1), 2.0f);
    // A slice moved past another keeps its index (a handle dragged across a neighbour stays
    // with its slice) while the field follows the new order: the small slice now ends the
    // sweep at z = -3 and the big one at z = -1.
    ASSERT_TRUE(s.SetSlicePosition(1, -3.0f, 0.0f, 0.0f));
    EXPECT_EQ(s.GetSlice(1), small.get());
    EXPECT_FLOAT_EQ(s.GetSlicePosition(1), -3.0f);
    EXPECT_FLOAT_EQ(s.GetHalfLength(), 1.0f);
    EXPECT_NEAR(s.Value(0.2f, 0.0f, -3.0f + 1e-4f), 0.5f, 0.01f);
    EXPECT_NEAR(s.Value(0.4f, 0.0f, -1.0f - 1e-4f), 0.5f, 0.01f);
    ASSERT_TRUE(s.SetSlicePosition(1, -2.5f, 0.0f, 0.0f));  // dragged on: the same slice moves
    EXPECT_FLOAT_EQ(s.GetSlicePosition(1), -2.5f);
    EXPECT_FLOAT_EQ(s.GetSlicePosition(0), -1.0f);
    EXPECT_EQ(s.AddSlice(big.get(), -2.0f), 2);  // added last, evaluated between the two
    EXPECT_GT(s.Value(0.0f, 0.0f, -2.0f), 0.9f);
    EXPECT_FALSE(s.SetSlicePosition(5, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(s.SetSlicePosition(0, std::nanf(""), 0.0f, 0.0f));
    EXPECT_EQ(s.AddSlice(big.get(), std::numeric_limits<float>::infinity()), -1);
    EXPECT_FLOAT_EQ(s.GetSlicePosition(0), -1.0f);
    EXPECT_FALSE(s.SliceHasPolygons(0));
    s.SetSlicePolygons(0, {{Wml::Vector2f(0.1f, 0.2f), Wml::Vector2f(0.3f, 0.2f)}});
    EXPECT_TRUE(s.SliceHasPolygons(0));
    EXPECT_FALSE(s.SetCapStyle(3));
}
