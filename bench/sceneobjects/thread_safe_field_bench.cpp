// The scene lock's cost: the thread-safe root field against the root node itself, on the
// BlobTree benchmark's tree (64 primitives under 4 composition levels, built here through
// the factory as the program builds scenes), caches warm, at lattice points near the surface.
// Per point the field takes the lock for every value; a batch takes it once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/DiscreteScalarField2D.h"

using namespace vrkui_bt;
using Wml::Vector3f;

namespace {

// Owns the tree and the lattice points every benchmark evaluates; the constructor builds the
// scene, collects the points, then warms the caches.
class Scene {
public:
    Scene()
    {
        // The factory is built over the tree and then installed in it; root and field are only
        // taken once that link exists.
        factory = new BlobTreeFactory(&tree);
        tree.SetFactory(factory);
        root = factory->GetRootSceneObject()->GetRootNode();
        field = std::make_unique<ThreadSafeScalarField>(&tree, root);

        // One 32 × 32 template, shared by every sweep through the shared_ptr.
        auto disc = std::make_shared<vrkimplicit::DiscreteScalarField2D>(32, 32);
        disc->SetFieldBounds(Wml::AxisAlignedBox2f(-1.5f, 1.5f, -1.5f, 1.5f));
        for (unsigned j = 0; j < 32; ++j)
            for (unsigned i = 0; i < 32; ++i) {
                const float u = -1.5f + 3.0f * i / 31, w = -1.5f + 3.0f * j / 31;
                // A cubed falloff that is 1 at the centre and 0 wherever u² + 0.7 w² ≥ 2.2.
                const float t = std::max(0.0f, 1.0f - (u * u + 0.7f * w * w) / 2.2f);
                disc->SetValue(i, j, t * t * t);
            }

        // root → 4 sum blends → 16 unions → 32 sum blends → 64 leaves on a 4×4×4 lattice, in
        // Morton order: points, cylinders, blobby inflations and rounded extrusions.
        std::vector<BlobTreeNodeSceneObject*> parents;
        for (int i = 0; i < 4; ++i) {
            BlobTreeNodeSceneObject* blend = factory->CreateNode(nullptr, SO_SumBlend, -1);
            for (int j = 0; j < 4; ++j) {
                BlobTreeNodeSceneObject* u = factory->CreateNode(blend, SO_MinMaxUnion, -1);
                // 4 × 4 × 2 = 32 sum blends collected as leaf parents.
                for (int k = 0; k < 2; ++k) parents.push_back(factory->CreateNode(u, SO_SumBlend, -1));
            }
        }
        for (int code = 0; code < 64; ++code) {
            int ijk[3] = {0, 0, 0};
            for (int bit = 0; bit < 2; ++bit)
                for (int axis = 0; axis < 3; ++axis) ijk[axis] |= ((code >> (3 * bit + axis)) & 1) << bit;
            const Vector3f at(0.8f * ijk[0], 0.8f * ijk[1] + 0.1f * ijk[0], 0.8f * ijk[2]);
            const Wml::Frame3f frame(at, Vector3f(0.3f * (code % 3), 0.2f * (code % 5) - 0.4f, 1.0f));
            // Two consecutive codes share a parent, so each of the 32 sum blends gets exactly two
            // leaves.
            BlobTreeNodeSceneObject* parent = parents[code / 2];
            // code % 4 gives 16 points, 16 cylinders and 32 sweeps, half in sweep mode 1 and half
            // in mode 2.
            switch (code % 4) {
            case 0: {
                BlobTreeNodeSceneObject* p = factory->CreateNode(parent, SO_Point, -1);
                p->GetParameterList().Find("Radius")->SetFloatValue(0.38f + 0.01f * (code % 5));
                p->SetNodeFrame(frame);
                break;
            }
            case 1: {
                auto* c = static_cast<CylinderSceneObject*>(factory->CreateNode(parent, SO_Cylinder, -1));
                c->GetParameterList().Find("Length")->SetFloatValue(0.6f);
                c->GetParameterList().Find("Radius")->SetFloatValue(0.2f);
                c->SetNodeFrame(frame);
                break;
            }
            default: {
                auto* s = static_cast<CappedLinearSweepSceneObject*>(factory->CreateNode(parent, SO_CappedLinearSweep, -1));
                s->SetSweepTemplate(disc);
                s->EditField([&] {
                    s->GetSweep()->SetSweepMode(code % 4 == 2 ? 1 : 2);
                    s->GetSweep()->SetRadius(0.5f);
                    s->GetSweep()->SetHalfLength(0.2f);
                    s->GetSweep()->SetValue(0.5f);
                });
                s->SetNodeFrame(frame);
                break;
            }
            }
        }

        Wml::AxisAlignedBox3f box;
        root->SurfaceBounds(0.5f, box);
        const int n = 64;
        // Caching is off through FieldCacheManager while the lattice is scanned and is switched
        // back on before the warm-up pass.
        vrkbt::FieldCacheManager::Get().EnableCaching(false);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const int idx[3] = {i, j, k};
                    Vector3f q;
                    // Cell centres: index 0 lands at Min + extent / 128, half a cell inside the
                    // box.
                    for (int a = 0; a < 3; ++a) q[a] = box.Min[a] + (box.Max[a] - box.Min[a]) * (idx[a] + 0.5f) / n;
                    const float v = root->Value(q.X(), q.Y(), q.Z());
                    // Of the 64³ = 262,144 centres, only those valued strictly between 0.1 and 0.9
                    // are kept.
                    if (v > 0.1f && v < 0.9f) points.push_back(q);
                }
        vrkbt::FieldCacheManager::Get().EnableCaching(true);
        Evaluate(*root);  // warm every cache
    }

    // Takes the ScalarField interface so that the same loop times both the root node and the
    // thread-safe wrapper; the sum goes to DoNotOptimize.
    float Evaluate(vrkimplicit::ScalarField& f)
    {
        float sum = 0;
        for (const Vector3f& p : points) sum += f.Value(p.X(), p.Y(), p.Z());
        return sum;
    }
    // In batches of 64 points, as the polygonizers ask.
    float EvaluateBatched(vrkimplicit::ScalarField& f)
    {
        float sum = 0, values[64];
        for (std::size_t i = 0; i < points.size(); i += 64) {
            // Caps the last batch, e.g. 1,000 points give 15 batches of 64 and one of 40, so the
            // 64-entry buffer is never overrun.
            const std::size_t n = std::min<std::size_t>(64, points.size() - i);
            f.ValueBatch(&points[i], values, n);
            for (std::size_t k = 0; k < n; ++k) sum += values[k];
        }
        return sum;
    }

    BlobTreeSceneObject tree;
    BlobTreeFactory* factory;
    vrkbt::RootNode* root;
    std::unique_ptr<ThreadSafeScalarField> field;
    std::vector<Vector3f> points;
};

Scene& TheScene()
{
    // Built on first call and shared by every benchmark and by main.
    static Scene* scene = new Scene();
    return *scene;
}

void BM_RootPerPoint(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) benchmark::DoNotOptimize(s.Evaluate(*s.root));
    // Items are lattice points, so the rate is points per second for each pass.
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
void BM_ThreadSafePerPoint(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) benchmark::DoNotOptimize(s.Evaluate(*s.field));
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
void BM_RootBatch(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) benchmark::DoNotOptimize(s.EvaluateBatched(*s.root));
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
void BM_ThreadSafeBatch(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) benchmark::DoNotOptimize(s.EvaluateBatched(*s.field));
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
// Alternating the peers in one run, with medians of five repetitions: the machine may be shared.
BENCHMARK(BM_RootPerPoint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThreadSafePerPoint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RootBatch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThreadSafeBatch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median time of each benchmark so that main can print the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Records only the median aggregate of each benchmark under its function name; main divides
    // these.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

template <class Pass>
double Seconds(Pass&& pass)
{
    // Times one pass with steady_clock; DoNotOptimize keeps the pass's result from being
    // discarded.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pass());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of many passes of each peer, the passes alternating so that both see the same
// machine load: on a shared machine the minimum is the figure least disturbed by others.
void PrintAlternatingRatios()
{
    Scene& s = TheScene();
    // Starts at 1e30 so the first pass of each peer becomes its minimum.
    double root = 1e30, safe = 1e30, rootBatch = 1e30, safeBatch = 1e30;
    // Each round runs all four passes in turn, 20 rounds in all.
    for (int round = 0; round < 20; ++round) {
        root = std::min(root, Seconds([&] { return s.Evaluate(*s.root); }));
        safe = std::min(safe, Seconds([&] { return s.Evaluate(*s.field); }));
        rootBatch = std::min(rootBatch, Seconds([&] { return s.EvaluateBatched(*s.root); }));
        safeBatch = std::min(safeBatch, Seconds([&] { return s.EvaluateBatched(*s.field); }));
    }
    std::printf("\nFastest of 20 alternating passes:\n");
    std::printf("  per point: thread-safe %.2f ms / root %.2f ms = %.3f (target <= 1.20)\n", safe * 1e3, root * 1e3,
                safe / root);
    std::printf("  batches:   thread-safe %.2f ms / root %.2f ms = %.3f (target <= 1.02)\n", safeBatch * 1e3,
                rootBatch * 1e3, safeBatch / rootBatch);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Exits with 1 if arguments remain that the benchmark library did not recognise.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The first TheScene call builds the scene here, before any benchmark runs, so construction
    // and cache warming stay out of the timings.
    std::printf("Tree: 64 primitives under 4 composition levels; %zu lattice points near the surface\n",
                TheScene().points.size());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* safe, const char* root, double target) {
        // Prints nothing if either median is missing or the root's median is zero.
        if (reporter.medians.count(safe) && reporter.medians.count(root) && reporter.medians[root] > 0)
            std::printf("  %-22s / %-16s = %.3f (target <= %.2f)\n", safe, root,
                        reporter.medians[safe] / reporter.medians[root], target);
    };
    std::printf("\nThread-safe field against the root (medians):\n");
    ratio("BM_ThreadSafePerPoint", "BM_RootPerPoint", 1.2);
    ratio("BM_ThreadSafeBatch", "BM_RootBatch", 1.02);
    // Runs after the benchmarks, on the same warm scene.
    PrintAlternatingRatios();
    benchmark::Shutdown();
    return 0;
}
