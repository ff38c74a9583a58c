// The release of a 200-point closed stroke, from the gesture engine's release event to the
// rebuilt suggestion toolbar, on one thread: over an empty scene and over 16 balls (the
// stroke over 4 of them, nothing selected). Prints the stages (recognition, fit and contour,
// pick rays, rebuild), the evaluations per ray, and the ray casting with each shape searched
// only inside its own bounds against searching the root's whole bounds (the same hits).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sketch/CSketchManager.h"
#include "sketch/GestureEngine.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"
#include "wml/ExtendedWmlCamera.h"

namespace {

using Clock = std::chrono::steady_clock;
using V2 = Wml::Vector2<float>;

// Balls on a 4 x 4 grid under a root; each ball stands for its own scene object.
class GridScene : public dravvel::ISketchScene {
public:
    // m_root takes the address of m_union. This only works because m_union is declared first and
    // so is constructed first; reordering these members would hand the root an operator that is
    // not yet built.
    explicit GridScene(int side) : m_root(&m_union)
    {
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                // For side 4 the offsets are -1.2, -0.4, 0.4 and 1.2, so the grid is centred on
                // the origin in the plane z = 0.
                const float x = 0.8f * (float(i) - 0.5f * float(side - 1));
                const float y = 0.8f * (float(j) - 0.5f * float(side - 1));
                m_points.push_back(std::make_unique<vrkimplicit::Point>(Wml::Vector3f(x, y, 0.0f), 0.3f));
                // Ownership stays in the two vectors. Each node refers to its point, and the root
                // only receives a raw pointer to the node.
                m_nodes.push_back(std::make_unique<vrkbt::PointNode>(m_points.back().get()));
                m_root.AddChild(m_nodes.back().get());
            }
    }
    ~GridScene() override
    {
        // Members are destroyed in reverse order, so m_nodes goes before m_root. Detaching every
        // child first means the root never holds freed nodes.
        for (auto& node : m_nodes) m_root.RemoveChild(node.get());
    }
    boost::recursive_mutex& GetTreeLock() override { return m_lock; }
    vrkbt::RootNode* GetRootNode() override { return &m_root; }
    void GetSketchCandidates(std::vector<dravvel::SketchCandidate>& candidates) override
    {
        // Appends one candidate per ball, in grid order, to whatever the caller already holds.
        for (auto& node : m_nodes)
            candidates.push_back({reinterpret_cast<vrkui_bt::BlobTreeNodeSceneObject*>(node.get()), node.get()});
    }
    void SetCuttingPlane(const Wml::Frame3f&) override {}
    // The setter ignores its input, so callers always see that no cutting plane is set.
    bool GetCuttingPlane(Wml::Frame3f&) override { return false; }

private:
    vrkimplicit::MinMaxUnion m_union;
    vrkbt::RootNode m_root;
    std::vector<std::unique_ptr<vrkimplicit::Point>> m_points;
    std::vector<std::unique_ptr<vrkbt::PointNode>> m_nodes;
    boost::recursive_mutex m_lock;
};

// 200 points round the four middle balls of the grid (800 x 600 view, eye 5 units away).
std::vector<V2> ClosedStroke()
{
    std::vector<V2> points;
    for (int k = 0; k < 200; ++k) {
        // Divides by 199, so k = 199 lands on 2π and the last point repeats the first, which
        // closes the stroke.
        const double a = 2.0 * M_PI * k / 199.0;
        // The radius runs from 121 to 133 pixels with five wiggles, around the view centre (400,
        // 300).
        const double r = 127.0 + 6.0 * std::sin(5.0 * a);
        points.emplace_back(float(400.0 + r * std::cos(a)), float(300.0 + r * std::sin(a)));
    }
    return points;
}

vrkui::InputEvent Event(const V2& p, bool down, bool wasDown)
{
    vrkui::InputEvent e;
    // Pixels are rounded to the nearest integer. The pair leftDown / leftWasDown marks a press
    // (true, false), a drag (true, true) or a release (false, true).
    e.x = int(std::lround(p.X()));
    e.y = int(std::lround(p.Y()));
    e.leftDown = down;
    e.leftWasDown = wasDown;
    return e;
}

// scene is declared before manager, so it is destroyed after the manager that is bound to it.
struct Setup {
    Wml::ExtendedWmlCamera camera{800, 600};
    std::unique_ptr<GridScene> scene;
    dravvel::CSketchManager manager;
    vrkui::GestureEngine engine;
    int viewKey = 0;

    explicit Setup(int side)
    {
        camera.SetViewPort(0, 0, 800, 600);
        camera.SetFrustum(30.0f, 800.0f / 600.0f, 0.1f, 100.0f);
        camera.SetTargetFrame(Wml::Vector3f(0, 0, 5), Wml::Vector3f(-1, 0, 0), Wml::Vector3f(0, 1, 0),
                              Wml::Vector3f(0, 0, 0));
        // With side 0 the scene stays null, and the manager is bound to no scene at all.
        if (side > 0) scene = std::make_unique<GridScene>(side);
        manager.BindView(&viewKey, &camera, scene.get());
        engine.AddGestureListener(&manager);
    }
    // Press and drags up to the last point; the release is left to the caller.
    void DragAllButRelease(const std::vector<V2>& stroke)
    {
        // Clears strokes first so that each iteration's release finds exactly one stroke.
        manager.ClearStrokes();
        engine.OnInputEvent(Event(stroke.front(), true, false));
        for (size_t i = 1; i < stroke.size(); ++i) engine.OnInputEvent(Event(stroke[i], true, true));
    }
};

// side 0: empty scene; 4: 16 balls.
void BM_StrokeReleaseToToolbar(benchmark::State& state)
{
    // One setup serves every iteration. The hits counter reads only the last release's analysis.
    Setup setup(int(state.range(0)));
    const std::vector<V2> stroke = ClosedStroke();
    size_t buttons = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.DragAllButRelease(stroke);
        state.ResumeTiming();
        // Only the release is timed. It carries the stroke from the engine through the manager to
        // the rebuilt toolbar.
        setup.engine.OnInputEvent(Event(stroke.back(), false, true));
        buttons = setup.manager.GetSuggestionToolbar()->GetItems().size();
    }
    state.counters["buttons"] = double(buttons);
    state.counters["hits"] = double(std::count_if(setup.manager.GetAnalysis().strokeSamples.begin(),
                                                  setup.manager.GetAnalysis().strokeSamples.end(),
                                                  [](const dravvel::SketchSample& s) { return s.IsHit(); }));
}
BENCHMARK(BM_StrokeReleaseToToolbar)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double Milliseconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The stages of one release over 16 balls, each the median of repeated runs.
void PrintStages()
{
    Setup setup(4);
    const std::vector<V2> stroke = ClosedStroke();
    constexpr int kRuns = 15;
    std::vector<double> recognise, fit, rays, rebuild, within, whole;
    std::uint64_t evaluations = 0, rayCount = 0;
    bool sameHits = true;
    for (int run = 0; run < kRuns; ++run) {
        vrkui::GestureStroke gesture;
        for (const V2& p : stroke) gesture.AddPoint(p, true);
        auto t0 = Clock::now();
        // Short-circuits at the first recogniser that answers yes, so the time depends on which
        // one matches.
        const bool recognised = gesture.IsTap() || gesture.IsLine() || gesture.IsVGesture() || gesture.IsScribble();
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(recognised);
        recognise.push_back(Milliseconds(t0, t1));

        setup.manager.ClearStrokes();
        vrksketch::StrokeFactory& factory = setup.manager.GetStrokeFactory();
        t0 = Clock::now();
        factory.BeginNewStroke();
        // Feeds all but the last point, since that point repeats the first.
        for (size_t i = 0; i + 1 < stroke.size(); ++i) factory.AddStrokeVertex(stroke[i]);
        factory.EndStroke();
        // The contour is built here and timed, and its result is discarded.
        factory.GetCurrentPolyLine();
        t1 = Clock::now();
        fit.push_back(Milliseconds(t0, t1));

        setup.manager.SetSearchWithinCandidateBounds(true);
        const std::uint64_t e0 = setup.manager.GetEvaluationCount(), r0 = setup.manager.GetRayCount();
        t0 = Clock::now();
        setup.manager.AnalyseStrokes();
        t1 = Clock::now();
        // Evaluations and rays are differences of cumulative counters, so they hold only the last
        // run's counts.
        evaluations = setup.manager.GetEvaluationCount() - e0;
        rayCount = setup.manager.GetRayCount() - r0;
        rays.push_back(Milliseconds(t0, t1));
        within.push_back(rays.back());
        // A copy is needed because the second AnalyseStrokes overwrites the analysis that again
        // refers to.
        const std::vector<dravvel::SketchSample> samples = setup.manager.GetAnalysis().strokeSamples;

        t0 = Clock::now();
        // The rebuild uses the analysis from the within-bounds search.
        setup.manager.RebuildSuggestions();
        t1 = Clock::now();
        rebuild.push_back(Milliseconds(t0, t1));

        setup.manager.SetSearchWithinCandidateBounds(false);
        t0 = Clock::now();
        setup.manager.AnalyseStrokes();
        t1 = Clock::now();
        whole.push_back(Milliseconds(t0, t1));
        const auto& again = setup.manager.GetAnalysis().strokeSamples;
        // Hits are compared pairwise over the shorter list, and the sizes are checked separately
        // after the loop.
        for (size_t i = 0; i < samples.size() && i < again.size(); ++i)
            sameHits = sameHits && samples[i].hitObject == again[i].hitObject;
        sameHits = sameHits && samples.size() == again.size();
    }
    // Takes a copy and sorts it. With 15 runs, index 7 is the true median.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("\nStages of one release over 16 balls (medians of %d runs):\n", kRuns);
    std::printf("  recognition        %8.3f ms\n", median(recognise));
    std::printf("  fit and contour    %8.3f ms\n", median(fit));
    std::printf("  pick rays          %8.3f ms  (%llu rays, %.0f evaluations per ray)\n", median(rays),
                static_cast<unsigned long long>(rayCount), rayCount ? double(evaluations) / double(rayCount) : 0.0);
    std::printf("  rebuild            %8.3f ms\n", median(rebuild));
    // A ratio below 1 means searching each shape's own bounds is faster. Example: 0.8 ms against
    // 2.0 ms gives 0.400.
    std::printf("Pick rays, each shape searched in its own bounds: %.3f ms; in the root's bounds: %.3f ms; "
                "ratio %.3f (same hits: %s)\n",
                median(within), median(whole), median(within) / median(whole), sameHits ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv)
{
    // The options dialog is a widget: without a display, Qt's off-screen platform hosts it.
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application is created before any benchmark, so widgets built while a release is handled
    // have one. It lives until main returns.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Runs after the benchmarks with its own 16-ball setup.
    PrintStages();
    benchmark::Shutdown();
    return 0;
}
