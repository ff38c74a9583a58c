// Polygonizers: closed, consistently oriented meshes of the right topology; seeds; accuracy;
// regional updates equal to full rebuilds; sharp creases with extended marching cubes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "mesh/MeshChecks.h"
#include "mesh/TestFields.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/CPortGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/CubeTable.h"
#include "vrkimplicit/polygonizer/DynamicGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

using namespace vrkimplicit;
using meshtest::Analyze;
using meshtest::BlobField;
using Wml::AxisAlignedBox3f;
using Wml::Vector3f;

namespace {

enum class Kind { Continuation, Full, FullExtended, Dynamic };
const char* Name(Kind k)
{
    switch (k) {
    case Kind::Continuation: return "continuation";
    case Kind::Full: return "full";
    case Kind::FullExtended: return "full+EMC";
    case Kind::Dynamic: return "dynamic";
    }
    return "";
}

// Polygonizes `field` over its bounds with the given kind into `mesh`.
bool Polygonize(Kind kind, ScalarField& field, float cell, IMesh& mesh)
{
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    std::unique_ptr<Polygonizer3D> p;
    if (kind == Kind::Continuation) p = std::make_unique<CPortGG4Polygonizer3D>();
    else if (kind == Kind::Dynamic) p = std::make_unique<DynamicGG4Polygonizer3D>();
    else {
        auto full = std::make_unique<GG4CSGPolygonizer3D>();
        full->SetUseExtendedMarchingCubes(kind == Kind::FullExtended);
        p = std::move(full);
    }
    p->SetScalarField(&field);
    EXPECT_TRUE(p->SetCellSize(box, cell));
    p->SetOutputMesh(&mesh);
    return p->Polygonize(true);
}

}  // namespace

TEST(CubeTable, LoopsUseEveryCrossedEdgeOnce)
{
    using namespace polygonizer;
    for (unsigned config = 0; config < 256; ++config) {
        for (unsigned decisions = 0; decisions < 64; ++decisions) {
            const CubeLoops& L = Loops(config, decisions);
            unsigned mask = 0, total = 0;
            for (int l = 0; l < L.numLoops; ++l) total += L.loopSize[l];
            for (unsigned k = 0; k < total; ++k) {
                EXPECT_FALSE((mask >> L.edges[k]) & 1u);
                mask |= 1u << L.edges[k];
            }
            ASSERT_EQ(mask, ConfigInfo(config).crossedEdges) << config;
            for (int l = 0; l < L.numLoops; ++l) EXPECT_GE(L.loopSize[l], 3) << config;
        }
    }
}

struct ShapeCase {
    const char* name;
    std::function<std::unique_ptr<ScalarField>()> make;
    float cell;
    long euler;
    std::size_t components;
};

TEST(Polygonizers, ClosedOrientedMeshesOfTheRightTopology)
{
    const ShapeCase cases[] = {
        {"sphere", [] { return std::make_unique<BlobField>(std::vector<Vector3f>{{0.01f, 0.02f, 0.03f}}, 1.0f); }, 0.05f, 2, 1},
        {"blended pair", [] { return std::make_unique<BlobField>(std::vector<Vector3f>{{-0.3f, 0, 0}, {0.3f, 0.05f, 0}}, 1.0f); }, 0.04f, 2, 1},
        {"two apart", [] { return std::make_unique<BlobField>(std::vector<Vector3f>{{-1.0f, 0, 0}, {1.0f, 0, 0.2f}}, 0.8f); }, 0.05f, 4, 2},
        {"torus", [] { return std::make_unique<meshtest::TorusField>(0.7f, 0.5f); }, 0.04f, 0, 1},
        {"helix 16", [] { return std::make_unique<BlobField>(BlobField::Helix(16)); }, 0.05f, 2, 1},
        {"box minus sphere", [] { return std::make_unique<meshtest::BoxMinusSphereField>(); }, 0.05f, 2, 1},
    };
    for (const ShapeCase& c : cases) {
        for (Kind kind : {Kind::Continuation, Kind::Full, Kind::FullExtended, Kind::Dynamic}) {
            SCOPED_TRACE(std::string(c.name) + " / " + Name(kind));
            auto field = c.make();
            TriangleMesh mesh;
            ASSERT_TRUE(Polygonize(kind, *field, c.cell, mesh));
            const meshtest::Topology t = Analyze(mesh);
            EXPECT_TRUE(t.ClosedManifold()) << "border " << t.borderEdges << " nonmanifold " << t.nonManifoldEdges
                                            << " misoriented " << t.misorientedEdges << " duplicates "
                                            << t.duplicatePositions;
            EXPECT_EQ(t.Euler(), c.euler);
            EXPECT_EQ(t.components, c.components);
            // Triangles wind counter-clockwise around outward normals.
            EXPECT_GT(meshtest::AgreeingNormals(mesh), 0.99);
        }
    }
}

TEST(Polygonizers, OutwardNormalsOnASphere)
{
    BlobField field({{0.0f, 0.0f, 0.0f}}, 1.0f);
    TriangleMesh mesh;
    ASSERT_TRUE(Polygonize(Kind::Full, field, 0.05f, mesh));
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        Vector3f p, n;
        mesh.GetVertex(i, p, &n);
        EXPECT_NEAR(p.Length(), meshtest::kIsoRadius, 1e-3f);
        EXPECT_GT(n.Dot(p) / p.Length(), 0.999f);
    }
}

TEST(Polygonizers, RandomFieldsStayManifold)
{
    // Every corner configuration and face ambiguity, resolved the same way by both cells of a face.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        meshtest::RandomLatticeField field(12, 0.1f, seed);
        for (Kind kind : {Kind::Full, Kind::FullExtended, Kind::Dynamic}) {
            TriangleMesh mesh;
            ASSERT_TRUE(Polygonize(kind, field, 0.1f, mesh));
            const meshtest::Topology t = Analyze(mesh);
            EXPECT_TRUE(t.ClosedManifold()) << seed << " " << Name(kind) << " border " << t.borderEdges << " nonmanifold "
                                            << t.nonManifoldEdges << " misoriented " << t.misorientedEdges;
            EXPECT_GT(t.components, 3u);
        }
    }
}

TEST(Polygonizers, SeedsFindDisjointAndThinShapes)
{
    // Five small blobs far apart: the continuation finds every one from its seed.
    std::vector<Vector3f> centres = {{-2, -2, -2}, {2, -2, 1}, {0, 2, -1}, {-1.5f, 1.5f, 2}, {2, 2, 2}};
    BlobField blobs(centres, 0.3f);
    TriangleMesh mesh;
    ASSERT_TRUE(Polygonize(Kind::Continuation, blobs, 0.05f, mesh));
    EXPECT_EQ(Analyze(mesh).components, 5u);
    EXPECT_TRUE(Analyze(mesh).ClosedManifold());

    // A slab 0.4 cells thick between lattice planes: no corner is inside, the seed shows it.
    for (Kind kind : {Kind::Continuation, Kind::Full, Kind::Dynamic}) {
        meshtest::ThinSlabField slab(0.025f, 0.02f);
        TriangleMesh thin;
        EXPECT_TRUE(Polygonize(kind, slab, 0.05f, thin)) << Name(kind);
        const meshtest::Topology t = Analyze(thin);
        EXPECT_GT(t.faces, 0u);
        EXPECT_TRUE(t.ClosedManifold()) << Name(kind);
    }

    // No seeds: the continuation finds nothing and says so; the full polygonizer still finds it.
    meshtest::TorusField torus(0.7f, 0.5f);
    struct NoSeeds : meshtest::TorusField {
        using TorusField::TorusField;
        void GetSeedPoints(std::vector<Vector3f>&) override {}
    } unseeded(0.7f, 0.5f);
    TriangleMesh none;
    EXPECT_FALSE(Polygonize(Kind::Continuation, unseeded, 0.05f, none));
    EXPECT_EQ(none.GetNumTriangles(), 0u);
    EXPECT_TRUE(Polygonize(Kind::Full, unseeded, 0.05f, none));
    EXPECT_EQ(Analyze(none).Euler(), 0);
}

TEST(Polygonizers, VerticesAreAccurateAndCheap)
{
    // Reference helix at cell size 0.0125 with the default 8 refinement steps.
    BlobField field = BlobField::Helix(16);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    GG4CSGPolygonizer3D p;
    TriangleMesh mesh;
    p.SetScalarField(&field);
    p.SetCellSize(box, 0.0125f);
    p.SetOutputMesh(&mesh);
    ASSERT_TRUE(p.Polygonize());
    float worst = 0.0f;
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        Vector3f v;
        mesh.GetVertex(i, v);
        worst = std::max(worst, std::abs(field.Value(v[0], v[1], v[2]) - 0.5f));
    }
    EXPECT_LT(worst, 5e-5f);
    const double perVertex = double(p.GetEvaluationCounts().values) / mesh.GetNumVertices();
    RecordProperty("evaluations_per_vertex", std::to_string(perVertex));
    EXPECT_LE(perVertex, 8.0);
    // One gradient per vertex gives its normal (and usually its final Newton step); vertices
    // that needed refinement after that first probe take a second one at the end.
    EXPECT_GE(p.GetEvaluationCounts().gradients, mesh.GetNumVertices());
    EXPECT_LE(p.GetEvaluationCounts().gradients, mesh.GetNumVertices() + mesh.GetNumVertices() / 50);
}

TEST(Polygonizers, ABoxThatCutsTheSurfaceCapsIt)
{
    BlobField field({{0.0f, 0.0f, 0.0f}}, 1.0f);  // sphere of radius 0.454
    const AxisAlignedBox3f box(-0.2f, 0.6f, -0.6f, 0.6f, -0.6f, 0.3f);
    // (The dynamic polygonizer always covers the field's own bounds, so only these two cut.)
    for (Kind kind : {Kind::Continuation, Kind::Full}) {
        std::unique_ptr<Polygonizer3D> p;
        if (kind == Kind::Continuation) p = std::make_unique<CPortGG4Polygonizer3D>();
        else p = std::make_unique<GG4CSGPolygonizer3D>();
        TriangleMesh mesh;
        p->SetScalarField(&field);
        ASSERT_TRUE(p->SetCellSize(box, 0.05f));
        p->SetOutputMesh(&mesh);
        ASSERT_TRUE(p->Polygonize(true)) << Name(kind);
        const meshtest::Topology t = Analyze(mesh);
        EXPECT_TRUE(t.ClosedManifold()) << Name(kind) << " border " << t.borderEdges;
        EXPECT_EQ(t.Euler(), 2) << Name(kind);
        Wml::AxisAlignedBox3f bounds;
        mesh.GetBounds(bounds);
        // Capped where the box, grown by its margin cell (and rounding to the lattice), ends.
        EXPECT_GT(bounds.Min[0], -0.2f - 0.11f);
        EXPECT_LT(bounds.Max[2], 0.3f + 0.11f);
    }
}

TEST(Polygonizers, BadSettingsAreRefused)
{
    GG4CSGPolygonizer3D p;
    TriangleMesh mesh;
    p.SetOutputMesh(&mesh);
    EXPECT_FALSE(p.Polygonize());  // no field
    BlobField field({{0, 0, 0}}, 1.0f);
    p.SetScalarField(&field);
    AxisAlignedBox3f box(-1, 1, -1, 1, -1, 1), empty;
    EXPECT_FALSE(p.SetCellSize(box, 0.0f));
    EXPECT_FALSE(p.SetCellSize(box, -1.0f));
    EXPECT_FALSE(p.SetCellSize(box, std::nanf("")));
    EXPECT_FALSE(p.SetCellSize(empty, 0.1f));
    EXPECT_FALSE(p.SetCellCount(box, 0));
    EXPECT_FLOAT_EQ(p.GetCellSize(), 0.1f);  // unchanged
    // A lattice too fine to index is refused, not attempted.
    ASSERT_TRUE(p.SetCellSize(AxisAlignedBox3f(-1e6f, 1e6f, -1, 1, -1, 1), 1e-3f));
    EXPECT_FALSE(p.Polygonize());
    EXPECT_EQ(mesh.GetNumTriangles(), 0u);
    // The cell-count alternative.
    ASSERT_TRUE(p.SetCellCount(box, 40));
    EXPECT_FLOAT_EQ(p.GetCellSize(), 0.05f);
    EXPECT_TRUE(p.Polygonize());
    EXPECT_EQ(Analyze(mesh).Euler(), 2);
}

// A scene whose blobs can be moved; the dynamic polygonizer is updated with the changed box.
struct UpdateCase {
    const char* name;
    std::vector<Vector3f> before;
    int moved;
    Vector3f to;
    bool local;  // the change touches only part of the surface
};

TEST(DynamicPolygonizer, UpdateGivesTheSameMeshAsARebuild)
{
    const float R = 0.5f;
    const std::vector<Vector3f> scene = {{0, 0, 0}, {0.35f, 0, 0}, {-0.8f, 0.4f, 0.1f}, {1.6f, -0.5f, 0.3f}, {0.1f, 0.05f, 0.02f}};
    const UpdateCase cases[] = {
        {"inside the surface", scene, 4, {-0.05f, 0.02f, 0.04f}, true},
        {"at the border", scene, 1, {0.45f, 0.1f, -0.05f}, true},
        {"spanning everything", scene, 3, {-1.9f, 1.2f, -0.7f}, false},
        {"split off", scene, 2, {-2.2f, 0.9f, 0.1f}, false},
        {"new island", scene, 3, {0.2f, 1.9f, -1.2f}, false},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlobField field(c.before, R);
        AxisAlignedBox3f box;
        field.FieldBounds(box);
        DynamicGG4Polygonizer3D dyn;
        dyn.SetScalarField(&field);
        ASSERT_TRUE(dyn.SetCellSize(box, 0.04f));
        ASSERT_TRUE(dyn.Polygonize(true));

        AxisAlignedBox3f changed(field.Centres()[c.moved], R);
        field.Centres()[c.moved] = c.to;
        changed.Union(AxisAlignedBox3f(c.to, R));
        AxisAlignedBox3f bounds;
        field.FieldBounds(bounds);
        ASSERT_TRUE(dyn.UpdatePolygonize(changed, bounds));

        DynamicGG4Polygonizer3D fresh;
        fresh.SetScalarField(&field);
        ASSERT_TRUE(fresh.SetCellSize(box, 0.04f));
        ASSERT_TRUE(fresh.Polygonize(true));
        const auto updated = meshtest::TriangleSet(dyn.GetMesh());
        const auto rebuilt = meshtest::TriangleSet(fresh.GetMesh());
        EXPECT_EQ(updated.size(), rebuilt.size());
        EXPECT_TRUE(updated == rebuilt);
        EXPECT_TRUE(Analyze(dyn.GetMesh()).ClosedManifold());
        // Only the region was evaluated again.
        if (c.local) {
            EXPECT_LT(dyn.GetEvaluationCounts().values, fresh.GetEvaluationCounts().values);
        }
    }
}

// Vertices as (position, normal) sorted: the same list means the same vertex data.
std::vector<std::array<float, 6>> VertexSet(const IMesh& mesh)
{
    std::vector<std::array<float, 6>> out(mesh.GetNumVertices());
    for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
        Vector3f p, n;
        mesh.GetVertex(i, p, &n);
        out[i] = {p[0], p[1], p[2], n[0], n[1], n[2]};
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DynamicPolygonizer, LongRunsOfUpdatesKeepMatchingARebuild)
{
    // Blobs wander, merge, split and shrink the surface, so the written mesh gains and loses
    // vertices and triangles; now and then the mesh is edited from outside (a colour), which
    // must not leave stale data behind.
    BlobField field = BlobField::Helix(16);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    DynamicGG4Polygonizer3D dyn;
    dyn.SetScalarField(&field);
    ASSERT_TRUE(dyn.SetCellSize(box, 0.05f));
    ASSERT_TRUE(dyn.Polygonize(true));
    const float R = 0.45f;
    // An update over a region where nothing changed re-evaluates corners only: every cell and
    // vertex is kept, so no vertex is placed anew.
    const auto before = meshtest::TriangleSet(dyn.GetMesh());
    ASSERT_TRUE(dyn.UpdatePolygonize(AxisAlignedBox3f(field.Centres()[7], R), box));
    EXPECT_GT(dyn.GetEvaluationCounts().values, 0u);
    EXPECT_EQ(dyn.GetEvaluationCounts().gradients, 0u);
    EXPECT_TRUE(meshtest::TriangleSet(dyn.GetMesh()) == before);
    const struct {
        int blob;
        Vector3f by;
    } moves[] = {{7, {0.05f, -0.04f, 0.03f}}, {7, {-0.05f, 0.04f, -0.03f}}, {3, {0.3f, 0.2f, 0.0f}},
                 {3, {0.4f, 0.0f, 0.1f}},     {12, {0.0f, 0.0f, 0.35f}},    {0, {-0.5f, -0.6f, 0.2f}},
                 {3, {-0.7f, -0.2f, -0.1f}},  {12, {0.0f, 0.1f, -0.35f}},   {0, {0.5f, 0.6f, -0.2f}}};
    int step = 0;
    for (const auto& m : moves) {
        SCOPED_TRACE(step);
        Vector3f& c = field.Centres()[m.blob];
        AxisAlignedBox3f changed(c, R);
        c += m.by;
        changed.Union(AxisAlignedBox3f(c, R));
        AxisAlignedBox3f bounds;
        field.FieldBounds(bounds);
        if (step == 4) dyn.GetMesh().SetColor(0, Wml::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(dyn.UpdatePolygonize(changed, bounds));
        DynamicGG4Polygonizer3D fresh;
        fresh.SetScalarField(&field);
        ASSERT_TRUE(fresh.SetCellSize(box, 0.05f));
        ASSERT_TRUE(fresh.Polygonize(true));
        EXPECT_TRUE(meshtest::TriangleSet(dyn.GetMesh()) == meshtest::TriangleSet(fresh.GetMesh()));
        EXPECT_TRUE(VertexSet(dyn.GetMesh()) == VertexSet(fresh.GetMesh()));
        EXPECT_TRUE(Analyze(dyn.GetMesh()).ClosedManifold());
        for (unsigned v = 0; v < dyn.GetMesh().GetNumVertices(); ++v)
            ASSERT_EQ(dyn.GetMesh().GetVertexRecord(v).color.B(), 1.0f);
        ++step;
    }
}

TEST(DynamicPolygonizer, UpdatesOfARandomFieldMatchARebuild)
{
    // Every cube configuration, ambiguous faces, pieces appearing and vanishing, no seeds:
    // random regions of a random lattice field change again and again.
    meshtest::RandomLatticeField field(12, 0.1f, 7u);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    DynamicGG4Polygonizer3D dyn;
    dyn.SetScalarField(&field);
    ASSERT_TRUE(dyn.SetCellSize(box, 0.05f));
    dyn.Polygonize(true);
    std::uint32_t s = 12345u;
    auto next = [&s](int n) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % std::uint32_t(n));
    };
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = 1 + next(10);
            hi[a] = std::min(11, lo[a] + next(4));
        }
        const AxisAlignedBox3f changed = field.Perturb(lo, hi, s);
        dyn.UpdatePolygonize(changed, box);
        DynamicGG4Polygonizer3D fresh;
        fresh.SetScalarField(&field);
        ASSERT_TRUE(fresh.SetCellSize(box, 0.05f));
        fresh.Polygonize(true);
        // Normals are not compared: this field's gradient is a finite difference that reaches
        // across the edge of a change whose lattice corners all kept their values, and such a
        // vertex keeps its normal from before.
        EXPECT_TRUE(meshtest::TriangleSet(dyn.GetMesh()) == meshtest::TriangleSet(fresh.GetMesh()));
        EXPECT_TRUE(Analyze(dyn.GetMesh()).ClosedManifold());
    }
}

TEST(DynamicPolygonizer, ThinShapeSurvivesAnUpdateAroundItsSeed)
{
    // The seed moves a lattice corner onto itself; an update over that corner must do it again.
    meshtest::ThinSlabField slab(0.025f, 0.02f);
    AxisAlignedBox3f box;
    slab.FieldBounds(box);
    DynamicGG4Polygonizer3D dyn;
    dyn.SetScalarField(&slab);
    ASSERT_TRUE(dyn.SetCellSize(box, 0.05f));
    ASSERT_TRUE(dyn.Polygonize(true));
    const auto before = meshtest::TriangleSet(dyn.GetMesh());
    ASSERT_FALSE(before.empty());
    for (const AxisAlignedBox3f& region : {AxisAlignedBox3f(-0.05f, 0.05f, -0.05f, 0.05f, -0.05f, 0.05f),
                                           AxisAlignedBox3f(0.1f, 0.2f, 0.1f, 0.2f, -0.05f, 0.05f)}) {
        ASSERT_TRUE(dyn.UpdatePolygonize(region, box));
        EXPECT_TRUE(meshtest::TriangleSet(dyn.GetMesh()) == before);
        EXPECT_TRUE(Analyze(dyn.GetMesh()).ClosedManifold());
    }
}

TEST(DynamicPolygonizer, RebuildsWhenSettingsChange)
{
    BlobField field({{0, 0, 0}}, 1.0f);
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    DynamicGG4Polygonizer3D dyn;
    dyn.SetScalarField(&field);
    dyn.SetCellSize(box, 0.1f);
    // An update with nothing built yet builds everything.
    ASSERT_TRUE(dyn.UpdatePolygonize(AxisAlignedBox3f(-0.1f, 0.1f, -0.1f, 0.1f, -0.1f, 0.1f), box));
    const unsigned coarse = dyn.GetMesh().GetNumTriangles();
    EXPECT_EQ(Analyze(dyn.GetMesh()).Euler(), 2);
    // Nothing changed: the mesh is kept without evaluating the field.
    const std::uint64_t before = field.evaluations;
    EXPECT_TRUE(dyn.Polygonize(false));
    EXPECT_EQ(field.evaluations, before);
    EXPECT_EQ(dyn.GetMesh().GetNumTriangles(), coarse);
    // A new cell size or iso value rebuilds everything even when only a region is asked for.
    dyn.SetCellSize(box, 0.05f);
    EXPECT_TRUE(dyn.UpdatePolygonize(AxisAlignedBox3f(-0.1f, 0.1f, -0.1f, 0.1f, -0.1f, 0.1f), box));
    EXPECT_GT(dyn.GetMesh().GetNumTriangles(), 3 * coarse);
    EXPECT_TRUE(Analyze(dyn.GetMesh()).ClosedManifold());
    dyn.SetIsoValue(0.3f);
    EXPECT_TRUE(dyn.UpdatePolygonize(AxisAlignedBox3f(), box));
    Vector3f p;
    dyn.GetMesh().GetVertex(0, p);
    EXPECT_NEAR(field.Value(p[0], p[1], p[2]), 0.3f, 1e-4f);
    // A cell count keeps its lattice through updates even when the bounds change.
    BlobField pair({{0, 0, 0}, {1.5f, 0, 0}}, 1.0f);
    DynamicGG4Polygonizer3D counted;
    counted.SetScalarField(&pair);
    ASSERT_TRUE(counted.SetCellCount(60u));
    ASSERT_TRUE(counted.Polygonize(true));
    const std::uint64_t full = counted.GetEvaluationCounts().values;
    AxisAlignedBox3f moved(pair.Centres()[1], 1.0f);
    pair.Centres()[1] = Vector3f(1.7f, 0, 0);
    moved.Union(AxisAlignedBox3f(pair.Centres()[1], 1.0f));
    AxisAlignedBox3f grown;
    pair.FieldBounds(grown);
    ASSERT_TRUE(counted.UpdatePolygonize(moved, grown));
    EXPECT_LT(counted.GetEvaluationCounts().values, full);
    EXPECT_EQ(Analyze(counted.GetMesh()).components, 2u);
    EXPECT_TRUE(Analyze(counted.GetMesh()).ClosedManifold());

    // Another output mesh receives the same surface.
    TriangleMesh other;
    dyn.SetOutputMesh(&other);
    EXPECT_TRUE(dyn.Polygonize(true));
    EXPECT_EQ(meshtest::TriangleSet(other), meshtest::TriangleSet(dyn.GetMesh()));
}

TEST(ExtendedMarchingCubes, KeepsTheCutCreaseSharp)
{
    meshtest::BoxMinusSphereField field;
    const float cell = 0.04f;
    TriangleMesh plain, sharp;
    ASSERT_TRUE(Polygonize(Kind::Full, field, cell, plain));
    GG4CSGPolygonizer3D p;
    AxisAlignedBox3f box;
    field.FieldBounds(box);
    p.SetScalarField(&field);
    p.SetCellSize(box, cell);
    p.SetUseExtendedMarchingCubes(true);
    p.SetOutputMesh(&sharp);
    ASSERT_TRUE(p.Polygonize());
    EXPECT_TRUE(Analyze(sharp).ClosedManifold());

    // Sample the crease arc on the face z = max; near each sample, the vertex closest to the
    // crease should lie on it.
    auto closestToCrease = [&](const TriangleMesh& m, const Vector3f& q) {
        float best = 1e9f;
        for (unsigned i = 0; i < m.GetNumVertices(); ++i) {
            Vector3f v;
            m.GetVertex(i, v);
            if ((v - q).Length() < cell) best = std::min(best, field.CreaseDistance(v));
        }
        return best;
    };
    float worstSharp = 0.0f, worstPlain = 0.0f;
    for (int s = 1; s < 20; ++s) {
        const float angle = 3.14159265f * (1.0f + 0.5f * s / 20.0f);
        const Vector3f q(field.centre[0] + field.radius * std::cos(angle), field.centre[1] + field.radius * std::sin(angle),
                         field.boxMax[2]);
        worstSharp = std::max(worstSharp, closestToCrease(sharp, q));
        worstPlain = std::max(worstPlain, closestToCrease(plain, q));
    }
    EXPECT_LT(worstSharp, 0.05f * cell);
    EXPECT_GT(worstPlain, 4.0f * worstSharp);  // plain marching cubes rounds the crease off
    // The renderer's CSG edges run along the crease (and the box's own edges).
    const std::vector<Vector3f>& edges = p.GetFeatureEdges();
    std::size_t onCrease = 0;
    for (std::size_t e = 0; e + 1 < edges.size(); e += 2)
        if (field.CreaseDistance(edges[e]) < 0.05f * cell && field.CreaseDistance(edges[e + 1]) < 0.05f * cell) ++onCrease;
    const float creaseLength = 3.0f * 0.5f * 3.14159265f * field.radius;
    EXPECT_GT(onCrease, std::size_t(0.7f * creaseLength / cell));

    // Without the extended option the mesh stays as it is, but the crease is still traced.
    GG4CSGPolygonizer3D plainPolygonizer;
    TriangleMesh plainAgain;
    plainPolygonizer.SetScalarField(&field);
    plainPolygonizer.SetCellSize(box, cell);
    plainPolygonizer.SetOutputMesh(&plainAgain);
    ASSERT_TRUE(plainPolygonizer.Polygonize());
    EXPECT_EQ(meshtest::TriangleSet(plainAgain), meshtest::TriangleSet(plain));
    const std::vector<Vector3f>& lines = plainPolygonizer.GetFeatureEdges();
    std::size_t linesOnCrease = 0;
    for (std::size_t e = 0; e + 1 < lines.size(); e += 2)
        if (field.CreaseDistance(lines[e]) < 0.05f * cell && field.CreaseDistance(lines[e + 1]) < 0.05f * cell) ++linesOnCrease;
    EXPECT_GT(linesOnCrease, std::size_t(0.7f * creaseLength / cell));

    // A smooth blob only a few cells across has no crease to draw.
    BlobField blob({{0.0f, 0.0f, 0.0f}}, 0.66f);  // radius 0.3 = 3 cells of 0.1
    AxisAlignedBox3f blobBox;
    blob.FieldBounds(blobBox);
    GG4CSGPolygonizer3D smooth;
    TriangleMesh smoothMesh;
    smooth.SetScalarField(&blob);
    smooth.SetCellSize(blobBox, 0.1f);
    smooth.SetOutputMesh(&smoothMesh);
    ASSERT_TRUE(smooth.Polygonize());
    EXPECT_TRUE(smooth.GetFeatureEdges().empty());
}
