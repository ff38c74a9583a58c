// Patch computation on a small BlobTree (points under the root): creation frames, patches that
// leave and come back with the surface, kept patches, batches on the thread pool, migration,
// baking and the hit test.
#include <gtest/gtest.h>

#include <boost/thread/recursive_mutex.hpp>
#include <cmath>
#include <memory>

#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "texturing/GLTexture.h"
#include "texturing/PatchComputation.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "texturing/TextureSettings.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkblobtree/RootNode.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/ThinPlateSplineDeformer2D.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

using dravvel::PatchComputation;
using vrkimplicit::SurfacePatch;
using vrkui_tex::SurfacePatchSceneObject;
using Wml::Vector2f;
using Wml::Vector3f;

namespace {

// Two unit-radius points at x = -1.5 and x = +1.5 under a root; the mesh is remade on demand.
struct Scene {
    // Declaration order matters. The operator, the points and the mutex are declared before the
    // nodes and the field that take their addresses, so they are built first and destroyed last.
    vrkimplicit::MinMaxUnion rootOp;
    vrkbt::RootNode root{&rootOp};
    vrkimplicit::Point left{Vector3f(-1.5f, 0, 0), 1.0f}, right{Vector3f(1.5f, 0, 0), 1.0f};
    vrkbt::PointNode leftNode{&left}, rightNode{&right};
    boost::recursive_mutex lock;
    vrkui_bt::ThreadSafeScalarField field{lock, &root};
    vrkimplicit::TriangleMesh mesh;
    dravvel::TextureSettings settings;
    // The tests change settings after the computation is built and expect it to see the change, so
    // settings is declared before computation.
    PatchComputation computation{settings};

    // The children are added before the field is set and the first mesh is made, so that mesh
    // already holds both points.
    Scene()
    {
        root.AddChild(&leftNode);
        root.AddChild(&rightNode);
        computation.SetField(&field);
        Remesh();
    }
    // Only nodes that are still attached are removed, since a test may have taken one out already.
    ~Scene()
    {
        if (leftNode.GetParent()) root.RemoveChild(&leftNode);
        if (rightNode.GetParent()) root.RemoveChild(&rightNode);
    }
    // A new mesh of the current tree, as the surface manager makes after a change.
    void Remesh()
    {
        vrkimplicit::GG4CSGPolygonizer3D p;
        Wml::AxisAlignedBox3f box(-4, 4, -3, 3, -3, 3);
        p.SetScalarField(&field);
        p.SetCellSize(box, 0.08f);
        p.SetOutputMesh(&mesh);
        p.Polygonize();
        computation.SetMesh(&mesh);
        computation.Reset();
    }
    // Moves the node by giving it a frame whose origin is to, then remeshes so the computation
    // sees the moved surface.
    void Move(vrkbt::PointNode& node, const Vector3f& to)
    {
        node.SetFrame(Wml::Frame3f(to));
        Remesh();
    }
};

// True when the axes have unit length and are pairwise perpendicular within 1e-4, and X × Y points
// along Z. The comparisons are negated so that NaN axes fail.
bool Orthonormal(const Wml::Frame3f& f)
{
    for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(f.Axis(a).Length() - 1.0f) < 1e-4f)) return false;
        for (int b = a + 1; b < 3; ++b)
            if (!(std::fabs(f.Axis(a).Dot(f.Axis(b))) < 1e-4f)) return false;
    }
    return f.X().Cross(f.Y()).Dot(f.Z()) > 0.999f;
}

TEST(PatchComputation, CreationFramesAreOrthonormalWithTheOutwardNormalWhateverTheTangent)
{
    Scene s;
    // top is the top of the left point, where the outward normal is +Z.
    const Vector3f top(-1.5f, 0.0f, 1.0f);
    const float nan = std::nanf("");
    struct Case {
        Vector3f point, tangent;
        bool made;
    };
    const Case cases[] = {
        {top, Vector3f(1, 0, 0), true},      // ordinary
        {top, Vector3f(0, 0, 1), true},      // along the normal
        {top, Vector3f::ZERO, true},         // a one-sample stroke
        {top, Vector3f(nan, 0, 0), true},    // non-finite tangent
        {Vector3f(-1.5f, 0, 0), Vector3f(1, 0, 0), true},  // zero gradient at the point's centre
        {Vector3f(nan, 0, 0), Vector3f(1, 0, 0), false},
    };
    for (const Case& c : cases) {
        // The frame starts at (7, 7, 7), so a failed call can be shown to leave it untouched.
        Wml::Frame3f frame(Vector3f(7, 7, 7));
        ASSERT_EQ(s.computation.MakePatchFrame(c.point, c.tangent, frame), c.made);
        if (!c.made) {
            EXPECT_EQ(frame.Origin(), Vector3f(7, 7, 7));
            continue;
        }
        EXPECT_TRUE(Orthonormal(frame));
        // On success the frame's origin is exactly the given point.
        EXPECT_EQ(frame.Origin(), c.point);
    }
    Wml::Frame3f frame;
    ASSERT_TRUE(s.computation.MakePatchFrame(top, Vector3f(1, 0, 0), frame));
    // At top, the frame's Z is the outward normal, +Z.
    EXPECT_NEAR(frame.Z().Dot(Vector3f(0, 0, 1)), 1.0f, 1e-3f);
    // Axes (y, x, n) turned by pi about n: x = n x t = +Y, y = x x n = +X, so the frame's X is -X.
    EXPECT_NEAR(frame.X().Dot(Vector3f(-1, 0, 0)), 1.0f, 1e-3f);
    SurfacePatch patch;
    EXPECT_FALSE(s.computation.UpdatePatch(patch, frame, 0.0f, 0)) << "radius 0 makes no patch";
    EXPECT_TRUE(patch.IsEmpty());
}

TEST(PatchComputation, APatchWhoseShapeGoesKeepsItsFrameDrawsNothingAndComesBack)
{
    Scene s;
    Wml::Frame3f frame;
    ASSERT_TRUE(s.computation.MakePatchFrame(Vector3f(-1.5f, 0, 1), Vector3f(1, 0, 0), frame));
    // The patch is owned by the scene object, which MigratePatch takes.
    SurfacePatchSceneObject object(new SurfacePatch(), nullptr);
    SurfacePatch& patch = object.GetPatch();
    ASSERT_TRUE(s.computation.UpdatePatch(patch, frame, 0.4f, 0));
    const unsigned triangles = patch.GetMesh().GetNumTriangles();
    // More than 20 triangles, so the later equal count is a real match.
    ASSERT_GT(triangles, 20u);
    // For both settings, removing the left point empties the patch but keeps its frame. Adding the
    // point back rebuilds the patch from its kept frame and radius with the same triangle count.
    for (bool migrate : {false, true}) {
        s.settings.enablePatchMigration = migrate;
        s.root.RemoveChild(&s.leftNode);
        s.Remesh();
        if (migrate) s.computation.MigratePatch(object);
        EXPECT_FALSE(s.computation.UpdatePatch(patch, patch.GetFrame(), patch.GetRadius(), 0));
        EXPECT_TRUE(patch.IsEmpty());
        EXPECT_EQ(patch.GetFrame().Origin(), frame.Origin());
        EXPECT_EQ(patch.GetFrame().X(), frame.X());
        s.root.AddChild(&s.leftNode);
        s.Remesh();
        if (migrate) s.computation.MigratePatch(object);
        ASSERT_TRUE(s.computation.UpdatePatch(patch, patch.GetFrame(), patch.GetRadius(), 0));
        EXPECT_EQ(patch.GetMesh().GetNumTriangles(), triangles);
    }
}

TEST(PatchComputation, APatchAwayFromAChangeIsKeptWithItsUndeformedTexture)
{
    Scene s;
    Wml::Frame3f frame;
    ASSERT_TRUE(s.computation.MakePatchFrame(Vector3f(-1.5f, 0, 1), Vector3f(1, 0, 0), frame));
    SurfacePatch patch;
    // Made with type 2; the later update reuses the patch's own frame and radius.
    ASSERT_TRUE(s.computation.UpdatePatch(patch, frame, 0.4f, 2));
    const vrkimplicit::TriangleMesh computed = patch.GetMesh();
    // A deformation on top, as the patch object applies after every update.
    vrkimplicit::ThinPlateSplineDeformer2D d;
    // Nine handles on a 3 × 3 grid over the unit square. Handle 4 is the centre (0.5, 0.5), moved
    // to (0.6, 0.55).
    for (float y : {0.0f, 0.5f, 1.0f})
        for (float x : {0.0f, 0.5f, 1.0f}) d.AddHandle(Vector2f(x, y));
    d.SetDeformedHandle(4, Vector2f(0.6f, 0.55f));
    patch.ApplyDeformer(d);
    // Moving the right point changes the mesh away from the patch, which sits on the left point.
    s.Move(s.rightNode, Vector3f(1.7f, 0.2f, 0.0f));
    ASSERT_TRUE(s.computation.UpdatePatch(patch, patch.GetFrame(), patch.GetRadius(), 2));
    ASSERT_EQ(patch.GetMesh().GetNumVertices(), computed.GetNumVertices());
    for (unsigned i = 0; i < computed.GetNumVertices(); ++i) {
        float u, v, u0, v0;
        patch.GetMesh().GetTextureCoords(i, u, v);
        computed.GetTextureCoords(i, u0, v0);
        // The kept patch has exactly the coordinates computed before the deformer was applied.
        ASSERT_EQ(u, u0);
        ASSERT_EQ(v, v0);
    }
    // The maps point into the new mesh.
    for (unsigned t = 0; t < patch.GetMesh().GetNumTriangles(); ++t) {
        unsigned a, b, c, oa, ob, oc;
        patch.GetMesh().GetTriangle(t, a, b, c);
        s.mesh.GetTriangle(unsigned(patch.GetOldTriangle(t)), oa, ob, oc);
        ASSERT_EQ(patch.GetNewVertex(oa), int(a));
    }
}

TEST(PatchComputation, MigrationPullsTheCentreOntoTheMovedSurfaceAndBakedPatchesFollowTheirPrimitive)
{
    Scene s;
    s.settings.enablePatchMigration = true;
    Wml::Frame3f frame;
    // The frame sits at the top of the right point, (1.5, 0, 1).
    ASSERT_TRUE(s.computation.MakePatchFrame(Vector3f(1.5f, 0, 1), Vector3f(1, 0, 0), frame));
    SurfacePatchSceneObject object(new SurfacePatch(), nullptr);
    object.GetPatch().SetFrame(frame);
    object.GetPatch().SetRadius(0.3f);

    // Unbaked: the centre drops onto the surface that moved down by 0.1.
    s.settings.useBakedPositions = false;
    // The point moves down by 0.1, so the top is at z = 0.9. Migration has to land where the field
    // is 0.5.
    s.Move(s.rightNode, Vector3f(1.5f, 0, -0.1f));
    s.computation.MigratePatch(object);
    const Vector3f o = object.GetPatch().GetFrame().Origin();
    EXPECT_NEAR(s.field.Value(o[0], o[1], o[2]), 0.5f, 0.001f);
    EXPECT_NEAR(o[2], 0.9f, 0.01f);

    // Baked: the patch rides with the point it was baked to, turned with it.
    s.settings.useBakedPositions = true;
    // Baking records the right node as the patch's primitive.
    s.computation.BakePatch(object);
    ASSERT_EQ(object.GetMigrationData().primitive, &s.rightNode);
    s.Move(s.rightNode, Vector3f(1.5f, 0.5f, -0.1f));
    s.computation.MigratePatch(object);
    // Moving the node by +0.5 in y moves the origin from o by the same offset.
    EXPECT_NEAR((object.GetPatch().GetFrame().Origin() - (o + Vector3f(0, 0.5f, 0))).Length(), 0.0f, 1e-3f);
    EXPECT_TRUE(Orthonormal(object.GetPatch().GetFrame()));

    // A primitive that left the tree is forgotten, not followed.
    s.root.RemoveChild(&s.rightNode);
    s.Remesh();
    const Wml::Frame3f before = object.GetPatch().GetFrame();
    s.computation.MigratePatch(object);
    EXPECT_EQ(object.GetMigrationData().primitive, nullptr);
    EXPECT_EQ(object.GetPatch().GetFrame().Origin(), before.Origin());
    s.root.AddChild(&s.rightNode);
}

TEST(PatchComputation, TheHitTestTakesTheTopPatchUnlessItsTexelIsTransparent)
{
    Scene s;
    const Vector3f q(-1.5f, 0.0f, 1.0f);
    std::vector<std::unique_ptr<SurfacePatchSceneObject>> owned;
    std::vector<SurfacePatchSceneObject*> patches;
    // Two patches of radius 0.5: one at the top of the left point and one shifted by dx = 0.05.
    // Their z is sqrt(1 − dx²) ≈ 0.99875, so both centres lie at distance 1 from the point's
    // centre, and both cover q.
    for (float dx : {0.0f, 0.05f}) {
        Wml::Frame3f frame;
        const Vector3f p(-1.5f + dx, 0.0f, std::sqrt(1.0f - dx * dx));
        ASSERT_TRUE(s.computation.MakePatchFrame(p, Vector3f(1, 0, 0), frame));
        owned.push_back(std::make_unique<SurfacePatchSceneObject>(new SurfacePatch(), nullptr));
        ASSERT_TRUE(s.computation.UpdatePatch(owned.back()->GetPatch(), frame, 0.5f, 0));
        patches.push_back(owned.back().get());
    }
    // Index 1, the patch added later, is the one hit.
    EXPECT_EQ(s.computation.HitTest(patches, q, true), 1);
    EXPECT_EQ(s.computation.HitTest(patches, Vector3f(1.5f, 0, 1), true), -1) << "the other sphere";
    // The top patch's texture is fully transparent: with the alpha test the tap goes through.
    GLTexture clear;
    // 4 × 4 texels with 4 bytes each, all zero, so every alpha is 0.
    const std::vector<uint8_t> texels(4 * 4 * 4, 0);
    clear.SetTexels(4, 4, texels, 0x1908 /* GL_RGBA */);
    patches[1]->SetTexture(&clear);
    // With the alpha test the tap passes through patch 1 onto patch 0; without the test, patch 1
    // is still the one hit.
    EXPECT_EQ(s.computation.HitTest(patches, q, true), 0);
    EXPECT_EQ(s.computation.HitTest(patches, q, false), 1);
    patches[1]->SetTexture(nullptr);
    // An invisible patch is not hit, even without a texture.
    patches[1]->SetVisible(false);
    EXPECT_EQ(s.computation.HitTest(patches, q, true), 0);
}

TEST(PatchComputation, TheAlphaTestAtTheSquaresEdgeReadsTheLastTexel)
{
    Scene s;
    Wml::Frame3f frame;
    ASSERT_TRUE(s.computation.MakePatchFrame(Vector3f(-1.5f, 0, 1), Vector3f(1, 0, 0), frame));
    SurfacePatchSceneObject object(new SurfacePatch(), nullptr);
    ASSERT_TRUE(s.computation.UpdatePatch(object.GetPatch(), frame, 0.4f, 0));
    // Every texture coordinate becomes (1, 1): a tap on a patch vertex reads u = v = 1 exactly.
    const float collapse[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    object.GetPatch().TransformUV(Vector2f(1.0f, 1.0f), collapse);
    Vector3f q;
    // q is patch vertex 0, so the tap reads that vertex's coordinates without interpolating.
    object.GetPatch().GetMesh().GetVertex(0, q);
    // 2 x 2 texels, only the last one (1, 1) opaque.
    std::vector<uint8_t> texels(2 * 2 * 4, 0);
    // Texel (1, 1) is number 1 × 2 + 1 = 3, and its alpha is byte 3 × 4 + 3 = 15.
    texels[(1 * 2 + 1) * 4 + 3] = 255;
    GLTexture texture;
    texture.SetTexels(2, 2, texels, 0x1908 /* GL_RGBA */);
    object.SetTexture(&texture);
    EXPECT_EQ(s.computation.HitTest({&object}, q, true), 0);
    // With that alpha cleared the tap misses, which shows u = v = 1 reads texel (1, 1) and no
    // other.
    texture.Texel(1, 1)[3] = 0;
    EXPECT_EQ(s.computation.HitTest({&object}, q, true), -1);
}

TEST(PatchComputation, NothingHappensWithoutAMesh)
{
    dravvel::TextureSettings settings;
    PatchComputation computation(settings);
    SurfacePatch patch;
    std::vector<Wml::Frame3f> frames;
    // Without SetMesh every query fails: false, a negative distance, -1 for the hit, and no frame.
    EXPECT_FALSE(computation.UpdatePatch(patch, Wml::Frame3f(), 0.3f, 0));
    EXPECT_FALSE(computation.LappedTextureFrames(10, frames));
    EXPECT_LT(computation.MaxSurfaceDistance(Vector3f::ZERO, {Vector3f::UNIT_X}), 0.0f);
    EXPECT_EQ(computation.HitTest({}, Vector3f::ZERO, true), -1);
    Wml::Frame3f frame;
    EXPECT_FALSE(computation.MakePatchFrame(Vector3f::ZERO, Vector3f::UNIT_X, frame));
}

TEST(PatchComputation, LappedFramesSitOnTheSurfaceOnePerRegion)
{
    Scene s;
    std::vector<Wml::Frame3f> frames;
    ASSERT_TRUE(s.computation.LappedTextureFrames(12, frames));
    EXPECT_EQ(frames.size(), 12u);
    for (const Wml::Frame3f& f : frames) {
        EXPECT_TRUE(Orthonormal(f));
        // Each origin lies within 0.05 of the field's 0.5 level.
        EXPECT_NEAR(s.field.Value(f.Origin()[0], f.Origin()[1], f.Origin()[2]), 0.5f, 0.05f);
    }
    // Top to bottom of the left point is half a great circle, π × 1 ≈ 3.1416, with 0.2 allowed for
    // the mesh.
    EXPECT_NEAR(s.computation.MaxSurfaceDistance(Vector3f(-1.5f, 0, 1), {Vector3f(-1.5f, 0, -1)}), 3.1416f, 0.2f);
    EXPECT_LT(s.computation.MaxSurfaceDistance(Vector3f(-1.5f, 0, 1), {Vector3f(1.5f, 0, 1)}), 0.0f)
        << "a target on the other shape has no surface distance";
}

// Lapped patches of all three types over both shapes, updated as one batch, then again after one
// shape moved (kept patches remapped, the others computed again): with 1 and with 8 threads the
// patches come out bit for bit the same, and as they come out one at a time.
TEST(PatchComputation, ABatchGivesTheSamePatchesWithOneOrEightThreadsAsOneAtATime)
{
    using Job = dravvel::IPatchComputation::PatchJob;
    // Builds a fresh scene at the given thread count and lays 16 lapped frames. Over two rounds it
    // records every patch mesh, plus each job's first old-triangle index, or -1 when that update
    // failed.
    auto run = [](int threads, bool batch) {
        // The thread count is set before the Scene is built and set back with SetThreadCount(0) at
        // the end, so later tests are unaffected.
        vrkimplicit::SetThreadCount(threads);
        Scene s;
        s.computation.SetReportTimes(false);
        std::vector<Wml::Frame3f> frames;
        EXPECT_TRUE(s.computation.LappedTextureFrames(16, frames));
        std::vector<SurfacePatch> patches(frames.size());
        std::vector<Job> jobs(frames.size());
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            jobs[k].patch = &patches[k];
            jobs[k].frame = frames[k];
            jobs[k].radius = 0.5f;
            // The patch types cycle 0, 1, 2 over the jobs.
            jobs[k].type = int(k % 3);
        }
        std::vector<vrkimplicit::TriangleMesh> meshes;
        std::vector<int> updated;
        for (int step = 0; step < 2; ++step) {
            // The second round runs after the right point moves by (0.1, 0.1, 0).
            if (step == 1) s.Move(s.rightNode, Vector3f(1.6f, 0.1f, 0.0f));
            if (batch) {
                s.computation.UpdatePatches(jobs);
            } else {
                // One at a time: each job's updated flag is set from UpdatePatch, just as the
                // batch sets it.
                for (Job& job : jobs) job.updated = s.computation.UpdatePatch(*job.patch, job.frame, job.radius, job.type);
            }
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                meshes.push_back(patches[k].GetMesh());
                updated.push_back(jobs[k].updated ? patches[k].GetOldTriangle(0) : -1);
            }
        }
        vrkimplicit::SetThreadCount(0);
        return std::make_pair(meshes, updated);
    };
    // The one-thread batch is the reference; the eight-thread batch and the eight-thread single
    // calls are compared with it.
    const auto one = run(1, true), eight = run(8, true), single = run(8, false);
    for (const auto* other : {&eight, &single}) {
        ASSERT_EQ(one.second, other->second);
        ASSERT_EQ(one.first.size(), other->first.size());
        for (std::size_t k = 0; k < one.first.size(); ++k) {
            const vrkimplicit::TriangleMesh &a = one.first[k], &b = other->first[k];
            ASSERT_EQ(a.GetNumVertices(), b.GetNumVertices()) << k;
            ASSERT_EQ(a.GetNumTriangles(), b.GetNumTriangles()) << k;
            // Exact comparison with no tolerance: 3 floats per vertex, 2 texture coordinates per
            // vertex, 3 indices per triangle.
            EXPECT_TRUE(std::equal(a.GetVertexPointer(), a.GetVertexPointer() + 3 * a.GetNumVertices(), b.GetVertexPointer()));
            EXPECT_TRUE(std::equal(a.GetTextureCoordsPointer(), a.GetTextureCoordsPointer() + 2 * a.GetNumVertices(),
                                   b.GetTextureCoordsPointer()));
            EXPECT_TRUE(std::equal(a.GetIndexPointer(), a.GetIndexPointer() + 3 * a.GetNumTriangles(), b.GetIndexPointer()));
        }
    }
    // Every patch was made, and the move kept the left shape's patches.
    EXPECT_EQ(std::count(one.second.begin(), one.second.end(), -1), 0);
}

}  // namespace
