// Patch computation on the current surface for one texture manager: the particle system
// built lazily from the surface's mesh, patch frames, patch meshes with their texture maps,
// migration and baking, the hit test, lapped textures and surface distances. Reads the
// manager's settings (not owned, must outlive this). User-interface thread only.
//
// A patch whose centre is not on the surface any more (shape removed, surface moved away by
// more than its radius) gets an empty mesh and keeps its frame and radius, so it comes back
// with the surface. A patch whose part of the mesh is exactly unchanged by a new mesh (the
// surface changed elsewhere) keeps its mesh and texture map; only its maps to the surface
// are renewed, once per mesh. A batch of patches is computed on the thread pool, each thread
// with its own distance workspace; the results do not depend on the number of threads.
#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "texturing/IPatchComputation.h"
#include "texturing/TextureSettings.h"
#include "wml/Frame3.h"

namespace vrkbt {
class BlobTreeNode;
class RootNode;
}  // namespace vrkbt
namespace vrkimplicit {
class MeshPointParticleSystem;
class TriangleMesh;
}  // namespace vrkimplicit

namespace dravvel {

class PatchComputation : public IPatchComputation {
public:
    explicit PatchComputation(const TextureSettings& settings);
    ~PatchComputation() override;

    // IPatchComputation
    void SetField(vrkimplicit::ScalarField* field) override;
    void SetMesh(vrkimplicit::IMesh* mesh) override;
    void Reset() override;
    bool MakePatchFrame(const Wml::Vector3f& p, const Wml::Vector3f& tangent, Wml::Frame3f& frame) override;
    bool UpdatePatch(vrkimplicit::SurfacePatch& patch, const Wml::Frame3f& frame, float radius, int type) override;
    void UpdatePatches(std::vector<PatchJob>& jobs) override;
    void MigratePatch(vrkui_tex::SurfacePatchSceneObject& patch) override;
    void BakePatch(vrkui_tex::SurfacePatchSceneObject& patch) override;
    int HitTest(const std::vector<vrkui_tex::SurfacePatchSceneObject*>& patches, const Wml::Vector3f& q,
                bool alphaTest) override;
    float MaxSurfaceDistance(const Wml::Vector3f& source, const std::vector<Wml::Vector3f>& targets) override;
    bool LappedTextureFrames(int count, std::vector<Wml::Frame3f>& frames) override;
    bool ComputeSurfaceDistances(const Wml::Vector3f& source, float reach) override;
    float GetMaxDistance() override;
    int AssignMeshTextureParameters(float a, float b) override;
    bool ColorMesh(float limit) override;
    bool FarthestPoint(const std::vector<Wml::Vector3f>& from, Wml::Vector3f& point) override;
    int SegmentIntoRegions(const std::vector<Wml::Vector3f>& sites, int count) override;
    bool SurfaceAtlas(int regions, std::vector<Wml::Vector2f>& coordinates, std::vector<int>& vertexRegions) override;

    // The particle system on the current mesh, built when missing or without distances yet
    // (null without a mesh).
    vrkimplicit::MeshPointParticleSystem* GetParticleSystem();
    // Longest edge of the mesh when it is a triangle mesh (0 otherwise, and without a mesh).
    float GetMaxEdgeLength() override;
    // The fast-marching step: 0.75 x the longest edge, or the fallback step.
    float GetStep();
    // Where a baked patch's primitive would put it now (false when not baked or the primitive
    // is no longer in the tree, which also forgets it).
    bool BakedFrame(vrkui_tex::SurfacePatchSceneObject& patch, Wml::Frame3f& frame);
    // Prints "Time to update patch was %f" for every patch computed (on by default).
    void SetReportTimes(bool report) { m_reportTimes = report; }

private:
    // What a patch was last computed from; the same inputs on a mesh that keeps the patch's
    // part let the patch keep its mesh.
    struct Inputs {
        Wml::Frame3f frame;
        float radius = 0.0f;
        int type = 0;
        TextureSettings settings;
        unsigned generation = 0;  // the mesh the patch was last computed or remapped on
    };
    // What one job of a batch came to (written by its thread, read after the batch).
    struct Outcome {
        enum Kind { Current, Remapped, Computed, Failed } kind = Failed;
        double seconds = 0.0;
    };
    // Per thread of a batch: the distance workspace and the hybrid patches' particle values.
    struct ThreadScratch;
    bool SameInputs(const Inputs& a, const Inputs& b) const;
    Outcome UpdateOne(PatchJob& job, vrkimplicit::MeshPointParticleSystem& ps, ThreadScratch& scratch) const;
    bool IsInTree(const vrkbt::BlobTreeNode* node) const;
    Wml::Vector3f SurfaceNormal(const Wml::Vector3f& p);

    const TextureSettings& m_settings;
    vrkimplicit::ScalarField* m_field = nullptr;  // not owned
    vrkbt::RootNode* m_root = nullptr;            // the field's tree when it is a scene's root field
    vrkimplicit::IMesh* m_mesh = nullptr;          // not owned
    std::unique_ptr<vrkimplicit::MeshPointParticleSystem> m_particles;
    bool m_particlesStale = true;
    float m_maxEdge = -1.0f;  // -1: not computed for this mesh
    unsigned m_generation = 1;  // counts the meshes the particle system was built on
    bool m_reportTimes = true;
    std::vector<std::unique_ptr<ThreadScratch>> m_scratch;
    std::vector<Outcome> m_outcomes;
    std::unordered_map<const vrkimplicit::SurfacePatch*, Inputs> m_computed;
};

}  // namespace dravvel
