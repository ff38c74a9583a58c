// Scene files through the program's reader and writer: saving and reading scenes of 100 and
// 1,000 shapes (every sixth a sweep on its own 128 x 128 template, the rest points and
// cylinders) into an empty scene. Reading should grow linearly: the figure printed at the end
// is read(1,000) / read(100) (linear: 10; the target is at most 12) in the reading thread's CPU
// time, which other work on a shared machine does not stretch (a read runs on one thread), with
// the mean wall-clock reads beside it. It also counts, for one
// read of each size, the tree-structure notifications (each rebuilds the BlobTree editor) and
// the surface manager's change notices (the root tells them once, when the read is over; each
// marks the surface stale, and the next GetSurfaces meshes it once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/scenefiles/SweepTemplate.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "scene/CSceneManager.h"
#include "scenefiles/CSaveLoadManager.h"
#include "scenefiles/SceneManagerFileScene.h"
#include "surface/CSurfaceManager.h"
#include "surface/ISurfaceManagerListener.h"

namespace {

using dravvel::CSceneManager;

using benchscene::NewTemplate;

// The saved bytes of a scene of `count` shapes, made once per size.
const std::string& SavedScene(int count)
{
    static std::map<int, std::string> saved;
    std::string& bytes = saved[count];
    if (!bytes.empty()) return bytes;
    CSceneManager scene;
    for (int i = 0; i < count; ++i) {
        const Wml::Vector3f at(0.3f * float(i % 20), 0.3f * float((i / 20) % 20), 0.3f * float(i / 400));
        if (i % 6 == 5) {
            Wml::Frame3f frame;
            frame.Origin() = at;
            scene.CreateSweep(NewTemplate(), frame, false, 0.4f, 0.5f);
        } else {
            scene.CreateNode(i % 2 ? vrkui_bt::SO_Cylinder : vrkui_bt::SO_Point, scene.GetRootSceneObject())
                ->Translate(at, false);
        }
    }
    dravvel::SceneManagerFileScene files(scene);
    dravvel::CSaveLoadManager manager;
    manager.SetScene(&files);
    if (!manager.WriteToMemory(bytes)) std::fprintf(stderr, "saving failed\n");
    return bytes;
}

std::map<int, double> g_cpuRead, g_meanRead;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_Save(benchmark::State& state)
{
    const std::string& bytes = SavedScene(int(state.range(0)));
    CSceneManager scene;
    dravvel::SceneManagerFileScene files(scene);
    dravvel::CSaveLoadManager manager;
    manager.SetScene(&files);
    if (!manager.ReadFromMemory(bytes, false)) state.SkipWithError("read failed");
    std::string out;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(manager.WriteToMemory(out));
    }
    state.counters["bytes"] = double(out.size());
}

void BM_Read(benchmark::State& state)
{
    const std::string& bytes = SavedScene(int(state.range(0)));
    double seconds = 0.0, cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<CSceneManager>();
        dravvel::SceneManagerFileScene files(*scene);
        dravvel::CSaveLoadManager manager;
        manager.SetScene(&files);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        if (!manager.ReadFromMemory(bytes, false)) state.SkipWithError("read failed");
        cpu += ThreadSeconds() - cpuStart;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    g_cpuRead[int(state.range(0))] = cpu / double(state.iterations());
    g_meanRead[int(state.range(0))] = seconds / double(state.iterations());
}

BENCHMARK(BM_Save)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(100)->Arg(1000)->MinTime(2.0)->Unit(benchmark::kMillisecond);

struct Counter : IChangeListener, ISurfaceManagerListener {
    int trees = 0, surfaces = 0;
    void OnTreeStructureChanged() override { ++trees; }
    void OnSurfaceChanged() override { ++surfaces; }
};

void CountNotifications(int count)
{
    CSceneManager scene;
    dravvel::CSurfaceManager surfaces;
    surfaces.GetSettings().cellSize = 0.2f;
    surfaces.AddBlobTree(scene.GetRootNode());
    Counter counter;
    scene.AddChangeListener(&counter);
    surfaces.AddSurfaceListener(&counter);
    std::vector<dravvel::TreeSurface*> meshed;
    surfaces.GetSurfaces(meshed);  // the empty scene's surface is current
    counter.surfaces = 0;
    dravvel::SceneManagerFileScene files(scene);
    dravvel::CSaveLoadManager manager;
    manager.SetScene(&files);
    manager.ReadFromMemory(SavedScene(count), false);
    surfaces.GetSurfaces(meshed);
    std::printf("read of %d shapes: %d tree-structure notifications (editor rebuilds), %d surface change notices\n", count,
                counter.trees, counter.surfaces);
    scene.RemoveChangeListener(&counter);
    surfaces.RemoveSurfaceListener(&counter);
    surfaces.RemoveBlobTree(scene.GetRootNode());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_cpuRead.count(100) && g_cpuRead.count(1000)) {
        std::printf("read(1000) / read(100) = %.1f ms / %.2f ms CPU = %.2f (target: at most 12); wall clock %.1f ms / "
                    "%.2f ms = %.2f\n",
                    1e3 * g_cpuRead[1000], 1e3 * g_cpuRead[100], g_cpuRead[1000] / g_cpuRead[100], 1e3 * g_meanRead[1000],
                    1e3 * g_meanRead[100], g_meanRead[1000] / g_meanRead[100]);
    }
    CountNotifications(100);
    CountNotifications(1000);
    return 0;
}
