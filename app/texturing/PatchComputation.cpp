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
    Vector3f p = std::fabs(n[0]) < 0.9f ? n.Cross(Vector3f::UNIT_X) : n.Cross(Vector3f::UNIT_Y);
    p.Normalize();
    return p;
}

}  // namespace

PatchComputation::PatchComputation(const TextureSettings& settings) : m_settings(settings) {}

PatchComputation::~PatchComputation() = default;

void PatchComputation::SetField(vrkimplicit::ScalarField* field)
{
    m_field = field;
    auto* rootField = dynamic_cast<vrkui_bt::ThreadSafeScalarField*>(field);
    m_root = rootField ? rootField->GetRoot() : nullptr;
    if (m_particles) m_particles->SetSurface(field);
}

void PatchComputation::SetMesh(vrkimplicit::IMesh* mesh)
{
    if (mesh != m_mesh) Reset();
    m_mesh = mesh;
}

void PatchComputation::Reset()
{
    m_particlesStale = true;
    m_maxEdge = -1.0f;
    if (m_particles) m_particles->Reset();
}

float PatchComputation::GetMaxEdgeLength()
{
    if (m_maxEdge < 0.0f) {
        auto* triangles = dynamic_cast<vrkimplicit::TriangleMesh*>(m_mesh);
        m_maxEdge = triangles ? triangles->GetMaxEdgeLength() : 0.0f;
    }
    return m_maxEdge;
}

float PatchComputation::GetStep()
{
    const float e = GetMaxEdgeLength();
    return e > 0.0f ? 0.75f * e : m_settings.fallbackStep;
}

MeshPointParticleSystem* PatchComputation::GetParticleSystem()
{
    if (!m_mesh || m_mesh->GetNumTriangles() == 0) return nullptr;
    if (!m_particles) m_particles = std::make_unique<MeshPointParticleSystem>();
    if (m_particlesStale || m_particles->GetNumParticles() != m_mesh->GetNumVertices()) {
        m_particles->SetSurface(m_field);
        bool built = false;
        if (auto* t = dynamic_cast<vrkimplicit::TriangleMesh*>(m_mesh)) built = m_particles->CreateFromMesh(*t, m_settings.particleSpacing);
        else if (auto* vf = dynamic_cast<vrkimplicit::VFTriangleMesh*>(m_mesh))
            built = m_particles->CreateFromMesh(*vf, m_settings.particleSpacing);
        if (!built) return nullptr;
        m_particlesStale = false;
    }
    return m_particles.get();
}

Vector3f PatchComputation::SurfaceNormal(const Vector3f& p)
{
    if (!m_field || !Finite(p)) return Vector3f::ZERO;
    float gx, gy, gz;
    m_field->Gradient(p[0], p[1], p[2], gx, gy, gz, nullptr);
    Vector3f n(-gx, -gy, -gz);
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
    if (!(x.Normalize() > 1e-6f)) x = Perpendicular(n);
    Vector3f y = x.Cross(n);
    y.Normalize();
    // Axes (y, x, n), then turned by pi about n.
    const Wml::Frame3f made(p, -y, -x, n);
    if (!FiniteFrame(made)) return false;
    frame = made;
    return true;
}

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

bool PatchComputation::UpdatePatch(SurfacePatch& patch, const Wml::Frame3f& frameIn, float radius, int type)
{
    const auto start = std::chrono::steady_clock::now();
    const Wml::Frame3f frame = frameIn;  // may be the patch's own frame
    patch.ClearDebugData();
    MeshPointParticleSystem* ps = GetParticleSystem();
    if (!ps || !FiniteFrame(frame) || !(radius > 0.0f) || !std::isfinite(radius)) {
        patch.ClearMesh();
        return false;
    }
    const Inputs inputs{frame, radius, type, m_settings};
    auto known = m_computed.find(&patch);
    if (known != m_computed.end() && SameInputs(known->second, inputs) && ps->RemapPatch(patch) &&
        patch.RestoreComputedTexture())
        return true;

    // The centre must still be on the surface: within the radius of the mesh.
    const int nearest = ps->FindNearestParticle(frame.Origin());
    if (nearest < 0 || (ps->GetParticle(unsigned(nearest)).position - frame.Origin()).Length() > radius) {
        patch.ClearMesh();
        m_computed.erase(&patch);
        return false;
    }
    const float e = GetMaxEdgeLength();
    float reach = e + radius;
    if (m_settings.curvatureStop) reach += 2.0f * e;
    ps->SetSurfaceDistances_FMM(frame.Origin(), GetStep(), m_settings.curvatureWeights, m_settings.curvatureWeight,
                                m_settings.curvatureStop, m_settings.curvatureThreshold, reach, &frame);
    // The whole mesh's texture coordinates show only with "Show Last Mesh Param"; they are
    // written only then.
    auto* triangles = dynamic_cast<vrkimplicit::TriangleMesh*>(m_mesh);
    if (m_settings.showLastMeshParameterization && triangles) {
        if (m_settings.accumulatePoints)
            ps->AssignTextureParams_Voronoi(*triangles, 0.5f, radius * std::sqrt(2.0f), true);
        else
            ps->AssignTextureParams_Vtx(*triangles, 0.5f, radius * std::sqrt(2.0f), false);
    }
    if (!ps->InitializePatch(*m_mesh, patch, radius, 0.5f, radius * std::sqrt(2.0f), type == 1 ? &m_hybridValues : nullptr,
                             m_settings.particleSpacing)) {
        patch.ClearMesh();
        m_computed.erase(&patch);
        return false;
    }
    patch.SetFrame(frame);
    if (m_settings.detectWrappedDecals) {
        if (m_settings.repairWrappedDecals) patch.FixWrappingTriangles(0.5f);
        else patch.CutWrappingTriangles(0.5f);
    }
    if (type == 2)
        vrkimplicit::MeshParameterization::ParameterizeDesbrunFreeBoundary(patch.GetMesh(), 1.0f, Vector2f(0.5f, 0.5f), true,
                                                                          Vector2f(0.5f, 0.5f), 10);
    else if (type == 1)
        vrkimplicit::MeshParameterization::ParameterizeAuthalicFromDBFreeBoundary(patch.GetMesh());
    if (m_settings.colourDecals) {
        patch.TransfomToGeodesicSpace();
        patch.ColorDecal(0);
    }
    patch.KeepComputedTexture();
    m_computed[&patch] = inputs;
    std::printf("Time to update patch was %f\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return true;
}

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
    if (m_settings.useBakedPositions) BakedFrame(object, frame);
    // Only a centre that comes back onto the surface within the patch's radius moves: one
    // that cannot keeps its frame, so that the patch returns with the surface.
    Vector3f origin = frame.Origin();
    if (!SurfacePatch::PullOntoSurface(*m_field, origin) || (origin - frame.Origin()).Length() > patch.GetRadius()) {
        if (!(frame.Origin() == patch.GetFrame().Origin())) patch.SetFrame(frame);
        return;
    }
    frame.SetOrigin(origin);
    patch.SetFrame(frame);
}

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

int PatchComputation::HitTest(const std::vector<vrkui_tex::SurfacePatchSceneObject*>& patches, const Vector3f& q,
                              bool alphaTest)
{
    if (!Finite(q)) return -1;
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
            if (texture->Texel(x, y)[3] == 0) continue;
        }
        hit = int(i);
    }
    return hit;
}

float PatchComputation::MaxSurfaceDistance(const Vector3f& source, const std::vector<Vector3f>& targets)
{
    MeshPointParticleSystem* ps = GetParticleSystem();
    if (!ps || !Finite(source) || targets.empty()) return -1.0f;
    Vector3f farthest;
    const float d = ps->FindMaxSurfaceDistance_FMM(source, GetStep(), targets, farthest);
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
        if (m_field) m_field->PrincipalCurvatures(c[0], c[1], c[2], k1, k2, &direction);
        Wml::Frame3f frame;
        if (MakePatchFrame(c, direction, frame)) made.push_back(frame);
    }
    if (made.empty()) return false;
    frames = std::move(made);
    return true;
}

}  // namespace dravvel
