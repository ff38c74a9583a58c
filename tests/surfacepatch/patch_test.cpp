// Surface patches cut from a sphere: maps back to the surface, texture queries, parameterisations,
// resampling, wrapped triangles and the deformer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <cmath>

#include "surfacepatch/PatchFixtures.h"
#include "vrkimplicit/ThinPlateSplineDeformer2D.h"
#include "vrkimplicit/surfacepatch/MeshParameterization.h"
#include "vrkimplicit/surfacepatch/MeshPointParticleSystem.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

using patchtest::Spheres;
using vrkimplicit::MeshParameterization;
using vrkimplicit::MeshPointParticleSystem;
using vrkimplicit::SurfacePatch;
using vrkimplicit::TriangleMesh;
using Wml::Vector2f;
using Wml::Vector3f;

namespace {

// Used both as the scale InitializePatch receives (radius * sqrt 2) and in the expected texture
// mapping, where a geodesic offset d along a frame axis shifts u or v by d / (r sqrt 2).
const float kRoot2 = std::sqrt(2.0f);

// A patch of the given radius about the north pole of a unit sphere, frame axes X, Y, Z.
struct PolePatch {
    // One sphere of radius 1 at the origin; its mesh and field feed the particle system below, so
    // a surface point is also its own outward normal.
    patchtest::Surface surface = Spheres({Vector3f::ZERO}, 1.0f, 0.04f);
    MeshPointParticleSystem particles;
    SurfacePatch patch;

    explicit PolePatch(float radius)
    {
        // The field is set before the particles are built from the mesh, and the distances are
        // computed before InitializePatch, which reads them.
        particles.SetSurface(surface.field.get());
        particles.CreateFromMesh(surface.mesh, 0.1f);
        // Origin at the north pole, where the frame's Z axis is the sphere's outward normal.
        const Wml::Frame3f frame(Vector3f(0, 0, 1), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z);
        const float e = particles.GetMaxEdgeLength();
        // Distances reach one longest edge past the radius; the first test checks patch vertex
        // distances against that same bound.
        particles.SetSurfaceDistances_FMM(frame.Origin(), 0.75f * e, false, 0, false, 0, radius + e, &frame);
        particles.InitializePatch(surface.mesh, patch, radius, 0.5f, radius * kRoot2, nullptr, 0.1f);
    }
};

// Boundary edges (used by one triangle) as point pairs.
std::vector<std::pair<Vector3f, Vector3f>> Outline(const TriangleMesh& m)
{
    // Each undirected edge is keyed as (smaller, larger) vertex index, so the two triangles
    // sharing an edge add to one entry whatever their winding.
    std::map<std::pair<unsigned, unsigned>, int> count;
    for (unsigned t = 0; t < m.GetNumTriangles(); ++t) {
        unsigned v[3];
        m.GetTriangle(t, v[0], v[1], v[2]);
        for (int e = 0; e < 3; ++e) ++count[{std::min(v[e], v[(e + 1) % 3]), std::max(v[e], v[(e + 1) % 3])}];
    }
    std::vector<std::pair<Vector3f, Vector3f>> out;
    for (const auto& [edge, n] : count) {
        // Interior edges (count 2) and any edge with more users are dropped; a closed mesh yields
        // an empty outline.
        if (n != 1) continue;
        Vector3f a, b;
        m.GetVertex(edge.first, a);
        m.GetVertex(edge.second, b);
        out.emplace_back(a, b);
    }
    return out;
}

// Returns the smallest distance from p to any segment, or FLT_MAX when the outline is empty.
float DistanceToOutline(const Vector3f& p, const std::vector<std::pair<Vector3f, Vector3f>>& outline)
{
    float best = FLT_MAX;
    for (const auto& [a, b] : outline) {
        const Vector3f d = b - a;
        // The projection parameter is clamped to the segment, and the 1e-20 floor keeps a
        // zero-length edge from dividing by zero (t becomes 0, so the distance is to a). Example:
        // a = (0,0,0), b = (2,0,0), p = (3,1,0) gives t = 6/4 = 1.5, clamped to 1, so the distance
        // is to b, sqrt 2.
        const float t = std::clamp((p - a).Dot(d) / std::max(d.SquaredLength(), 1e-20f), 0.0f, 1.0f);
        best = std::min(best, (a + d * t - p).Length());
    }
    return best;
}

TEST(SurfacePatch, ADecalMapsItsSquareAroundTheCentreAndBackToTheSurface)
{
    PolePatch pp(0.3f);
    const SurfacePatch& patch = pp.patch;
    ASSERT_FALSE(patch.IsEmpty());
    EXPECT_FLOAT_EQ(patch.GetRadius(), 0.3f);
    EXPECT_EQ(patch.GetFrame().Origin(), Vector3f(0, 0, 1));
    // Every patch vertex lies within the radius (plus one edge) and the maps agree both ways.
    const TriangleMesh& m = patch.GetMesh();
    // Each patch triangle names a surface triangle whose three vertices map forward to the same
    // patch vertices in the same order.
    for (unsigned t = 0; t < m.GetNumTriangles(); ++t) {
        const int old = patch.GetOldTriangle(t);
        ASSERT_GE(old, 0);
        unsigned a, b, c, oa, ob, oc;
        m.GetTriangle(t, a, b, c);
        pp.surface.mesh.GetTriangle(unsigned(old), oa, ob, oc);
        EXPECT_EQ(patch.GetNewVertex(oa), int(a));
        EXPECT_EQ(patch.GetNewVertex(ob), int(b));
        EXPECT_EQ(patch.GetNewVertex(oc), int(c));
    }
    for (unsigned i = 0; i < m.GetNumVertices(); ++i) EXPECT_LE(patch.GetVertexDistance(i), 0.3f + pp.particles.GetMaxEdgeLength());
    // An index far past the surface mesh has no patch vertex.
    EXPECT_EQ(patch.GetNewVertex(0xFFFFFFF0u), SurfacePatch::kNone);
    // Points along the frame's axes land where the square says: 0.5 + offset / (r sqrt 2).
    struct Case {
        float angle, along;  // direction in the tangent plane, geodesic distance
    };
    // Angles are about 0, pi/2 and pi; on the unit sphere the distance in radians is also the
    // geodesic length. Example: angle pi/2, along 0.15 expects uv = (0.5, 0.5 + 0.15 / 0.4243) =
    // (0.5, 0.854); angle pi, along 0.2 expects u = 0.5 - 0.471 = 0.029.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.0f, 0.1f}, Case{1.5708f, 0.15f}, Case{3.1416f, 0.2f}}) {
        const Vector3f dir(std::cos(c.angle), std::sin(c.angle), 0.0f);
        // Walks the great circle from the pole towards dir, so p lies on the sphere at geodesic
        // distance `along`.
        const Vector3f p = Vector3f(0, 0, 1) * std::cos(c.along) + dir * std::sin(c.along);
        Vector2f uv;
        // The point is passed again as its own normal, which is exact on the unit sphere.
        ASSERT_TRUE(patch.ParameterizePoint(p, p, uv));
        const Vector2f expect = Vector2f(0.5f, 0.5f) + Vector2f(dir[0], dir[1]) * (c.along / (0.3f * kRoot2));
        EXPECT_NEAR(uv[0], expect[0], 0.03f);
        EXPECT_NEAR(uv[1], expect[1], 0.03f);
        // Both round trips are checked: texture coordinates back to the surface, and the
        // projection query against ParameterizePoint.
        EXPECT_LT((patch.Get3DProjection(uv) - p).Length(), 0.01f);
        EXPECT_LT((patch.GetProjectedUV(p, false) - uv).Length(), 1e-4f);
    }
    // Seeded with values no call would produce, so the check below shows failed calls leave uv
    // untouched.
    Vector2f uv(7, 7);
    EXPECT_FALSE(patch.ParameterizePoint(Vector3f(0, 0, -1), Vector3f(0, 0, -1), uv)) << "the far side is off the patch";
    EXPECT_FALSE(patch.ParameterizePoint(Vector3f(0, 0, 1), Vector3f(0, 0, -1), uv)) << "facing away";
    EXPECT_EQ(uv, Vector2f(7, 7));
    Wml::Polygon2f polygon;
    // Three points near the pole give a three-vertex texture polygon; three copies of one point
    // are refused.
    EXPECT_TRUE(patch.GetUVPolygon({Vector3f(0.1f, 0, 0.995f), Vector3f(0, 0.1f, 0.995f), Vector3f(-0.1f, 0, 0.995f)}, polygon));
    EXPECT_EQ(polygon.VertexCount(), 3u);
    EXPECT_FALSE(patch.GetUVPolygon({Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)}, polygon));
}

TEST(SurfacePatch, FreeBoundaryAndAuthalicMapsOfADiscHaveNoFlippedTriangles)
{
    // On the unit sphere a radius of 0.9 spans about 52 degrees from the pole.
    PolePatch pp(0.9f);  // a strongly curved cap
    ASSERT_FALSE(pp.patch.IsEmpty());
    // The decal map must itself be unflipped, as it is the reference for orientation, area and
    // centre below.
    ASSERT_EQ(MeshParameterization::CountFlippedTriangles(pp.patch.GetMesh()), 0);
    for (int kind = 0; kind < 2; ++kind) {
        // A copy, so each parameterisation starts from the decal map and the patch mesh stays the
        // reference.
        TriangleMesh m = pp.patch.GetMesh();
        const bool ok = kind == 0 ? MeshParameterization::ParameterizeDesbrunFreeBoundary(
                                        m, 1.0f, Vector2f(0.5f, 0.5f), true, Vector2f(0.5f, 0.5f), 10)
                                  : MeshParameterization::ParameterizeAuthalicFromDBFreeBoundary(m);
        ASSERT_TRUE(ok) << kind;
        EXPECT_EQ(MeshParameterization::CountFlippedTriangles(m), 0) << kind;
        // Same orientation as the decal map, centred where it was, about the same size.
        float u, v, u0, v0;
        double area = 0.0, area0 = 0.0;
        for (unsigned t = 0; t < m.GetNumTriangles(); ++t) {
            unsigned v[3];
            m.GetTriangle(t, v[0], v[1], v[2]);
            float p[3][2], q[3][2];
            for (int k = 0; k < 3; ++k) {
                m.GetTextureCoords(v[k], p[k][0], p[k][1]);
                pp.patch.GetMesh().GetTextureCoords(v[k], q[k][0], q[k][1]);
            }
            // Half the 2D cross product gives each triangle's signed texture area; summing keeps
            // the sign, so a positive total means the map kept the decal's winding, and the ratio
            // must stay within 35 percent.
            area += 0.5 * ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]));
            area0 += 0.5 * ((q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[2][0] - q[0][0]) * (q[1][1] - q[0][1]));
        }
        EXPECT_GT(area, 0.0);
        EXPECT_NEAR(area / area0, 1.0, 0.35) << kind;
        // The nearest particle's index is used as a surface vertex index and mapped to its patch
        // vertex.
        int centre = pp.patch.GetNewVertex(unsigned(pp.particles.FindNearestParticle(Vector3f(0, 0, 1))));
        ASSERT_GE(centre, 0);
        m.GetTextureCoords(unsigned(centre), u, v);
        pp.patch.GetMesh().GetTextureCoords(unsigned(centre), u0, v0);
        EXPECT_NEAR(u, u0, 0.08f);
        EXPECT_NEAR(v, v0, 0.08f);
    }
    // The whole sphere has no boundary edge, so the free-boundary map must fail.
    TriangleMesh closed = pp.surface.mesh;
    EXPECT_FALSE(MeshParameterization::ParameterizeDesbrunFreeBoundary(closed, 1.0f, Vector2f(0.5f, 0.5f), true,
                                                                       Vector2f(0.5f, 0.5f), 10))
        << "a closed mesh has no boundary to free";
}

TEST(SurfacePatch, ReSampleKeepsTheOutline)
{
    PolePatch pp(0.3f);
    TriangleMesh out;
    // The patch is resampled at 50 per side.
    ASSERT_TRUE(pp.patch.ReSample(out, 50));
    EXPECT_GT(out.GetNumTriangles(), 1000u);
    const auto before = Outline(pp.patch.GetMesh()), after = Outline(out);
    ASSERT_FALSE(after.empty());
    // Grid cell in 3D: the patch spans about 2 * 0.3 over 49 cells.
    const float cell = 2.0f * 0.3f / 49.0f;
    // The check runs both ways, so neither outline may stray from the other: with cell = 0.6 / 49
    // = 0.0122, the limit is about 0.018.
    for (const auto& [a, b] : after) EXPECT_LT(DistanceToOutline(a, before), 1.5f * cell);
    for (const auto& [a, b] : before) EXPECT_LT(DistanceToOutline(a, after), 1.5f * cell);
    // An empty patch and a one-sample grid are both refused.
    EXPECT_FALSE(SurfacePatch().ReSample(out, 50));
    EXPECT_FALSE(pp.patch.ReSample(out, 1));
}

TEST(SurfacePatch, WrappedTrianglesAreFoundThenCutOrRepaired)
{
    // A thin cylinder-like tube: a patch larger than half its girth wraps round it.
    std::vector<Vector3f> line;
    // 21 centres from x = -1 to 1 in steps of 0.1, each with radius 0.1, so neighbouring spheres
    // overlap into one tube.
    for (int i = 0; i <= 20; ++i) line.emplace_back(-1.0f + 0.1f * float(i), 0.0f, 0.0f);
    auto tube = Spheres(line, 0.1f, 0.02f);
    // Girth is the largest distance from the x axis among vertices within 0.05 of x = 0.
    float girth = 0.0f;  // the tube's radius in the middle
    for (unsigned i = 0; i < tube.mesh.GetNumVertices(); ++i) {
        Vector3f p;
        tube.mesh.GetVertex(i, p);
        if (std::fabs(p[0]) < 0.05f) girth = std::max(girth, std::sqrt(p[1] * p[1] + p[2] * p[2]));
    }
    ASSERT_GT(girth, 0.05f);
    MeshPointParticleSystem ps;
    ASSERT_TRUE(ps.CreateFromMesh(tube.mesh, 0.1f));
    // Half the circumference is pi * girth, so the patch reaches 1.3 times past the far side and
    // overlaps itself.
    const float radius = 1.3f * 3.14159f * girth;  // past half way round
    ASSERT_TRUE(ps.SetSurfaceDistances_FMM(Vector3f(0.0f, 0.0f, girth), 0.0f, false, 0, false, 0, radius + 0.05f));
    SurfacePatch patch;
    ASSERT_TRUE(ps.InitializePatch(tube.mesh, patch, radius, 0.5f, radius * kRoot2, nullptr, 0.1f));
    // Both copies start from the same patch, so their counts can be compared with each other and
    // with the original.
    SurfacePatch cut = patch, fixed = patch;
    const int found = cut.CutWrappingTriangles(0.5f);
    EXPECT_GT(found, 0);
    EXPECT_FALSE(cut.GetDebugLines().empty());
    // Cutting removes exactly the triangles it reports.
    EXPECT_EQ(cut.GetMesh().GetNumTriangles() + unsigned(found), patch.GetMesh().GetNumTriangles());
    EXPECT_EQ(cut.CutWrappingTriangles(0.5f), 0);
    // Repairing finds the same triangles but keeps every one of them.
    EXPECT_EQ(fixed.FixWrappingTriangles(0.5f), found);
    EXPECT_EQ(fixed.GetMesh().GetNumTriangles(), patch.GetMesh().GetNumTriangles());
    EXPECT_EQ(fixed.FixWrappingTriangles(0.5f), 0) << "repaired triangles no longer wrap";
}

TEST(SurfacePatch, TheDeformerMovesTheTexelAtAHandleToItsNewPlace)
{
    PolePatch pp(0.3f);
    vrkimplicit::ThinPlateSplineDeformer2D d;
    // y is the outer loop, so handle index = 3 * row + column and index 4 is the centre (0.5,
    // 0.5).
    for (float y : {0.0f, 0.5f, 1.0f})
        for (float x : {0.0f, 0.5f, 1.0f}) d.AddHandle(Vector2f(x, y));
    d.SetDeformedHandle(4, Vector2f(0.6f, 0.5f));
    // The surface point that showed texel (0.6, 0.5) now shows the centre texel.
    const Vector3f p = pp.patch.Get3DProjection(Vector2f(0.6f, 0.5f));
    pp.patch.ApplyDeformer(d);
    Vector2f uv;
    ASSERT_TRUE(pp.patch.ParameterizePoint(p, p, uv));
    EXPECT_NEAR(uv[0], 0.5f, 0.02f);
    EXPECT_NEAR(uv[1], 0.5f, 0.02f);
    // The rotation is about (0.5, 0.5), which it leaves in place whatever the turn, so p must
    // still show the centre texel.
    const float rotate[4] = {0.0f, -1.0f, 1.0f, 0.0f};
    pp.patch.TransformUV(Vector2f(0.5f, 0.5f), rotate);
    ASSERT_TRUE(pp.patch.ParameterizePoint(p, p, uv));
    EXPECT_NEAR(uv[0], 0.5f, 0.02f);
    EXPECT_NEAR(uv[1], 0.5f, 0.02f);
}

}  // namespace
