// Accepting a sketch until its mesh is ready, on one thread: a 200-point closed stroke is
// drawn (not timed), then the sketch action runs (template, frame, the scene manager's
// operation) and the surface manager polygonizes at its defaults (cell 0.1, marching cubes).
// Cases: a blobby sweep and a linear sweep on an empty scene, a cut into one shape, and a
// blend onto a shape of a 16-shape scene. Beside each, the peer: meshing the resulting scene
// again from scratch (what any edit of it costs). Prints the stages.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "assembly/SceneSketchAdapter.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "scene/CSceneManager.h"
#include "sketch/CSketchManager.h"
#include "sketch/GestureStroke.h"
#include "sketch/SketchActions.h"
#include "surface/CSurfaceManager.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "wml/ExtendedWmlCamera.h"

namespace {

using Clock = std::chrono::steady_clock;
using V2 = Wml::Vector2<float>;
using V3 = Wml::Vector3f;

double Milliseconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::vector<V2> Circle(const V2& centre, float radius)
{
    std::vector<V2> points;
    for (int i = 0; i <= 200; ++i) {
        const float a = 6.2831853f * float(i) / 200.0f;
        points.emplace_back(centre.X() + radius * std::cos(a), centre.Y() + radius * std::sin(a));
    }
    return points;
}

// A view's scene, surface and sketch managers on an 800 x 600 camera (eye on +Z, 5 out).
struct Setup {
    Setup() : camera(800, 600), adapter(scene)
    {
        camera.SetViewPort(0, 0, 800, 600);
        camera.SetFrustum(30.0f, 800.0f / 600.0f, 0.1f, 100.0f);
        camera.SetTargetFrame(V3(0, 0, 5), V3(-1, 0, 0), V3(0, 1, 0), V3(0, 0, 0));
        surface.AddBlobTree(scene.GetRootNode());
        scene.AddChangeListener(&sketch);
        sketch.BindView(this, &camera, &adapter);
    }
    ~Setup()
    {
        sketch.UnbindView(this);
        scene.RemoveChangeListener(&sketch);
        surface.RemoveBlobTree(scene.GetRootNode());
    }
    void Draw(const std::vector<V2>& points)
    {
        vrkui::GestureStroke stroke;
        for (const V2& p : points) stroke.AddPoint(p, true);
        sketch.OnStrokeGesture(&stroke);
    }
    // The pixel (y up) where the camera sees a world point on the plane z = 0.
    V2 PixelOf(float x, float y) const
    {
        const float perUnit = 300.0f / (5.0f * std::tan(15.0f * 3.14159265f / 180.0f));
        return V2(400.0f + x * perUnit, 299.0f + y * perUnit);
    }
    // Brings the mesh up to date; its triangle count.
    unsigned Mesh()
    {
        std::vector<dravvel::TreeSurface*> surfaces;
        surface.GetSurfaces(surfaces);
        return surfaces.empty() ? 0u : surfaces.front()->Mesh().GetNumTriangles();
    }

    Wml::ExtendedWmlCamera camera;
    dravvel::CSceneManager scene;
    dravvel::SceneSketchAdapter adapter;
    dravvel::CSurfaceManager surface;
    dravvel::CSketchManager sketch;
};

enum Case { BlobbyOnEmpty = 0, LinearOnEmpty = 1, CutIntoShape = 2, BlendInSixteen = 3 };

// The scene of a case, meshed, with the stroke drawn; returns the action to run.
int Prepare(Setup& setup, int which)
{
    const int shapes = which == CutIntoShape ? 1 : which == BlendInSixteen ? 16 : 0;
    const int side = shapes == 16 ? 4 : 1;
    for (int i = 0; i < shapes; ++i) {
        const float x = side == 1 ? 0.0f : 0.6f * (float(i % side) - 1.5f);
        const float y = side == 1 ? 0.0f : 0.6f * (float(i / side) - 1.5f);
        setup.Draw(Circle(setup.PixelOf(x, y), side == 1 ? 200.0f : 60.0f));
        setup.sketch.OnSketchAction(dravvel::BlobbySweep);
    }
    setup.scene.SetSelection({});
    setup.Mesh();
    if (which == BlobbyOnEmpty || which == LinearOnEmpty) {
        setup.Draw(Circle(setup.PixelOf(0.3f, 0.2f), 200.0f));
        return which == BlobbyOnEmpty ? dravvel::BlobbySweep : dravvel::LinearSweep;
    }
    if (which == CutIntoShape) {
        setup.Draw(Circle(setup.PixelOf(0.5f, 0.0f), 120.0f));
        return dravvel::CutFromSurface;
    }
    setup.Draw(Circle(setup.PixelOf(-0.9f, -0.9f), 50.0f));
    return dravvel::BlendSweepToSurface;
}

void BM_AcceptToMesh(benchmark::State& state)
{
    for (auto _ : state) {
        Setup setup;
        const int action = Prepare(setup, int(state.range(0)));
        const auto t0 = Clock::now();
        setup.sketch.OnSketchAction(action);
        benchmark::DoNotOptimize(setup.Mesh());
        const auto t1 = Clock::now();
        state.SetIterationTime(Milliseconds(t0, t1) / 1000.0);
    }
}
BENCHMARK(BM_AcceptToMesh)
    ->Arg(BlobbyOnEmpty)
    ->Arg(LinearOnEmpty)
    ->Arg(CutIntoShape)
    ->Arg(BlendInSixteen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void PrintStages()
{
    const char* names[] = {"blobby sweep, empty scene", "linear sweep, empty scene", "cut into a shape",
                           "blend onto a shape of 16"};
    constexpr int kRuns = 5;
    std::printf("\nAccept -> mesh ready, medians of %d runs (target 300 ms each):\n", kRuns);
    std::printf("  %-27s %9s %9s %9s %9s %9s %9s %7s %6s\n", "case", "template", "frame", "operation", "mesh", "total",
                "remesh", "ratio", "tris");
    for (int which = 0; which < 4; ++which) {
        std::vector<double> tpl, frame, op, mesh, total, remesh;
        bool made = true;
        unsigned triangles = 0;
        for (int run = 0; run < kRuns; ++run) {
            Setup setup;
            const int action = Prepare(setup, which);
            // The template and frame alone (the action builds its own again).
            auto t0 = Clock::now();
            Wml::AxisAlignedBox2f box;
            auto field = dravvel::BuildTemplate(setup.sketch.GetStrokeFactory(), box);
            auto t1 = Clock::now();
            Wml::Frame3f f;
            float w = 0, h = 0;
            const bool onSurface = action == dravvel::CutFromSurface || action == dravvel::BlendSweepToSurface;
            made = made && field && dravvel::ComputeSketchFrame(setup.camera, box,
                                                                onSurface ? &setup.sketch.GetAnalysis().strokeSamples
                                                                          : nullptr,
                                                                nullptr, f, w, h);
            auto t2 = Clock::now();
            tpl.push_back(Milliseconds(t0, t1));
            frame.push_back(Milliseconds(t1, t2));

            const size_t before = setup.scene.GetRootSceneObject()->GetChildren().size();
            t0 = Clock::now();
            setup.sketch.OnSketchAction(action);
            t1 = Clock::now();
            triangles = setup.Mesh();
            t2 = Clock::now();
            made = made && setup.sketch.GetStrokeFactory().GetNumStrokes() == 0 &&
                   (setup.scene.GetRootSceneObject()->GetChildren().size() == before + 1 || onSurface);
            op.push_back(std::max(0.0, Milliseconds(t0, t1) - tpl.back() - frame.back()));
            mesh.push_back(Milliseconds(t1, t2));
            total.push_back(Milliseconds(t0, t2));

            setup.surface.InvalidateAll();
            t0 = Clock::now();
            setup.Mesh();
            remesh.push_back(Milliseconds(t0, Clock::now()));
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("  %-27s %9.2f %9.3f %9.2f %9.2f %9.2f %9.2f %7.2f %6u%s\n", names[which], median(tpl),
                    median(frame), median(op), median(mesh), median(total), median(remesh),
                    median(total) / median(remesh), triangles, made ? "" : "  (NOT BUILT)");
    }
    std::printf("  (ratio: accept -> mesh against meshing the resulting scene again)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // The options dialog is a widget: without a display, Qt's off-screen platform hosts it.
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintStages();
    benchmark::Shutdown();
    return 0;
}
