// Patch computation on a large surface: bench/polygonize's N = 64 helix field polygonized at
// cell 0.0125. Figures (fastest iteration of each benchmark, as in bench/polygonize):
// - one patch of radius 0.3 (reach 0.3 + the longest edge): particles the front visits against
//   the particles within the reach, and its time against an unlimited distance computation;
// - after moving one blob: updating 50 lapped patches through the texture manager's patch
//   computation (the particle system rebuilt on the new mesh, each centre pulled back onto the
//   surface, patches whose part of the mesh is unchanged remapped, the others computed again,
//   spread over the thread pool) against a full polygonization of the moved surface, both with
//   one thread and with the pool's threads.
//
//   build/bench/texturing/bench_texturing
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/polygonize/HelixField.h"
#include "texturing/PatchComputation.h"
#include "texturing/TextureSettings.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "vrkimplicit/surfacepatch/MeshPointParticleSystem.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

using namespace vrkimplicit;
using Wml::AxisAlignedBox3f;
using Wml::Vector3f;
using benchfields::HelixField;

namespace {

constexpr float kCell = 0.0125f;
constexpr float kRadius = 0.3f;
constexpr int kLapped = 50;
const float kRoot2 = std::sqrt(2.0f);

std::map<std::string, double>& Results()
{
    static std::map<std::string, double> r;
    return r;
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

void Polygonize(ScalarField& field, TriangleMesh& mesh)
{
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    GG4CSGPolygonizer3D p;
    p.SetScalarField(&field);
    p.SetCellSize(box, kCell);
    p.SetOutputMesh(&mesh);
    p.Polygonize();
}

// The surface, its particle system and a patch centre, made once.
struct Scene {
    HelixField field{64};
    TriangleMesh mesh;
    MeshPointParticleSystem particles;
    Wml::Frame3f frame;

    Scene()
    {
        Polygonize(field, mesh);
        particles.SetSurface(&field);
        particles.CreateFromMesh(mesh, 0.1f);
        Vector3f p, n;
        mesh.GetVertex(mesh.GetNumVertices() / 2, p, &n);
        frame = Wml::Frame3f(p, n);
    }
    static Scene& Get()
    {
        static Scene s;
        return s;
    }
};

// One patch update as the texture manager runs it: distances within the reach, then the cut.
bool UpdatePatch(MeshPointParticleSystem& ps, const TriangleMesh& mesh, SurfacePatch& patch, const Wml::Frame3f& frame)
{
    const float e = ps.GetMaxEdgeLength();
    ps.SetSurfaceDistances_FMM(frame.Origin(), 0.75f * e, false, -0.1f, false, 1.0f, e + kRadius, &frame);
    return ps.InitializePatch(mesh, patch, kRadius, 0.5f, kRadius * kRoot2, nullptr, ps.GetSpacing());
}

void BM_UnlimitedDistances(benchmark::State& state)
{
    Scene& s = Scene::Get();
    Results()["unlimited"] = TimeLoop(state, [&] {
        s.particles.SetSurfaceDistances_FMM(s.frame.Origin(), 0.0f, false, 0, false, 0, FLT_MAX, &s.frame);
    });
    state.counters["particles"] = s.particles.GetNumParticles();
    state.counters["visited"] = s.particles.GetVisitedCount();
}
BENCHMARK(BM_UnlimitedDistances)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_OnePatchDistances(benchmark::State& state)
{
    Scene& s = Scene::Get();
    const float e = s.particles.GetMaxEdgeLength();
    Results()["patch distances"] = TimeLoop(state, [&] {
        s.particles.SetSurfaceDistances_FMM(s.frame.Origin(), 0.75f * e, false, 0, false, 0, kRadius + e, &s.frame);
    });
    const unsigned visited = s.particles.GetVisitedCount();
    // Particles within the reach, from an unlimited run.
    s.particles.SetSurfaceDistances_FMM(s.frame.Origin(), 0.75f * e, false, 0, false, 0, FLT_MAX, &s.frame);
    unsigned within = 0;
    for (unsigned i = 0; i < s.particles.GetNumParticles(); ++i)
        if (s.particles.GetParticle(i).distance <= kRadius + e) ++within;
    Results()["visited"] = visited;
    Results()["within"] = within;
    state.counters["visited"] = visited;
    state.counters["within reach"] = within;
}
BENCHMARK(BM_OnePatchDistances)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_OnePatch(benchmark::State& state)
{
    Scene& s = Scene::Get();
    SurfacePatch patch;
    Results()["patch"] = TimeLoop(state, [&] { UpdatePatch(s.particles, s.mesh, patch, s.frame); });
    state.counters["patch triangles"] = patch.GetMesh().GetNumTriangles();
}
BENCHMARK(BM_OnePatch)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// Lapped patches on the surface, then one blob moves.
struct Moved {
    HelixField field{64};
    TriangleMesh mesh;
    std::vector<Wml::Frame3f> frames;

    Moved()
    {
        Scene& s = Scene::Get();
        s.particles.SegmentSurfaceIntoVoronoiPatches_FMM(1.1f * s.particles.GetMaxEdgeLength(), kLapped, false);
        std::vector<Vector3f> centres;
        s.particles.GetVoronoiPatchCenters(centres);
        for (const Vector3f& c : centres) {
            float gx, gy, gz, k1, k2;
            s.field.Gradient(c[0], c[1], c[2], gx, gy, gz, nullptr);
            Vector3f n(-gx, -gy, -gz), d1;
            n.Normalize();
            Wml::Frame3f f(c, n);
            if (s.field.PrincipalCurvatures(c[0], c[1], c[2], k1, k2, &d1)) f.SetFrame(d1, n.Cross(d1), n);
            // On the surface, as migration keeps every centre.
            Vector3f origin = c;
            if (SurfacePatch::PullOntoSurface(s.field, origin)) f.SetOrigin(origin);
            frames.push_back(f);
        }
        const int blob = 64 / 2 - 1;
        field.Move(blob, field.Centre(blob) + Vector3f(0.05f, -0.04f, 0.03f));
        Polygonize(field, mesh);
    }
    static Moved& Get()
    {
        static Moved m;
        return m;
    }
};

std::string ThreadsKey(const char* what, int threads) { return std::string(what) + (threads == 1 ? " 1" : " pool"); }

// range(0): threads (0 = the pool's default).
void BM_FullPolygonization(benchmark::State& state)
{
    Moved& m = Moved::Get();
    vrkimplicit::SetThreadCount(int(state.range(0)));
    TriangleMesh out;
    Results()[ThreadsKey("polygonize", int(state.range(0)))] = TimeLoop(state, [&] { Polygonize(m.field, out); });
    state.counters["threads"] = vrkimplicit::ThreadCount();
    state.counters["triangles"] = out.GetNumTriangles();
    vrkimplicit::SetThreadCount(0);
}
BENCHMARK(BM_FullPolygonization)->Arg(1)->Arg(0)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// As the texture manager updates its patches when the new mesh arrives, with migration on: every
// centre is pulled back onto the moved surface, then the batch goes to the patch computation,
// which rebuilds the particle system, remaps the patches whose part of the mesh is unchanged and
// computes the others. Before each timed update the patches are brought back to the surface before
// the move (untimed).
void BM_UpdateLappedPatches(benchmark::State& state)
{
    Moved& m = Moved::Get();
    Scene& s = Scene::Get();
    vrkimplicit::SetThreadCount(int(state.range(0)));
    dravvel::TextureSettings settings;
    settings.patchRadius = kRadius;
    dravvel::PatchComputation computation(settings);
    computation.SetReportTimes(false);
    std::vector<SurfacePatch> patches(m.frames.size());
    using Job = dravvel::IPatchComputation::PatchJob;
    std::vector<Job> before(m.frames.size()), after;
    for (std::size_t k = 0; k < before.size(); ++k) {
        before[k].patch = &patches[k];
        before[k].frame = m.frames[k];
        before[k].radius = kRadius;
    }
    int recomputed = 0;
    double best = std::numeric_limits<double>::max();
    for (auto _ : state) {
        state.PauseTiming();
        computation.SetField(&s.field);
        computation.SetMesh(&s.mesh);
        computation.Reset();
        computation.UpdatePatches(before);
        std::vector<SurfacePatch> kept = patches;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        computation.SetField(&m.field);
        computation.SetMesh(&m.mesh);
        computation.Reset();
        after = before;
        for (Job& job : after) {
            Vector3f origin = job.frame.Origin();
            if (SurfacePatch::PullOntoSurface(m.field, origin)) job.frame.SetOrigin(origin);
        }
        computation.UpdatePatches(after);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        recomputed = 0;
        for (std::size_t k = 0; k < patches.size(); ++k) {
            const TriangleMesh &a = patches[k].GetMesh(), &b = kept[k].GetMesh();
            const bool same = a.GetNumTriangles() == b.GetNumTriangles() &&
                              std::equal(a.GetVertexPointer(), a.GetVertexPointer() + 3 * a.GetNumVertices(),
                                         b.GetVertexPointer());
            if (!same) ++recomputed;
        }
        state.ResumeTiming();
    }
    Results()[ThreadsKey("lapped", int(state.range(0)))] = best;
    Results()["lapped recomputed"] = recomputed;
    state.counters["threads"] = vrkimplicit::ThreadCount();
    state.counters["recomputed"] = recomputed;
    vrkimplicit::SetThreadCount(0);
}
BENCHMARK(BM_UpdateLappedPatches)->Arg(1)->Arg(0)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_BuildParticles(benchmark::State& state)
{
    Moved& m = Moved::Get();
    MeshPointParticleSystem ps;
    Results()["build"] = TimeLoop(state, [&] { ps.CreateFromMesh(m.mesh, 0.1f); });
}
BENCHMARK(BM_BuildParticles)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void PrintSummary()
{
    auto& R = Results();
    auto has = [&](const char* k) { return R.count(k) > 0; };
    std::printf("\nSummary (N = 64, cell %.4f, %u particles, %d pool threads)\n", kCell,
                Scene::Get().particles.GetNumParticles(), vrkimplicit::ThreadCount());
    if (has("visited") && has("within"))
        std::printf("one patch r=%.1f: visited %.0f, within the reach %.0f, ratio %.3f (target <= 2)\n", kRadius,
                    R["visited"], R["within"], R["visited"] / R["within"]);
    if (has("patch distances") && has("unlimited"))
        std::printf("one patch distances %.3f ms vs unlimited %.3f ms: ratio %.4f (target <= 0.1)\n",
                    R["patch distances"] * 1e3, R["unlimited"] * 1e3, R["patch distances"] / R["unlimited"]);
    if (has("patch") && has("unlimited"))
        std::printf("one patch with its mesh cut %.3f ms: ratio %.4f to unlimited\n", R["patch"] * 1e3,
                    R["patch"] / R["unlimited"]);
    for (const char* threads : {" 1", " pool"}) {
        const std::string lapped = std::string("lapped") + threads, polygonize = std::string("polygonize") + threads;
        if (has(lapped.c_str()) && has(polygonize.c_str()))
            std::printf("move one blob, %s thread%s: %d lapped patches updated (%.0f computed again, the rest kept) "
                        "%.2f ms vs full polygonization %.2f ms: ratio %.3f (target <= 1)\n",
                        threads[1] == '1' ? "1" : "pool", threads[1] == '1' ? "" : "s", kLapped, R["lapped recomputed"],
                        R[lapped] * 1e3, R[polygonize] * 1e3, R[lapped] / R[polygonize]);
    }
    if (has("build"))
        std::printf("particle system build on the moved surface: %.2f ms\n", R["build"] * 1e3);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
