// Field evaluation speed: a 64-point sum blend, a blend of 20 sweeps and a 4-level CSG/blend
// tree with 64 leaves, each per point against the batch entry point; then the adaptive grid,
// warm, against direct evaluation of the tree (values and gradients). Prints the ratios at the
// end, from medians when run with --benchmark_repetitions (add
// --benchmark_enable_random_interleaving=true on a busy machine).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/BezierCurve.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Cylinder.h"
#include "vrkimplicit/DiscreteLinearSweep.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/FieldMath.h"
#include "vrkimplicit/Point.h"

using namespace vrkimplicit;

namespace {

// Samples a 128 x 128 template over [-1, 1]^2: i = 0 gives x = -1 and i = 127 gives x = 1. Each
// value is Wyvill applied to the superellipse radius r = (|x|^3 + |y|^3)^(1/3), scaled so that r =
// 0.4 maps to kIsoDistance.
std::unique_ptr<DiscreteScalarField2D> Disc()
{
    const unsigned n = 128;
    auto f = std::make_unique<DiscreteScalarField2D>(n, n);
    f->SetFieldBounds(Wml::AxisAlignedBox2f(-1, 1, -1, 1));
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            float x = -1.0f + 2.0f * i / (n - 1), y = -1.0f + 2.0f * j / (n - 1);
            // A rounded square-ish outline, as drawn templates are.
            float r = std::pow(std::pow(std::fabs(x), 3.0f) + std::pow(std::fabs(y), 3.0f), 1.0f / 3.0f);
            f->SetValue(i, j, fieldmath::Wyvill(fieldmath::kIsoDistance * r / 0.4f));
        }
    // Bounds are clamped after every value is set, since the clamp depends on where the zero
    // contour lies.
    f->ClampBoundsToZeroContour();
    return f;
}

Wml::Frame3f RandomFrame(std::mt19937& rng, float extent)
{
    std::uniform_real_distribution<float> d(-extent, extent), a(-1.0f, 1.0f);
    Wml::Frame3f f(Wml::Vector3f(d(rng), d(rng), d(rng)), Wml::Vector3f(a(rng), a(rng), a(rng) + 0.01f));
    return f;
}

// disc is initialised before the constructor body runs, so Sweep can hand it out. owned is
// declared before the three composites, so the composites are destroyed first and their raw child
// pointers never outlive the children.
struct Models {
    std::unique_ptr<DiscreteScalarField2D> disc = Disc();
    std::vector<std::unique_ptr<ScalarField>> owned;
    SumBlend points64;
    SumBlend sweeps20;
    MinMaxUnion tree;
    std::vector<Wml::Vector3f> pointsSum, pointsSweeps, pointsTree;

    // Every leaf and inner operator is owned here; the raw pointer it returns stays valid for as
    // long as Models lives.
    template <class T, class... A>
    T* Make(A&&... a)
    {
        auto p = std::make_unique<T>(std::forward<A>(a)...);
        T* raw = p.get();
        owned.push_back(std::move(p));
        return raw;
    }

    // Points as polygonizers and caches ask for them: 4 x 4 x 4 lattice bricks (spacing 1/128
    // of the bounds) near the surface (field between 0.05 and 0.95 at the brick's centre);
    // n / 64 bricks.
    static std::vector<Wml::Vector3f> Around(ScalarField& f, int n, unsigned seed)
    {
        Wml::AxisAlignedBox3f b;
        f.FieldBounds(b);
        // Lattice spacing is 1/128 of the longest side of the bounds.
        const float h = b.GetMaxDimension() / 128.0f;
        std::mt19937 rng(seed);
        std::vector<Wml::Vector3f> pts;
        // n / kBrick bricks of 64 points each: 4096 gives 64 bricks and exactly 4096 points, a
        // multiple of 64, which Batch relies on.
        for (int brick = 0; brick < n / kBrick; ++brick) {
            Wml::Vector3f o;
            for (int attempt = 0; attempt < 100000; ++attempt) {
                // The upper limit Max - 4h keeps the brick's far corner (o + 3h) inside the
                // bounds.
                for (int a = 0; a < 3; ++a) o[a] = std::uniform_real_distribution<float>(b.Min[a], b.Max[a] - 4 * h)(rng);
                // The lattice offsets are 0..3 on each axis, so 1.5h is the brick's centre.
                Wml::Vector3f c = o + Wml::Vector3f(1.5f, 1.5f, 1.5f) * h;
                float v = f.Value(c.X(), c.Y(), c.Z());
                // If no try lands between 0.05 and 0.95 within 100000 attempts, the last origin
                // drawn is used anyway.
                if (v > 0.05f && v < 0.95f) break;
            }
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) pts.push_back(o + Wml::Vector3f(float(i), float(j), float(k)) * h);
        }
        return pts;
    }
    static constexpr int kBrick = 64;

    // Every sweep shares the one disc template, held by Models.
    DiscreteLinearSweep* Sweep(std::mt19937& rng, float extent)
    {
        auto* s = Make<DiscreteLinearSweep>();
        s->SetSweepTemplate(disc.get());
        s->SetHalfLength(0.4f);
        s->SetRadius(0.8f);
        s->SetFrame(RandomFrame(rng, extent));
        return s;
    }

    Models()
    {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        // 64 points of radius 0.5 placed in the cube [-2, 2]^3.
        for (int i = 0; i < 64; ++i) points64.AddChild(Make<Point>(Wml::Vector3f(d(rng), d(rng), d(rng)), 0.5f));
        for (int i = 0; i < 20; ++i) sweeps20.AddChild(Sweep(rng, 1.5f));
        // Union of 4 Ricci blends of 4 Barthe unions/sum blends of 4 leaves each.
        for (int a = 0; a < 4; ++a) {
            auto* ricci = Make<RicciBlend>(3.0f);
            for (int b = 0; b < 4; ++b) {
                // Even b gives a sum blend and odd b a Barthe sharp union, so each Ricci blend
                // holds two of each.
                CompositionOperator* op = (b % 2) ? static_cast<CompositionOperator*>(Make<BartheSharpUnion>())
                                                  : static_cast<CompositionOperator*>(Make<SumBlend>());
                for (int c = 0; c < 4; ++c) {
                    // a * 16 and b * 4 are multiples of 4, so k equals c. Each operator therefore
                    // gets one sweep, cylinder, point and Bezier leaf in that order; for example a
                    // = 1, b = 2, c = 3 gives 27 % 4 = 3, a Bezier. A frame is drawn for every
                    // leaf, including sweeps, which draw their own frame as well.
                    int k = (a * 16 + b * 4 + c) % 4;
                    Wml::Frame3f fr = RandomFrame(rng, 2.0f);
                    if (k == 0) op->AddChild(Sweep(rng, 2.0f));
                    else if (k == 1) { auto* cy = Make<Cylinder>(1.0f, 0.25f); cy->SetFrame(fr); op->AddChild(cy); }
                    else if (k == 2) op->AddChild(Make<Point>(fr.Origin(), 0.45f));
                    else { auto* bz = Make<BezierCurve>(); bz->SetRadius(0.15f); bz->SetFrame(fr); op->AddChild(bz); }
                }
                ricci->AddChild(op);
            }
            tree.AddChild(ricci);
        }
        Wml::AxisAlignedBox3f b;
        tree.FieldBounds(b);  // refreshes every level's child bounds
        // Different seeds give each model its own bricks.
        pointsSum = Around(points64, 4096, 1);
        pointsSweeps = Around(sweeps20, 4096, 2);
        pointsTree = Around(tree, 4096, 3);
    }
};

Models& M()
{
    // Built once, on the first benchmark call. M() is evaluated before PerPoint or Batch enters
    // its loop, so building the models and searching for bricks are never timed.
    static Models m;
    return m;
}

void PerPoint(benchmark::State& state, ScalarField& f, const std::vector<Wml::Vector3f>& pts)
{
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& p : pts) sum += f.Value(p.X(), p.Y(), p.Z());
        // The sum keeps the Value calls from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pts.size()));
}

void Batch(benchmark::State& state, ScalarField& f, const std::vector<Wml::Vector3f>& pts)
{
    std::vector<float> out(pts.size());
    for (auto _ : state) {
        // Each batch of 64 is one whole 4 x 4 x 4 brick, so ValueBatch always sees spatially
        // coherent points.
        for (std::size_t i = 0; i < pts.size(); i += Models::kBrick)
            f.ValueBatch(pts.data() + i, out.data() + i, Models::kBrick);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pts.size()));
}

void BM_SumBlend64_Value(benchmark::State& s) { PerPoint(s, M().points64, M().pointsSum); }
void BM_SumBlend64_Batch(benchmark::State& s) { Batch(s, M().points64, M().pointsSum); }
void BM_Sweeps20_Value(benchmark::State& s) { PerPoint(s, M().sweeps20, M().pointsSweeps); }
void BM_Sweeps20_Batch(benchmark::State& s) { Batch(s, M().sweeps20, M().pointsSweeps); }
void BM_Tree64_Value(benchmark::State& s) { PerPoint(s, M().tree, M().pointsTree); }
void BM_Tree64_Batch(benchmark::State& s) { Batch(s, M().tree, M().pointsTree); }

// Warm grid at the cache resolution the BlobTree uses (128 cells across the bounds).
void GridBench(benchmark::State& state, bool quadratic)
{
    Models& m = M();
    Wml::AxisAlignedBox3f b;
    m.tree.FieldBounds(b);
    AdaptiveUniformGrid3D grid(1.0f);
    // 128 voxels across the tree bounds, the resolution the comment above names.
    grid.SetVoxelSize(b, 128, true);
    float sum = 0.0f;
    // An untimed pass first fills the grid over every query point, so the timed loop measures
    // lookups in a warm cache only.
    for (const auto& p : m.pointsTree)
        sum += quadratic ? grid.SampleTriQuadratic(p.X(), p.Y(), p.Z(), &m.tree) : grid.SampleTriLinear(p.X(), p.Y(), p.Z(), &m.tree);
    for (auto _ : state) {
        for (const auto& p : m.pointsTree)
            sum += quadratic ? grid.SampleTriQuadratic(p.X(), p.Y(), p.Z(), &m.tree)
                             : grid.SampleTriLinear(p.X(), p.Y(), p.Z(), &m.tree);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(m.pointsTree.size()));
}
void BM_Grid_TriLinear_Warm(benchmark::State& s) { GridBench(s, false); }
void BM_Grid_TriQuadratic_Warm(benchmark::State& s) { GridBench(s, true); }

// Gradients (the caches' default gradient mode is tri-quadratic) against the tree's own.
void BM_Tree64_Gradient(benchmark::State& state)
{
    Models& m = M();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& p : m.pointsTree) {
            float gx, gy, gz, v;
            // The value comes back through &v, and both it and gx go into the sum, so neither
            // output can be dropped.
            m.tree.Gradient(p.X(), p.Y(), p.Z(), gx, gy, gz, &v);
            sum += gx + v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(m.pointsTree.size()));
}
void BM_Grid_TriQuadraticGradient_Warm(benchmark::State& state)
{
    Models& m = M();
    Wml::AxisAlignedBox3f b;
    m.tree.FieldBounds(b);
    AdaptiveUniformGrid3D grid(1.0f);
    grid.SetVoxelSize(b, 128, true);
    float sum = 0.0f, gx, gy, gz, v;
    // Same untimed warm-up pass as GridBench, here for the gradient samples.
    for (const auto& p : m.pointsTree) grid.SampleTriQuadraticGradient(p.X(), p.Y(), p.Z(), &m.tree, gx, gy, gz, &v);
    for (auto _ : state) {
        for (const auto& p : m.pointsTree) {
            grid.SampleTriQuadraticGradient(p.X(), p.Y(), p.Z(), &m.tree, gx, gy, gz, &v);
            sum += gx + v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(m.pointsTree.size()));
}

BENCHMARK(BM_SumBlend64_Value);
BENCHMARK(BM_SumBlend64_Batch);
BENCHMARK(BM_Sweeps20_Value);
BENCHMARK(BM_Sweeps20_Batch);
BENCHMARK(BM_Tree64_Value);
BENCHMARK(BM_Tree64_Batch);
BENCHMARK(BM_Grid_TriLinear_Warm);
BENCHMARK(BM_Grid_TriQuadratic_Warm);
BENCHMARK(BM_Tree64_Gradient);
BENCHMARK(BM_Grid_TriQuadraticGradient_Warm);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) samples[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    // Median over repetitions (--benchmark_repetitions=N): the machine may be shared.
    double Time(const std::string& name)
    {
        auto it = samples.find(name);
        // Returns 0 when there are no samples, which ratio in main treats as missing.
        if (it == samples.end() || it->second.empty()) return 0.0;
        std::vector<double> v = it->second;
        // Works on a copy so the stored samples stay intact. With an even count the upper middle
        // is taken: four samples give index 2, the third smallest.
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> samples;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Exits on any flag that Initialize did not consume.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("4096 points per iteration in bricks of 4 x 4 x 4 (batches of 64); tree: min/max union of 4 Ricci blends of 4 sum/Barthe unions of 4 leaves\n");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* slow, const char* fast) {
        const double s = reporter.Time(slow), f = reporter.Time(fast);
        // Pairs with a side that was filtered out are skipped, since Time then returns 0.
        if (s > 0 && f > 0) std::printf("  %-26s / %-26s = %.2f\n", slow, fast, s / f);
    };
    std::printf("\nRatios (larger: the second is faster):\n");
    ratio("BM_SumBlend64_Value", "BM_SumBlend64_Batch");
    ratio("BM_Sweeps20_Value", "BM_Sweeps20_Batch");
    ratio("BM_Tree64_Value", "BM_Tree64_Batch");
    ratio("BM_Tree64_Value", "BM_Grid_TriLinear_Warm");
    ratio("BM_Tree64_Value", "BM_Grid_TriQuadratic_Warm");
    ratio("BM_Tree64_Gradient", "BM_Grid_TriQuadraticGradient_Warm");
    benchmark::Shutdown();
    return 0;
}
