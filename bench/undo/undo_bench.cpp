// The scene history on 64 primitives, 16 of them sweeps on their own 128 x 128 templates (and
// on 1,000 primitives for the snapshot time):
// - a snapshot after a one-parameter edit against writing the scene to memory (target <= 1.2);
// - counted bytes after 100 one-parameter edits against one full snapshot (target <= 2);
// - undoing a one-primitive move: every region the tree reports lies within the primitive's
//   old and new bounds as the move itself reported them (widened by the tree for its caches),
//   and the next polygonization computes cache samples <= 0.2 x as often
//   as one after dropping every cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/scenefiles/SweepTemplate.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "history/SceneHistory.h"
#include "scene/CSceneManager.h"
#include "scenefiles/CSaveLoadManager.h"
#include "scenefiles/SceneManagerFileScene.h"
#include "sceneobjects/IParameter.h"
#include "surface/CSurfaceManager.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/AdaptiveUniformGrid3D.h"

namespace {

using dravvel::CSceneManager;
using vrkui_bt::BlobTreeNodeSceneObject;

using benchscene::NewTemplate;

// Every fourth primitive a sweep, the others points and cylinders; the history starts after.
struct Scene {
    CSceneManager scene;
    std::vector<BlobTreeNodeSceneObject*> plain;  // points and cylinders
    int edits = 0;

    // Groups of eight under cached blends, as a modelled scene holds them.
    explicit Scene(int count)
    {
        BlobTreeNodeSceneObject* group = nullptr;
        for (int i = 0; i < count; ++i) {
            if (i % 8 == 0) {
                group = scene.CreateNode(vrkui_bt::SO_SumBlend, scene.GetRootSceneObject());
                static_cast<vrkbt::CompositionNode*>(group->GetNode())->EnableCaching(true);
            }
            const Wml::Vector3f at(0.5f * float(i % 8), 0.5f * float((i / 8) % 8), 0.5f * float(i / 64));
            if (i % 4 == 3) {
                Wml::Frame3f frame;
                frame.Origin() = at;
                scene.MoveNode(scene.CreateSweep(NewTemplate(), frame, false, 0.2f, 0.5f), group);
            } else {
                BlobTreeNodeSceneObject* shape =
                    scene.CreateNode(i % 2 ? vrkui_bt::SO_Cylinder : vrkui_bt::SO_Point, group);
                shape->Translate(at, false);
                plain.push_back(shape);
            }
        }
        scene.CommitHistory();
        scene.GetHistory().Reset();
    }
    // One parameter of one primitive changes.
    void Edit()
    {
        BlobTreeNodeSceneObject* shape = plain[std::size_t(edits) % plain.size()];
        const float radius = 0.2f + 0.001f * float(edits++ % 97);
        shape->GetParameterList().Find("Radius")->SetFloatValue(radius);
    }
};

std::map<int, double> g_snapshot, g_write;

void BM_SnapshotAfterOneEdit(benchmark::State& state)
{
    Scene s(int(state.range(0)));
    double seconds = 0.0;
    for (auto _ : state) {
        s.Edit();
        const auto start = std::chrono::steady_clock::now();
        s.scene.CommitHistory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_snapshot[int(state.range(0))] = seconds / double(state.iterations());
}

void BM_WriteSceneToMemory(benchmark::State& state)
{
    Scene s(int(state.range(0)));
    dravvel::SceneManagerFileScene files(s.scene);
    dravvel::CSaveLoadManager writer;
    writer.SetScene(&files);
    std::string bytes;
    double seconds = 0.0;
    for (auto _ : state) {
        s.Edit();
        const auto start = std::chrono::steady_clock::now();
        bytes.clear();
        benchmark::DoNotOptimize(writer.WriteToMemory(bytes));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_write[int(state.range(0))] = seconds / double(state.iterations());
}

BENCHMARK(BM_SnapshotAfterOneEdit)->Arg(64)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSceneToMemory)->Arg(64)->Arg(1000)->Unit(benchmark::kMillisecond);

void MemoryAfterEdits()
{
    Scene s(64);
    const std::size_t full = s.scene.GetHistory().GetCurrentStateBytes();
    for (int i = 0; i < 100; ++i) {
        s.Edit();
        s.scene.CommitHistory();
    }
    const std::size_t held = s.scene.GetHistory().GetMemoryBytes();
    std::printf("memory after 100 one-parameter edits: %zu bytes, one full snapshot %zu bytes: %.3f x (target <= 2)\n",
                held, full, double(held) / double(full));
}

struct Regions : vrkbt::RootNodeListener {
    std::vector<Wml::AxisAlignedBox3f> reported;
    void OnBlobTreeModified(vrkbt::BlobTreeNode*, const Wml::AxisAlignedBox3f& region) override
    {
        reported.push_back(region);
    }
};

std::uint64_t CacheSamples()
{
    std::uint64_t total = 0;
    for (vrkbt::FieldCache* cache : vrkbt::FieldCacheManager::Get().GetCaches())
        if (cache->GetGrid()) total += cache->GetGrid()->GetEvaluationCount();
    return total;
}

void UndoOfAMove()
{
    Scene s(64);
    dravvel::CSurfaceManager surfaces;
    surfaces.GetSettings().cellSize = 0.1f;
    vrkbt::RootNode* root = s.scene.GetRootNode();
    vrkbt::FieldCacheManager::Get().EnableCaching(true);
    surfaces.AddBlobTree(root);
    std::vector<dravvel::TreeSurface*> meshed;
    surfaces.GetSurfaces(meshed);

    BlobTreeNodeSceneObject* moved = s.plain[10];
    Wml::AxisAlignedBox3f oldBounds, newBounds;
    moved->GetNode()->FieldBounds(oldBounds);
    Regions regions;
    root->AddListener(&regions);
    moved->Translate({0.3f, 0.1f, 0.0f}, true);
    const std::vector<Wml::AxisAlignedBox3f> byTheMove = regions.reported;
    regions.reported.clear();
    s.scene.CommitHistory();
    moved->GetNode()->FieldBounds(newBounds);
    surfaces.GetSurfaces(meshed);

    s.scene.Undo();
    root->RemoveListener(&regions);
    // Beyond the union of the regions the move itself reported (the primitive's old and new
    // bounds, as the tree widens them for its caches).
    int beyond = 0;
    for (const auto& region : regions.reported)
        for (int k = 0; k < 3; ++k) {
            float low = std::min(oldBounds.Min[k], newBounds.Min[k]), high = std::max(oldBounds.Max[k], newBounds.Max[k]);
            for (const auto& own : byTheMove) {
                low = std::min(low, own.Min[k]);
                high = std::max(high, own.Max[k]);
            }
            if (region.Min[k] < low - 1e-5f || region.Max[k] > high + 1e-5f) ++beyond;
        }

    std::uint64_t before = CacheSamples();
    surfaces.GetSurfaces(meshed);
    const std::uint64_t local = CacheSamples() - before;
    for (vrkbt::FieldCache* cache : vrkbt::FieldCacheManager::Get().GetCaches()) cache->Invalidate();
    before = CacheSamples();
    surfaces.InvalidateAll();
    surfaces.GetSurfaces(meshed);
    const std::uint64_t full = CacheSamples() - before;
    std::printf("undo of a one-primitive move: %zu regions reported, %d sides beyond the move's own old and new regions (target 0)\n",
                regions.reported.size(), beyond);
    std::printf("cache samples for the next polygonization: %llu; after dropping every cache: %llu; %.3f x (target <= 0.2)\n",
                static_cast<unsigned long long>(local), static_cast<unsigned long long>(full),
                full ? double(local) / double(full) : 0.0);
    surfaces.RemoveBlobTree(root);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [count, snapshot] : g_snapshot)
        if (g_write.count(count))
            std::printf("%d primitives: snapshot %.3f ms, write to memory %.3f ms: %.3f x (target <= 1.2)\n", count,
                        1e3 * snapshot, 1e3 * g_write[count], snapshot / g_write[count]);
    MemoryAfterEdits();
    UndoOfAMove();
    benchmark::Shutdown();
    return 0;
}
