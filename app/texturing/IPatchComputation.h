// What the texture manager asks of the patch computation on the current surface: the
// particle system, patch frames and meshes, migration and baking, the hit test and lapped
// textures. The manager owns one and feeds it the scene's field and the surface's mesh.
// User-interface thread only.
#pragma once
#include <vector>

#include "wml/Frame3.h"
#include "wml/Vector2.h"
#include "wml/Vector3.h"

namespace vrkimplicit {
class IMesh;
class ScalarField;
class SurfacePatch;
}  // namespace vrkimplicit
namespace vrkui_tex {
class SurfacePatchSceneObject;
}

namespace dravvel {

class IPatchComputation {
public:
    virtual ~IPatchComputation() = default;

    // The scene's field (distances, directions, frames) and the surface's current mesh (null: none).
    virtual void SetField(vrkimplicit::ScalarField* field) = 0;
    virtual void SetMesh(vrkimplicit::IMesh* mesh) = 0;
    // A new mesh arrived: the particle system and its distances are dropped and rebuilt on next use.
    virtual void Reset() = 0;

    // The frame of a new patch at p with tangent direction t; false (frame unchanged) when no
    // finite frame exists there.
    virtual bool MakePatchFrame(const Wml::Vector3f& p, const Wml::Vector3f& tangent, Wml::Frame3f& frame) = 0;
    // Recomputes the patch's mesh and texture coordinates for its frame, radius and type.
    // False (mesh emptied, frame and radius kept) when the centre is not on the surface.
    virtual bool UpdatePatch(vrkimplicit::SurfacePatch& patch, const Wml::Frame3f& frame, float radius, int type) = 0;
    // Several patches at once (after a surface change): as UpdatePatch for each, `updated`
    // getting its answer. A computation may spread the independent patches over threads.
    struct PatchJob {
        vrkimplicit::SurfacePatch* patch = nullptr;
        Wml::Frame3f frame;
        float radius = 0.0f;
        int type = 0;
        bool updated = false;
    };
    virtual void UpdatePatches(std::vector<PatchJob>& jobs)
    {
        for (PatchJob& job : jobs) job.updated = UpdatePatch(*job.patch, job.frame, job.radius, job.type);
    }
    // Surface changed with migration on: the patch's centre is pulled back onto the surface
    // (a baked patch first follows its primitive).
    virtual void MigratePatch(vrkui_tex::SurfacePatchSceneObject& patch) = 0;
    virtual void BakePatch(vrkui_tex::SurfacePatchSceneObject& patch) = 0;
    // The index of the last patch of the list containing the surface point q, or -1.
    virtual int HitTest(const std::vector<vrkui_tex::SurfacePatchSceneObject*>& patches, const Wml::Vector3f& q,
                        bool alphaTest) = 0;
    // The largest geodesic distance from the source to the targets; negative when unknown.
    virtual float MaxSurfaceDistance(const Wml::Vector3f& source, const std::vector<Wml::Vector3f>& targets) = 0;
    // Frames of `count` lapped patches (one per region centre); false when there is no mesh.
    virtual bool LappedTextureFrames(int count, std::vector<Wml::Frame3f>& frames) = 0;

    // The particle system's own distances over the mesh, which the mesh-wide texture
    // coordinates, colours and the farthest point read (a computation without them does nothing):
    // distances from `source` within `reach` (FLT_MAX: everything), false without a mesh;
    virtual bool ComputeSurfaceDistances(const Wml::Vector3f& source, float reach) { return false; }
    // their largest value (negative while none is computed);
    virtual float GetMaxDistance() { return -1.0f; }
    // the mesh's texture coordinates from them (offset/width a, b per vertex, or range/scale per
    // region while "Accumulate Points" is on), answering the texture display mode that shows
    // them (1 per vertex, 2 per region; 0 when nothing was written);
    virtual int AssignMeshTextureParameters(float a, float b) { return 0; }
    // the mesh's vertex colours as the settings choose, distances beyond `limit` dark (false
    // when nothing was written);
    virtual bool ColorMesh(float limit) { return false; }
    // the particle farthest along the surface from the given points (from the last distances'
    // sources when there are none; false without a mesh);
    virtual bool FarthestPoint(const std::vector<Wml::Vector3f>& from, Wml::Vector3f& point) { return false; }
    // Voronoi regions whose first centres are the sites, `count` of them at least (0 without a mesh).
    virtual int SegmentIntoRegions(const std::vector<Wml::Vector3f>& sites, int count) { return 0; }
    // Longest edge of the mesh (0 when unknown).
    virtual float GetMaxEdgeLength() { return 0.0f; }
    // Texture coordinates of the whole surface, for pictures of all patches: the surface split
    // into `regions` Voronoi regions, each laid out in its own cell of the unit square. One
    // coordinate and one region (-1: none) per mesh vertex; false (outputs unchanged) without a mesh.
    virtual bool SurfaceAtlas(int regions, std::vector<Wml::Vector2f>& coordinates, std::vector<int>& vertexRegions)
    {
        return false;
    }
};

}  // namespace dravvel
