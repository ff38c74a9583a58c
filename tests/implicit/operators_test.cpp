/*
 * Checks how composition operators behave over point blobs and over each other. It covers child
 * insertion, removal and cycle refusal, exact set operations at the 0.5 level, and gradient
 * continuity of the smooth blends. It also checks that batch evaluation equals per-point
 * evaluation over single operators, mixed trees and chunked calls. CountingPoint lets tests count
 * how many children an operator evaluates; Pair supplies two overlapping blobs, and RandomPoints
 * gives seeded, repeatable probes. OperatorFactories lists every operator kind, and tests pick
 * from it by index. Further tests cover the child search tree under concurrent first queries and a
 * copy, the kept bounds union after every kind of edit, and the two warps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <random>
#include <thread>
#include <memory>
#include <algorithm>

#include "field_fixtures.h"

using namespace implicit_test;

namespace {

// A child that counts its evaluations.
class CountingPoint : public Point {
public:
    using Point::Point;
    // Counts each call, then defers to Point. Tests reset calls, evaluate the operator, and sum
    // calls over all children.
    float Value(float x, float y, float z) override { ++calls; return Point::Value(x, y, z); }
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* v) override
    {
        ++calls;
        Point::Gradient(x, y, z, gx, gy, gz, v);
    }
    // A plain int, reset by each test before it measures.
    int calls = 0;
};

// Two equal blobs of size 0.6 centred 0.8 apart on x, so they overlap around the origin. A and B
// read each blob alone as the reference.
struct Pair {
    Point a{Wml::Vector3f(-0.4f, 0.0f, 0.0f), 0.6f};
    Point b{Wml::Vector3f(0.4f, 0.0f, 0.0f), 0.6f};
    float A(const Wml::Vector3f& p) { return a.Value(p.X(), p.Y(), p.Z()); }
    float B(const Wml::Vector3f& p) { return b.Value(p.X(), p.Y(), p.Z()); }
};

// n points uniform in the cube from -extent to extent. The fixed seed (3 by default) makes a given
// call repeatable; tests pass other seeds to get different fixed sets.
std::vector<Wml::Vector3f> RandomPoints(int n, float extent, unsigned seed = 3)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-extent, extent);
    std::vector<Wml::Vector3f> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(d(rng), d(rng), d(rng));
    return pts;
}

}  // namespace

TEST(CompositionOperatorChildren, InsertRemoveAndClear)
{
    Point p0, p1, p2, p3;
    SumBlend op;
    // The order expected below is p3, p0, p1, p2. Index -1 on an empty list, 5 past the end, and 2
    // equal to the count each append; index 0 puts p3 in front.
    op.AddChild(&p0, -1);
    op.AddChild(&p1, 5);   // past the end appends
    op.AddChild(&p2, 2);   // equal to the count appends
    op.AddChild(&p3, 0);   // inserts first
    // A null child and the operator itself must both leave the count unchanged.
    op.AddChild(nullptr, 0);
    op.AddChild(&op, 0);  // itself: ignored
    // Nor may it come back through a descendant, which would make evaluation recurse forever.
    MinMaxUnion middle;
    VariationalWarp top;
    // middle already holds op, so op taking top or middle would close a loop (op, top, middle,
    // op). Both are refused, leaving middle with one child and op with four.
    middle.AddChild(&op);
    top.AddChild(&middle);
    op.AddChild(&top);
    op.AddChild(&middle);
    EXPECT_EQ(middle.GetNumChildren(), 1u);
    Wml::AxisAlignedBox3f tb;
    top.FieldBounds(tb);
    // top wraps middle, which wraps op. With no warp points set, top must evaluate exactly as op
    // at the origin.
    EXPECT_FLOAT_EQ(top.Value(0, 0, 0), op.Value(0, 0, 0));
    ASSERT_EQ(op.GetNumChildren(), 4u);
    EXPECT_EQ(op.GetChild(0), &p3);
    EXPECT_EQ(op.GetChild(1), &p0);
    EXPECT_EQ(op.GetChild(3), &p2);
    // An index equal to the count returns null.
    EXPECT_EQ(op.GetChild(4), nullptr);
    // Removal reports whether the child was present. The children after it shift down, so p1 moves
    // to index 1.
    EXPECT_TRUE(op.RemoveChild(&p0));
    EXPECT_FALSE(op.RemoveChild(&p0));
    EXPECT_EQ(op.GetChild(1), &p1);
    // An empty operator evaluates to 0 and reports empty bounds.
    op.ClearChildren();
    EXPECT_EQ(op.GetNumChildren(), 0u);
    EXPECT_EQ(op.Value(0, 0, 0), 0.0f);
    Wml::AxisAlignedBox3f b;
    op.FieldBounds(b);
    EXPECT_TRUE(b.IsEmpty());
}

TEST(MinMaxOperators, AreExactCSG)
{
    Pair f;
    MinMaxUnion u;
    MinMaxIntersection i;
    MinMaxDifference d;
    // Every operator gets the same two children in the same order. The difference treats the first
    // as the solid and the second as the cutter, giving max(0, min(a, 1 - b)).
    for (CompositionOperator* op : std::initializer_list<CompositionOperator*>{&u, &i, &d}) {
        op->AddChild(&f.a);
        op->AddChild(&f.b);
    }
    // Example: at the origin both blobs give the same value v, so the union and intersection are
    // v, and the difference is max(0, min(v, 1 - v)).
    for (const auto& p : RandomPoints(2000, 1.8f)) {
        float a = f.A(p), b = f.B(p);
        ASSERT_FLOAT_EQ(u.Value(p.X(), p.Y(), p.Z()), std::max(a, b));
        ASSERT_FLOAT_EQ(i.Value(p.X(), p.Y(), p.Z()), std::min(a, b));
        ASSERT_FLOAT_EQ(d.Value(p.X(), p.Y(), p.Z()), std::max(0.0f, std::min(a, 1.0f - b)));
    }
    Wml::AxisAlignedBox3f bi, bd, ba;
    i.FieldBounds(bi);
    d.FieldBounds(bd);
    f.a.FieldBounds(ba);
    // The overlap box is narrower in x than one blob's box. The difference keeps exactly the first
    // child's box, since cutting cannot make the solid grow.
    EXPECT_LT(bi.GetDimension(0), ba.GetDimension(0));  // intersection bounds are the overlap
    EXPECT_EQ(bd, ba);                                   // difference bounds are the first child's
}

// The Barthe sharp operators keep the exact CSG surface: inside/outside agrees with min/max
// everywhere, and they are the identity with an empty partner.
TEST(BartheOperators, KeepTheExactSurface)
{
    Pair f;
    BartheSharpUnion u;
    BartheSharpIntersection in;
    BartheSharpDifference d;
    for (CompositionOperator* op : std::initializer_list<CompositionOperator*>{&u, &in, &d}) {
        op->AddChild(&f.a);
        op->AddChild(&f.b);
    }
    int rounded = 0;
    for (const auto& p : RandomPoints(4000, 1.8f)) {
        float a = f.A(p), b = f.B(p);
        float gu = u.Value(p.X(), p.Y(), p.Z());
        // Only the 0.5 level is compared: inside and outside must agree with max, min and the
        // difference formula at every point, while other levels may differ.
        ASSERT_EQ(gu >= 0.5f, std::max(a, b) >= 0.5f);
        ASSERT_EQ(in.Value(p.X(), p.Y(), p.Z()) >= 0.5f, std::min(a, b) >= 0.5f);
        ASSERT_EQ(d.Value(p.X(), p.Y(), p.Z()) >= 0.5f, std::min(a, 1.0f - b) >= 0.5f);
        // Counts points where the union strays from max by more than 1e-3. More than ten are
        // required, so the operator must really round the levels away from the surface.
        if (std::fabs(gu - std::max(a, b)) > 1e-3f) ++rounded;
        // Where the second blob contributes exactly 0, the union must return the first blob's
        // value.
        if (b == 0.0f) {
            ASSERT_FLOAT_EQ(gu, a);
        }
    }
    EXPECT_GT(rounded, 10);  // away from the surface the levels are rounded
}

// Smooth operators have continuous gradients through the blend; min/max does not.
TEST(BlendOperators, SmoothOperatorsHaveContinuousGradients)
{
    // Blobs far enough apart that the blends stay below saturation along the line.
    Pair f;
    // Centres at plus and minus 0.7, so the two blobs sit 1.4 apart instead of 0.8.
    f.a.SetCenter(Wml::Vector3f(-0.7f, 0.0f, 0.0f));
    f.b.SetCenter(Wml::Vector3f(0.7f, 0.0f, 0.0f));
    // Adds the pair to op and walks 2001 points along z from -0.9 to 0.9 at x = 0, y = 0.05. It
    // returns the largest change in any gradient component between neighbouring samples; the step
    // in z is 1.8 / 2000 = 0.0009.
    auto maxJump = [&](CompositionOperator& op) {
        op.AddChild(&f.a);
        op.AddChild(&f.b);
        float worst = 0.0f;
        float prev[3] = {0, 0, 0};
        const int n = 2000;
        for (int k = 0; k <= n; ++k) {
            // A line through the crease between the two blobs, off-centre.
            float y = 0.05f, z = -0.9f + 1.8f * k / n;
            float g[3];
            op.Gradient(0.0f, y, z, g[0], g[1], g[2]);
            if (k > 0)
                for (int a = 0; a < 3; ++a) worst = std::max(worst, std::fabs(g[a] - prev[a]));
            std::copy(g, g + 3, prev);
        }
        return worst;
    };
    MinMaxUnion hard;
    SumBlend sum;
    RicciBlend ricci(2.0f);
    VestrelUnion vestrel;
    MultiSweep multi;
    float hardJump = maxJump(hard);
    // The same line crosses the a = b plane, where max switches child.
    Pair g;
    MinMaxUnion hard2;
    hard2.AddChild(&g.a);
    hard2.AddChild(&g.b);
    // The second pair sits at plus and minus 0.4. x runs from -0.05 to 0.05 at y = 0.3, crossing x
    // = 0, where both blobs are equal. The x gradient there changes from one blob's to the
    // other's, and the largest step must exceed 0.2.
    float worstHard = 0.0f, prev = 0.0f;
    for (int k = 0; k <= 2000; ++k) {
        float gx, gy, gz;
        hard2.Gradient(-0.05f + 0.1f * k / 2000, 0.3f, 0.0f, gx, gy, gz);
        if (k > 0) worstHard = std::max(worstHard, std::fabs(gx - prev));
        prev = gx;
    }
    EXPECT_GT(worstHard, 0.2f);
    // Each smooth operator must keep every step on the first line under 0.05.
    EXPECT_LT(maxJump(sum), 0.05f);
    EXPECT_LT(maxJump(ricci), 0.05f);
    EXPECT_LT(maxJump(vestrel), 0.05f);
    EXPECT_LT(maxJump(multi), 0.05f);
    (void)hardJump;
}

TEST(BlendOperators, RicciPowerMovesFromSumToUnion)
{
    Pair f;
    // At power 1, a point between the blobs must give the clamped sum min(1, a + b). At power 64,
    // the value must come within 0.02 of max(a, b).
    RicciBlend r(1.0f);
    r.AddChild(&f.a);
    r.AddChild(&f.b);
    Wml::Vector3f p(0.0f, 0.2f, 0.0f);
    float a = f.A(p), b = f.B(p);
    EXPECT_NEAR(r.Value(p.X(), p.Y(), p.Z()), std::min(1.0f, a + b), 1e-5f);
    r.SetBlendPower(64.0f);
    EXPECT_NEAR(r.Value(p.X(), p.Y(), p.Z()), std::max(a, b), 0.02f);
    // Up to the largest power users can set, weak fields too (their powers underflow a float).
    for (float power : {500.0f, 10000.0f}) {
        r.SetBlendPower(power);
        // Within 0.2% of max (plus 1e-6 for tiny values) at 300 points, through both Value and
        // Gradient's value output.
        for (const auto& q : RandomPoints(300, 1.5f, 17)) {
            float fa = f.A(q), fb = f.B(q);
            ASSERT_NEAR(r.Value(q.X(), q.Y(), q.Z()), std::max(fa, fb), 2e-3f * std::max(fa, fb) + 1e-6f) << power;
            float gx, gy, gz, v;
            r.Gradient(q.X(), q.Y(), q.Z(), gx, gy, gz, &v);
            ASSERT_NEAR(v, std::max(fa, fb), 2e-3f * std::max(fa, fb) + 1e-6f);
            // The gradient is compared with the larger child's only where the children differ by
            // more than 0.05; near a tie the blended gradient may lie between the two.
            if (std::fabs(fa - fb) > 0.05f) {
                float ex, ey, ez;
                (fa > fb ? f.a : f.b).Gradient(q.X(), q.Y(), q.Z(), ex, ey, ez);
                ASSERT_NEAR(gx, ex, 1e-3f);
                ASSERT_NEAR(gy, ey, 1e-3f);
            }
        }
        // At these powers the batch must still match Value bit for bit.
        std::vector<Wml::Vector3f> pts = RandomPoints(200, 1.5f, 18);
        std::vector<float> batch(pts.size());
        r.ValueBatch(pts.data(), batch.data(), pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) ASSERT_EQ(batch[i], r.Value(pts[i].X(), pts[i].Y(), pts[i].Z()));
    }
    // A negative power must not be stored; the test only requires the stored power to stay
    // positive.
    r.SetBlendPower(-3.0f);
    EXPECT_GT(r.GetBlendPower(), 0.0f);
}

TEST(BartheSmoothDifferenceOperator, SharpnessControlsTheRounding)
{
    // a is a blob of size 1 at the origin; b, of size 0.6 at x = 1, cuts into a's side.
    Point a(Wml::Vector3f(0, 0, 0), 1.0f), b(Wml::Vector3f(1.0f, 0, 0), 0.6f);
    BartheSmoothDifference sharp(1.0f), soft(0.2f);
    for (auto* op : {&sharp, &soft}) {
        op->AddChild(&a);
        op->AddChild(&b);
    }
    // Near the cut's rim the soft version removes more material.
    Wml::Vector3f rim(0.55f, 0.55f, 0.0f);
    // soft has sharpness 0.2 and sharp has 1.0. The lower sharpness must give a lower value at the
    // rim point.
    EXPECT_LT(soft.Value(rim.X(), rim.Y(), rim.Z()), sharp.Value(rim.X(), rim.Y(), rim.Z()));
    // 7 is above the range; the getter must report 1.
    soft.SetSharpness(7.0f);
    EXPECT_FLOAT_EQ(soft.GetSharpness(), 1.0f);
    // At x = 5, outside a, the difference must be exactly zero.
    EXPECT_EQ(sharp.Value(5, 0, 0), 0.0f);
}

// Many children: the search tree finds exactly the children whose bounds hold the point, and
// evaluation touches only those.
TEST(CompositionOperatorChildren, ManyChildrenCostFollowsNeighbours)
{
    std::vector<std::unique_ptr<CountingPoint>> kids;
    SumBlend sum;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-20.0f, 20.0f);
    for (int i = 0; i < 300; ++i) {
        // 300 blobs scattered in the cube from -20 to 20, with sizes rising from 0.5 to 1.098.
        // kids owns them; the operator holds raw pointers.
        kids.push_back(std::make_unique<CountingPoint>(Wml::Vector3f(d(rng), d(rng), d(rng)), 0.5f + 0.002f * i));
        sum.AddChild(kids.back().get());
    }
    for (const auto& p : RandomPoints(500, 20.0f, 9)) {
        float brute = 0.0f;
        // The qualified call skips the counting override, so the brute-force sum adds no calls.
        // The counts are then reset, so only the operator's calls are measured.
        for (auto& k : kids) brute += k->Point::Value(p.X(), p.Y(), p.Z());
        for (auto& k : kids) k->calls = 0;
        // Must match the clamped sum within 1e-6 while evaluating at most 12 of the 300 children
        // per point.
        ASSERT_NEAR(sum.Value(p.X(), p.Y(), p.Z()), std::min(1.0f, brute), 1e-6f);
        int calls = 0;
        for (auto& k : kids) calls += k->calls;
        ASSERT_LE(calls, 12);
    }
}

TEST(CompositionOperatorChildren, BatchMatchesPerPointEvaluation)
{
    auto cases = AllFieldCases();
    SumBlend sum;
    MinMaxUnion uni;
    // Every primitive case is summed under one blend and then unioned with an extra blob at x = 2.
    // This check allows 1e-5, unlike the exact checks below.
    for (auto& c : cases)
        if (c.primitive) sum.AddChild(c.field.get());
    uni.AddChild(&sum);
    Point extra(Wml::Vector3f(2, 0, 0), 0.5f);
    uni.AddChild(&extra);
    auto pts = RandomPoints(3000, 2.5f, 4);
    std::vector<float> batch(pts.size());
    uni.ValueBatch(pts.data(), batch.data(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i)
        ASSERT_NEAR(batch[i], uni.Value(pts[i].X(), pts[i].Y(), pts[i].Z()), 1e-5f) << i;
}

namespace {
// Batch results of `f` equal its per-point values exactly, for batches of several sizes.
void ExpectBatchEqualsPerPoint(ScalarField& f, const std::vector<Wml::Vector3f>& pts, const std::string& name)
{
    // Chunk sizes 1, 13, 64 and the whole set. For example, 700 points in chunks of 13 make 53
    // full calls and one of 11, so results must not depend on how points are split across calls.
    for (std::size_t chunk : {std::size_t(1), std::size_t(13), std::size_t(64), pts.size()}) {
        std::vector<float> batch(pts.size());
        for (std::size_t i = 0; i < pts.size(); i += chunk)
            f.ValueBatch(pts.data() + i, batch.data() + i, std::min(chunk, pts.size() - i));
        for (std::size_t i = 0; i < pts.size(); ++i)
            ASSERT_EQ(batch[i], f.Value(pts[i].X(), pts[i].Y(), pts[i].Z())) << name << " chunk " << chunk << " point " << i;
    }
}

// Thirteen named makers, each returning a fresh operator with no children. Later tests pick makers
// by index, so the order matters. The two warps come preset so that they actually displace the
// surface.
std::vector<std::pair<std::string, std::function<std::shared_ptr<CompositionOperator>()>>> OperatorFactories()
{
    return {{"SumBlend", [] { return std::make_shared<SumBlend>(); }},
            {"MinMaxUnion", [] { return std::make_shared<MinMaxUnion>(); }},
            {"MinMaxIntersection", [] { return std::make_shared<MinMaxIntersection>(); }},
            {"MinMaxDifference", [] { return std::make_shared<MinMaxDifference>(); }},
            {"RicciBlend", [] { return std::make_shared<RicciBlend>(2.5f); }},
            {"VestrelUnion", [] { return std::make_shared<VestrelUnion>(); }},
            {"BartheSharpUnion", [] { return std::make_shared<BartheSharpUnion>(); }},
            {"BartheSharpIntersection", [] { return std::make_shared<BartheSharpIntersection>(); }},
            {"BartheSharpDifference", [] { return std::make_shared<BartheSharpDifference>(); }},
            {"BartheSmoothDifference", [] { return std::make_shared<BartheSmoothDifference>(0.3f); }},
            {"MultiSweep", [] { return std::make_shared<MultiSweep>(); }},
            {"VariationalWarp", [] {
                 auto w = std::make_shared<VariationalWarp>();
                 WarpPointSet set;
                 set.AddPoint(Wml::Vector3f(0.0f, 0.5f, 0.0f), Wml::Vector3f(0.1f, 0.7f, 0.1f));
                 w->SetWarpPointSet(set);
                 w->SetWarpRadius(1.2f);
                 return w;
             }},
            {"LinearSweepWarp", [] {
                 auto w = std::make_shared<LinearSweepWarp>();
                 w->SetWarpBallRadius(1.0f);
                 w->SetWarpVector(Wml::Vector3f(0.2f, 0.3f, 0.0f));
                 return w;
             }}};
}
}  // namespace

// Every operator, over operator children (so the children's batches see subsets of the
// points) and a primitive: batch and per-point evaluation agree exactly.
TEST(CompositionOperatorChildren, EveryOperatorBatchEqualsPerPoint)
{
    auto cases = AllFieldCases();
    std::vector<ScalarField*> ops;
    for (auto& c : cases)
        if (!c.primitive) ops.push_back(c.field.get());
    Point offset(Wml::Vector3f(0.9f, -0.3f, 0.2f), 0.5f);
    auto factories = OperatorFactories();
    for (std::size_t n = 0; n < factories.size(); ++n) {
        auto op = factories[n].second();
        // Three operator cases, at indices n, n + 4 and n + 8 modulo their count, plus an offset
        // blob. Each new operator's children are thus mostly operators, and each child's batch
        // sees only a subset of the points.
        for (std::size_t k = 0; k < 3; ++k) op->AddChild(ops[(n + 4 * k) % ops.size()]);
        op->AddChild(&offset);
        Wml::AxisAlignedBox3f b;
        // The bounds are read before probing, and PointsAround then samples around the operator.
        op->FieldBounds(b);
        ExpectBatchEqualsPerPoint(*op, PointsAround(*op, 700, 0.3f, static_cast<unsigned>(n)), factories[n].first);
    }
}

TEST(CompositionOperatorChildren, EveryFieldBatchEqualsPerPoint)
{
    // Every field case alone, 300 points, seed 21.
    for (auto& c : AllFieldCases()) ExpectBatchEqualsPerPoint(*c.field, PointsAround(*c.field, 300, 0.3f, 21), c.name);
}

// Every operator evaluates only the children whose bounds hold the point, in Value and in
// Gradient, so a scene's cost follows the blobs near a point rather than their number.
TEST(CompositionOperatorChildren, EveryOperatorEvaluatesOnlyNearbyChildren)
{
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> d(-8.0f, 8.0f);
    for (auto& [name, make] : OperatorFactories()) {
        auto op = make();
        std::vector<std::unique_ptr<CountingPoint>> kids;
        // 64 blobs of size 0.6 scattered in the cube from -8 to 8.
        for (int i = 0; i < 64; ++i) {
            kids.push_back(std::make_unique<CountingPoint>(Wml::Vector3f(d(rng), d(rng), d(rng)), 0.6f));
            op->AddChild(kids.back().get());
        }
        int worstValue = 0, worstGradient = 0;
        for (const auto& p : RandomPoints(200, 8.0f, 10)) {
            for (auto& k : kids) k->calls = 0;
            op->Value(p.X(), p.Y(), p.Z());
            int calls = 0;
            // Sums and resets in one pass, so the Gradient count starts from zero.
            for (auto& k : kids) calls += k->calls, k->calls = 0;
            worstValue = std::max(worstValue, calls);
            float gx, gy, gz;
            op->Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz);
            calls = 0;
            for (auto& k : kids) calls += k->calls;
            worstGradient = std::max(worstGradient, calls);
        }
        // At most eight children per Value call for every operator.
        EXPECT_LE(worstValue, 8) << name;
        // The lower bound applies only to operators whose names contain neither Intersection nor
        // Difference.
        if (name.find("Intersection") == std::string::npos && name.find("Difference") == std::string::npos) {
            EXPECT_GT(worstValue, 1) << name;  // the probes do reach overlapping children
        }
        // The variational warp's gradient is six extra evaluations by central differences.
        EXPECT_LE(worstGradient, name == "VariationalWarp" ? 7 * 8 : 8) << name;
    }
}

// A 4-level tree with 64 leaves (the operators above the leaves skip through a hierarchy
// over their children) evaluated in batches equals its per-point values.
TEST(CompositionOperatorChildren, DeepTreeBatchEqualsPerPoint)
{
    // Keeps every leaf and operator alive, since operators hold raw pointers to their children.
    std::vector<std::shared_ptr<ScalarField>> keep;
    auto factories = OperatorFactories();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.5f, 1.5f);
    MinMaxUnion root;
    for (int a = 0; a < 4; ++a) {
        // The index formulas pick the mid and low operators from the factory list, so the tree
        // mixes operator kinds: 4 mids, 16 lows and 64 leaves.
        auto mid = factories[(a * 5 + 4) % factories.size()].second();
        for (int b = 0; b < 4; ++b) {
            auto low = factories[(a * 4 + b) % factories.size()].second();
            for (int c = 0; c < 4; ++c) {
                auto leaf = std::make_shared<Point>(Wml::Vector3f(d(rng), d(rng), d(rng)), 0.5f);
                low->AddChild(leaf.get());
                keep.push_back(leaf);
            }
            mid->AddChild(low.get());
            keep.push_back(low);
        }
        root.AddChild(mid.get());
        keep.push_back(mid);
    }
    SumBlend wide;  // 16 children: searched through the hierarchy
    for (int i = 0; i < 16; ++i) {
        auto leaf = std::make_shared<Point>(Wml::Vector3f(d(rng), d(rng), d(rng)), 0.4f);
        wide.AddChild(leaf.get());
        keep.push_back(leaf);
    }
    root.AddChild(&wide);
    Wml::AxisAlignedBox3f b;
    // The bounds are read through the whole tree before probing.
    root.FieldBounds(b);
    ExpectBatchEqualsPerPoint(root, PointsAround(root, 3000, 0.2f, 9), "tree");
}

// The search tree over many children is rebuilt by the first query after a change; that query
// may come from several threads at once (parallel meshing). Every thread, and a copy, must
// answer what a plain scan over the children answers.
TEST(CompositionOperatorChildren, FirstQueriesAfterAChangeFromManyThreadsMatchAScan)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    std::vector<std::unique_ptr<Point>> points;
    MinMaxUnion wide;
    std::vector<Wml::Vector3f> probes;
    for (int i = 0; i < 400; ++i) probes.emplace_back(d(rng), d(rng), d(rng));
    // The reference answer: max over every child, with no search tree.
    auto scan = [&points](const Wml::Vector3f& p) {
        float best = 0.0f;
        for (const auto& c : points) best = std::max(best, c->Value(p.X(), p.Y(), p.Z()));
        return best;
    };
    // Each of six rounds adds 40 children (40 up to 240), so every round's first queries follow a
    // change.
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 40; ++i) {
            points.push_back(std::make_unique<Point>(Wml::Vector3f(d(rng), d(rng), d(rng)), 0.4f));
            wide.AddChild(points.back().get());
        }
        if (round % 2) {  // a child moved behind the operator's back, refreshed alone
            // Odd rounds move points[1], points[3] or points[5]. UpdateChildBounds must return
            // true for a child it holds.
            points[round]->SetCenter(Wml::Vector3f(d(rng), d(rng), d(rng)));
            ASSERT_TRUE(wide.UpdateChildBounds(points[round].get()));
        }
        // The copy is taken after the change and before any query. Odd threads query the copy and
        // even threads the original, all eight at once.
        MinMaxUnion copy = wide;
        std::vector<std::vector<float>> answers(8, std::vector<float>(probes.size()));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                MinMaxUnion& field = t % 2 ? copy : wide;
                for (std::size_t k = 0; k < probes.size(); ++k)
                    answers[t][k] = field.Value(probes[k].X(), probes[k].Y(), probes[k].Z());
            });
        for (std::thread& thread : threads) thread.join();
        // After all threads join, every answer must equal the scan bit for bit.
        for (std::size_t k = 0; k < probes.size(); ++k)
            for (int t = 0; t < 8; ++t) ASSERT_EQ(answers[t][k], scan(probes[k])) << "round " << round << " thread " << t;
    }
    Point stranger(Wml::Vector3f::ZERO, 1.0f);
    // A field never added is refused with false.
    EXPECT_FALSE(wide.UpdateChildBounds(&stranger));
}

TEST(CompositionOperatorChildren, ChildBoundsRefreshThroughFieldBounds)
{
    Point p(Wml::Vector3f(0, 0, 0), 0.5f);
    MinMaxUnion u;
    u.AddChild(&p);
    // The child moves without UpdateChildBounds. FieldBounds on the operator must pick up the
    // move, so the new centre is inside the bounds and the value there is 1.
    p.SetCenter(Wml::Vector3f(5, 0, 0));
    Wml::AxisAlignedBox3f b;
    u.FieldBounds(b);
    EXPECT_TRUE(b.Contained(Wml::Vector3f(5, 0, 0)));
    EXPECT_FLOAT_EQ(u.Value(5, 0, 0), 1.0f);
}

// The operator keeps the union of its children's bounds as they come, grow, shrink and go;
// after every edit it must equal a fresh union of the stored boxes, bit for bit.
TEST(CompositionOperatorChildren, TheKeptUnionEqualsAFreshOneAfterEveryEdit)
{
    std::vector<std::unique_ptr<Point>> points;
    // 16 blobs 0.3 apart along x, each of size 0.5.
    for (int i = 0; i < 16; ++i) points.push_back(std::make_unique<Point>(Wml::Vector3f(0.3f * float(i), 0.1f, 0), 0.5f));
    MinMaxUnion u;
    // The reference: a union of the stored child boxes, read by index.
    auto fresh = [&u] {
        Wml::AxisAlignedBox3f box;
        for (unsigned i = 0; i < u.GetNumChildren(); ++i) box.Union(u.GetChildBounds(i));
        return box;
    };
    // Edits build on each other: points[3] is added twice, so moving it changes two entries, and
    // points[11] is the outermost child when it grows, shrinks and leaves.
    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"appends", [&] { for (int i = 0; i < 12; ++i) u.AddChild(points[std::size_t(i)].get()); }},
        {"inserts in front", [&] { u.AddChild(points[12].get(), 0); }},
        {"the same child twice", [&] { u.AddChild(points[3].get()); }},
        {"an outer child grows", [&] { points[11]->SetSize(2.0f); u.UpdateChildBounds(points[11].get()); }},
        {"an outer child shrinks", [&] { points[11]->SetSize(0.25f); u.UpdateChildBounds(points[11].get()); }},
        {"a doubled child moves out", [&] { points[3]->SetCenter(Wml::Vector3f(0, -7, 2)); u.UpdateChildBounds(points[3].get()); }},
        {"a doubled child moves back", [&] { points[3]->SetCenter(Wml::Vector3f(0.9f, 0.1f, 0)); u.UpdateChildBounds(points[3].get()); }},
        {"the outermost leaves", [&] { u.RemoveChild(points[11].get()); }},
        {"the first leaves", [&] { u.RemoveChild(points[12].get()); }},
        {"every child re-read", [&] { points[0]->SetCenter(Wml::Vector3f(-3, 0, 0)); u.UpdateChildBounds(); }},
        {"cleared", [&] { u.ClearChildren(); }},
        {"one again", [&] { u.AddChild(points[5].get()); }},
    };
    // Each edit runs in order, and the kept bounds are compared per axis with exact equality, so
    // incremental updates must give the same floats as a fresh union.
    for (const auto& step : edits) {
        SCOPED_TRACE(step.what);
        step.edit();
        Wml::AxisAlignedBox3f kept;
        u.StoredFieldBounds(kept);
        const Wml::AxisAlignedBox3f expected = fresh();
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(kept.Min[a], expected.Min[a]);
            EXPECT_EQ(kept.Max[a], expected.Max[a]);
        }
    }
}

TEST(WarpOperators, VariationalWarpCarriesFromPointsToTargets)
{
    Point p(Wml::Vector3f(0, 0, 0), 0.5f);
    VariationalWarp w;
    w.AddChild(&p);
    w.SetWarpRadius(1.5f);
    WarpPointSet set;
    // Only the first pair moves a point (x from 0.5 to 0.8); the other three map points to
    // themselves and anchor the warp.
    set.AddPoint(Wml::Vector3f(0.5f, 0, 0), Wml::Vector3f(0.8f, 0, 0));
    set.AddPoint(Wml::Vector3f(-0.5f, 0, 0), Wml::Vector3f(-0.5f, 0, 0));
    set.AddPoint(Wml::Vector3f(0, 0.5f, 0), Wml::Vector3f(0, 0.5f, 0));
    set.AddPoint(Wml::Vector3f(0, 0, 0.5f), Wml::Vector3f(0, 0, 0.5f));
    // Index 9 is past the four pairs, so SetPoint returns false.
    EXPECT_FALSE(set.SetPoint(9, Wml::Vector3f::ZERO, Wml::Vector3f::ZERO));
    w.SetWarpPointSet(set);
    ASSERT_TRUE(w.WarpPointSetChanged());
    // The test expects the surface point that sat at x = 0.5 to read 0.5 at x = 0.8.
    EXPECT_NEAR(w.Value(0.8f, 0, 0), 0.5f, 2e-3f);  // the surface point moved there
    EXPECT_NEAR(w.Value(-0.5f, 0, 0), 0.5f, 2e-3f);
    // (3, 0, 0) is at least 2.5 from every pair, beyond the warp radius of 1.5, so the
    // displacement there must be zero.
    EXPECT_EQ(w.Displacement(Wml::Vector3f(3, 0, 0)), Wml::Vector3f::ZERO);
    Wml::AxisAlignedBox3f b;
    w.FieldBounds(b);
    // The bounds must grow to cover the moved surface at x = 0.9.
    EXPECT_TRUE(b.Contained(Wml::Vector3f(0.9f, 0, 0)));
}

TEST(WarpOperators, LinearSweepWarpDragsInsideTheBall)
{
    Point p(Wml::Vector3f(0, 0, 0), 0.5f);
    LinearSweepWarp w;
    w.AddChild(&p);
    w.SetWarpBallCenter(Wml::Vector3f(0, 0, 0));
    w.SetWarpBallRadius(2.0f);
    w.SetWarpVector(Wml::Vector3f(0, 0, 0.4f));
    // The top of the sphere (z = 0.5) moved up.
    EXPECT_LT(p.Value(0, 0, 0.7f), 0.5f);
    EXPECT_GT(w.Value(0, 0, 0.7f), 0.5f);
    Wml::Vector3f q(0.1f, 0.2f, 0.3f);
    Wml::Vector3f moved = q - w.Displacement(q);
    // The warp's value at q must equal the child's value at q minus the displacement at q.
    EXPECT_FLOAT_EQ(w.Value(q.X(), q.Y(), q.Z()), p.Value(moved.X(), moved.Y(), moved.Z()));
    w.SetWarpVector(Wml::Vector3f(0, 0, 50.0f));      // shortened to stay one-to-one
    // A request of 50 along z in a ball of radius 2 must be cut to a displacement of at most 1 at
    // the centre, within 1e-5.
    EXPECT_LE(w.Displacement(Wml::Vector3f::ZERO).Length(), 1.0f + 1e-5f);
}
