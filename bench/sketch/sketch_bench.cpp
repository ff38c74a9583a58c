// From a finished stroke to its template: the spline fit against a generic dense solve, row
// sampling against point evaluation, and each stage of stroke -> contour -> 128 x 128 template.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrksketch/PointSet.h"
#include "vrksketch/PolyLine.h"
#include "vrksketch/Stroke.h"
#include "wml/IntelThinPlateSpline2d.h"

namespace {

using Wml::Vector2f;
constexpr double kPi = 3.14159265358979323846;

// A wobbly closed stroke of about 200 vertices in a 1000 x 800 area.
std::vector<Vector2f> ClosedStroke()
{
    std::vector<Vector2f> p;
    // Runs k = 0..206, so 207 vertices: k = 200 closes the loop at angle 2π, and the last six
    // vertices go past the start, so the stroke's end overlaps its beginning.
    for (int k = 0; k <= 206; ++k) {
        const double a = 2.0 * kPi * k / 200.0;
        // The radius swings between 125 and 175 with three lobes per turn, which keeps the stroke
        // within x 325..675 and y 225..575 of the drawing area.
        const double r = 150.0 + 25.0 * std::sin(3.0 * a);
        p.emplace_back(500.0f + float(r * std::cos(a)), 400.0f + float(r * std::sin(a)));
    }
    return p;
}

// Feeds ClosedStroke into the factory as one stroke: drawing area first, then BeginNewStroke,
// every vertex and EndStroke. Each fixture here runs this before it reads strokes or the current
// polyline.
void Capture(vrksketch::StrokeFactory& f)
{
    const unsigned area[4] = {0, 0, 1000, 800};
    f.SetDrawingAreaSize(area);
    f.BeginNewStroke();
    for (const auto& v : ClosedStroke()) f.AddStrokeVertex(v);
    f.EndStroke();
}

// The stroke factory's constraint points for that stroke, as spline input.
struct Sites {
    // Parallel arrays with one entry per value point: its position x and y, its target value and
    // its smoothing. All four always have the same length.
    std::vector<double> x, y, v, s;
};
const Sites& StrokeSites()
{
    // The lambda runs once, on the first call. Both spline-fit benchmarks therefore fit the very
    // same sites, and capturing the stroke is never timed.
    static Sites sites = [] {
        vrksketch::StrokeFactory f;
        Capture(f);
        vrksketch::PointSet points;
        // Each stroke appends its value points to the one shared PointSet.
        for (auto* s : f.GetStrokes()) s->GetValuePoints(points);
        Sites out;
        for (const auto& p : points.GetPoints()) {
            out.x.push_back(p.position.X());
            out.y.push_back(p.position.Y());
            out.v.push_back(p.value);
            out.s.push_back(p.smoothing);
        }
        return out;
    }();
    return sites;
}

// The same regularised system as one bordered (n + 3) matrix, solved by a generic LU.
Eigen::VectorXd BorderedLU(const Sites& in)
{
    const Eigen::Index n = Eigen::Index(in.x.size());
    // Layout is n kernel rows and columns, then three border rows and columns for the affine terms
    // 1, x and y. The bottom-right 3 x 3 block and the border part of rhs stay zero, so the
    // weights must sum to zero and have no first moment in x or y.
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n + 3, n + 3);
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n + 3);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
            const double dx = in.x[i] - in.x[j], dy = in.y[i] - in.y[j];
            const double r2 = dx * dx + dy * dy;
            // Kernel r² log r, written as 0.5·r²·log(r²). The r2 > 0 test gives the limit 0 on the
            // diagonal and for coincident sites instead of log(0). Example: sites 2 apart give r2
            // = 4 and 0.5·4·ln 4 ≈ 2.77.
            a(i, j) = r2 > 0 ? 0.5 * r2 * std::log(r2) : 0.0;
        }
        // Smoothing goes on the diagonal only. With s = 0 the spline interpolates that site
        // exactly.
        a(i, i) += in.s[i];
        a(i, n) = a(n, i) = 1.0;
        a(i, n + 1) = a(n + 1, i) = in.x[i];
        a(i, n + 2) = a(n + 2, i) = in.y[i];
        rhs(i) = in.v[i];
    }
    // The zero block makes the matrix indefinite, so a generic partial-pivot LU is used. The
    // result holds n weights followed by the three affine coefficients.
    return a.partialPivLu().solve(rhs);
}

void BM_SplineFit_SubspaceCholesky(benchmark::State& state)
{
    const Sites& s = StrokeSites();
    for (auto _ : state) {
        // Building the spline is the fit. Each iteration builds a fresh one from the same cached
        // sites, and passing Success to DoNotOptimize keeps the construction from being dropped.
        Wml::IntelThinPlateSpline2d tps(int(s.x.size()), s.x.data(), s.y.data(), s.v.data(), s.s.data());
        benchmark::DoNotOptimize(tps.Success);
    }
    state.counters["sites"] = double(s.x.size());
}
BENCHMARK(BM_SplineFit_SubspaceCholesky)->Unit(benchmark::kMillisecond);

void BM_SplineFit_BorderedLU(benchmark::State& state)
{
    const Sites& s = StrokeSites();
    // The timed work includes assembling the dense (n + 3)² matrix as well as the LU solve.
    for (auto _ : state) benchmark::DoNotOptimize(BorderedLU(s));
    state.counters["sites"] = double(s.x.size());
}
BENCHMARK(BM_SplineFit_BorderedLU)->Unit(benchmark::kMillisecond);

// The template's spline: the contour's loop constraints plus the far ring, in [0, 3]^2.
const vrksketch::SketchField& TemplateSpline()
{
    static vrksketch::SketchField field;
    // The static bool ties the one-time fit to the first call, after the static field exists. Its
    // value is only read to discard it.
    static bool fitted = [] {
        vrksketch::StrokeFactory f;
        Capture(f);
        vrksketch::PolyLine poly = f.GetCurrentPolyLine();
        float scale, ox, oy;
        poly.ToUnitSquare(scale, ox, oy, nullptr);
        // Shifts the normalised contour by (1, 1) inside the [0, 3] square that the grid
        // benchmarks sample.
        poly.Translate(1, 1);
        vrksketch::PointSet points(0.454202f, 0.464202f, 0.444202f, 0.01f);
        poly.GenPointSet(points);
        poly.AddCircleConstraint(points, Vector2f(1.5f, 1.5f), 2.0f, 2.0f);
        return field.GenerateSketchField(points, true, 0.0001);
    }();
    (void)fitted;
    return field;
}

constexpr unsigned kGrid = 128;

void BM_TemplateGrid_SampleRow(benchmark::State& state)
{
    const auto& field = TemplateSpline();
    // Spacing for 128 samples that include both ends: 3 / 127 ≈ 0.0236, so index 127 lands on 3.0.
    const float d = 3.0f / (kGrid - 1);
    std::vector<double> row(kGrid);
    for (auto _ : state) {
        for (unsigned i = 0; i < kGrid; ++i) {
            // Fills one row of kGrid values at height i·d, starting at x = 0 with step d. A whole
            // grid is 128 such calls per iteration.
            field.SampleRow(0.0, i * d, row.data(), kGrid, d);
            benchmark::DoNotOptimize(row.data());
        }
    }
    // Counts every grid sample, so both grid benchmarks report throughput in the same unit: 16,384
    // per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kGrid * kGrid);
    state.counters["sites"] = double(field.GetSpline()->GetNumSites());
}
BENCHMARK(BM_TemplateGrid_SampleRow)->Unit(benchmark::kMillisecond);

void BM_TemplateGrid_PointValue(benchmark::State& state)
{
    const auto& field = TemplateSpline();
    const float d = 3.0f / (kGrid - 1);
    std::vector<double> row(kGrid);
    for (auto _ : state) {
        for (unsigned i = 0; i < kGrid; ++i) {
            // Evaluates the same coordinates as SampleRow one point at a time, so the printed
            // ratio compares equal work.
            for (unsigned j = 0; j < kGrid; ++j) row[j] = field.Value(double(j * d), double(i * d));
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGrid * kGrid);
}
BENCHMARK(BM_TemplateGrid_PointValue)->Unit(benchmark::kMillisecond);

// Stages of the path from a finished stroke to its template.
void BM_Path1_StrokeToContour(benchmark::State& state)
{
    for (auto _ : state) {
        // Only GetCurrentPolyLine is timed. Building the factory, capturing the stroke and
        // destroying the factory all run while timing is paused.
        state.PauseTiming();
        auto f = std::make_unique<vrksketch::StrokeFactory>();
        Capture(*f);
        state.ResumeTiming();
        benchmark::DoNotOptimize(f->GetCurrentPolyLine().GetNumVertices());
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Path1_StrokeToContour)->Unit(benchmark::kMillisecond);

void BM_Path2_ContourToTemplate128(benchmark::State& state)
{
    vrksketch::StrokeFactory f;
    Capture(f);
    const vrksketch::PolyLine poly = f.GetCurrentPolyLine();
    for (auto _ : state) {
        // The template is owned here and freed at the end of each iteration, so its deletion
        // counts toward the time.
        std::unique_ptr<vrkimplicit::DiscreteScalarField2D> t(
            poly.MakeImplicitFieldVariational(nullptr, 128, true, 0.01f));
        benchmark::DoNotOptimize(t.get());
    }
    state.counters["contour_vertices"] = double(poly.GetNumVertices());
}
BENCHMARK(BM_Path2_ContourToTemplate128)->Unit(benchmark::kMillisecond);

// Times stroke -> contour -> 128 x 128 template for strokes captured (untimed) by capture.
void TimeStrokeToTemplate(benchmark::State& state, void (*capture)(vrksketch::StrokeFactory&))
{
    size_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<vrksketch::StrokeFactory>();
        capture(*f);
        // Reports the vertex count the factory holds after EndStroke. Since the input is fixed,
        // every iteration gives the same value.
        vertices = f->GetStroke(0)->GetNumVertices();
        state.ResumeTiming();
        std::unique_ptr<vrkimplicit::DiscreteScalarField2D> t(
            f->GetCurrentPolyLine().MakeImplicitFieldVariational(nullptr, 128, true, 0.01f));
        benchmark::DoNotOptimize(t.get());
        state.PauseTiming();
        // The factory is freed while paused, but t is still destroyed inside the timed part at the
        // end of the body.
        f.reset();
        state.ResumeTiming();
    }
    state.counters["stroke_vertices"] = double(vertices);
}

void BM_Path_WholeStrokeToTemplate(benchmark::State& state)
{
    TimeStrokeToTemplate(state, Capture);
}
BENCHMARK(BM_Path_WholeStrokeToTemplate)->Unit(benchmark::kMillisecond);

// 100,000 mouse samples: twenty rounds of a trembling circle, captured as the program does.
void CaptureLong(vrksketch::StrokeFactory& f)
{
    const unsigned area[4] = {0, 0, 1000, 800};
    f.SetDrawingAreaSize(area);
    f.BeginNewStroke();
    for (int k = 0; k < 100000; ++k) {
        // Twenty turns over the 100,000 samples, so each turn takes 5,000 samples.
        const double a = 20.0 * 2.0 * kPi * k / 100000.0;
        // A tremble of at most one pixel, whose phase drifts with k so that no two turns are the
        // same.
        const double r = 150.0 + std::sin(37.0 * a + 0.01 * k);
        f.AddStrokeVertex(Vector2f(500.0f + float(r * std::cos(a)), 400.0f + float(r * std::sin(a))));
    }
    f.EndStroke();
}

void BM_Path_LongStrokeToTemplate(benchmark::State& state)
{
    TimeStrokeToTemplate(state, CaptureLong);
}
BENCHMARK(BM_Path_LongStrokeToTemplate)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratios can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the benchmark.
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            // With repetitions, the median aggregate overwrites the last repetition's time. Once a
            // name has a median, later plain runs cannot replace it.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times[name] = r.GetAdjustedRealTime();
                medians.insert(name);
            } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !medians.count(name)) {
                times[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Real time per iteration in each benchmark's unit, which is milliseconds for every benchmark
    // here.
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    // Runs are routed through the reporter so that times is filled before any ratio is printed.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* what, const char* slow, const char* fast) {
        // A line is printed only when both benchmarks ran (a filter can drop either) and the
        // faster one took a nonzero time. Example: 12 ms against 3 ms prints 4.00x.
        if (reporter.times.count(slow) && reporter.times.count(fast) && reporter.times[fast] > 0)
            std::printf("%-58s %6.2fx\n", what, reporter.times[slow] / reporter.times[fast]);
    };
    std::printf("\n");
    ratio("spline fit: bordered LU / subspace Cholesky", "BM_SplineFit_BorderedLU", "BM_SplineFit_SubspaceCholesky");
    ratio("128x128 grid: point evaluation / SampleRow", "BM_TemplateGrid_PointValue", "BM_TemplateGrid_SampleRow");
    if (reporter.times.count("BM_Path_WholeStrokeToTemplate"))
        std::printf("%-58s %6.2f ms (target well under 100 ms)\n", "stroke -> contour -> 128x128 template",
                    reporter.times["BM_Path_WholeStrokeToTemplate"]);
    if (reporter.times.count("BM_Path_LongStrokeToTemplate"))
        std::printf("%-58s %6.2f ms (target well under 100 ms)\n", "100,000-sample stroke -> 128x128 template",
                    reporter.times["BM_Path_LongStrokeToTemplate"]);
    // Compares the two inputs on the same path: 100,000 raw samples against the short closed
    // stroke.
    ratio("100,000-sample stroke / 200-vertex stroke", "BM_Path_LongStrokeToTemplate", "BM_Path_WholeStrokeToTemplate");
    benchmark::Shutdown();
    return 0;
}
