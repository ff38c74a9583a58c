// A tool drag on the surface benchmark's helix of 64 blobs (root -> sum blend -> 64 points,
// cell 0.0125, bounded marching cubes), built as scene objects by the scene manager:
//  - one drag step through Tool3DManager::OnInputEvent (a synthetic left drag on the middle
//    blob's X handle, back and forth) followed by the surface update, against the bare move of
//    the blob by the same vector followed by the same update. Target: the tool adds <= 5 %.
//  - PickShape: time per pick through the helix, and the root evaluations its intersection
//    search makes (counted by running the same query through a counting view of the root).
// Ratios use the fastest iteration of each benchmark (the machine may be shared).
//
//   build/bench/scene/bench_scene
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/PrimitiveSceneObjects.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "scene/CSceneManager.h"
#include "surface/CSurfaceManager.h"
#include "tools/LocalRotationTool3D.h"
#include "tools/LocalTranslationTool3D.h"
#include "tools/Tool3DManager.h"
#include "vrkblobtree/RootNode.h"
#include "wml/ExtendedWmlCamera.h"

using Wml::Vector3f;

namespace {

constexpr float kCell = 0.0125f;
constexpr int kBlobs = 64;

// The scene, its surface manager and a view-like tool set-up on a 640 x 480 camera.
struct HelixScene {
    Wml::ExtendedWmlCamera camera{640, 480};
    vrkui::LocalTranslationTool3D translation;
    vrkui::LocalRotationTool3D rotation;
    vrkui::Tool3DManager tools;
    dravvel::CSceneManager scene;
    dravvel::CSurfaceManager surface;
    vrkui_bt::BlobTreeNodeSceneObject* middle = nullptr;

    HelixScene()
    {
        camera.SetTargetFrame({0, 0, 5}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 0});
        camera.SetFrustum(30.0f, 640.0f / 480.0f, 0.1f, 100.0f);
        tools.SetCamera(&camera);
        tools.AddTool(&translation);
        tools.AddTool(&rotation);
        tools.SelectTool("Translation3D");
        scene.SetToolManager(&tools);
        tools.AddToolActionListener(&scene);
        scene.AddChangeListener(&surface);
        auto* blend = scene.CreateNode(vrkui_bt::SO_SumBlend, scene.GetRootSceneObject());
        for (int i = 0; i < kBlobs; ++i) {
            const float t = 15.0f * i / 63.0f;
            auto* point = static_cast<vrkui_bt::PointSceneObject*>(scene.CreateNode(vrkui_bt::SO_Point, blend));
            point->Translate(Vector3f(0.6f * std::cos(0.7f * t), 0.6f * std::sin(0.7f * t), -0.9f + 0.12f * t), false);
            point->EditNode([point] { point->GetPointNode()->SetSize(0.454202f * 0.304f); });
            if (i == kBlobs / 2 - 1) middle = point;
        }
        surface.GetSettings().cellSize = kCell;
        surface.GetSettings().algorithm = dravvel::CSurfaceManager::BoundedMarchingCubes;
        surface.AddBlobTree(scene.GetRootNode());
        Update();
        scene.SelectOnly(middle);
    }
    ~HelixScene()
    {
        surface.RemoveBlobTree(scene.GetRootNode());
        scene.RemoveChangeListener(&surface);
        tools.RemoveToolActionListener(&scene);
        tools.ClearTargets();
    }
    void Update()
    {
        std::vector<dravvel::TreeSurface*> surfaces;
        surface.GetSurfaces(surfaces);
    }
    // The window pixel (row from the bottom) over the active tool's X handle.
    void HandlePixel(int& x, int& y)
    {
        vrkui::ToolSpace space;
        space.Compute(camera, tools.GetActiveTool()->GetFrame().Origin());
        const Vector3f p = space.position + space.orientation * Vector3f(75, 0, 0);
        x = int(std::lround(p.X() * space.depth / -p.Z() + 320.0f));
        y = int(std::lround(p.Y() * space.depth / -p.Z() + 240.0f - 1.0f));
    }
};

// Root evaluations of a query, counted.
class CountingField : public vrkimplicit::ScalarField {
public:
    explicit CountingField(vrkimplicit::ScalarField& inner) : m_inner(inner) {}
    float Value(float x, float y, float z) override
    {
        ++count;
        return m_inner.Value(x, y, z);
    }
    void ValueBatch(const Vector3f* points, float* values, std::size_t n) override
    {
        count += n;
        m_inner.ValueBatch(points, values, n);
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { m_inner.FieldBounds(box); }
    std::size_t count = 0;

private:
    vrkimplicit::ScalarField& m_inner;
};

std::map<std::string, double>& Best()
{
    static std::map<std::string, double> best;
    return best;
}

template <class Fn>
double TimeLoop(benchmark::State& state, Fn&& fn)
{
    double best = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

HelixScene& Scene()
{
    static HelixScene scene;
    return scene;
}

// Drag steps alternate between two pixels 6 apart, so the blob moves back and forth.
void BM_ToolDragStep(benchmark::State& state)
{
    HelixScene& s = Scene();
    int x = 0, y = 0;
    s.HandlePixel(x, y);
    if (s.tools.OnInputEvent({0, x, y, true, false}) != vrkui::INPUT_CAPTURE) {
        state.SkipWithError("the handle was not hit");
        return;
    }
    bool there = false;
    Best()["tool"] = TimeLoop(state, [&] {
        s.tools.OnInputEvent({0, there ? x : x + 6, y, true, true});
        there = !there;
        s.Update();
    });
    s.tools.OnInputEvent({0, x, y, false, true});
}
BENCHMARK(BM_ToolDragStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same displacement applied straight to the blob.
void BM_BareMoveStep(benchmark::State& state)
{
    HelixScene& s = Scene();
    int x = 0, y = 0;
    s.HandlePixel(x, y);
    const Vector3f start = s.middle->GetFrame().Origin();
    s.tools.OnInputEvent({0, x, y, true, false});
    s.tools.OnInputEvent({0, x + 6, y, true, true});
    s.tools.OnInputEvent({0, x + 6, y, false, true});
    const Vector3f step = s.middle->GetFrame().Origin() - start;
    s.middle->Translate(start, false);
    s.Update();
    bool there = false;
    Best()["bare"] = TimeLoop(state, [&] {
        s.middle->Translate(there ? -step : step, true);
        there = !there;
        s.Update();
    });
}
BENCHMARK(BM_BareMoveStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PickShape(benchmark::State& state)
{
    HelixScene& s = Scene();
    const Vector3f centre = s.middle->GetFrame().Origin();
    const Wml::Ray3f ray(centre + Vector3f(0, 0, 5), Vector3f(0, 0, -1));
    Best()["pick"] = TimeLoop(state, [&] { benchmark::DoNotOptimize(s.scene.PickShape(ray)); });
    CountingField counting(*s.scene.GetRootNode());
    Vector3f hit;
    counting.FindIntersection(ray.Origin, ray.Direction, hit, nullptr, 0.0f, 0.5f, 10);
    Best()["pick evaluations"] = double(counting.count);
}
BENCHMARK(BM_PickShape)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto& b = Best();
    if (b.count("tool") && b.count("bare"))
        std::printf("drag step through the tool manager: %.3f ms against the bare move + update %.3f ms: +%.1f %% "
                    "(target <= 5 %%)\n",
                    b["tool"] * 1e3, b["bare"] * 1e3, (b["tool"] / b["bare"] - 1.0) * 100.0);
    if (b.count("pick"))
        std::printf("PickShape: %.1f us, %.0f root evaluations by its intersection search\n", b["pick"] * 1e6,
                    b["pick evaluations"]);
    benchmark::Shutdown();
    return 0;
}
