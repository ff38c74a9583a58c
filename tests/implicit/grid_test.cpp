/*
 * Tests for AdaptiveUniformGrid3D, which stores field samples at grid points around an origin and
 * interpolates them tri-linearly or tri-quadratically, with gradients and batch forms. The tests
 * check that it is exact at grid points, converges as cells shrink, and keeps samples until
 * Invalidate. They also check that the cell size follows the bounds with hysteresis, that the
 * statistics add up, and that far or non-finite points bypass the grid. Warm, cold and
 * multi-threaded reads must agree bit for bit. CountingField wraps a field so that a test can see
 * exactly how many values the grid pulled from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "field_fixtures.h"
#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/parallel/ThreadPool.h"

using namespace implicit_test;

namespace {

// Forwards Value and FieldBounds to the wrapped field and counts each Value call. Any rise in the
// count is a sample the grid computed rather than read from its store.
class CountingField : public ScalarField {
public:
    explicit CountingField(ScalarField* f) : inner(f) {}
    float Value(float x, float y, float z) override { ++evaluations; return inner->Value(x, y, z); }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { inner->FieldBounds(box); }
    ScalarField* inner;
    long evaluations = 0;
};

// Returns the largest absolute gap between the grid's sample and the direct field value over 2000
// points in [-0.9, 0.9]^3.
float MaxError(AdaptiveUniformGrid3D& grid, ScalarField& f, bool quadratic)
{
    // A fixed seed gives every call the same points, so errors at different cell sizes are
    // compared on equal terms.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-0.9f, 0.9f);
    float worst = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        float x = d(rng), y = d(rng), z = d(rng);
        float s = quadratic ? grid.SampleTriQuadratic(x, y, z, &f) : grid.SampleTriLinear(x, y, z, &f);
        worst = std::max(worst, std::fabs(s - f.Value(x, y, z)));
    }
    return worst;
}

}  // namespace

// The grid has cell 0.1 and origin (0.05, -0.02, 0), so x = 0.05 + 0.1 i and y = -0.02 + 0.1 j
// fall on grid points. For example, i = -8 gives x = -0.75, and z = 0.3 is index 3. At a grid
// point both interpolants must return the stored sample itself.
TEST(AdaptiveGrid, ExactAtSamplePoints)
{
    Point p(Wml::Vector3f(0.1f, 0.0f, -0.1f), 0.7f);
    AdaptiveUniformGrid3D grid(0.1f, Wml::Vector3f(0.05f, -0.02f, 0.0f));
    for (int i = -8; i <= 8; i += 3)
        for (int j = -8; j <= 8; j += 4) {
            float x = 0.05f + 0.1f * i, y = -0.02f + 0.1f * j, z = 0.3f;
            EXPECT_NEAR(grid.SampleTriLinear(x, y, z, &p), p.Value(x, y, z), 1e-6f);
            EXPECT_NEAR(grid.SampleTriQuadratic(x, y, z, &p), p.Value(x, y, z), 1e-6f);
            // GetSample takes integer indices from the origin: (i, j, 3) is the point origin + 0.1
            // * (i, j, 3).
            EXPECT_FLOAT_EQ(grid.GetSample(i, j, 3, &p), p.Value(x, y, 0.3f));
        }
}

// Cell sizes halve from 0.2 to 0.1 to 0.05. Linear error must at least halve at each step.
// Quadratic error must fall below 30% of its coarsest value, and end below both the linear error
// and 2e-3.
TEST(AdaptiveGrid, ConvergesAsResolutionGrows)
{
    Point p(Wml::Vector3f(0, 0, 0), 0.6f);
    float lin[3], quad[3];
    float sizes[3] = {0.2f, 0.1f, 0.05f};
    for (int k = 0; k < 3; ++k) {
        AdaptiveUniformGrid3D grid(sizes[k]);
        lin[k] = MaxError(grid, p, false);
        quad[k] = MaxError(grid, p, true);
    }
    EXPECT_LT(lin[1], 0.5f * lin[0]);
    EXPECT_LT(lin[2], 0.5f * lin[1]);
    EXPECT_LT(quad[2], 0.3f * quad[0]);
    EXPECT_LT(quad[2], lin[2]);
    EXPECT_LT(quad[2], 2e-3f);
}

TEST(AdaptiveGrid, GradientsApproachTheField)
{
    Point p(Wml::Vector3f(0, 0, 0), 0.6f);
    AdaptiveUniformGrid3D grid(0.05f);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> d(-0.7f, 0.7f);
    for (int i = 0; i < 300; ++i) {
        float x = d(rng), y = d(rng), z = d(rng);
        float gx, gy, gz, ex, ey, ez, v, ev;
        p.Gradient(x, y, z, ex, ey, ez, &ev);
        // The linear gradient gets a looser tolerance (0.1) than the quadratic one (0.05), and its
        // value a looser one (0.02 against 0.003).
        grid.SampleTriLinearGradient(x, y, z, &p, gx, gy, gz, &v);
        EXPECT_NEAR(gx, ex, 0.1f);
        EXPECT_NEAR(gz, ez, 0.1f);
        EXPECT_NEAR(v, ev, 0.02f);
        grid.SampleTriQuadraticGradient(x, y, z, &p, gx, gy, gz, &v);
        EXPECT_NEAR(gy, ey, 0.05f);
        EXPECT_NEAR(v, ev, 0.003f);
    }
}

// The first two passes warm the grid, and the third pass over the same points must cost no
// evaluations.
TEST(AdaptiveGrid, KeepsSamplesUntilInvalidated)
{
    Point p(Wml::Vector3f(0, 0, 0), 0.6f);
    CountingField f(&p);
    AdaptiveUniformGrid3D grid(0.1f);
    for (int pass = 0; pass < 2; ++pass)
        for (float x = -0.5f; x <= 0.5f; x += 0.033f) grid.SampleTriQuadratic(x, 0.01f, 0.02f, &f);
    long first = f.evaluations;
    EXPECT_GT(first, 0);
    for (float x = -0.5f; x <= 0.5f; x += 0.033f) grid.SampleTriQuadratic(x, 0.01f, 0.02f, &f);
    EXPECT_EQ(f.evaluations, first);  // warm: no evaluation
    // The grid's own counter must equal the wrapper's count, so it counts every Value call it
    // makes.
    EXPECT_EQ(grid.GetEvaluationCount(), static_cast<std::uint64_t>(first));
    grid.Invalidate(false);
    grid.SampleTriQuadratic(0.0f, 0.0f, 0.0f, &f);
    // After Invalidate(false), one tri-quadratic read at the origin recomputes its 3 x 3 x 3
    // stencil: exactly 27 fresh evaluations.
    EXPECT_EQ(f.evaluations, first + 27);
    grid.Invalidate(true);
    // Invalidate(true) also releases the blocks, as the zero count shows.
    EXPECT_EQ(grid.GetAllocatedBlockCount(), 0u);
}

// After a change inside a box, Invalidate(box) makes exactly that region follow the new field.
TEST(AdaptiveGrid, InvalidateBoxResamplesExactlyThatRegion)
{
    // p is the field inside the wrapper, so moving its centre changes only the samples the grid
    // recomputes.
    Point p(Wml::Vector3f(0, 0, 0), 0.6f);
    CountingField f(&p);
    AdaptiveUniformGrid3D grid(0.1f);
    for (int i = -10; i <= 10; ++i)
        for (int j = -10; j <= 10; ++j)
            for (int k = -2; k <= 2; ++k) grid.GetSample(i, j, k, &f);
    p.SetCenter(Wml::Vector3f(0.05f, 0.0f, 0.0f));
    Wml::AxisAlignedBox3f box(-0.25f, 0.25f, -0.35f, 0.35f, -0.1f, 0.1f);
    // The box holds x indices -2..2, y indices -3..3 and z indices -1..1. Only those samples may
    // be recomputed.
    grid.Invalidate(box);
    long before = f.evaluations;
    int inside = 0;
    for (int i = -10; i <= 10; ++i)
        for (int j = -10; j <= 10; ++j)
            for (int k = -2; k <= 2; ++k) {
                float x = 0.1f * i, y = 0.1f * j, z = 0.1f * k;
                float v = grid.GetSample(i, j, k, &f);
                bool in = box.Contained(x, y, z);
                inside += in;
                if (in) ASSERT_FLOAT_EQ(v, p.Value(x, y, z));
                else ASSERT_FLOAT_EQ(v, Point(Wml::Vector3f(0, 0, 0), 0.6f).Value(x, y, z));
            }
    // Each point inside the box must cost exactly one new evaluation: 5 * 7 * 3 = 105.
    EXPECT_EQ(f.evaluations - before, inside);
    EXPECT_EQ(inside, 5 * 7 * 3);
}

TEST(AdaptiveGrid, VoxelSizeFollowsTheBoundsWithHysteresis)
{
    AdaptiveUniformGrid3D grid(1.0f);
    Wml::AxisAlignedBox3f box(-1, 1, -1, 1, -2, 2);
    // The largest dimension is 4, so 128 cells along it give a cell size of 4 / 128 = 0.03125.
    ASSERT_TRUE(grid.SetVoxelSize(box, 128, false));
    EXPECT_FLOAT_EQ(grid.GetCellSize(), 4.0f / 128);
    Point p;
    grid.SampleTriLinear(0.1f, 0.1f, 0.1f, &p);
    std::size_t blocks = grid.GetAllocatedBlockCount();
    Wml::AxisAlignedBox3f slightly(-1, 1, -1, 1, -2.2f, 2.2f);
    // The new largest dimension is 4.4, which is 1.1 times the old one. That is within the 25%
    // band, so without forcing the cell size and the stored blocks stay.
    ASSERT_TRUE(grid.SetVoxelSize(slightly, 128, false));  // within 25%: kept
    EXPECT_FLOAT_EQ(grid.GetCellSize(), 4.0f / 128);
    unsigned tb, ab, tc, ac;
    grid.CalculateCellAllocationStats(box, tb, ab, tc, ac);
    EXPECT_EQ(ab, blocks);
    // A single tri-linear read allocates its 2 x 2 x 2 corner samples: 8 cells.
    EXPECT_EQ(ac, 8u);
    // Forcing gives a cell size of 4.4 / 128 and drops every stored sample, so the allocated count
    // falls to 0.
    ASSERT_TRUE(grid.SetVoxelSize(slightly, 128, true));
    EXPECT_FLOAT_EQ(grid.GetCellSize(), 4.4f / 128);
    grid.CalculateCellAllocationStats(box, tb, ab, tc, ac);
    EXPECT_EQ(ac, 0u);
    // An empty box or a resolution of zero is rejected.
    EXPECT_FALSE(grid.SetVoxelSize(Wml::AxisAlignedBox3f(), 128, true));
    EXPECT_FALSE(grid.SetVoxelSize(box, 0, true));
}

TEST(AdaptiveGrid, StatisticsCountPointsSamplesAndEvaluations)
{
    Point p;
    AdaptiveUniformGrid3D grid(0.5f);
    // With cell 0.5, indices -2..2 give 5 points per axis: 125 in all.
    Wml::AxisAlignedBox3f box(-1, 1, -1, 1, -1, 1);  // 5 x 5 x 5 grid points
    unsigned tb, ab, tc, ac;
    grid.CalculateCellAllocationStats(box, tb, ab, tc, ac);
    EXPECT_EQ(tc, 125u);
    EXPECT_EQ(ab, 0u);
    EXPECT_EQ(tb, 8u);  // points -2..2 span blocks -1 and 0 on each axis
    grid.SampleTriLinear(0.25f, 0.25f, 0.25f, &p);
    grid.Invalidate(false);
    grid.SampleTriLinear(0.25f, 0.25f, 0.25f, &p);
    unsigned a, b, c;
    grid.CalculateCellEvaluationStats(box, a, b, c);
    EXPECT_EQ(a, 125u);
    EXPECT_EQ(b, 8u);
    // The 8 stencil corners were each evaluated once before Invalidate(false) and once after,
    // giving 16 evaluations in total.
    EXPECT_EQ(c, 16u);
}

TEST(AdaptiveGrid, SampledTreeMatchesDirectEvaluation)
{
    auto cases = AllFieldCases();
    SumBlend sum;
    for (auto& c : cases)
        if (c.primitive) sum.AddChild(c.field.get());
    Wml::AxisAlignedBox3f b;
    sum.FieldBounds(b);
    AdaptiveUniformGrid3D grid(1.0f);
    // Forced so that the cell size is set from the summed bounds at 200 cells along the largest
    // side, whatever the initial 1.0.
    grid.SetVoxelSize(b, 200, true);
    std::mt19937 rng(8);
    float err = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        float x = std::uniform_real_distribution<float>(-1, 1)(rng), y = std::uniform_real_distribution<float>(-1, 1)(rng),
              z = std::uniform_real_distribution<float>(-1, 1)(rng);
        err += std::fabs(grid.SampleTriQuadratic(x, y, z, &sum) - sum.Value(x, y, z));
    }
    // Mean absolute error over the 2000 points, not the worst case.
    EXPECT_LT(err / 2000, 0.01f);
}

TEST(AdaptiveGrid, FarAndNonFinitePointsAreEvaluatedDirectly)
{
    // A centre at 1e7 is far enough that the grid evaluates the field directly, so the result is
    // exact and allocates no block.
    Point p(Wml::Vector3f(1e7f, 0, 0), 1.0f);
    AdaptiveUniformGrid3D grid(0.5f);
    EXPECT_FLOAT_EQ(grid.SampleTriLinear(1e7f, 0, 0, &p), 1.0f);
    EXPECT_FLOAT_EQ(grid.SampleTriQuadratic(1e7f, 0.5f, 0, &p), p.Value(1e7f, 0.5f, 0));
    EXPECT_EQ(grid.GetAllocatedBlockCount(), 0u);
    float nan = std::nanf("");
    // A NaN or infinite coordinate gives 0, for the value and for the gradient's value alike, and
    // still allocates nothing.
    EXPECT_EQ(grid.SampleTriLinear(nan, 0, 0, &p), 0.0f);
    float gx, gy, gz, v;
    grid.SampleTriQuadraticGradient(0, std::numeric_limits<float>::infinity(), 0, &p, gx, gy, gz, &v);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(grid.GetAllocatedBlockCount(), 0u);
}

// Warm reads (which may come from a block's copies of its neighbours' samples) give exactly
// what a cold grid computes, across block boundaries, and follow Invalidate(box) there too.
TEST(AdaptiveGrid, WarmReadsAcrossBlocksMatchColdOnes)
{
    Point oldField(Wml::Vector3f(0.1f, -0.2f, 0.05f), 0.9f), newField(Wml::Vector3f(-0.1f, 0.1f, 0.0f), 0.8f);
    // live is a copy held by value, so assigning newField to it later changes what the grid
    // evaluates through the same pointer.
    Point live = oldField;
    const float h = 0.05f;  // 16 cells = 0.8: the region below spans several blocks per axis
    const Wml::Vector3f origin(0.013f, -0.007f, 0.002f);
    AdaptiveUniformGrid3D grid(h, origin);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-1.6f, 1.6f);
    std::vector<Wml::Vector3f> pts;
    for (int i = 0; i < 3000; ++i) pts.push_back(Wml::Vector3f(d(rng), d(rng), d(rng)));
    struct Out { float lin, quad, lg[4], qg[4]; };
    auto sample = [&](AdaptiveUniformGrid3D& g, ScalarField* f, const Wml::Vector3f& p) {
        Out o;
        o.lin = g.SampleTriLinear(p.X(), p.Y(), p.Z(), f);
        o.quad = g.SampleTriQuadratic(p.X(), p.Y(), p.Z(), f);
        g.SampleTriLinearGradient(p.X(), p.Y(), p.Z(), f, o.lg[0], o.lg[1], o.lg[2], &o.lg[3]);
        g.SampleTriQuadraticGradient(p.X(), p.Y(), p.Z(), f, o.qg[0], o.qg[1], o.qg[2], &o.qg[3]);
        return o;
    };
    auto expectSame = [](const Out& a, const Out& b) {
        EXPECT_EQ(a.lin, b.lin);
        EXPECT_EQ(a.quad, b.quad);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(a.lg[c], b.lg[c]);
            EXPECT_EQ(a.qg[c], b.qg[c]);
        }
    };
    for (const auto& p : pts) sample(grid, &live, p);  // warm the grid, in scattered order
    for (const auto& p : pts) {
        AdaptiveUniformGrid3D cold(h, origin);
        // Each point gets a fresh cold grid on the old field. EXPECT_EQ on floats demands
        // bit-identical results from the warm grid.
        expectSame(sample(grid, &live, p), sample(cold, &oldField, p));
    }
    // A changed field and an invalidated box: stencils wholly inside follow the new field,
    // stencils wholly outside keep the old one.
    live = newField;
    const Wml::AxisAlignedBox3f box(-1.0f, 1.0f, -0.9f, 0.9f, -1.1f, 0.9f);  // crosses block borders
    grid.Invalidate(box);
    int inside = 0, outside = 0;
    for (const auto& p : pts) {
        // A cube of half-width 2.5 h around p, which the test takes as enclosing every sample the
        // four samplers read there.
        Wml::AxisAlignedBox3f reach(p, 2.5f * h);
        bool in = box.Contained(reach);
        bool out = !reach.Intersects(box);
        // Points whose cube straddles the box would read a mix of old and new samples, so they are
        // skipped.
        if (!in && !out) continue;
        AdaptiveUniformGrid3D cold(h, origin);
        expectSame(sample(grid, &live, p), sample(cold, in ? &newField : &oldField, p));
        (in ? inside : outside)++;
    }
    EXPECT_GT(inside, 20);
    EXPECT_GT(outside, 200);
}

// Many threads sampling one grid at once, cold and then warm, with every sampler and in orders
// that make them fill the same blocks and samples together, give the one-thread results bit for
// bit, and leave no sample they read missing.
TEST(AdaptiveGrid, ConcurrentSamplingGivesTheOneThreadResults)
{
    Point field(Wml::Vector3f(0.05f, -0.1f, 0.02f), 0.9f);
    const float h = 0.04f;
    const Wml::Vector3f origin(0.011f, -0.003f, 0.007f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.3f, 1.3f);
    std::vector<Wml::Vector3f> pts;
    for (int i = 0; i < 4096; ++i) pts.push_back(Wml::Vector3f(d(rng), d(rng), d(rng)));
    constexpr int kOut = 11;  // per point: linear, quadratic, two batches, two gradients with values, sample
    // Writes 11 floats per point at offset (first + n) * kOut, so chunks write disjoint parts of
    // out. The batch calls run first, then the single-point calls on the same points.
    auto run = [&](AdaptiveUniformGrid3D& g, std::size_t first, std::size_t count, float* out) {
        std::vector<float> lin(count), quad(count);
        g.SampleTriLinearBatch(&pts[first], lin.data(), count, &field);
        g.SampleTriQuadraticBatch(&pts[first], quad.data(), count, &field);
        for (std::size_t n = 0; n < count; ++n) {
            const Wml::Vector3f& p = pts[first + n];
            float* o = out + (first + n) * kOut;
            o[0] = g.SampleTriLinear(p.X(), p.Y(), p.Z(), &field);
            o[1] = g.SampleTriQuadratic(p.X(), p.Y(), p.Z(), &field);
            o[2] = lin[n];
            o[3] = quad[n];
            g.SampleTriLinearGradient(p.X(), p.Y(), p.Z(), &field, o[4], o[5], o[6], &o[7]);
            // No value pointer here, so this call fills only slots 8..10: 1 + 1 + 1 + 1 + 4 + 3 =
            // 11 slots.
            g.SampleTriQuadraticGradient(p.X(), p.Y(), p.Z(), &field, o[8], o[9], o[10]);
        }
    };
    // 4096 points in chunks of 64 make 64 chunks.
    const std::size_t chunk = 64, chunks = pts.size() / chunk;
    AdaptiveUniformGrid3D serialGrid(h, origin);
    std::vector<float> expected(pts.size() * kOut);
    // The reference comes from its own grid filled by one thread in point order.
    run(serialGrid, 0, pts.size(), expected.data());

    // Applies to the ParallelFor calls below. It is set to 0 again before the serial check.
    vrkimplicit::SetThreadCount(8);
    AdaptiveUniformGrid3D grid(h, origin);
    // The first pass fills the shared grid concurrently. The second reads it while warm, and both
    // must match the reference exactly.
    for (int pass = 0; pass < 2; ++pass) {  // cold, then warm
        std::vector<float> got(pts.size() * kOut);
        // Neighbouring chunks interleave over the whole box, so threads meet in the same blocks.
        ASSERT_TRUE(vrkimplicit::ParallelFor(0, std::int64_t(chunks), 1, [&](std::int64_t c0, std::int64_t c1, int) {
            for (std::int64_t c = c0; c < c1; ++c) run(grid, std::size_t(c) * chunk, chunk, got.data());
        }));
        for (std::size_t n = 0; n < got.size(); ++n) ASSERT_EQ(got[n], expected[n]) << "pass " << pass << " value " << n;
    }
    vrkimplicit::SetThreadCount(0);
    // Every sample is there: a warm pass outside the pool evaluates nothing.
    const std::uint64_t before = grid.GetEvaluationCount();
    std::vector<float> again(pts.size() * kOut);
    run(grid, 0, pts.size(), again.data());
    // The serial pass after the parallel ones adds no evaluations, so no sample read under
    // concurrency was left missing.
    EXPECT_EQ(grid.GetEvaluationCount(), before);
    EXPECT_EQ(again, expected);
}
