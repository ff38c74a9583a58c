// The surface manager on a real BlobTree: the reference helix of 64 blobs (centres
// (0.6 cos 0.7t, 0.6 sin 0.7t, -0.9 + 0.12t), t = 15i/63, blob radius 0.304, summed by a blend
// node under the scene root) meshed at cell 0.0125.
//  - edit latency: move one blob by ±d (alternating) and ask for the surfaces, in bounded mode,
//    against the same move followed by a forced full rebuild (meshes checked equal first), and
//    in the default mode; at 1, 2, 4 and 8 threads;
//  - Quick Refine (5 R, 3 Z steps) against the full polygonization that made the mesh, at 1, 2,
//    4 and 8 threads;
//  - the first polygonization in this process against a warm one, and resident memory per
//    output vertex.
//  - full polygonization with 1, 2, 4 and 8 threads: bench/polygonize's N = 64 reference field at
//    cell 0.0125 (GG4CSGPolygonizer3D and DynamicGG4Polygonizer3D::Polygonize(true)) and this
//    BlobTree with its caches on (warm), output checked identical across the counts first.
// Ratios use the fastest iteration of each benchmark (the machine may be shared).
//
//   build/bench/surface/bench_surface
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/polygonize/HelixField.h"
#include "surface/CSurfaceManager.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/polygonizer/DynamicGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/mesh/OhtakeMeshOptimizer.h"

using dravvel::CSurfaceManager;
using dravvel::TreeSurface;
using Wml::AxisAlignedBox3f;
using Wml::Vector3f;

namespace {

// Cell edge length given to every manager and polygonizer here, so the meshes being timed and
// compared all come from the same grid spacing.
constexpr float kCell = 0.0125f;
// Wiggle moves the blob at index kBlobs / 2 - 1, which is 31.
constexpr int kBlobs = 64;

// root → sum blend → 64 points. A point of size s has its 0.5 surface at s and reaches 0 at
// s / 0.454202, so the reference radius R gives s = 0.454202 R.
struct HelixTree {
    // Declared before root, so it is constructed first and destroyed after the node that was given
    // its address.
    vrkimplicit::MinMaxUnion unionOp;
    vrkbt::RootNode root{&unionOp};
    vrkimplicit::SumBlend blendOp;
    vrkbt::SumBlendNode blend{&blendOp};
    // points owns the primitives and nodes only points at them; because members are destroyed in
    // reverse order, nodes goes before points.
    std::vector<std::unique_ptr<vrkimplicit::Point>> points;
    std::vector<std::unique_ptr<vrkbt::PointNode>> nodes;

    HelixTree()
    {
        for (int i = 0; i < kBlobs; ++i) {
            // t runs from 0 to 15 in 63 equal steps. At i = 0 the centre is (0.6, 0, -0.9); at i =
            // 63 the angle is 10.5 radians and z is -0.9 + 1.8 = 0.9.
            const float t = 15.0f * i / 63.0f;
            points.push_back(std::make_unique<vrkimplicit::Point>(
                Vector3f(0.6f * std::cos(0.7f * t), 0.6f * std::sin(0.7f * t), -0.9f + 0.12f * t), 0.454202f * 0.304f));
            nodes.push_back(std::make_unique<vrkbt::PointNode>(points.back().get()));
            blend.AddChild(nodes.back().get());
        }
        root.AddChild(&blend);
    }
    // The body runs before any member is destroyed, so the links between root, blend and the point
    // nodes are undone while all of them still exist.
    ~HelixTree()
    {
        root.RemoveChild(&blend);
        blend.ClearChildren();
    }
    // Moves the middle blob by d and back on alternate calls.
    void Wiggle(bool& there)
    {
        // Starting from there == false, calls alternate +d and -d. Every timed iteration is
        // therefore a real edit, and the tree switches between two shapes.
        const Vector3f d(0.05f, -0.04f, 0.03f);
        nodes[kBlobs / 2 - 1]->Translate(there ? -d : d, true);
        there = !there;
    }
};

// The fastest iteration in seconds and the triangle count of the mesh left after the loop. The
// count is a double so it can feed benchmark counters directly.
struct Result {
    double seconds = 0.0;
    double triangles = 0.0;
};
// A function-local static, so the benchmarks and PrintSummary share one map no matter when each
// first uses it.
std::map<std::string, Result>& Results()
{
    static std::map<std::string, Result> r;
    return r;
}
// Uses count because operator[] would insert an empty Result for a missing key.
bool Has(const std::string& k) { return Results().count(k) > 0; }

// Returns the minimum over all iterations, not the library's mean. If the state runs no
// iterations, the result is the largest double.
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

double Seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// front() requires at least one surface. Each manager here has exactly one BlobTree added. Asking
// for the surfaces after an edit is what the edit benchmarks time.
TreeSurface* Surface(CSurfaceManager& manager)
{
    std::vector<TreeSurface*> surfaces;
    manager.GetSurfaces(surfaces);
    return surfaces.front();
}

// Cell size and algorithm are set before the tree is added. The final Surface call builds the
// first mesh, so timed loops start from an existing surface.
void MakeManager(CSurfaceManager& manager, HelixTree& tree, bool bounded)
{
    manager.GetSettings().cellSize = kCell;
    manager.GetSettings().algorithm = bounded ? CSurfaceManager::BoundedMarchingCubes : CSurfaceManager::MarchingCubes;
    manager.AddBlobTree(&tree.root);
    Surface(manager);
}

// Builds a form that does not depend on vertex numbering or triangle order. Each triangle is
// rotated cyclically so that its least corner, by Vector3f's operator<, comes first; the rotation
// keeps the winding. The list is then sorted.
std::vector<std::array<float, 9>> TriangleSet(const vrkimplicit::IMesh& m)
{
    std::vector<std::array<float, 9>> out;
    for (unsigned t = 0; t < m.GetNumTriangles(); ++t) {
        unsigned v[3];
        m.GetTriangle(t, v[0], v[1], v[2]);
        Vector3f p[3];
        for (int k = 0; k < 3; ++k) m.GetVertex(v[k], p[k]);
        // Picks the index of the least corner. For corners (b, a, c) with a least, f = 1 and the
        // stored order is a, c, b, a rotation of the input.
        const int f = (p[1] < p[0] && p[1] < p[2]) ? 1 : (p[2] < p[0] ? 2 : 0);
        std::array<float, 9> a;
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d) a[3 * k + d] = p[(f + k) % 3][d];
        out.push_back(a);
    }
    // Sorting makes two meshes with the same triangles compare equal; duplicate triangles stay and
    // are counted.
    std::sort(out.begin(), out.end());
    return out;
}

// The bounded manager's mesh after an edit must be the rebuild's; checked once before timing.
bool CheckEditEqualsRebuild()
{
    HelixTree tree;
    CSurfaceManager manager;
    MakeManager(manager, tree, true);
    bool there = false;
    bool equal = true;
    // Four edits move the blob out and back twice. Once equal is false, && skips the remaining
    // comparisons, but the edits still run.
    for (int edit = 0; edit < 4; ++edit) {
        tree.Wiggle(there);
        TreeSurface* surface = Surface(manager);
        vrkimplicit::DynamicGG4Polygonizer3D fresh;
        AxisAlignedBox3f bounds;
        // Bounds are read again after each move, because moving the blob changes the field's
        // extent.
        tree.root.FieldBounds(bounds);
        fresh.SetCellSize(bounds, kCell);
        fresh.SetScalarField(&tree.root);
        fresh.Polygonize(true);
        equal = equal && TriangleSet(surface->Mesh()) == TriangleSet(fresh.GetMesh());
    }
    std::printf("bounded edit equals a rebuild: %s\n", equal ? "yes" : "NO");
    return equal;
}

// Resident set size in bytes.
double ResidentBytes()
{
    // The first two statm fields are the total size and the resident size, both in pages. If the
    // file cannot be opened or parsed, the result is 0 bytes.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The first full polygonization in this process (caches, allocator and pages cold), against
// the fastest of five later ones on a fresh tree.
void MeasureColdStart()
{
    // Read before any manager exists. The block's tree and manager are destroyed before
    // residentAfter is read, so the growth counts only memory that stays resident after them.
    const double residentBefore = ResidentBytes();
    double first = 0.0, warm = std::numeric_limits<double>::max();
    unsigned vertices = 0;
    {
        HelixTree tree;
        CSurfaceManager manager;
        manager.GetSettings().cellSize = kCell;
        manager.AddBlobTree(&tree.root);
        const auto t0 = std::chrono::steady_clock::now();
        vertices = Surface(manager)->Mesh().GetNumVertices();
        first = Seconds(t0);
    }
    const double residentAfter = ResidentBytes();
    // Each warm run uses a new tree and manager, so only process-wide state (allocator, pages,
    // code) is warm.
    for (int i = 0; i < 5; ++i) {
        HelixTree tree;
        CSurfaceManager manager;
        manager.GetSettings().cellSize = kCell;
        manager.AddBlobTree(&tree.root);
        const auto t0 = std::chrono::steady_clock::now();
        Surface(manager);
        warm = std::min(warm, Seconds(t0));
    }
    // std::max(1u, vertices) avoids dividing by zero if the mesh is empty.
    std::printf("first polygonization %.2f ms, warm %.2f ms, ratio %.2f (target <= 1.5); resident growth %.0f bytes per "
                "output vertex (%u vertices)\n",
                first * 1e3, warm * 1e3, first / warm, (residentAfter - residentBefore) / std::max(1u, vertices), vertices);
}

// The edit and refinement cases run at 1, 2, 4 and 8 threads (the last argument); results are
// stored under "<case>/<threads>".
const int kThreadCounts[] = {1, 2, 4, 8};

// Sets the pool's thread count for one benchmark and puts it back to 0 (the pool's default) on
// exit.
struct ThreadCountScope {
    explicit ThreadCountScope(int n) { vrkimplicit::SetThreadCount(n); }
    ~ThreadCountScope() { vrkimplicit::SetThreadCount(0); }
};

// For example, Key("edit-bounded", 4) gives "edit-bounded/4".
std::string Key(const char* name, int threads) { return std::string(name) + "/" + std::to_string(threads); }

// The default mode ("Marching Cubes") re-meshes the whole surface after every edit.
void BM_EditDefaultMode(benchmark::State& state)
{
    // Declared first, so the thread count is in force before the tree and manager are built and is
    // reset only after both are destroyed.
    const ThreadCountScope threads(int(state.range(0)));
    HelixTree tree;
    CSurfaceManager manager;
    MakeManager(manager, tree, false);
    bool there = false;
    Result r;
    r.seconds = TimeLoop(state, [&] {
        tree.Wiggle(there);
        Surface(manager);
    });
    // One more Surface call after the loop. Which of the two shapes it meshes depends on whether
    // the iteration count was odd or even.
    r.triangles = Surface(manager)->Mesh().GetNumTriangles();
    Results()[Key("edit-default", int(state.range(0)))] = r;
    state.counters["triangles"] = r.triangles;
}
BENCHMARK(BM_EditDefaultMode)->ArgsProduct({{1, 2, 4, 8}})->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_Edit(benchmark::State& state)
{
    // range(0) is 1 for the bounded case and 0 for the rebuild. Both use a bounded-mode manager,
    // so the rebuild works on the same TreeSurface.
    const bool bounded = state.range(0) == 1;
    const ThreadCountScope threads(int(state.range(1)));
    HelixTree tree;
    CSurfaceManager manager;
    MakeManager(manager, tree, true);
    bool there = false;
    TreeSurface* surface = Surface(manager);
    Result r;
    r.seconds = TimeLoop(state, [&] {
        tree.Wiggle(there);
        if (bounded) {
            Surface(manager);
        } else {
            // The rebuild path never goes through Surface. The surface's own polygonizer remeshes
            // everything, and its dirty box and up-to-date flag are reset by hand.
            surface->boundedPolygonizer.Polygonize(true);
            surface->dirtyBox.MakeEmpty();
            surface->upToDate = true;
        }
    });
    r.triangles = surface->Mesh().GetNumTriangles();
    Results()[Key(bounded ? "edit-bounded" : "edit-rebuild", int(state.range(1)))] = r;
    state.counters["triangles"] = r.triangles;
}
// Eight runs: {bounded, rebuild} × {1, 2, 4, 8} threads, stored as edit-bounded/n and
// edit-rebuild/n.
BENCHMARK(BM_Edit)->ArgsProduct({{1, 0}, {1, 2, 4, 8}})->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_FullPolygonization(benchmark::State& state)
{
    const ThreadCountScope threads(int(state.range(0)));
    HelixTree tree;
    CSurfaceManager manager;
    MakeManager(manager, tree, false);
    Result r;
    r.seconds = TimeLoop(state, [&] {
        // Forces a full remesh each iteration without changing the tree, so every iteration meshes
        // the same shape.
        manager.InvalidateAll();
        Surface(manager);
    });
    r.triangles = Surface(manager)->Mesh().GetNumTriangles();
    Results()[Key("polygonize", int(state.range(0)))] = r;
    state.counters["triangles"] = r.triangles;
}
BENCHMARK(BM_FullPolygonization)->ArgsProduct({{1, 2, 4, 8}})->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_QuickRefine(benchmark::State& state)
{
    const ThreadCountScope threads(int(state.range(0)));
    HelixTree tree;
    CSurfaceManager manager;
    MakeManager(manager, tree, false);
    // A copy of the manager's mesh. Every iteration restores it, so each refine starts from the
    // same polygonized mesh.
    const vrkimplicit::TriangleMesh original = Surface(manager)->mesh;
    vrkimplicit::TriangleMesh mesh;
    double best = std::numeric_limits<double>::max();
    for (auto _ : state) {
        // The copy runs untimed for the library. The own t0 is taken after ResumeTiming, so best
        // excludes it too.
        state.PauseTiming();
        mesh = original;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        // The optimizer is built on the fresh copy inside the timed part, so its setup counts
        // toward the Quick Refine time.
        vrkimplicit::OhtakeMeshOptimizer optimizer(mesh, 0.5f);
        optimizer.RFlow(tree.root, 5);
        optimizer.ZFlow(tree.root, 3);
        // Normals are recomputed from the field after the flows move the vertices; this is timed
        // too.
        mesh.ComputeNormalsFromField(tree.root);
        best = std::min(best, Seconds(t0));
    }
    Result r;
    r.seconds = best;
    r.triangles = mesh.GetNumTriangles();
    Results()[Key("quickrefine", int(state.range(0)))] = r;
    state.counters["triangles"] = r.triangles;
}
BENCHMARK(BM_QuickRefine)->ArgsProduct({{1, 2, 4, 8}})->MinTime(1.0)->Unit(benchmark::kMillisecond);

// Full polygonization on the thread pool. Cases: 0 the reference field with the CSG polygonizer,
// 1 the reference field with the dynamic one (rebuild), 2 the BlobTree (dynamic, caches warm).
const char* const kThreadCases[] = {"reference field, GG4CSGPolygonizer3D", "reference field, DynamicGG4 rebuild",
                                    "64-blob BlobTree, caches on, DynamicGG4 rebuild"};

// Holds both fields and both polygonizers. Only which decides what runs: 0 and 1 use field, 2 uses
// the tree's root. Case 0 writes into csgMesh, while the dynamic polygonizer keeps its own mesh.
struct ThreadCase {
    benchfields::HelixField field{64};
    HelixTree tree;
    vrkimplicit::GG4CSGPolygonizer3D csg;
    vrkimplicit::DynamicGG4Polygonizer3D dynamic;
    vrkimplicit::TriangleMesh csgMesh;
    int which;
    explicit ThreadCase(int w) : which(w)
    {
        // The cast gives the conditional's two operands the common type ScalarField*; RootNode*
        // and HelixField* alone have none.
        vrkimplicit::ScalarField* f = which == 2 ? static_cast<vrkimplicit::ScalarField*>(&tree.root) : &field;
        AxisAlignedBox3f box;
        f->FieldBounds(box);
        csg.SetScalarField(f);
        csg.SetCellSize(box, kCell);
        csg.SetOutputMesh(&csgMesh);
        dynamic.SetScalarField(f);
        dynamic.SetCellSize(box, kCell);
    }
    void Run()
    {
        if (which == 0) csg.Polygonize();
        else dynamic.Polygonize(true);
    }
    // The reference conditional needs the same common type, so csgMesh is cast to const IMesh&.
    const vrkimplicit::IMesh& Mesh() { return which == 0 ? static_cast<const vrkimplicit::IMesh&>(csgMesh) : dynamic.GetMesh(); }
};

// Concatenates the raw bytes of every position, normal and index in order. Equal strings mean
// bit-identical meshes with the same numbering, which is stricter than TriangleSet.
std::string MeshBits(const vrkimplicit::IMesh& mesh)
{
    std::string out;
    for (unsigned v = 0; v < mesh.GetNumVertices(); ++v) {
        Vector3f p, n;
        mesh.GetVertex(v, p, &n);
        out.append(reinterpret_cast<const char*>(&p), sizeof p).append(reinterpret_cast<const char*>(&n), sizeof n);
    }
    for (unsigned t = 0; t < mesh.GetNumTriangles(); ++t) {
        unsigned tri[3];
        mesh.GetTriangle(t, tri[0], tri[1], tri[2]);
        out.append(reinterpret_cast<const char*>(tri), sizeof tri);
    }
    return out;
}

bool CheckThreadCountsAgree()
{
    bool all = true;
    for (int which = 0; which < 3; ++which) {
        std::string first;
        bool same = true;
        // For each thread count, a new ThreadCase is built after the count is set. Its second Run
        // is the one compared, matching BM_Threads, which times runs after one warm-up run.
        for (int threads : {1, 2, 4, 8}) {
            vrkimplicit::SetThreadCount(threads);
            ThreadCase c(which);
            c.Run();
            c.Run();
            const std::string bits = MeshBits(c.Mesh());
            // 1 is first in the list, so first is filled before any comparison.
            if (threads == 1) first = bits;
            else same = same && bits == first;
        }
        std::printf("%s: 1, 2, 4, 8 threads give identical meshes: %s\n", kThreadCases[which], same ? "yes" : "NO");
        all = all && same;
    }
    // The count is set without ThreadCountScope inside the loop, so it is reset here once all
    // cases are done.
    vrkimplicit::SetThreadCount(0);
    return all;
}

void BM_Threads(benchmark::State& state)
{
    // range(0) selects the case and range(1) the thread count. The count is reset by hand after
    // the loop.
    const int which = int(state.range(0)), threads = int(state.range(1));
    vrkimplicit::SetThreadCount(threads);
    ThreadCase c(which);
    c.Run();  // warms the BlobTree's caches
    Result r;
    r.seconds = TimeLoop(state, [&] { c.Run(); });
    r.triangles = c.Mesh().GetNumTriangles();
    vrkimplicit::SetThreadCount(0);
    // For example, case 2 at 8 threads is stored as "threads/2/8".
    Results()["threads/" + std::to_string(which) + "/" + std::to_string(threads)] = r;
    state.counters["triangles"] = r.triangles;
}
// Twelve runs: 3 cases × 4 thread counts.
BENCHMARK(BM_Threads)->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}})->MinTime(0.5)->Unit(benchmark::kMillisecond);

void PrintSummary()
{
    // Every R[...] below follows a Has check, so no empty entries are inserted when a filter
    // skipped a benchmark.
    auto& R = Results();
    // Thread ratios mean little on a busy machine: the load average goes beside them.
    double load[3] = {0.0, 0.0, 0.0};
    // The first three loadavg fields are the 1, 5 and 15 minute averages; all three read as 0 if
    // the file cannot be read.
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = 0.0;
        std::fclose(f);
    }
    std::printf("\nSummary (cores: %u, load average %.2f %.2f %.2f)\n", std::thread::hardware_concurrency(), load[0],
                load[1], load[2]);
    for (int threads : kThreadCounts) {
        const std::string bounded = Key("edit-bounded", threads), rebuild = Key("edit-rebuild", threads),
                          fullMode = Key("edit-default", threads);
        // For example, bounded at 3 ms against a rebuild at 30 ms prints a ratio of 0.100, within
        // the 0.15 target.
        if (Has(bounded) && Has(rebuild))
            std::printf("%d thread(s): edit latency, bounded mode: %.2f ms against move + full rebuild %.2f ms, ratio "
                        "%.3f (target <= 0.15 at 1 thread)\n",
                        threads, R[bounded].seconds * 1e3, R[rebuild].seconds * 1e3, R[bounded].seconds / R[rebuild].seconds);
        if (Has(fullMode) && Has(rebuild))
            std::printf("%d thread(s): edit latency, default mode: %.2f ms, ratio %.3f to the bounded mode's rebuild\n",
                        threads, R[fullMode].seconds * 1e3, R[fullMode].seconds / R[rebuild].seconds);
        const std::string refine = Key("quickrefine", threads), made = Key("polygonize", threads);
        // Both figures come from a MarchingCubes-mode manager on the same tree. made's triangle
        // count is the size of the mesh being refined.
        if (Has(refine) && Has(made))
            std::printf("%d thread(s): Quick Refine (5 R, 3 Z) %.2f ms against the polygonization %.2f ms (%.0f "
                        "triangles), ratio %.2f (target <= 1.5 at 1 thread)\n",
                        threads, R[refine].seconds * 1e3, R[made].seconds * 1e3, R[made].triangles,
                        R[refine].seconds / R[made].seconds);
    }
    // The speed-up is the 1-thread time over the n-thread time. For example, 80 ms at 1 thread and
    // 16 ms at 8 threads print x5.00.
    for (int which = 0; which < 3; ++which) {
        const std::string one = "threads/" + std::to_string(which) + "/1";
        if (!Has(one)) continue;
        std::printf("%s, cell %.4f (%.0f triangles): 1 thread %.2f ms", kThreadCases[which], kCell, R[one].triangles,
                    R[one].seconds * 1e3);
        for (int threads : {2, 4, 8}) {
            const std::string k = "threads/" + std::to_string(which) + "/" + std::to_string(threads);
            if (Has(k)) std::printf(", %d: %.2f ms (x%.2f)", threads, R[k].seconds * 1e3, R[one].seconds / R[k].seconds);
        }
        std::printf(" (target: 8 threads >= x5 on an idle machine)\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Runs before benchmark::Initialize and before every other polygonization, so its first run is
    // this process's first.
    MeasureColdStart();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // A failed check only prints a warning; the benchmarks still run and are reported.
    if (!CheckEditEqualsRebuild()) std::printf("the edit figures below compare different meshes\n");
    if (!CheckThreadCountsAgree()) std::printf("the thread figures below compare different meshes\n");
    benchmark::RunSpecifiedBenchmarks();
    // Runs after every selected benchmark. Keys missing because of a filter are skipped line by
    // line.
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
