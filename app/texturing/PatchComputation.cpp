/*
 * Implements the patch computation on a meshed implicit surface. It works through a particle
 * system built lazily from the current mesh and expected to hold one particle per mesh vertex; the
 * system is rebuilt when Reset marks it stale or the vertex count changes. UpdatePatches computes,
 * remaps or confirms each patch in parallel against the shared particle system, then folds the
 * results in on the calling thread into m_computed, the per-patch record of inputs used to skip
 * repeated work. The field supplies normals, curvature directions and the blob tree root used for
 * baking, and migration moves a frame with the surface or with its baked primitive. The remaining
 * calls run geodesic distance and Voronoi passes of the particle system and write their results
 * into the mesh.
 */
#include "texturing/PatchComputation.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "texturing/GLTexture.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/surfacepatch/MeshParameterization.h"
#include "vrkimplicit/surfacepatch/MeshPointParticleSystem.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

namespace dravvel {

using vrkimplicit::MeshPointParticleSystem;
using vrkimplicit::SurfacePatch;
using Wml::Vector2f;
using Wml::Vector3f;

namespace {

bool Finite(const Vector3f& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Checks for a finite origin and three finite axes, each of length within 0.01 of 1; an axis of
// length 1.02 fails. Orthogonality is not checked.
bool FiniteFrame(const Wml::Frame3f& f)
{
    if (!Finite(f.Origin())) return false;
    for (int r = 0; r < 3; ++r)
        if (!Finite(f.Axis(r)) || std::fabs(f.Axis(r).Length() - 1.0f) > 1e-2f) return false;
    return true;
}

// Any unit vector perpendicular to the unit vector n.
Vector3f Perpendicular(const Vector3f& n)
{
    // Crosses with the X axis unless n lies close to it (|n.x| >= 0.9), where that cross product
    // would be near zero; then the Y axis is used.
    Vector3f p = std::fabs(n[0]) < 0.9f ? n.Cross(Vector3f::UNIT_X) : n.Cross(Vector3f::UNIT_Y);
    p.Normalize();
    return p;
}

}  // namespace

// Working memory for one worker thread, so parallel patch updates never share a workspace.
struct PatchComputation::ThreadScratch {
    MeshPointParticleSystem::Workspace workspace;
    std::vector<float> hybridValues;
};

PatchComputation::PatchComputation(const TextureSettings& settings) : m_settings(settings) {}

PatchComputation::~PatchComputation() = default;

void PatchComputation::SetField(vrkimplicit::ScalarField* field)
{
    m_field = field;
    // The blob tree root is known only when the field is the thread-safe root field; otherwise
    // baking has no tree and IsInTree answers false.
    auto* rootField = dynamic_cast<vrkui_bt::ThreadSafeScalarField*>(field);
    m_root = rootField ? rootField->GetRoot() : nullptr;
    // An existing particle system follows the new field at once; one created later gets it in
    // GetParticleSystem.
    if (m_particles) m_particles->SetSurface(field);
}

void PatchComputation::SetMesh(vrkimplicit::IMesh* mesh)
{
    // Only a different mesh pointer resets; setting the same mesh again keeps the particles and
    // their distances.
    if (mesh != m_mesh) Reset();
    m_mesh = mesh;
}

void PatchComputation::Reset()
{
    m_particlesStale = true;
    // -1 marks the cached edge length as unknown, so GetMaxEdgeLength recomputes it on next use.
    m_maxEdge = -1.0f;
    if (m_particles) m_particles->Reset();
}

float PatchComputation::GetMaxEdgeLength()
{
    // Computed once per mesh. Meshes that are not a TriangleMesh give 0, and the callers then use
    // the settings' fallback step.
    if (m_maxEdge < 0.0f) {
        auto* triangles = dynamic_cast<vrkimplicit::TriangleMesh*>(m_mesh);
        m_maxEdge = triangles ? triangles->GetMaxEdgeLength() : 0.0f;
    }
    return m_maxEdge;
}

float PatchComputation::GetStep()
{
    const float e = GetMaxEdgeLength();
    // The step is three quarters of the longest edge, e.g. 0.2 gives 0.15.
    return e > 0.0f ? 0.75f * e : m_settings.fallbackStep;
}

MeshPointParticleSystem* PatchComputation::GetParticleSystem()
{
    // With no mesh or an empty one there is no particle system, and each caller then reports
    // failure.
    if (!m_mesh || m_mesh->GetNumTriangles() == 0) return nullptr;
    if (!m_particles) m_particles = std::make_unique<MeshPointParticleSystem>();
    if (m_particlesStale || m_particles->GetNumParticles() != m_mesh->GetNumVertices()) {
        m_particles->SetSurface(m_field);
        bool built = false;
        if (auto* t = dynamic_cast<vrkimplicit::TriangleMesh*>(m_mesh)) built = m_particles->CreateFromMesh(*t, m_settings.particleSpacing);
        else if (auto* vf = dynamic_cast<vrkimplicit::VFTriangleMesh*>(m_mesh))
            built = m_particles->CreateFromMesh(*vf, m_settings.particleSpacing);
        // A failed build leaves the system stale, so the next call tries again.
        if (!built) return nullptr;
        m_particlesStale = false;
        // Each rebuild starts a new generation; records in m_computed from older generations no
        // longer count as current and must be remapped.
        ++m_generation;
    }
    return m_particles.get();
}

Vector3f PatchComputation::SurfaceNormal(const Vector3f& p)
{
    if (!m_field || !Finite(p)) return Vector3f::ZERO;
    float gx, gy, gz;
    m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, nullptr);
    Vector3f n(-gx, -gy, -gz);
    // The normal is the negated gradient, normalised; a zero or non-finite gradient gives ZERO,
    // which callers treat as no normal.
    if (!Finite(n) || n.Normalize() == 0.0f) return Vector3f::ZERO;
    return n;
}

bool PatchComputation::MakePatchFrame(const Vector3f& p, const Vector3f& tangent, Wml::Frame3f& frame)
{
    if (!Finite(p)) return false;
    Vector3f n = SurfaceNormal(p);
    if (n == Vector3f::ZERO) {
        // No gradient there: the normal of the nearest mesh vertex.
        MeshPointParticleSystem* ps = GetParticleSystem();
        const int nearest = ps ? ps->FindNearestParticle(p) : -1;
        if (nearest < 0) return false;
        n = ps->GetParticle(unsigned(nearest)).normal;
    }
    // x = n x t, y = x x n; a tangent that is zero or along the normal gives any perpendicular.
    Vector3f x = Finite(tangent) ? n.Cross(tangent) : Vector3f::ZERO;
    // Lengths up to 1e-6, as for a tangent parallel to n, fall back to Perpendicular.
    if (!(x.Normalize() > 1e-6f)) x = Perpendicular(n);
    Vector3f y = x.Cross(n);
    y.Normalize();
    // Axes (y, x, n), then turned by pi about n.
    const Wml::Frame3f made(p, -y, -x, n);
    // A non-unit or non-finite particle normal fails here, and the caller's frame is left
    // untouched.
    if (!FiniteFrame(made)) return false;
    frame = made;
    return true;
}

// A patch's stored inputs still match when the frame, radius, type and every setting that shapes
// its mesh are exactly equal. The generation is not compared, so a match made on an older mesh
// leads to a remap rather than a full computation.
bool PatchComputation::SameInputs(const Inputs& a, const Inputs& b) const
{
    const TextureSettings &s = a.settings, &t = b.settings;
    const bool sameFrame = a.frame.Origin() == b.frame.Origin() && a.frame.X() == b.frame.X() &&
                           a.frame.Y() == b.frame.Y() && a.frame.Z() == b.frame.Z();
    return sameFrame && a.radius == b.radius && a.type == b.type && s.particleSpacing == t.particleSpacing &&
           s.fallbackStep == t.fallbackStep && s.curvatureWeights == t.curvatureWeights &&
           s.curvatureWeight == t.curvatureWeight && s.curvatureStop == t.curvatureStop &&
           s.curvatureThreshold == t.curvatureThreshold && s.detectWrappedDecals == t.detectWrappedDecals &&
           s.repairWrappedDecals == t.repairWrappedDecals && s.colourDecals == t.colourDecals &&
           s.hybridDecalThreshold == t.hybridDecalThreshold;
}

// Runs as a batch of one, so a single update goes through the same caching, recording and failure
// handling as a batch.
bool PatchComputation::UpdatePatch(SurfacePatch& patch, const Wml::Frame3f& frame, float radius, int type)
{
    std::vector<PatchJob> one(1);
    one[0].patch = &patch;
    one[0].frame = frame;
    one[0].radius = radius;
    one[0].type = type;
    UpdatePatches(one);
    return one[0].updated;
}

// Runs on worker threads. It reads the particle system, settings, m_maxEdge and m_computed without
// changing them, and writes only the job's patch, the given scratch and the returned outcome.
PatchComputation::Outcome PatchComputation::UpdateOne(PatchJob& job, MeshPointParticleSystem& ps,
                                                      ThreadScratch& scratch) const
{
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    SurfacePatch& patch = *job.patch;
    const Wml::Frame3f frame = job.frame;
    const float radius = job.radius;
    patch.ClearDebugData();
    // Non-finite frames and radii that are zero, negative, NaN or infinite empty the patch.
    if (!FiniteFrame(frame) || !(radius > 0.0f) || !std::isfinite(radius)) {
        patch.ClearMesh();
        return outcome;
    }
    const Inputs inputs{frame, radius, job.type, m_settings, m_generation};
    auto known = m_computed.find(&patch);
    if (known != m_computed.end() && SameInputs(known->second, inputs)) {
        // Already done on this mesh (the batch ran before the patch's own update), or the
        // patch's part of the new mesh is unchanged: the computed texture is put back, so a
        // deformer applies to undeformed coordinates.
        if (known->second.generation == m_generation && patch.RestoreComputedTexture()) {
            outcome.kind = Outcome::Current;
            return outcome;
        }
        // On a rebuilt mesh the patch is first remapped onto the new particles. If that or the
        // restore fails, a full computation follows.
        if (ps.RemapPatch(patch, scratch.workspace) && patch.RestoreComputedTexture()) {
            outcome.kind = Outcome::Remapped;
            return outcome;
        }
    }
    // The centre must still be on the surface: within the radius of the mesh.
    const int nearest = ps.FindNearestParticle(frame.Origin());
    // E.g. with radius 0.3 and the nearest particle 0.4 from the centre, the patch is emptied.
    if (nearest < 0 || (ps.GetParticle(unsigned(nearest)).position - frame.Origin()).Length() > radius) {
        patch.ClearMesh();
        return outcome;
    }
    // m_maxEdge was filled by UpdatePatches before the parallel loop, so it is read here rather
    // than recomputed. Reach example: edge 0.1 and radius 1 give 1.1, or 1.3 with the curvature
    // stop.
    const float e = std::max(m_maxEdge, 0.0f);
    const float step = e > 0.0f ? 0.75f * e : m_settings.fallbackStep;
    float reach = e + radius;
    if (m_settings.curvatureStop) reach += 2.0f * e;
    ps.SetSurfaceDistances_FMM(frame.Origin(), step, m_settings.curvatureWeights, m_settings.curvatureWeight,
                               m_settings.curvatureStop, m_settings.curvatureThreshold, reach, &frame, scratch.workspace);
    // The 0.5 and radius times sqrt(2) here are the same pair UpdatePatches later passes to
    // AssignMeshTextureParameters. Hybrid values are gathered only for type 1.
    if (!ps.InitializePatch(*m_mesh, patch, radius, 0.5f, radius * std::sqrt(2.0f),
                            job.type == 1 ? &scratch.hybridValues : nullptr, m_settings.particleSpacing,
                            scratch.workspace)) {
        patch.ClearMesh();
        return outcome;
    }
    patch.SetFrame(frame);
    // Wrapped triangles are repaired or cut only while detection is on.
    if (m_settings.detectWrappedDecals) {
        if (m_settings.repairWrappedDecals) patch.FixWrappingTriangles(0.5f);
        else patch.CutWrappingTriangles(0.5f);
    }
    // Types 2 and 1 get a further parameterisation of the patch mesh; other types keep what
    // InitializePatch produced.
    if (job.type == 2)
        vrkimplicit::MeshParameterization::ParameterizeDesbrunFreeBoundary(patch.GetMesh(), 1.0f, Vector2f(0.5f, 0.5f), true,
                                                                          Vector2f(0.5f, 0.5f), 10);
    else if (job.type == 1)
        vrkimplicit::MeshParameterization::ParameterizeAuthalicFromDBFreeBoundary(patch.GetMesh());
    if (m_settings.colourDecals) {
        patch.TransfomToGeodesicSpace();
        patch.ColorDecal(0);
    }
    // Saves the result, which RestoreComputedTexture puts back on later calls with unchanged
    // inputs.
    patch.KeepComputedTexture();
    outcome.kind = Outcome::Computed;
    // Only full computations are timed.
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

void PatchComputation::UpdatePatches(std::vector<PatchJob>& jobs)
{
    // An empty batch changes nothing, not even m_outcomes.
    if (jobs.empty()) return;
    MeshPointParticleSystem* ps = GetParticleSystem();
    // Fills m_maxEdge on this thread before the workers read it.
    GetMaxEdgeLength();
    // One outcome per job, reset for each batch; workers write disjoint entries.
    m_outcomes.assign(jobs.size(), Outcome());
    bool ran = false;
    if (ps) {
        // Scratch is grown to the thread count and kept between batches, indexed by worker.
        const int threads = std::max(1, vrkimplicit::ThreadCount());
        while (m_scratch.size() < std::size_t(threads)) m_scratch.push_back(std::make_unique<ThreadScratch>());
        // Each patch reads the shared particle system and writes only itself, its outcome and
        // its thread's scratch.
        ran = vrkimplicit::ParallelFor(
            0, std::int64_t(jobs.size()), 1,
            [&](std::int64_t i0, std::int64_t i1, int thread) {
                for (std::int64_t i = i0; i < i1; ++i)
                    m_outcomes[std::size_t(i)] = UpdateOne(jobs[std::size_t(i)], *ps, *m_scratch[std::size_t(thread)]);
            },
            threads);
    }
    // Results are folded in serially and in job order, so m_computed and the patch meshes touched
    // here see one thread only.
    const PatchJob* lastComputed = nullptr;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        PatchJob& job = jobs[i];
        const Outcome& outcome = m_outcomes[i];
        // Without a particle system or a successful ParallelFor, every job fails, and each patch
        // is emptied and dropped from m_computed.
        job.updated = ran && outcome.kind != Outcome::Failed;
        if (!job.updated) {
            job.patch->ClearMesh();
            m_computed.erase(job.patch);
            continue;
        }
        if (outcome.kind == Outcome::Current) continue;
        // A remapped patch gets its record rewritten with the new generation, so the next batch on
        // this mesh finds it current.
        m_computed[job.patch] = Inputs{job.frame, job.radius, job.type, m_settings, m_generation};
        if (outcome.kind != Outcome::Computed) continue;
        // When several patches are computed, the last in job order is the one shown.
        lastComputed = &job;
        if (m_reportTimes) std::printf("Time to update patch was %f\n", outcome.seconds);
    }
    // The whole mesh's texture coordinates show the last patch computed, only while "Show Last
    // Mesh Param" asks for them: its distances again, in the system's own workspace.
    if (lastComputed && m_settings.showLastMeshParameterization && dynamic_cast<vrkimplicit::TriangleMesh*>(m_mesh)) {
        const float e = GetMaxEdgeLength();
        float reach = e + lastComputed->radius;
        if (m_settings.curvatureStop) reach += 2.0f * e;
        ps->SetSurfaceDistances_FMM(lastComputed->frame.Origin(), GetStep(), m_settings.curvatureWeights,
                                    m_settings.curvatureWeight, m_settings.curvatureStop, m_settings.curvatureThreshold,
                                    reach, &lastComputed->frame);
        AssignMeshTextureParameters(0.5f, lastComputed->radius * std::sqrt(2.0f));
    }
}

// Both modes need a TriangleMesh; a VFTriangleMesh still builds particles but gets no coordinates
// here.
int PatchComputation::AssignMeshTextureParameters(float a, float b)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    auto* triangles = dynamic_cast<vrkimplicit::TriangleMesh*>(m_mesh);
    if (!ps || !triangles) return 0;
    if (m_settings.accumulatePoints) return ps->AssignTextureParams_Voronoi(*triangles, a, b, true) ? 2 : 0;
    return ps->AssignTextureParams_Vtx(*triangles, a, b, false) ? 1 : 0;
}

// These distances, unlike the per-patch ones, are kept by the system itself, where GetMaxDistance,
// ColorMesh and FarthestPoint read them.
bool PatchComputation::ComputeSurfaceDistances(const Vector3f& source, float reach)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    return ps && ps->SetSurfaceDistances_FMM(source, GetStep(), m_settings.curvatureWeights, m_settings.curvatureWeight,
                                             m_settings.curvatureStop, m_settings.curvatureThreshold, reach);
}

float PatchComputation::GetMaxDistance()
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    return ps && ps->HasDistances() ? ps->GetMaxDistance() : -1.0f;
}

bool PatchComputation::ColorMesh(float limit)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    auto* triangles = dynamic_cast<vrkimplicit::TriangleMesh*>(m_mesh);
    if (!ps || !triangles) return false;
    const TextureSettings& s = m_settings;
    // Order of preference: Voronoi colours (needing Accumulate Points as well), then
    // sine-modulated distance, then the checkerboard, with error colours as the default.
    if (s.accumulatePoints && s.colorVoronoiRegions) return ps->ColorMeshByVoronoiRegion(*triangles);
    if (s.sinModulate) return ps->ColorMeshByDistance(*triangles, limit, s.sinModulationFactor);
    if (s.applyCheckerboard) return ps->ColorMeshCheckerboard(*triangles, limit);
    return ps->ColorMeshByError(*triangles, limit);
}

bool PatchComputation::FarthestPoint(const std::vector<Vector3f>& from, Vector3f& point)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    if (!ps) return false;
    // One region per given point (the farthest particle is then the farthest from all of them);
    // without points and without distances yet, one region about the first particle.
    const float e = GetMaxEdgeLength();
    // Region spacing is 1.1 times the longest edge, e.g. 0.2 gives 0.22.
    const float spacing = e > 0.0f ? 1.1f * e : m_settings.fallbackStep;
    if (!from.empty()) ps->SegmentSurfaceIntoVoronoiPatches_FMM(spacing, 1, true, &from);
    else if (!ps->HasDistances()) ps->SegmentSurfaceIntoVoronoiPatches_FMM(spacing, 1, true);
    // A segmentation that leaves no distances counts as failure, and the point stays unchanged.
    if (!ps->HasDistances()) return false;
    point = ps->GetMaxDistancePoint();
    return true;
}

int PatchComputation::SegmentIntoRegions(const std::vector<Vector3f>& sites, int count)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    if (!ps) return 0;
    const float e = GetMaxEdgeLength();
    return ps->SegmentSurfaceIntoVoronoiPatches_FMM(e > 0.0f ? 1.1f * e : m_settings.fallbackStep, count, true, &sites);
}

// A depth-first walk from the root; only composition nodes are opened, and any other node ends its
// branch. A baked primitive pointer is used only while it is found this way.
bool PatchComputation::IsInTree(const vrkbt::BlobTreeNode* node) const
{
    if (!m_root || !node) return false;
    std::vector<const vrkbt::BlobTreeNode*> stack{m_root};
    while (!stack.empty()) {
        const vrkbt::BlobTreeNode* n = stack.back();
        stack.pop_back();
        if (n == node) return true;
        if (!n->IsCompositionNode()) continue;
        const auto* c = static_cast<const vrkbt::CompositionNode*>(n);
        for (unsigned i = 0; i < c->GetNumChildren(); ++i) stack.push_back(c->GetChild(i));
    }
    return false;
}

// Rebuilds the frame from where the primitive is now. The centre comes from its stored local
// coordinates, and the axes from the stored alignment applied to the primitive's current rotation.
// E.g. a primitive moved by (1,0,0) without turning moves the centre by (1,0,0) and leaves the
// axes as they were at baking.
bool PatchComputation::BakedFrame(vrkui_tex::SurfacePatchSceneObject& object, Wml::Frame3f& frame)
{
    vrkui_tex::PatchMigrationData& data = object.GetMigrationData();
    if (!data.primitive) return false;
    if (!IsInTree(data.primitive)) {
        data.primitive = nullptr;  // the primitive is gone: the patch is no longer baked
        return false;
    }
    Wml::Frame3f now;
    data.primitive->GetFrame(now);
    // The identity axes only carry the origin; SetRotation replaces them.
    const Wml::Frame3f moved(now.ToWorld(data.centreInPrimitive), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z);
    Wml::Frame3f result = moved;
    result.SetRotation(data.alignment * now.GetRotation());
    if (!FiniteFrame(result)) return false;
    frame = result;
    return true;
}

void PatchComputation::MigratePatch(vrkui_tex::SurfacePatchSceneObject& object)
{
    if (!m_field) return;
    SurfacePatch& patch = object.GetPatch();
    Wml::Frame3f frame = patch.GetFrame();
    // When the baked frame cannot be made, the patch's own frame is used instead.
    if (m_settings.useBakedPositions) BakedFrame(object, frame);
    // Only a centre that comes back onto the surface within the patch's radius moves: one
    // that cannot keeps its frame, so that the patch returns with the surface.
    Vector3f origin = frame.Origin();
    if (!SurfacePatch::PullOntoSurface(*m_field, origin) || (origin - frame.Origin()).Length() > patch.GetRadius()) {
        // A baked frame is still applied when its centre differs, so the patch follows its
        // primitive even when its centre cannot reach the surface.
        if (!(frame.Origin() == patch.GetFrame().Origin())) patch.SetFrame(frame);
        return;
    }
    // E.g. with radius 0.5, a centre pulled back 0.2 moves there.
    frame.SetOrigin(origin);
    patch.SetFrame(frame);
}

// Records the blob tree primitive closest to the patch centre, the centre in that primitive's
// frame, and the rotation taking the primitive's axes to the patch's, which BakedFrame later
// replays. Without a root, or when the closest node is the root itself, the patch is left unbaked.
void PatchComputation::BakePatch(vrkui_tex::SurfacePatchSceneObject& object)
{
    vrkui_tex::PatchMigrationData& data = object.GetMigrationData();
    if (!m_root) {
        data.primitive = nullptr;
        return;
    }
    const Wml::Frame3f& frame = object.GetPatch().GetFrame();
    vrkbt::BlobTreeNode* closest = nullptr;
    float value = 0.0f;
    {
        auto* rootField = dynamic_cast<vrkui_bt::ThreadSafeScalarField*>(m_field);
        // The root field's recursive lock, when there is one, is held only for the query and
        // released at the end of the block.
        std::unique_lock<boost::recursive_mutex> lock;
        if (rootField) lock = std::unique_lock<boost::recursive_mutex>(rootField->GetLock());
        m_root->SelectClosestPrimitive(frame.Origin(), &closest, value);
    }
    if (!closest || closest == m_root) {
        data.primitive = nullptr;
        return;
    }
    Wml::Frame3f primitive;
    closest->GetFrame(primitive);
    data.primitive = closest;
    data.centreInPrimitive = primitive.ToLocal(frame.Origin());
    data.frameAtBaking = frame;
    // Rows: patch axes = alignment x primitive axes.
    data.alignment = frame.GetRotation() * primitive.GetRotation().Transpose();
}

// Tests every visible patch in list order, and the last one covering q is returned. A patch covers
// q when q maps into the unit square, and, with alphaTest on a four-byte texture that has texels,
// when the texel there is not fully transparent.
int PatchComputation::HitTest(const std::vector<vrkui_tex::SurfacePatchSceneObject*>& patches, const Vector3f& q,
                              bool alphaTest)
{
    if (!Finite(q)) return -1;
    // One normal serves all patches; ZERO when the field gives none, and ParameterizePoint
    // receives it as is.
    const Vector3f n = SurfaceNormal(q);
    int hit = -1;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        vrkui_tex::SurfacePatchSceneObject* object = patches[i];
        if (!object || !object->IsVisible()) continue;
        Vector2f uv;
        if (!object->GetPatch().ParameterizePoint(q, n, uv)) continue;
        if (!(uv[0] >= 0.0f && uv[0] <= 1.0f && uv[1] >= 0.0f && uv[1] <= 1.0f)) continue;
        const GLTexture* texture = object->GetTexture();
        if (alphaTest && texture && texture->GetBytesPerTexel() == 4 && texture->HasTexels() && texture->GetWidth() > 0 &&
            texture->GetHeight() > 0) {
            // u or v = 1 reads the last texel, not past it.
            const unsigned x = std::min(texture->GetWidth() - 1, unsigned(uv[0] * float(texture->GetWidth())));
            const unsigned y = std::min(texture->GetHeight() - 1, unsigned(uv[1] * float(texture->GetHeight())));
            // A fully transparent texel does not count, so any earlier hit stands.
            if (texture->Texel(x, y)[3] == 0) continue;
        }
        hit = int(i);
    }
    return hit;
}

float PatchComputation::MaxSurfaceDistance(const Vector3f& source, const std::vector<Vector3f>& targets)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    // -1 without a particle system, with a non-finite source or with no targets.
    if (!ps || !Finite(source) || targets.empty()) return -1.0f;
    Vector3f farthest;
    const float d = ps->FindMaxSurfaceDistance_FMM(source, GetStep(), targets, farthest);
    // Negative answers and those of FLT_MAX or more become -1.
    return d >= 0.0f && d < FLT_MAX ? d : -1.0f;
}

bool PatchComputation::LappedTextureFrames(int count, std::vector<Wml::Frame3f>& frames)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    if (!ps || count <= 0) return false;
    const float e = GetMaxEdgeLength();
    ps->SegmentSurfaceIntoVoronoiPatches_FMM(e > 0.0f ? 1.1f * e : m_settings.fallbackStep, count, true);
    std::vector<Vector3f> centres;
    ps->GetVoronoiPatchCenters(centres);
    std::vector<Wml::Frame3f> made;
    for (const Vector3f& c : centres) {
        Vector3f direction = Vector3f::ZERO;
        float k1 = 0.0f, k2 = 0.0f;
        // The principal curvature direction becomes each frame's tangent; without a field it stays
        // zero, and MakePatchFrame picks any perpendicular.
        if (m_field) m_field->PrincipalCurvatures(c[0], c[1], c[2], k1, k2, &direction);
        Wml::Frame3f frame;
        if (MakePatchFrame(c, direction, frame)) made.push_back(frame);
    }
    // Centres without a finite frame are dropped, and the output is replaced only when at least
    // one frame was made.
    if (made.empty()) return false;
    frames = std::move(made);
    return true;
}

bool PatchComputation::SurfaceAtlas(int regions, std::vector<Vector2f>& coordinates, std::vector<int>& vertexRegions)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    if (!ps || regions <= 0) return false;
    const float e = GetMaxEdgeLength();
    // When no regions are made, this fails and the outputs stay as they were.
    if (ps->SegmentSurfaceIntoVoronoiPatches_FMM(e > 0.0f ? 1.1f * e : m_settings.fallbackStep, regions, true) <= 0)
        return false;
    // The coordinates are written into a mesh: one of the surface's vertex count stands in.
    const unsigned count = ps->GetNumParticles();
    vrkimplicit::TriangleMesh atlas;
    for (unsigned i = 0; i < count; ++i) atlas.AppendVertex(Vector3f::ZERO, Vector3f::UNIT_Z);
    // The largest distance and 1 are the a, b pair, with the per-region layout.
    if (!ps->AssignTextureParams_Voronoi(atlas, ps->GetMaxDistance(), 1.0f, true)) return false;
    coordinates.resize(count);
    vertexRegions.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        atlas.GetTextureCoords(i, coordinates[i][0], coordinates[i][1]);
        // Region ids come from the particle with the same index, so particle i stands for vertex
        // i.
        vertexRegions[i] = ps->GetParticle(i).region;
    }
    return true;
}

}  // namespace dravvel
