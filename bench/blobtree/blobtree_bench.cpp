// Field caches of the BlobTree: a 4-level tree of 64 point primitives evaluated at lattice
// points near its surface, with warm caches against no caches; and the cost of re-evaluating
// after a local edit (only the changed region is dropped) against dropping every cache.
// Also the price of live symmetry: the same tree under one mirror node, evaluated in batches and
// fully polygonized, against the tree alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/AdaptiveUniformGrid3D.h"
#include "vrkimplicit/BlendOperators.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Cylinder.h"
#include "vrkimplicit/DiscreteLinearSweep.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/MirrorOperator.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

using namespace vrkbt;
using Wml::Vector3f;

namespace {

// root (union) → 4 sum blends → 16 unions → 32 sum blends → 64 primitives on a 4×4×4 lattice:
// in turn a point, a cylinder, a blobby inflation and a rounded extrusion of a sketched
// cross-section, each turned its own way. Leaves are grouped in Morton order, so every subtree
// is a compact piece of space.
// With `mirrored`, the four top blends hang under one smooth mirror node whose plane lies
// beside the lattice, so the reflected half is a separate copy (a character's other side).
class Scene {
public:
    explicit Scene(bool mirrored = false)
    {
        auto* u = new vrkimplicit::MinMaxUnion();
        m_fields.emplace_back(u);
        root = new RootNode(u);
        m_nodes.emplace_back(root);

        // The cross-section of the sweeps: a soft disc sampled on a 32×32 grid.
        m_template.Resize(32, 32);
        m_template.SetFieldBounds(Wml::AxisAlignedBox2f(-1.5f, 1.5f, -1.5f, 1.5f));
        for (unsigned j = 0; j < 32; ++j)
            for (unsigned i = 0; i < 32; ++i) {
                const float u = -1.5f + 3.0f * i / 31, w = -1.5f + 3.0f * j / 31;
                const float t = std::max(0.0f, 1.0f - (u * u + 0.7f * w * w) / 2.2f);
                m_template.SetValue(i, j, t * t * t);
            }

        std::vector<BlobTreeNode*> level;
        for (int code = 0; code < 64; ++code) {
            int ijk[3] = {0, 0, 0};
            for (int bit = 0; bit < 2; ++bit)
                for (int axis = 0; axis < 3; ++axis) ijk[axis] |= ((code >> (3 * bit + axis)) & 1) << bit;
            const Vector3f at(0.8f * ijk[0], 0.8f * ijk[1] + 0.1f * ijk[0], 0.8f * ijk[2]);
            Wml::Frame3f frame(at, Vector3f(0.3f * (code % 3), 0.2f * (code % 5) - 0.4f, 1.0f));
            BlobTreeNode* node = nullptr;
            switch (code % 4) {
            case 0: {
                auto* p = new vrkimplicit::Point(at, 0.38f + 0.01f * (code % 5));
                m_fields.emplace_back(p);
                node = new PointNode(p);
                break;
            }
            case 1: {
                auto* c = new vrkimplicit::Cylinder(0.6f, 0.2f);
                c->SetFrame(frame);
                m_fields.emplace_back(c);
                node = new CylinderNode(c);
                break;
            }
            default: {
                auto* sweep = new vrkimplicit::DiscreteLinearSweep();
                sweep->SetSweepTemplate(&m_template);
                sweep->SetSweepMode(code % 4 == 2 ? 1 : 2);
                sweep->SetRadius(0.5f);
                sweep->SetHalfLength(0.2f);
                sweep->SetValue(0.5f);
                sweep->SetFrame(frame);
                m_fields.emplace_back(sweep);
                node = new CappedLinearSweepNode(sweep);
                break;
            }
            }
            m_nodes.emplace_back(node);
            leaves.push_back(node);
            level.push_back(node);
        }
        level = Group<vrkimplicit::SumBlend, SumBlendNode>(level, 2);
        level = Group<vrkimplicit::MinMaxUnion, MinMaxUnionNode>(level, 2);
        level = Group<vrkimplicit::SumBlend, SumBlendNode>(level, 4);
        CompositionNode* top = root;
        if (mirrored) {
            auto* m = new vrkimplicit::Mirror(Wml::Frame3f(Vector3f(-0.45f, 0.0f, 0.0f), Vector3f::UNIT_X), 2.0f, false);
            m_fields.emplace_back(m);
            auto* node = new MirrorNode(m);
            m_nodes.emplace_back(node);
            top = node;
        }
        for (BlobTreeNode* n : level) top->AddChild(n);
        if (top != root) root->AddChild(top);

        // Lattice points whose exact value lies near the iso-value: what a polygonizer asks for.
        Wml::AxisAlignedBox3f box;
        root->SurfaceBounds(0.5f, box);
        const int n = 64;
        FieldCacheManager::Get().EnableCaching(false);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    Vector3f q;
                    const int idx[3] = {i, j, k};
                    for (int a = 0; a < 3; ++a) q[a] = box.Min[a] + (box.Max[a] - box.Min[a]) * (idx[a] + 0.5f) / n;
                    const float v = root->Value(q.X(), q.Y(), q.Z());
                    if (v > 0.1f && v < 0.9f) points.push_back(q);
                }
        FieldCacheManager::Get().EnableCaching(true);
    }
    ~Scene()
    {
        while (!m_nodes.empty()) m_nodes.pop_back();
    }

    // A fresh full polygonization of the whole tree (caches off: the field's own cost).
    std::size_t Polygonize(float cell)
    {
        Wml::AxisAlignedBox3f box;
        root->FieldBounds(box);
        vrkimplicit::TriangleMesh mesh;
        vrkimplicit::GG4CSGPolygonizer3D p;
        p.SetScalarField(root);
        p.SetOutputMesh(&mesh);
        p.SetCellSize(box, cell);
        p.Polygonize(true);
        return mesh.GetNumTriangles();
    }

    float EvaluateAll()
    {
        float sum = 0;
        for (const Vector3f& p : points) sum += root->Value(p.X(), p.Y(), p.Z());
        return sum;
    }
    // In batches of 64 points, as the polygonizers ask.
    float EvaluateAllBatched()
    {
        float sum = 0, values[64];
        for (std::size_t i = 0; i < points.size(); i += 64) {
            const std::size_t n = std::min<std::size_t>(64, points.size() - i);
            root->ValueBatch(&points[i], values, n);
            for (std::size_t k = 0; k < n; ++k) sum += values[k];
        }
        return sum;
    }
    static std::uint64_t GridEvaluations()
    {
        std::uint64_t total = 0;
        for (FieldCache* cache : FieldCacheManager::Get().GetCaches())
            if (cache->GetGrid()) total += cache->GetGrid()->GetEvaluationCount();
        return total;
    }
    // Caching on every composition node below the root (the state after building a tree).
    void CacheEverywhere()
    {
        for (auto& node : m_nodes)
            if (node->IsCompositionNode() && node.get() != root) static_cast<CompositionNode*>(node.get())->EnableCaching(true);
    }
    // The cache policy, run twice so that it settles (caches at depths 1 and 2 above uncached subtrees).
    void CacheByPolicy()
    {
        CacheEverywhere();
        FieldCacheManager::Get().OptimizeCacheTree(root);
        FieldCacheManager::Get().OptimizeCacheTree(root);
    }
    static void DropAllCaches()
    {
        for (FieldCache* cache : FieldCacheManager::Get().GetCaches()) cache->Invalidate();
    }

    RootNode* root = nullptr;
    std::vector<BlobTreeNode*> leaves;
    std::vector<Vector3f> points;

private:
    template <class Op, class Node>
    std::vector<BlobTreeNode*> Group(const std::vector<BlobTreeNode*>& children, std::size_t per)
    {
        std::vector<BlobTreeNode*> parents;
        for (std::size_t i = 0; i < children.size(); i += per) {
            auto* op = new Op();
            m_fields.emplace_back(op);
            auto* node = new Node(op);
            m_nodes.emplace_back(node);
            for (std::size_t c = i; c < i + per && c < children.size(); ++c) node->AddChild(children[c]);
            parents.push_back(node);
        }
        return parents;
    }

    vrkimplicit::DiscreteScalarField2D m_template;
    std::vector<std::unique_ptr<vrkimplicit::ScalarField>> m_fields;
    std::vector<std::unique_ptr<BlobTreeNode>> m_nodes;
};

// A point primitive in the middle of the lattice.
constexpr int kEditedLeaf = 20;

Scene& TheScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

Scene& TheMirroredScene()
{
    static Scene* scene = [] {
        auto* s = new Scene(true);
        s->points = TheScene().points;  // the same queries: only the tree above them differs
        return s;
    }();
    return *scene;
}

void BM_TreeUncached(benchmark::State& state)
{
    Scene& s = TheScene();
    FieldCacheManager::Get().EnableCaching(false);
    for (auto _ : state) benchmark::DoNotOptimize(s.EvaluateAll());
    FieldCacheManager::Get().EnableCaching(true);
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_TreeUncached)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TreeCachedWarm(benchmark::State& state)
{
    Scene& s = TheScene();
    FieldCacheManager::Get().EnableCaching(true);
    s.EvaluateAll();
    for (auto _ : state) benchmark::DoNotOptimize(s.EvaluateAll());
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_TreeCachedWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TreeUncachedBatch(benchmark::State& state)
{
    Scene& s = TheScene();
    FieldCacheManager::Get().EnableCaching(false);
    for (auto _ : state) benchmark::DoNotOptimize(s.EvaluateAllBatched());
    FieldCacheManager::Get().EnableCaching(true);
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_TreeUncachedBatch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TreeCachedWarmBatch(benchmark::State& state)
{
    Scene& s = TheScene();
    FieldCacheManager::Get().EnableCaching(true);
    s.EvaluateAllBatched();
    for (auto _ : state) benchmark::DoNotOptimize(s.EvaluateAllBatched());
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_TreeCachedWarmBatch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MirroredUncachedBatch(benchmark::State& state)
{
    Scene& s = TheMirroredScene();
    FieldCacheManager::Get().EnableCaching(false);
    for (auto _ : state) benchmark::DoNotOptimize(s.EvaluateAllBatched());
    FieldCacheManager::Get().EnableCaching(true);
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_MirroredUncachedBatch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

constexpr float kPolygonizeCell = 0.04f;

std::map<std::string, std::size_t> g_triangles;  // per polygonization benchmark, for main

// On the pool, or on one thread (the field's own cost, whatever else the machine runs).
void PolygonizeScene(benchmark::State& state, const char* name, Scene& s, bool oneThread)
{
    FieldCacheManager::Get().EnableCaching(false);
    if (oneThread) vrkimplicit::SetThreadCount(1);
    std::size_t triangles = 0;
    for (auto _ : state) triangles = s.Polygonize(kPolygonizeCell);
    if (oneThread) vrkimplicit::SetThreadCount(0);
    FieldCacheManager::Get().EnableCaching(true);
    state.counters["triangles"] = static_cast<double>(triangles);
    g_triangles[name] = triangles;
}
void BM_PolygonizeTree(benchmark::State& state) { PolygonizeScene(state, "plain", TheScene(), false); }
void BM_PolygonizeMirroredTree(benchmark::State& state) { PolygonizeScene(state, "mirrored", TheMirroredScene(), false); }
void BM_PolygonizeTree1Thread(benchmark::State& state) { PolygonizeScene(state, "plain", TheScene(), true); }
void BM_PolygonizeMirroredTree1Thread(benchmark::State& state)
{
    PolygonizeScene(state, "mirrored", TheMirroredScene(), true);
}
BENCHMARK(BM_PolygonizeTree)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PolygonizeMirroredTree)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PolygonizeTree1Thread)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PolygonizeMirroredTree1Thread)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// One leaf's size changes, then every point is evaluated again.
void BM_LocalEditThenReevaluate(benchmark::State& state)
{
    Scene& s = TheScene();
    FieldCacheManager::Get().EnableCaching(true);
    s.EvaluateAll();
    auto* leaf = static_cast<PointNode*>(s.leaves[kEditedLeaf]);
    const float sizes[2] = {leaf->GetSize() * 1.1f, leaf->GetSize()};
    int flip = 0;
    for (auto _ : state) {
        leaf->SetSize(sizes[flip ^= 1]);
        benchmark::DoNotOptimize(s.EvaluateAll());
    }
    leaf->SetSize(sizes[1]);  // the next benchmark starts from the original tree
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_LocalEditThenReevaluate)->Unit(benchmark::kMillisecond);

// The same edit, but every cache is dropped before evaluating again.
void BM_LocalEditDropAllThenReevaluate(benchmark::State& state)
{
    Scene& s = TheScene();
    FieldCacheManager::Get().EnableCaching(true);
    auto* leaf = static_cast<PointNode*>(s.leaves[kEditedLeaf]);
    const float sizes[2] = {leaf->GetSize() * 1.1f, leaf->GetSize()};
    int flip = 0;
    for (auto _ : state) {
        leaf->SetSize(sizes[flip ^= 1]);
        Scene::DropAllCaches();
        benchmark::DoNotOptimize(s.EvaluateAll());
    }
    leaf->SetSize(sizes[1]);
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_LocalEditDropAllThenReevaluate)->Unit(benchmark::kMillisecond);

// The same edit with the cache policy applied: fewer nested caches to refill.
void BM_LocalEditThenReevaluate_Policy(benchmark::State& state)
{
    Scene& s = TheScene();
    FieldCacheManager::Get().EnableCaching(true);
    s.CacheByPolicy();
    Scene::DropAllCaches();
    s.EvaluateAll();
    auto* leaf = static_cast<PointNode*>(s.leaves[kEditedLeaf]);
    const float sizes[2] = {leaf->GetSize() * 1.1f, leaf->GetSize()};
    int flip = 0;
    for (auto _ : state) {
        leaf->SetSize(sizes[flip ^= 1]);
        benchmark::DoNotOptimize(s.EvaluateAll());
    }
    leaf->SetSize(sizes[1]);
    s.CacheEverywhere();
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_LocalEditThenReevaluate_Policy)->Unit(benchmark::kMillisecond);

void BM_TreeCachedWarm_Policy(benchmark::State& state)
{
    Scene& s = TheScene();
    FieldCacheManager::Get().EnableCaching(true);
    s.CacheByPolicy();
    s.EvaluateAll();
    for (auto _ : state) benchmark::DoNotOptimize(s.EvaluateAll());
    s.CacheEverywhere();
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_TreeCachedWarm_Policy)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that main can print the ratios: the median of
// the repetitions where a benchmark repeats (the machine may be shared), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.report_big_o && !run.report_rms)
                times.emplace(run.run_name.function_name, run.GetAdjustedRealTime());
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Scene& s = TheScene();
    std::printf("Tree: 64 primitives under 4 composition levels; %zu lattice points near the surface\n", s.points.size());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* slow, const char* fast) {
        if (reporter.times.count(slow) && reporter.times.count(fast) && reporter.times[fast] > 0)
            std::printf("  %-34s / %-34s = %.2f\n", slow, fast, reporter.times[slow] / reporter.times[fast]);
    };
    std::printf("\nRatios (larger: the second is faster):\n");
    ratio("BM_TreeUncached", "BM_TreeCachedWarm");
    ratio("BM_TreeUncachedBatch", "BM_TreeCachedWarmBatch");
    ratio("BM_LocalEditDropAllThenReevaluate", "BM_LocalEditThenReevaluate");
    ratio("BM_TreeUncached", "BM_LocalEditThenReevaluate");
    ratio("BM_TreeUncached", "BM_TreeCachedWarm_Policy");
    ratio("BM_TreeUncached", "BM_LocalEditThenReevaluate_Policy");
    std::printf("Live symmetry (larger: the mirror costs more; targets 2.1 and 2.2):\n");
    ratio("BM_MirroredUncachedBatch", "BM_TreeUncachedBatch");
    ratio("BM_PolygonizeMirroredTree", "BM_PolygonizeTree");
    ratio("BM_PolygonizeMirroredTree1Thread", "BM_PolygonizeTree1Thread");
    // The mirrored tree has about twice the surface: the part of the time above that is the mirror's.
    if (g_triangles["plain"] > 0)
        std::printf("  (the mirrored mesh has %.2f times the triangles)\n",
                    double(g_triangles["mirrored"]) / double(g_triangles["plain"]));

    // Samples computed again after one local edit, against a full re-sample.
    FieldCacheManager::Get().EnableCaching(true);
    auto* leaf = static_cast<PointNode*>(s.leaves[kEditedLeaf]);
    const float size = leaf->GetSize();
    Scene::DropAllCaches();
    s.EvaluateAll();
    std::uint64_t before = Scene::GridEvaluations();
    leaf->SetSize(size * 1.1f);
    s.EvaluateAll();
    const std::uint64_t local = Scene::GridEvaluations() - before;
    before = Scene::GridEvaluations();
    leaf->SetSize(size);
    Scene::DropAllCaches();
    s.EvaluateAll();
    const std::uint64_t full = Scene::GridEvaluations() - before;
    std::printf("\nGrid samples (every composition node cached) evaluated after a local edit: %llu; after dropping every cache: %llu; ratio %.1f\n",
                static_cast<unsigned long long>(local), static_cast<unsigned long long>(full),
                local ? double(full) / double(local) : 0.0);
    benchmark::Shutdown();
    return 0;
}
