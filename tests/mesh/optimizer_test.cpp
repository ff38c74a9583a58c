// Mesh refinement by Ohtake's flows over a table of fields: meshes stay finite, closed and
// unflipped; Z brings vertices onto the iso level, R evens the triangles, N finds creases.
#include "vrkimplicit/mesh/OhtakeMeshOptimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "mesh/MeshChecks.h"
#include "mesh/TestFields.h"
#include "vrkimplicit/CSGOperators.h"
#include "vrkimplicit/Point.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

using vrkimplicit::OhtakeMeshOptimizer;
using vrkimplicit::ScalarField;
using vrkimplicit::TriangleMesh;
using Wml::Vector3f;

namespace {

// A hard CSG difference of two blobs: a crease, and a field that is flat (exactly 0 or 1) away
// from the surface.
struct CSGBlobs {
    // Builds four shared test fields, polygonizes each with GG4CSGPolygonizer3D at its own cell
    // size, and runs OhtakeMeshOptimizer flows on copies of that mesh. Each result is checked with
    // Analyze from MeshChecks and with local measures: finiteness, mean iso error, sorted smallest
    // angles, flipped faces and distance to a crease. Fields() returns non-owning pointers to
    // function-local statics, so every test works on the same field objects. The thread-count test
    // sets the pool size and resets it to 0 before the next field.
    vrkimplicit::Point outer{Vector3f(0.0f, 0.0f, 0.0f), 0.5f};
    vrkimplicit::Point inner{Vector3f(0.35f, 0.1f, 0.0f), 0.35f};
    vrkimplicit::MinMaxDifference difference;
    CSGBlobs()
    {
        // The difference gets the addresses of outer and inner, which live in the same object.
        difference.AddChild(&outer, -1);
        difference.AddChild(&inner, -1);
    }
};

// A test field with the label used in traces, a function returning a non-owning pointer to it, and
// the polygonizer cell size for it.
struct FieldCase {
    const char* name;
    std::function<ScalarField*()> make;
    float cell;
};

std::vector<FieldCase> Fields()
{
    // These statics are built on the first call and reused after that; the capture-free lambdas
    // reach them directly.
    static meshtest::BlobField blob({{-0.2f, 0.0f, 0.0f}, {0.25f, 0.1f, 0.05f}}, 0.9f);
    static meshtest::TorusField torus(0.5f, 0.5f);
    static meshtest::BoxMinusSphereField box;
    static CSGBlobs csg;
    return {{"blob", [] { return static_cast<ScalarField*>(&blob); }, 0.08f},
            {"torus", [] { return static_cast<ScalarField*>(&torus); }, 0.06f},
            {"box minus sphere", [] { return static_cast<ScalarField*>(&box); }, 0.08f},
            {"csg with flat regions", [] { return static_cast<ScalarField*>(&csg.difference); }, 0.07f}};
}

TriangleMesh Polygonize(ScalarField& field, float cell)
{
    TriangleMesh mesh;
    vrkimplicit::GG4CSGPolygonizer3D p;
    Wml::AxisAlignedBox3f box;
    field.FieldBounds(box);
    p.SetScalarField(&field);
    p.SetCellSize(box, cell);
    p.SetOutputMesh(&mesh);
    p.Polygonize();
    return mesh;
}

Vector3f Position(const TriangleMesh& mesh, unsigned i)
{
    Vector3f p;
    mesh.GetVertex(i, p);
    return p;
}

// The error is measured against iso level 0.5; max(1u, …) makes an empty mesh give 0 instead of
// dividing by zero.
double MeanIsoError(const TriangleMesh& mesh, ScalarField& field)
{
    double sum = 0.0;
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        const Vector3f p = Position(mesh, i);
        sum += std::fabs(field.Value(p.X(), p.Y(), p.Z()) - 0.5f);
    }
    return sum / std::max(1u, mesh.GetNumVertices());
}

// Smallest angle of every triangle, in degrees, sorted.
std::vector<float> SmallestAngles(const TriangleMesh& mesh)
{
    std::vector<float> angles;
    for (unsigned t = 0; t < mesh.GetNumTriangles(); ++t) {
        unsigned v[3];
        mesh.GetTriangle(t, v[0], v[1], v[2]);
        float smallest = 180.0f;
        for (int k = 0; k < 3; ++k) {
            Vector3f a = Position(mesh, v[(k + 1) % 3]) - Position(mesh, v[k]);
            Vector3f b = Position(mesh, v[(k + 2) % 3]) - Position(mesh, v[k]);
            // The 1e-20 floor keeps a zero-length edge from dividing by zero; it yields a cosine
            // of 0, so that corner reads as 90°.
            const float c = a.Dot(b) / std::max(1e-20f, a.Length() * b.Length());
            // The cosine is clamped before acos because rounding can push it just outside [−1, 1];
            // 57.29578 converts radians to degrees.
            smallest = std::min(smallest, std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f);
        }
        angles.push_back(smallest);
    }
    std::sort(angles.begin(), angles.end());
    return angles;
}

// Faces whose normal points against the field's outward normal at their centroid.
unsigned FlippedFaces(const TriangleMesh& mesh, ScalarField& field)
{
    unsigned flipped = 0;
    for (unsigned t = 0; t < mesh.GetNumTriangles(); ++t) {
        unsigned v[3];
        mesh.GetTriangle(t, v[0], v[1], v[2]);
        const Vector3f a = Position(mesh, v[0]), b = Position(mesh, v[1]), c = Position(mesh, v[2]);
        const Vector3f m = (a + b + c) / 3.0f;
        float gx, gy, gz;
        field.Gradient(m.X(), m.Y(), m.Z(), gx, gy, gz);
        // Outward is taken as minus the gradient, as these fields grow toward the inside. Where
        // the gradient is zero, as in flat regions of the CSG and box fields, the dot is 0 and the
        // face is not counted as flipped.
        if ((b - a).Cross(c - a).Dot(Vector3f(-gx, -gy, -gz)) < 0.0f) ++flipped;
    }
    return flipped;
}

bool AllFinite(const TriangleMesh& mesh)
{
    const float* p = mesh.GetVertexPointer();
    return std::all_of(p, p + 3 * mesh.GetNumVertices(), [](float x) { return std::isfinite(x); });
}

using Flow = void (OhtakeMeshOptimizer::*)(ScalarField&, unsigned);
struct FlowCase {
    const char* name;
    Flow flow;
};
// The order of this table matters: the crease test picks indices 2, 3 and 4, which are N, RZN and
// ZN.
const FlowCase kFlows[] = {{"R", &OhtakeMeshOptimizer::RFlow},     {"Z", &OhtakeMeshOptimizer::ZFlow},
                           {"N", &OhtakeMeshOptimizer::NFlow},     {"RZN", &OhtakeMeshOptimizer::RZNFlow},
                           {"ZN", &OhtakeMeshOptimizer::ZNFlow},   {"RN", &OhtakeMeshOptimizer::RNFlow}};

TEST(OhtakeMeshOptimizer, EveryFlowKeepsMeshesFiniteClosedAndUnflipped)
{
    for (const FieldCase& f : Fields()) {
        ScalarField& field = *f.make();
        const TriangleMesh original = Polygonize(field, f.cell);
        ASSERT_GT(original.GetNumTriangles(), 0u) << f.name;
        const meshtest::Topology before = meshtest::Analyze(original);
        const unsigned flippedBefore = FlippedFaces(original, field);
        for (const FlowCase& flow : kFlows) {
            SCOPED_TRACE(std::string(f.name) + ", " + flow.name);
            // Every flow starts from a fresh copy of the same polygonized mesh, so results do not
            // carry over between flows.
            TriangleMesh mesh = original;
            OhtakeMeshOptimizer optimizer(mesh, 0.5f);
            (optimizer.*flow.flow)(field, 10);
            EXPECT_TRUE(AllFinite(mesh));
            const meshtest::Topology after = meshtest::Analyze(mesh);
            EXPECT_TRUE(after.ClosedManifold());
            // An unchanged Euler characteristic, together with ClosedManifold, shows that the flow
            // did not change the surface's topology.
            EXPECT_EQ(after.Euler(), before.Euler());
            // Flows may keep flipped faces from the polygonizer, but they must not add any.
            EXPECT_LE(FlippedFaces(mesh, field), flippedBefore);
        }
    }
}

// Vertices and faces are worked on the thread pool; the refined mesh and its normals must not
// depend on how many threads there are.
TEST(OhtakeMeshOptimizer, AnyThreadCountGivesTheSameMesh)
{
    for (const FieldCase& f : Fields()) {
        SCOPED_TRACE(f.name);
        ScalarField& field = *f.make();
        const TriangleMesh original = Polygonize(field, f.cell);
        std::vector<float> first;
        // The single-thread run comes first and becomes the reference for the 2- and 8-thread
        // runs.
        for (int threads : {1, 2, 8}) {
            vrkimplicit::SetThreadCount(threads);
            TriangleMesh mesh = original;
            OhtakeMeshOptimizer optimizer(mesh, 0.5f);
            // All six flows run in turn, three iterations each, on the same optimizer before the
            // normals are recomputed.
            for (const FlowCase& flow : kFlows) (optimizer.*flow.flow)(field, 3);
            mesh.ComputeNormalsFromField(field);
            std::vector<float> bits(mesh.GetVertexPointer(), mesh.GetVertexPointer() + 3 * mesh.GetNumVertices());
            bits.insert(bits.end(), mesh.GetNormalPointer(), mesh.GetNormalPointer() + 3 * mesh.GetNumVertices());
            if (threads == 1) first = bits;
            else EXPECT_TRUE(std::memcmp(bits.data(), first.data(), bits.size() * sizeof(float)) == 0) << threads;
        }
        vrkimplicit::SetThreadCount(0);
    }
}

TEST(OhtakeMeshOptimizer, ZLowersTheIsoErrorAndRRaisesTheSmallestAngles)
{
    for (const FieldCase& f : Fields()) {
        SCOPED_TRACE(f.name);
        ScalarField& field = *f.make();
        const TriangleMesh original = Polygonize(field, f.cell);

        TriangleMesh z = original;
        OhtakeMeshOptimizer(z, 0.5f).ZFlow(field, 3);
        // Three Z iterations must at least halve the mean distance from the iso level.
        EXPECT_LT(MeanIsoError(z, field), 0.5 * MeanIsoError(original, field));

        TriangleMesh r = original;
        OhtakeMeshOptimizer(r, 0.5f).RFlow(field, 10);
        const std::vector<float> anglesBefore = SmallestAngles(original), anglesAfter = SmallestAngles(r);
        // This indexes the tenth percentile: with 500 triangles it is index 50, whose angle must
        // rise by more than 2 degrees.
        const std::size_t tenth = anglesBefore.size() / 10;
        EXPECT_GT(anglesAfter[tenth], anglesBefore[tenth] + 2.0f);
    }
}

// The plain marching-cubes mesh rounds the crease of the box minus a sphere off; the N term
// pulls vertices onto it.
TEST(OhtakeMeshOptimizer, NMovesVerticesOntoTheCrease)
{
    meshtest::BoxMinusSphereField field;
    // This cell is finer than the 0.08 the table uses for this field, so enough vertices lie near
    // each crease sample.
    const float cell = 0.04f;
    const TriangleMesh original = Polygonize(field, cell);
    auto creaseError = [&](const TriangleMesh& m) {
        double sum = 0.0;
        int samples = 0;
        for (int s = 1; s < 20; ++s) {
            // For s = 1 to 19 the angle runs from just past π to about 1.475π. This samples part
            // of the crease circle on the face z = boxMax[2], whose radius equals field.radius
            // because the centre lies in that plane.
            const float angle = 3.14159265f * (1.0f + 0.5f * s / 20.0f);
            const Vector3f q(field.centre[0] + field.radius * std::cos(angle),
                             field.centre[1] + field.radius * std::sin(angle), field.boxMax[2]);
            float best = 1e9f;
            for (unsigned i = 0; i < m.GetNumVertices(); ++i)
                if ((Position(m, i) - q).Length() < cell) best = std::min(best, field.CreaseDistance(Position(m, i)));
            sum += best;
            ++samples;
        }
        return sum / samples;
    };
    for (const FlowCase& flow : {kFlows[2], kFlows[3], kFlows[4]}) {
        SCOPED_TRACE(flow.name);
        TriangleMesh mesh = original;
        OhtakeMeshOptimizer optimizer(mesh, 0.5f);
        (optimizer.*flow.flow)(field, 20);
        // Twenty iterations of any flow with an N term must at least halve the mean crease
        // distance.
        EXPECT_LT(creaseError(mesh), 0.5 * creaseError(original));
    }
}

TEST(OhtakeMeshOptimizer, SubdividingQuadruplesTheFacesAndStaysClosed)
{
    meshtest::TorusField torus(0.5f, 0.5f);
    const TriangleMesh original = Polygonize(torus, 0.1f);
    const meshtest::Topology before = meshtest::Analyze(original);
    for (unsigned levels : {1u, 2u}) {
        SCOPED_TRACE(levels);
        TriangleMesh mesh = original;
        OhtakeMeshOptimizer optimizer(mesh, 0.5f);
        ASSERT_TRUE(optimizer.Subdivide(levels));
        // Each level quadruples the faces, so the shift by 2·levels multiplies the count by 4 for
        // one level and by 16 for two.
        EXPECT_EQ(mesh.GetNumTriangles(), original.GetNumTriangles() << (2 * levels));
        const meshtest::Topology after = meshtest::Analyze(mesh);
        EXPECT_TRUE(after.ClosedManifold());
        EXPECT_EQ(after.Euler(), before.Euler());
        optimizer.ZFlow(torus, 3);  // flows work on the subdivided mesh
        EXPECT_TRUE(meshtest::Analyze(mesh).ClosedManifold());
        // The subdivided mesh, after three Z iterations, must lie closer to the iso level than the
        // coarse original.
        EXPECT_LT(MeanIsoError(mesh, torus), MeanIsoError(original, torus));
    }
    TriangleMesh mesh = original;
    OhtakeMeshOptimizer optimizer(mesh, 0.5f);
    // Levels 0 and 5 are both refused, and the check below confirms that a refusal leaves the
    // triangle count as it was.
    EXPECT_FALSE(optimizer.Subdivide(0));
    EXPECT_FALSE(optimizer.Subdivide(5));
    EXPECT_EQ(mesh.GetNumTriangles(), original.GetNumTriangles());
}

}  // namespace
