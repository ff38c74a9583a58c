// Polygonization speed. Reference field: f(p) = sum w(|p - c_i|), w(r) = (1 - r^2/R^2)^3, centres on
// the helix (0.6 cos 0.7t, 0.6 sin 0.7t, -0.9 + 0.12t); N = 16 (t = i, R = 0.45) and N = 64
// (t = 15i/63, R = 0.304). Peer in the same run: OpenVDB, dense sampling over the field bounds at
// the same spacing, copyFromDense, volumeToMesh, one thread. A summary of ratios follows the table;
// it uses the fastest iteration of each benchmark (the machine may be shared: the minimum is the
// least disturbed estimate, and both sides of every ratio are measured alike).
//
//   build-<dir>/bench/polygonize/bench_polygonize            (everything, about a minute)
//   build-<dir>/bench/polygonize/bench_polygonize --benchmark_filter=Update
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "vrkimplicit/ScalarField.h"
#include "bench/polygonize/HelixField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/CPortGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/DynamicGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

#if DRAVVEL_HAVE_OPENVDB
#include <openvdb/openvdb.h>
#include <openvdb/tools/Dense.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/global_control.h>
#endif

using namespace vrkimplicit;
using Wml::AxisAlignedBox3f;
using Wml::Vector3f;

namespace {

using benchfields::HelixField;

// Each cell halves the previous one. The benchmarks index this with range(1); OpenVDB runs only
// the first three.
const float kCells[] = {0.05f, 0.025f, 0.0125f, 0.00625f};

// Meanings depend on the key: in fieldcost entries, seconds is the time per value evaluation and
// gradients is the time per gradient, not counts.
struct Result {
    double seconds = 0.0;  // per iteration
    double values = 0.0, gradients = 0.0, vertices = 0.0, triangles = 0.0;
};
// Filled by the benchmarks while they run and read by PrintSummary afterwards. A later run with
// the same key overwrites the earlier one.
std::map<std::string, Result>& Results()
{
    static std::map<std::string, Result> r;
    return r;
}
// std::to_string prints six decimals, so 0.0125f becomes "0.012500". Keys match because both sides
// pass the same float constants.
std::string Key(const char* what, int n, float cell) { return std::string(what) + "/" + std::to_string(n) + "/" + std::to_string(cell); }

// Seconds of the fastest iteration.
template <class Fn>
double TimeLoop(benchmark::State& state, Fn&& fn)
{
    // The minimum over iterations, not the library's mean. If the loop never runs, this returns
    // the largest double.
    double best = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_Ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    const float cell = kCells[state.range(1)];
    HelixField field(n);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    GG4CSGPolygonizer3D p;
    TriangleMesh mesh;
    p.SetScalarField(&field);
    p.SetCellSize(box, cell);
    p.SetOutputMesh(&mesh);
    Result r;
    r.seconds = TimeLoop(state, [&] { p.Polygonize(); });
    r.values = double(p.GetEvaluationCounts().values);
    r.gradients = double(p.GetEvaluationCounts().gradients);
    r.vertices = mesh.GetNumVertices();
    r.triangles = mesh.GetNumTriangles();
    Results()[Key("ours", n, cell)] = r;
    state.counters["triangles"] = r.triangles;
    // Divides by the vertex count, so an empty mesh gives a non-finite counter.
    state.counters["evals/vertex"] = (r.values + r.gradients) / r.vertices;
}
// Every combination of N in {16, 64} and cell index 0..3: eight cases.
BENCHMARK(BM_Ours)->ArgsProduct({{16, 64}, {0, 1, 2, 3}})->MinTime(1.0)->Unit(benchmark::kMillisecond);

#if DRAVVEL_HAVE_OPENVDB
void BM_OpenVDB(benchmark::State& state)
{
    const int n = int(state.range(0));
    const float cell = kCells[state.range(1)];
    HelixField field(n);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        // One extra lattice index beyond each bound, where HelixField returns 0 because points
        // outside its bounds find no bucket, so the sampled surface closes.
        lo[a] = int(std::floor(box.Min[a] / cell)) - 1;
        hi[a] = int(std::ceil(box.Max[a] / cell)) + 1;
    }
    std::size_t tris = 0;
    Result r;
    std::vector<Vector3f> row;
    r.seconds = TimeLoop(state, [&] {
        openvdb::CoordBBox bb(openvdb::Coord(lo[0], lo[1], lo[2]), openvdb::Coord(hi[0], hi[1], hi[2]));
        // Allocation, sampling, conversion and meshing are all inside the timed lambda, as our
        // Polygonize is. In LayoutZYX, z varies fastest, so one (i, j) row of nz z-samples is
        // contiguous, and ValueBatch writes straight into the dense buffer at that row's offset.
        openvdb::tools::Dense<float, openvdb::tools::LayoutZYX> dense(bb, 0.0f);
        const int nz = hi[2] - lo[2] + 1;
        row.resize(nz);
        for (int i = lo[0]; i <= hi[0]; ++i) {
            for (int j = lo[1]; j <= hi[1]; ++j) {
                for (int k = 0; k < nz; ++k) row[k] = Vector3f(i * cell, j * cell, (lo[2] + k) * cell);
                float* out = dense.data() + dense.coordToOffset(openvdb::Coord(i, j, lo[2]));
                field.ValueBatch(row.data(), out, nz);
            }
        }
        auto grid = openvdb::FloatGrid::create(0.0f);
        openvdb::tools::copyFromDense(dense, *grid, 0.0f);
        std::vector<openvdb::Vec3s> points;
        std::vector<openvdb::Vec3I> triangles;
        std::vector<openvdb::Vec4I> quads;
        // Extracts the 0.5 isosurface; each quad counts as two triangles.
        openvdb::tools::volumeToMesh(*grid, points, triangles, quads, 0.5);
        tris = triangles.size() + 2 * quads.size();
    });
    r.triangles = double(tris);
    Results()[Key("openvdb", n, cell)] = r;
    state.counters["triangles"] = r.triangles;
}
BENCHMARK(BM_OpenVDB)->ArgsProduct({{16, 64}, {0, 1, 2}})->MinTime(1.0)->Unit(benchmark::kMillisecond);
#endif

// Cost of one evaluation near the surface, to split our time into evaluations and bookkeeping:
// at the mesh's vertices moved along their normals by up to about one cell, since corners and
// first probes lie that far from the surface (and deeper inside overlapping blobs, where the
// field costs more, on coarse cells).
void BM_FieldCost(benchmark::State& state)
{
    const int n = int(state.range(0));
    const float cell = kCells[state.range(1)];
    HelixField field(n);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    GG4CSGPolygonizer3D p;
    TriangleMesh mesh;
    p.SetScalarField(&field);
    p.SetCellSize(box, cell);
    p.SetOutputMesh(&mesh);
    p.Polygonize();
    std::vector<Vector3f> points;
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        Vector3f v, nrm;
        mesh.GetVertex(i, v, &nrm);
        // Offsets of 0.32 * cell * (i % 7 - 3) cycle through -0.96 to +0.96 cells: i = 0 gives
        // -0.96 cell, and i = 3 stays on the vertex.
        points.push_back(v + nrm * (0.32f * cell * float(int(i % 7) - 3)));
    }
    std::vector<float> out(points.size());
    Result r;
    // Dividing by the point count turns the fastest batch time into seconds per evaluation.
    r.seconds = TimeLoop(state, [&] { field.ValueBatch(points.data(), out.data(), points.size()); }) / double(points.size());
    // The gradient pass runs once, outside the benchmark loop, so it is a single measurement, not
    // a minimum.
    const auto t0 = std::chrono::steady_clock::now();
    float sink = 0.0f;
    for (const Vector3f& q : points) {
        float gx, gy, gz;
        field.Gradient(q[0], q[1], q[2], gx, gy, gz, nullptr);
        sink += gx;
    }
    benchmark::DoNotOptimize(sink);
    r.gradients = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(points.size());
    Results()[Key("fieldcost", n, cell)] = r;
    state.counters["ns/eval"] = r.seconds * 1e9;
    state.counters["ns/gradient"] = r.gradients * 1e9;
}
BENCHMARK(BM_FieldCost)->ArgsProduct({{16, 64}, {0, 1, 2, 3}});

// Moving one blob at cell 0.0125: regional update against a full rebuild of the same scene.
void BM_MoveOneBlob(benchmark::State& state)
{
    // range(0) chooses 1 for the regional update or 0 for the full rebuild; range(1) is N.
    const bool update = state.range(0) == 1;
    const int n = int(state.range(1));
    HelixField field(n);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    DynamicGG4Polygonizer3D dyn;
    dyn.SetScalarField(&field);
    dyn.SetCellSize(box, 0.0125f);
    dyn.Polygonize(true);
    // Blob 7 for N = 16 and 31 for N = 64, the same blob CheckUpdateEqualsRebuild moves when N =
    // 16.
    const int blob = n / 2 - 1;
    const Vector3f home = field.Centre(blob);
    const Vector3f away = home + Vector3f(0.05f, -0.04f, 0.03f);
    bool there = false;
    Result r;
    r.seconds = TimeLoop(state, [&] {
        // Iterations alternate between home and away, so every step is a move of the same size and
        // the scene returns to its start after two.
        const Vector3f from = there ? away : home, to = there ? home : away;
        field.Move(blob, to);
        there = !there;
        // changed covers the blob's reach at both its old and new positions; bounds is read after
        // Move because Rebuild may have changed it.
        AxisAlignedBox3f changed(from, field.Radius());
        changed.Union(AxisAlignedBox3f(to, field.Radius()));
        AxisAlignedBox3f bounds;
        field.FieldBounds(bounds);
        if (update) dyn.UpdatePolygonize(changed, bounds);
        else dyn.Polygonize(true);
    });
    // Triangle and evaluation figures come from the state after the last iteration.
    r.triangles = dyn.GetMesh().GetNumTriangles();
    r.values = double(dyn.GetEvaluationCounts().values);
    Results()[Key(update ? "update" : "rebuild", n, 0.0125f)] = r;
    state.counters["triangles"] = r.triangles;
    state.counters["evaluations"] = r.values;
}
BENCHMARK(BM_MoveOneBlob)->ArgsProduct({{1, 0}, {16, 64}})->MinTime(1.0)->Unit(benchmark::kMillisecond);

// A small blob in a big box: continuation from the seed against the full polygonizer.
void BM_SmallInBigBox(benchmark::State& state)
{
    const bool continuation = state.range(0) == 1;
    HelixField field(1);  // one blob of radius 0.304
    // 8 units per side is 640 cells per axis at 0.0125, with the blob near one corner region.
    AxisAlignedBox3f box(-4, 4, -4, 4, -4, 4);
    std::unique_ptr<Polygonizer3D> p;
    if (continuation) p = std::make_unique<CPortGG4Polygonizer3D>();
    else p = std::make_unique<GG4CSGPolygonizer3D>();
    TriangleMesh mesh;
    p->SetScalarField(&field);
    p->SetCellSize(box, 0.0125f);
    p->SetOutputMesh(&mesh);
    Result r;
    r.seconds = TimeLoop(state, [&] { p->Polygonize(); });
    r.triangles = mesh.GetNumTriangles();
    // These keys carry no N or cell, since only one case exists.
    Results()[continuation ? "small-continuation" : "small-full"] = r;
    state.counters["triangles"] = r.triangles;
}
BENCHMARK(BM_SmallInBigBox)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

bool Has(const std::string& k) { return Results().count(k) > 0; }

void PrintSummary()
{
    auto& R = Results();
    std::printf("\nSummary (single thread)\n");
    for (int n : {16, 64}) {
        for (float cell : kCells) {
            const std::string ours = Key("ours", n, cell), vdb = Key("openvdb", n, cell), cost = Key("fieldcost", n, cell),
                              cost0125 = Key("fieldcost", n, 0.0125f);
            if (!Has(ours)) continue;
            const Result& o = R[ours];
            std::printf("N=%-2d cell %.5f: ours %8.2f ms, %7.0f triangles, %.2f evaluations/vertex (%.2f values + %.2f gradients)",
                        n, cell, o.seconds * 1e3, o.triangles, (o.values + o.gradients) / o.vertices, o.values / o.vertices,
                        o.gradients / o.vertices);
            if (Has(vdb)) std::printf(", OpenVDB %8.2f ms, ratio ours/OpenVDB %.3f", R[vdb].seconds * 1e3, o.seconds / R[vdb].seconds);
            if (Has(cost)) {
                // Total time minus the estimated cost of all value and gradient evaluations,
                // divided by triangles, gives microseconds per triangle.
                const double book = o.seconds - o.values * R[cost].seconds - o.gradients * R[cost].gradients;
                std::printf(", bookkeeping %.3f us/triangle", book / o.triangles * 1e6);
                // Exact float comparison holds because cell comes from kCells, which contains this
                // same constant.
                if (cell != 0.0125f && Has(cost0125)) {
                    const double at0125 = o.seconds - o.values * R[cost0125].seconds - o.gradients * R[cost0125].gradients;
                    std::printf(" (%.3f with the cell-0.0125 evaluation cost)", at0125 / o.triangles * 1e6);
                }
            }
            std::printf("\n");
        }
        for (int c = 1; c < 4; ++c) {
            const std::string a = Key("ours", n, kCells[c - 1]), b = Key("ours", n, kCells[c]);
            if (Has(a) && Has(b))
                std::printf("N=%-2d halving cell %.5f -> %.5f costs x%.2f\n", n, kCells[c - 1], kCells[c], R[b].seconds / R[a].seconds);
        }
    }
    for (int n : {16, 64})
        for (float cell : kCells)
            if (Has(Key("fieldcost", n, cell)))
                std::printf("field cost N=%d near the surface at cell %.5f: %.1f ns/evaluation, %.1f ns/gradient\n", n, cell,
                            R[Key("fieldcost", n, cell)].seconds * 1e9, R[Key("fieldcost", n, cell)].gradients * 1e9);
    if (Has(Key("ours", 16, 0.0125f)) && Has(Key("ours", 64, 0.0125f)))
        std::printf("N=64 / N=16 at cell 0.0125: x%.2f\n", R[Key("ours", 64, 0.0125f)].seconds / R[Key("ours", 16, 0.0125f)].seconds);
    for (int n : {16, 64}) {
        const std::string u = Key("update", n, 0.0125f), b = Key("rebuild", n, 0.0125f);
        if (Has(u) && Has(b))
            std::printf("move one blob (N=%d, cell 0.0125): update %.2f ms (%.0f evaluations), rebuild %.2f ms (%.0f), ratio %.3f\n", n,
                        R[u].seconds * 1e3, R[u].values, R[b].seconds * 1e3, R[b].values, R[u].seconds / R[b].seconds);
    }
    if (Has("small-continuation") && Has("small-full"))
        std::printf("small surface in a big box: continuation %.2f ms, full %.2f ms, ratio %.3f\n",
                    R["small-continuation"].seconds * 1e3, R["small-full"].seconds * 1e3,
                    R["small-continuation"].seconds / R["small-full"].seconds);
}

// The regional update must give the rebuild's mesh; checked once before timing.
void CheckUpdateEqualsRebuild()
{
    // Moves the same blob by the same offset as BM_MoveOneBlob does for N = 16. The updated mesh
    // and a fresh one are compared as sets of triangle positions, independent of vertex numbering
    // and triangle order.
    HelixField field(16);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    DynamicGG4Polygonizer3D dyn, fresh;
    dyn.SetScalarField(&field);
    dyn.SetCellSize(box, 0.0125f);
    dyn.Polygonize(true);
    const Vector3f from = field.Centre(7), to = from + Vector3f(0.05f, -0.04f, 0.03f);
    field.Move(7, to);
    AxisAlignedBox3f changed(from, field.Radius()), bounds;
    changed.Union(AxisAlignedBox3f(to, field.Radius()));
    field.FieldBounds(bounds);
    dyn.UpdatePolygonize(changed, bounds);
    fresh.SetScalarField(&field);
    fresh.SetCellSize(box, 0.0125f);
    fresh.Polygonize(true);
    auto set = [](const IMesh& m) {
        std::vector<std::array<float, 9>> out;
        for (unsigned t = 0; t < m.GetNumTriangles(); ++t) {
            unsigned v[3];
            m.GetTriangle(t, v[0], v[1], v[2]);
            Vector3f p[3];
            for (int k = 0; k < 3; ++k) m.GetVertex(v[k], p[k]);
            // Picks the index of the smallest vertex under Vector3f's operator<. Rotating to start
            // there keeps the winding, so only triangles with the same orientation compare equal;
            // the comparison below uses exact float equality.
            const int f = (p[1] < p[0] && p[1] < p[2]) ? 1 : (p[2] < p[0] ? 2 : 0);
            std::array<float, 9> a;
            for (int k = 0; k < 3; ++k)
                for (int d = 0; d < 3; ++d) a[3 * k + d] = p[(f + k) % 3][d];
            out.push_back(a);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::printf("update equals rebuild (same triangle set): %s\n", set(dyn.GetMesh()) == set(fresh.GetMesh()) ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv)
{
#if DRAVVEL_HAVE_OPENVDB
    openvdb::initialize();
    // Lasts until main returns, so OpenVDB's TBB work runs on one thread for every benchmark,
    // matching the single-thread summary.
    tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
#else
    std::printf("OpenVDB not available: peer figures left out\n");
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Prints its verdict before any timing and does not stop the run on a mismatch.
    CheckUpdateEqualsRebuild();
    benchmark::RunSpecifiedBenchmarks();
    // Reads Results after all benchmarks have finished; keys missing because of a filter are
    // skipped.
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
