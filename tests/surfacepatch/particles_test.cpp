// Geodesic distances, the exponential map, reach-limited fronts and Voronoi regions of the mesh
// particle system, on polygonized spheres.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <set>

#include "surfacepatch/PatchFixtures.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"
#include "vrkimplicit/surfacepatch/MeshPointParticleSystem.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

using patchtest::GreatCircle;
using patchtest::Spheres;
using vrkimplicit::MeshPointParticleSystem;
using Wml::Vector2f;
using Wml::Vector3f;

namespace {

// Marks particles the front has not reached; tests compare distances and the maximum with it
// exactly.
constexpr float kUnset = MeshPointParticleSystem::kUnset;

TEST(MeshPointParticleSystem, SphereDistancesFollowGreatCirclesAndTheMapPointsAlongThem)
{
    const auto s = Spheres({Vector3f::ZERO}, 1.0f, 0.05f);
    // The same arrays are loaded as a triangle mesh and as a vertex/face mesh, and both must give
    // the same distances.
    for (bool vf : {false, true}) {
        MeshPointParticleSystem ps;
        vrkimplicit::VFTriangleMesh vfMesh;
        vfMesh.SetGeometry(s.mesh.GetVertexPointer(), s.mesh.GetNormalPointer(), s.mesh.GetNumVertices(),
                           s.mesh.GetIndexPointer(), s.mesh.GetNumTriangles());
        ASSERT_TRUE(vf ? ps.CreateFromMesh(vfMesh, 0.1f) : ps.CreateFromMesh(s.mesh, 0.1f));
        EXPECT_FALSE(ps.HasDistances());
        EXPECT_EQ(ps.GetMaxDistance(), kUnset);
        // The longest mesh edge serves as the accuracy unit; distances may be off by two of them.
        const float spacing = ps.GetMaxEdgeLength();
        const Vector3f source(0.0f, 0.0f, 1.0f);
        // A frame at the north pole with tangent axes X and Y and normal Z, from which the
        // exponential map's uv coordinates are taken.
        const Wml::Frame3f frame(source, Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z);
        // A reach of FLT_MAX lets the front cover the whole sphere, so every particle must get a
        // distance.
        ASSERT_TRUE(ps.SetSurfaceDistances_FMM(source, 0.0f, false, 0.0f, false, 0.0f, FLT_MAX, &frame));
        float worst = 0.0f, worstAngle = 0.0f;
        for (unsigned i = 0; i < ps.GetNumParticles(); ++i) {
            const auto& p = ps.GetParticle(i);
            ASSERT_NE(p.distance, kUnset) << "particle " << i << " not reached";
            const float gc = GreatCircle(Vector3f::ZERO, 1.0f, source, p.position);
            worst = std::max(worst, std::fabs(p.distance - gc));
            // The exponential map keeps geodesic distance as the uv radius.
            EXPECT_NEAR(p.uv.Length(), p.distance, 1e-4f);
            // The map's direction is the azimuth seen from the pole (away from the antipode).
            if (gc > 0.2f && gc < 2.0f) {
                const float azimuth = std::atan2(p.position[1], p.position[0]);
                const float angle = std::atan2(p.uv[1], p.uv[0]);
                // remainder by 2π wraps the difference into [−π, π]: angles 3.1 and −3.1 differ by
                // 0.08, not 6.2.
                worstAngle = std::max(worstAngle, std::fabs(std::remainder(angle - azimuth, 6.2831853f)));
            }
        }
        EXPECT_LE(worst, 2.0f * spacing) << (vf ? "vertex/face mesh" : "triangle mesh");
        EXPECT_LT(worstAngle, 0.1f);
        // The farthest point on a unit sphere is the antipode, half a great circle (π) away, at z
        // = −1.
        EXPECT_NEAR(ps.GetMaxDistance(), 3.14159f, 2.0f * spacing);
        EXPECT_NEAR(ps.GetMaxDistancePoint()[2], -1.0f, 0.02f);
    }
}

TEST(MeshPointParticleSystem, AReachLimitedFrontVisitsOnlyTheReachAndAgreesThere)
{
    const auto s = Spheres({Vector3f::ZERO}, 1.0f, 0.04f);
    MeshPointParticleSystem all, near;
    ASSERT_TRUE(all.CreateFromMesh(s.mesh, 0.1f));
    ASSERT_TRUE(near.CreateFromMesh(s.mesh, 0.1f));
    const Vector3f source(0.6f, 0.0f, 0.8f);
    const float reach = 0.3f, e = all.GetMaxEdgeLength();
    ASSERT_TRUE(all.SetSurfaceDistances_FMM(source, 0.0f, false, 0.0f, false, 0.0f, FLT_MAX));
    // A run from elsewhere first, so that the limited run starts from used state.
    ASSERT_TRUE(near.SetSurfaceDistances_FMM(-source, 0.0f, false, 0.0f, false, 0.0f, FLT_MAX));
    ASSERT_TRUE(near.SetSurfaceDistances_FMM(source, 0.0f, false, 0.0f, false, 0.0f, reach));
    unsigned within = 0, reached = 0;
    for (unsigned i = 0; i < all.GetNumParticles(); ++i) {
        const float full = all.GetParticle(i).distance, limited = near.GetParticle(i).distance;
        // Every particle within the reach on the full run must get the same distance on the
        // limited run.
        if (full <= reach) {
            ++within;
            EXPECT_NEAR(limited, full, 1e-4f);
        }
        if (limited != kUnset) {
            ++reached;
            // The front may finish particles past the reach, but by no more than two edges.
            EXPECT_LE(full, reach + 2.0f * e);
        }
    }
    EXPECT_GT(within, 50u);
    EXPECT_LE(near.GetVisitedCount(), 2 * within);
    // Visited equals reached only if the old distances from −source were cleared; leftover ones
    // would count as reached.
    EXPECT_EQ(near.GetVisitedCount(), reached);
    EXPECT_LE(near.GetMaxDistance(), reach + 2.0f * e);
}

TEST(MeshPointParticleSystem, APatchOnASplitSurfaceCoversOnlyThePieceItsCentreLiesOn)
{
    // Two spheres of radius 0.5 at x = ±1 leave a gap from x = −0.5 to 0.5, so the mesh has two
    // separate pieces.
    const auto s = Spheres({Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)}, 0.5f, 0.05f);
    MeshPointParticleSystem ps;
    ASSERT_TRUE(ps.CreateFromMesh(s.mesh, 0.1f));
    const Vector3f source(-0.5f, 0.0f, 0.0f);  // inner side of the left sphere
    // The reach of 2.0 is larger than the 1.0 gap in space, but the front moves along the surface
    // and cannot cross.
    ASSERT_TRUE(ps.SetSurfaceDistances_FMM(source, 0.0f, false, 0.0f, false, 0.0f, 2.0f));
    vrkimplicit::SurfacePatch patch;
    ASSERT_TRUE(ps.InitializePatch(s.mesh, patch, 2.0f, 0.5f, 2.0f * std::sqrt(2.0f), nullptr, 0.1f));
    for (unsigned i = 0; i < ps.GetNumParticles(); ++i) {
        if (ps.GetParticle(i).position[0] > 0.0f) {
            EXPECT_EQ(ps.GetParticle(i).distance, kUnset);
        }
    }
    ASSERT_FALSE(patch.IsEmpty());
    for (unsigned i = 0; i < patch.GetMesh().GetNumVertices(); ++i) {
        Vector3f p;
        patch.GetMesh().GetVertex(i, p);
        EXPECT_LT(p[0], 0.0f);
    }
    // The farthest of two targets on another piece is infinitely far.
    Vector3f farthest;
    EXPECT_EQ(ps.FindMaxSurfaceDistance_FMM(source, 0.0f, {Vector3f(-1.0f, 0.5f, 0.0f), Vector3f(1.5f, 0.0f, 0.0f)},
                                            farthest),
              FLT_MAX);
    EXPECT_EQ(farthest, Vector3f(1.5f, 0.0f, 0.0f));
}

TEST(MeshPointParticleSystem, VoronoiRegionsGiveOneCentreEach)
{
    const auto one = Spheres({Vector3f::ZERO}, 1.0f, 0.08f);
    const auto two = Spheres({Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)}, 0.5f, 0.08f);
    struct Case {
        const patchtest::Surface* surface;
        int count;
    };
    // One, seven and fifty regions on one sphere, and two on the split surface, where each piece
    // needs a centre of its own.
    for (const Case& c : {Case{&one, 1}, Case{&one, 7}, Case{&one, 50}, Case{&two, 2}}) {
        MeshPointParticleSystem ps;
        ASSERT_TRUE(ps.CreateFromMesh(c.surface->mesh, 0.1f));
        EXPECT_EQ(ps.SegmentSurfaceIntoVoronoiPatches_FMM(0.1f, c.count, true), c.count);
        std::vector<Vector3f> centres;
        ps.GetVoronoiPatchCenters(centres);
        ASSERT_EQ(int(centres.size()), c.count);
        std::set<int> regions;
        for (unsigned i = 0; i < ps.GetNumParticles(); ++i) {
            const auto& p = ps.GetParticle(i);
            // Each particle, on either piece, must belong to a region.
            ASSERT_GE(p.region, 0);
            regions.insert(p.region);
            // Each particle is nearest (within a spacing) to its own centre along the surface.
            EXPECT_LE(p.distance, (p.position - centres[p.region]).Length() * 1.6f + 0.2f);
        }
        EXPECT_EQ(int(regions.size()), c.count);
        if (c.surface == &two) {
            // Centre x values of opposite sign give a negative product, meaning one centre on each
            // sphere.
            EXPECT_LT(centres[0][0] * centres[1][0], 0.0f) << "one centre per sphere";
        }
        // A copy, because the fixture's surface is const and the texture coordinates are written
        // into the mesh.
        vrkimplicit::TriangleMesh mesh = c.surface->mesh;
        ASSERT_TRUE(ps.AssignTextureParams_Voronoi(mesh, ps.GetMaxDistance(), 1.0f, true));
        for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
            float u, v;
            mesh.GetTextureCoords(i, u, v);
            EXPECT_TRUE(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f);
        }
    }
}

// Farthest-point sampling from given sites: the sites are the first centres (each once), every
// further centre and the point GetMaxDistancePoint offers next are (within the mesh's accuracy)
// the points farthest along the sphere from all centres before them.
TEST(MeshPointParticleSystem, VoronoiSitesComeFirstAndTheFarthestPointIsTheNextSample)
{
    const auto s = Spheres({Vector3f::ZERO}, 1.0f, 0.08f);
    MeshPointParticleSystem ps;
    ASSERT_TRUE(ps.CreateFromMesh(s.mesh, 0.1f));
    // Two longest edges: how far a mesh point may lie from the exact sphere point it stands for.
    const float tolerance = 2.0f * ps.GetMaxEdgeLength();
    auto nearestGap = [](const std::vector<Vector3f>& centres, const Vector3f& p) {
        float gap = FLT_MAX;
        for (const Vector3f& c : centres) gap = std::min(gap, GreatCircle(Vector3f::ZERO, 1.0f, c, p));
        return gap;
    };
    // The second site lies 0.01 above the first, so it falls on the same particle and counts once.
    std::vector<Vector3f> sites{Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 1.01f), Vector3f(1.0f, 0.0f, 0.0f)};
    // With all sites used even when the count asked for is smaller, the result is 2 for a count of
    // 1.
    EXPECT_EQ(ps.SegmentSurfaceIntoVoronoiPatches_FMM(0.1f, 1, true, &sites), 2) << "all sites, the repeated one once";
    for (int round = 0; round < 4; ++round) {
        // The count grows from 2 to 5, and each round appends the previous farthest point as a
        // site.
        const int count = 2 + round;
        ASSERT_EQ(ps.SegmentSurfaceIntoVoronoiPatches_FMM(0.1f, count, true, &sites), count);
        std::vector<Vector3f> centres;
        ps.GetVoronoiPatchCenters(centres);
        EXPECT_LT((centres[0] - sites[0]).Length(), tolerance);
        // The duplicate site is dropped, so the second centre comes from sites[2].
        EXPECT_LT((centres[1] - sites[2]).Length(), tolerance);
        // The largest gap any particle leaves to the centres, and the one the next sample leaves.
        float widest = 0.0f;
        for (unsigned i = 0; i < ps.GetNumParticles(); ++i)
            widest = std::max(widest, nearestGap(centres, ps.GetParticle(i).position));
        const Vector3f next = ps.GetMaxDistancePoint();
        // The offered point must leave a gap at least as wide as any particle's, within the
        // tolerance.
        EXPECT_GT(nearestGap(centres, next), widest - tolerance) << "round " << round;
        sites.push_back(next);
    }
    // The first sample after the poles (0, 0, 1) and (1, 0, 0) lies across from both.
    EXPECT_LT(sites[3][0] + sites[3][2], -1.0f);
}

TEST(MeshPointParticleSystem, BadInputIsRefusedAndNeverLeavesNaN)
{
    MeshPointParticleSystem empty;
    vrkimplicit::TriangleMesh none;
    // An empty mesh is refused, and every later call on that empty system fails: false, 0 regions,
    // or −1.
    EXPECT_FALSE(empty.CreateFromMesh(none, 0.1f));
    EXPECT_FALSE(empty.SetSurfaceDistances_FMM(Vector3f::ZERO, 0.1f, false, 0, false, 0, 1.0f));
    EXPECT_EQ(empty.SegmentSurfaceIntoVoronoiPatches_FMM(0.1f, 5, true), 0);
    Vector3f far;
    EXPECT_EQ(empty.FindMaxSurfaceDistance_FMM(Vector3f::ZERO, 0.1f, {Vector3f::UNIT_X}, far), -1.0f);

    const auto s = Spheres({Vector3f::ZERO}, 1.0f, 0.1f);
    MeshPointParticleSystem ps;
    ps.SetSurface(s.field.get());
    ASSERT_TRUE(ps.CreateFromMesh(s.mesh, 0.1f));
    const float nan = std::nanf("");
    // A NaN source is refused and leaves the system without distances.
    EXPECT_FALSE(ps.SetSurfaceDistances_FMM(Vector3f(nan, 0, 0), 0.1f, false, 0, false, 0, 1.0f));
    EXPECT_FALSE(ps.HasDistances());
    // Frames with NaN, zero or parallel axes, a source at the field's centre (zero gradient)
    // and curvature options: finite distances and coordinates.
    const Wml::Frame3f frames[] = {
        Wml::Frame3f(Vector3f(0, 0, 1), Vector3f(nan, 0, 0), Vector3f::UNIT_Y, Vector3f::UNIT_Z),
        Wml::Frame3f(Vector3f(0, 0, 1), Vector3f::ZERO, Vector3f::ZERO, Vector3f::ZERO),
        Wml::Frame3f(Vector3f(0, 0, 1), Vector3f::UNIT_Z, Vector3f::UNIT_Z, Vector3f::UNIT_Z),
    };
    // The second source is the field's centre, away from the surface, where the gradient is zero.
    const Vector3f sources[] = {Vector3f(0, 0, 1), Vector3f::ZERO, Vector3f(0, 0, 1)};
    for (int k = 0; k < 3; ++k) {
        // The third case also enables the two boolean options; a reach of 0.5 leaves far particles
        // unset, which are skipped below.
        ASSERT_TRUE(ps.SetSurfaceDistances_FMM(sources[k], 0.1f, k == 2, -0.1f, k == 2, 1.0f, 0.5f, &frames[k]));
        for (unsigned i = 0; i < ps.GetNumParticles(); ++i) {
            const auto& p = ps.GetParticle(i);
            if (p.distance == kUnset) continue;
            EXPECT_TRUE(std::isfinite(p.distance) && std::isfinite(p.uv[0]) && std::isfinite(p.uv[1])) << k;
        }
        vrkimplicit::SurfacePatch patch;
        // A zero radius is refused and must leave the patch empty.
        EXPECT_FALSE(ps.InitializePatch(s.mesh, patch, 0.0f, 0.5f, 0.0f, nullptr, 0.1f)) << "radius 0 makes no patch";
        EXPECT_TRUE(patch.IsEmpty());
        ASSERT_TRUE(ps.InitializePatch(s.mesh, patch, 0.3f, 0.5f, 0.3f * std::sqrt(2.0f), nullptr, 0.1f));
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) EXPECT_TRUE(std::isfinite(patch.GetFrame().GetRotation()[a][b]));
    }
    // A mesh that is not the system's gets nothing written.
    vrkimplicit::TriangleMesh other = Spheres({Vector3f::ZERO}, 1.0f, 0.2f).mesh;
    // The other mesh, built at cell 0.2, is not the one the system was created from, so both calls
    // refuse it.
    EXPECT_FALSE(ps.AssignTextureParams_Vtx(other, 0.5f, 1.0f, false));
    EXPECT_FALSE(ps.ColorMeshByDistance(other, 1.0f, 0.0f));
}

}  // namespace

namespace {

// A patch on the left sphere; the right sphere moves (the patch's part of the new mesh is the
// same and the patch is kept, remapped) or the left one moves (the patch must be computed again).
TEST(MeshPointParticleSystem, APatchIsKeptOnANewMeshOnlyWhereItsSurfaceIsUnchanged)
{
    const std::vector<Vector3f> before{Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)};
    // The patch is made on the left sphere, at its top point (−1, 0, 0.5), with a reach of 0.45.
    auto s = Spheres(before, 0.5f, 0.05f);
    MeshPointParticleSystem ps;
    ASSERT_TRUE(ps.CreateFromMesh(s.mesh, 0.1f));
    ASSERT_TRUE(ps.SetSurfaceDistances_FMM(Vector3f(-1.0f, 0.0f, 0.5f), 0.0f, false, 0, false, 0, 0.45f));
    vrkimplicit::SurfacePatch patch;
    ASSERT_TRUE(ps.InitializePatch(s.mesh, patch, 0.4f, 0.5f, 0.4f * std::sqrt(2.0f), nullptr, 0.1f));
    struct Case {
        Vector3f left, right;
        bool kept;
    };
    // Moving the right sphere leaves the left one's mesh unchanged, so the patch is kept; moving
    // the left sphere by 0.02 in z changes it and is refused.
    for (const Case& c : {Case{before[0], Vector3f(1.1f, 0.2f, 0.0f), true}, Case{Vector3f(-1.0f, 0.0f, 0.02f), before[1], false}}) {
        const auto moved = Spheres({c.left, c.right}, 0.5f, 0.05f);
        MeshPointParticleSystem next;
        ASSERT_TRUE(next.CreateFromMesh(moved.mesh, 0.1f));
        // A copy, so that the original patch stays available for comparison.
        vrkimplicit::SurfacePatch copy = patch;
        EXPECT_EQ(next.RemapPatch(copy), c.kept);
        if (!c.kept) {
            EXPECT_EQ(copy.GetOldTriangle(0), patch.GetOldTriangle(0)) << "a refused patch is left as it was";
            continue;
        }
        // The maps now point into the new mesh.
        const auto& m = copy.GetMesh();
        for (unsigned t = 0; t < m.GetNumTriangles(); ++t) {
            unsigned a, b, cc, oa, ob, oc;
            m.GetTriangle(t, a, b, cc);
            // Each patch triangle's old triangle indexes the new mesh, and its three vertices must
            // map through GetNewVertex to the patch triangle's vertices in order.
            moved.mesh.GetTriangle(unsigned(copy.GetOldTriangle(t)), oa, ob, oc);
            ASSERT_EQ(copy.GetNewVertex(oa), int(a));
            ASSERT_EQ(copy.GetNewVertex(ob), int(b));
            ASSERT_EQ(copy.GetNewVertex(oc), int(cc));
        }
    }
}

}  // namespace
