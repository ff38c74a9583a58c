// The auxiliary views' hot loops, each against its peer in the same run.
//  - Ray trace, 512 x 512, of bench/polygonize's N = 64 helix field: the whole thread pool
//    against one thread (the same image, checked bit for bit). Target: >= 5x on 8 cores.
//  - Field image, 1024 x 1024 on the X/Y plane over the field's bounds: rows through ValueBatch
//    split over the thread pool (what key "r" does) against one Value call per pixel on one
//    thread. Target: >= 3x on the program's field, the N = 64 helix built as a scene (64 points
//    under a sum blend, through the thread-safe root field); the raw helix field is printed
//    beside it, and so are the batched rows on one thread (the batch's own share) and whether
//    the one-thread and many-thread images are the same bit for bit.
// The two sides of each ratio alternate in every iteration, so both see the same machine load;
// the summary uses the fastest iteration of each side (the machine may be shared).
//
//   build/bench/rendering/bench_auxviews
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "auxviews/FieldSampling.h"
#include "auxviews/RayTracer.h"
#include "bench/polygonize/HelixField.h"
#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "sceneobjects/IParameter.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "wml/ExtendedWmlCamera.h"

using Wml::AxisAlignedBox3f;
using Wml::Vector3f;

namespace {

double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Pair {
    double fast = 1e30;  // the measured path's fastest iteration
    double peer = 1e30;  // its peer's fastest iteration
    void Add(double f, double p)
    {
        fast = std::min(fast, f);
        peer = std::min(peer, p);
    }
};

Pair g_rayTrace, g_sceneImage, g_helixImage, g_sceneSerial, g_helixSerial;
bool g_sameImage = true, g_sameFieldImages = true;

// Eye outside the helix looking at its middle, as a user would frame it.
Wml::ExtendedWmlCamera HelixCamera()
{
    Wml::ExtendedWmlCamera camera(512, 512);
    camera.SetViewPort(0, 0, 512, 512);
    camera.SetFrustum(30.0f, 1.0f, 0.1f, 100.0f);
    const Vector3f eye(3.0f, -3.2f, 1.6f), target(0.0f, 0.0f, -0.1f);
    Vector3f direction = target - eye;
    direction.Normalize();
    Vector3f left = Vector3f(0.0f, 0.0f, 1.0f).Cross(direction);
    left.Normalize();
    camera.SetTargetFrame(eye, left, direction.Cross(left), target);
    return camera;
}

void BM_RayTrace512(benchmark::State& state)
{
    benchfields::HelixField field(64);
    const Wml::ExtendedWmlCamera camera = HelixCamera();
    dravvel::RayTraceOptions all, one;
    one.maxThreads = 1;
    dravvel::RayTraceImage parallel, serial;
    bool parallelFirst = true;
    for (auto _ : state) {
        double p = 0, s = 0;
        if (parallelFirst) {
            p = Seconds([&] { dravvel::RayTrace(field, camera, all, parallel); });
            s = Seconds([&] { dravvel::RayTrace(field, camera, one, serial); });
        } else {
            s = Seconds([&] { dravvel::RayTrace(field, camera, one, serial); });
            p = Seconds([&] { dravvel::RayTrace(field, camera, all, parallel); });
        }
        parallelFirst = !parallelFirst;
        state.SetIterationTime(p);
        g_rayTrace.Add(p, s);
        g_sameImage = g_sameImage && parallel.colours.size() == serial.colours.size() &&
                      std::memcmp(parallel.colours.data(), serial.colours.data(),
                                  parallel.colours.size() * sizeof(Vector3f)) == 0;
    }
    int hits = 0;
    for (const Vector3f& c : serial.colours) hits += c[1] > 0.0f;
    state.counters["threads"] = vrkimplicit::ThreadCount();
    state.counters["hit_pixels"] = hits;
    state.counters["one/all"] = g_rayTrace.peer / g_rayTrace.fast;
}
BENCHMARK(BM_RayTrace512)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// The helix's 64 blobs as the program holds a scene: points made by the factory under a sum
// blend, read through the root's thread-safe field.
class HelixScene {
public:
    HelixScene()
    {
        using namespace vrkui_bt;
        factory = new BlobTreeFactory(&tree);
        tree.SetFactory(factory);
        field = std::make_unique<ThreadSafeScalarField>(&tree, factory->GetRootSceneObject()->GetRootNode());
        const benchfields::HelixField helix(64);
        BlobTreeNodeSceneObject* blend = factory->CreateNode(nullptr, SO_SumBlend, -1);
        for (int i = 0; i < 64; ++i) {
            BlobTreeNodeSceneObject* point = factory->CreateNode(blend, SO_Point, -1);
            point->GetParameterList().Find("Radius")->SetFloatValue(0.5f * helix.Radius());
            point->SetNodeFrame(Wml::Frame3f(helix.Centre(i)));
        }
    }
    vrkui_bt::BlobTreeSceneObject tree;
    vrkui_bt::BlobTreeFactory* factory = nullptr;  // owned by the tree
    std::unique_ptr<vrkui_bt::ThreadSafeScalarField> field;
};

// One Value call per pixel, in the field image's pixel order.
void SamplePerPoint(vrkimplicit::ScalarField& field, const AxisAlignedBox3f& box, int n, std::vector<float>& raw)
{
    const dravvel::FieldPlaneGrid grid(box, dravvel::FieldImagePlane::XY, n, n);
    raw.resize(std::size_t(n) * std::size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const Vector3f p = grid.Point(i, j);
            raw[std::size_t(j) * std::size_t(n) + std::size_t(i)] = field.Value(p[0], p[1], p[2]);
        }
}

void RunFieldImage(benchmark::State& state, vrkimplicit::ScalarField& field, Pair& pair, Pair& serialPair)
{
    constexpr int n = 1024;
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    std::vector<float> batched, values, serial, serialValues, single;
    auto batchRows = [&](std::vector<float>& raw, std::vector<float>& vals, int threads) {
        dravvel::SampleFieldPlane(field, box, dravvel::FieldImagePlane::XY, dravvel::FieldImageType::Value, n, n, raw,
                                  vals, threads);
    };
    batchRows(batched, values, 0);
    bool batchFirst = true;
    for (auto _ : state) {
        double b = 0, p = 0, s = 0;
        auto batch = [&] { batchRows(batched, values, 0); };
        auto oneThread = [&] { batchRows(serial, serialValues, 1); };
        auto perPoint = [&] { SamplePerPoint(field, box, n, single); };
        if (batchFirst) {
            b = Seconds(batch);
            s = Seconds(oneThread);
            p = Seconds(perPoint);
        } else {
            p = Seconds(perPoint);
            s = Seconds(oneThread);
            b = Seconds(batch);
        }
        batchFirst = !batchFirst;
        state.SetIterationTime(b);
        pair.Add(b, p);
        serialPair.Add(s, p);
        g_sameFieldImages = g_sameFieldImages && serial.size() == batched.size() &&
                            std::memcmp(serial.data(), batched.data(), serial.size() * sizeof(float)) == 0;
    }
    double worst = 0.0;
    for (std::size_t k = 0; k < batched.size(); ++k) worst = std::max(worst, double(std::fabs(batched[k] - single[k])));
    state.counters["max|batch-point|"] = worst;
    state.counters["threads"] = vrkimplicit::ThreadCount();
    state.counters["point/batch"] = pair.peer / pair.fast;
}

void BM_FieldImage1024Scene(benchmark::State& state)
{
    static HelixScene scene;
    RunFieldImage(state, *scene.field, g_sceneImage, g_sceneSerial);
}
BENCHMARK(BM_FieldImage1024Scene)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FieldImage1024Helix(benchmark::State& state)
{
    benchfields::HelixField field(64);
    RunFieldImage(state, field, g_helixImage, g_helixSerial);
}
BENCHMARK(BM_FieldImage1024Helix)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nfastest iterations (this machine may be shared with other work):\n");
    if (g_rayTrace.fast < 1e30)
        std::printf("ray trace 512x512, N = 64 helix: %d threads %.1f ms, one thread %.1f ms: %.2fx (target >= 5x on 8 "
                    "cores); images %s\n",
                    vrkimplicit::ThreadCount(), 1e3 * g_rayTrace.fast, 1e3 * g_rayTrace.peer,
                    g_rayTrace.peer / g_rayTrace.fast, g_sameImage ? "identical" : "DIFFER");
    auto printImage = [](const char* what, const Pair& pair, const Pair& serial, const char* target) {
        if (pair.fast >= 1e30) return;
        std::printf("field image 1024^2, %s: ValueBatch rows on %d threads %.1f ms, per point on one thread %.1f ms: "
                    "%.2fx%s; ValueBatch rows on one thread %.1f ms (%.2fx)\n",
                    what, vrkimplicit::ThreadCount(), 1e3 * pair.fast, 1e3 * pair.peer, pair.peer / pair.fast, target,
                    1e3 * serial.fast, serial.peer / serial.fast);
    };
    printImage("helix scene through the root field", g_sceneImage, g_sceneSerial, " (target >= 3x)");
    printImage("raw helix field", g_helixImage, g_helixSerial, "");
    if (g_sceneImage.fast < 1e30 || g_helixImage.fast < 1e30)
        std::printf("field images on one thread and on %d: %s\n", vrkimplicit::ThreadCount(),
                    g_sameFieldImages ? "identical" : "DIFFER");
    benchmark::Shutdown();
    return 0;
}
