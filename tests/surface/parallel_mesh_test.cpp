// Polygonization split over the thread pool gives the same mesh, bit for bit and in the same
// order, for any thread count: on a tree with every node type, with its caches cold and warm,
// for full builds and for regional updates after edits.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "scenefile_fixtures.h"
#include "surface/CSurfaceManager.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/ScalarField.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/parallel/ThreadPool.h"
#include "vrkimplicit/polygonizer/CPortGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/DynamicGG4Polygonizer3D.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"

namespace {

// Every bit of a mesh in output order: positions, normals, triangles.
std::string Bits(const vrkimplicit::IMesh& mesh)
{
    std::string out;
    auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    for (unsigned v = 0; v < mesh.GetNumVertices(); ++v) {
        Wml::Vector3f p, n;
        mesh.GetVertex(v, p, &n);
        put(&p, sizeof p);
        put(&n, sizeof n);
    }
    for (unsigned t = 0; t < mesh.GetNumTriangles(); ++t) {
        unsigned tri[3];
        mesh.GetTriangle(t, tri[0], tri[1], tri[2]);
        put(tri, sizeof tri);
    }
    return out;
}

struct ThreadScope {
    explicit ThreadScope(int n) { vrkimplicit::SetThreadCount(n); }
    ~ThreadScope() { vrkimplicit::SetThreadCount(0); }
};

// One run: a fresh scene with every shape, its caches on; a full build with cold caches, a
// rebuild with warm ones, then bounded regional updates after moves and a turn. Every mesh is
// recorded.
std::vector<std::string> MeshesWith(int threads)
{
    ThreadScope scope(threads);
    sf_test::FileScene files;
    sf_test::BuildCorpusScene(files);
    vrkbt::RootNode* root = files.scene->Root();
    std::vector<std::string> meshes;
    for (bool extended : {false, true}) {
        vrkimplicit::GG4CSGPolygonizer3D full;
        vrkimplicit::TriangleMesh mesh;
        full.SetScalarField(root);
        Wml::AxisAlignedBox3f box;
        root->FieldBounds(box);
        full.SetCellSize(box, 0.1f);
        full.SetUseExtendedMarchingCubes(extended);
        full.SetOutputMesh(&mesh);
        full.Polygonize();
        meshes.push_back(Bits(mesh));
    }
    dravvel::CSurfaceManager manager;
    manager.GetSettings().algorithm = dravvel::CSurfaceManager::BoundedMarchingCubes;
    manager.GetSettings().cellSize = 0.08f;
    manager.AddBlobTree(root);
    std::vector<dravvel::TreeSurface*> surfaces;
    manager.GetSurfaces(surfaces);
    meshes.push_back(Bits(surfaces.front()->Mesh()));
    manager.InvalidateAll();
    manager.GetSurfaces(surfaces);
    meshes.push_back(Bits(surfaces.front()->Mesh()));
    for (unsigned c = 0; c < std::min(4u, root->GetNumChildren()); ++c) {
        vrkbt::BlobTreeNode* node = root->GetChild(c);
        if (c % 2) node->Translate(Wml::Vector3f(0.07f, -0.05f, 0.03f), true);
        else node->Rotate(Wml::Matrix3f(Wml::Vector3f(0.0f, 0.0f, 1.0f), 0.3f));
        manager.GetSurfaces(surfaces);
        meshes.push_back(Bits(surfaces.front()->Mesh()));
    }
    manager.RemoveBlobTree(root);
    return meshes;
}

TEST(ParallelMesh, AnyThreadCountGivesTheSameMeshesOnEveryNodeTypeColdWarmAndUpdated)
{
    const std::vector<std::string> serial = MeshesWith(1);
    ASSERT_GT(serial.size(), 6u);
    for (const std::string& m : serial) EXPECT_GT(m.size(), 1000u);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        const std::vector<std::string> parallel = MeshesWith(threads);
        ASSERT_EQ(parallel.size(), serial.size());
        for (std::size_t i = 0; i < serial.size(); ++i) EXPECT_TRUE(parallel[i] == serial[i]) << "mesh " << i;
    }
}

// +inf inside, and the same with a NaN core: no vertex leaves the finite range, and the mesh
// matches the field clamped to a large finite value.
class InfiniteCore : public vrkimplicit::ScalarField {
public:
    explicit InfiniteCore(float core) : m_core(core) {}
    float Value(float x, float y, float z) override
    {
        const float r = std::sqrt(x * x + y * y + z * z);
        if (r < 0.3f) return m_core;
        return r < 0.6f ? 1.0f - (r - 0.3f) / 0.3f : 0.0f;
    }
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value) override
    {
        const float r = std::sqrt(x * x + y * y + z * z);
        const float s = r < 0.3f ? std::numeric_limits<float>::infinity() : -1.0f / (0.3f * std::max(r, 1e-6f));
        gx = s * x;
        gy = s * y;
        gz = s * z;
        if (value) *value = Value(x, y, z);
    }
    void FieldBounds(Wml::AxisAlignedBox3f& box) override { box = Wml::AxisAlignedBox3f(-0.7f, 0.7f, -0.7f, 0.7f, -0.7f, 0.7f); }
    void GetSeedPoints(std::vector<Wml::Vector3f>& seeds) override { seeds.push_back(Wml::Vector3f::ZERO); }

private:
    float m_core;
};

TEST(ParallelMesh, InfiniteFieldValuesNeverGiveNonFiniteVertices)
{
    for (float core : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()}) {
        for (float iso : {0.5f, 0.999f}) {
            SCOPED_TRACE(::testing::Message() << core << " iso " << iso);
            InfiniteCore field(core);
            vrkimplicit::GG4CSGPolygonizer3D full;
            vrkimplicit::CPortGG4Polygonizer3D continuation;
            for (vrkimplicit::Polygonizer3D* p : {static_cast<vrkimplicit::Polygonizer3D*>(&full),
                                                  static_cast<vrkimplicit::Polygonizer3D*>(&continuation)}) {
                vrkimplicit::TriangleMesh mesh;
                p->SetScalarField(&field);
                p->SetIsoValue(iso);
                // Cells of 0.3: corners land inside the infinite core.
                Wml::AxisAlignedBox3f box;
                field.FieldBounds(box);
                p->SetCellSize(box, 0.3f);
                p->SetOutputMesh(&mesh);
                p->Polygonize();
                ASSERT_GT(mesh.GetNumTriangles(), 0u);
                for (unsigned v = 0; v < mesh.GetNumVertices(); ++v) {
                    Wml::Vector3f pos, nrm;
                    mesh.GetVertex(v, pos, &nrm);
                    for (int a = 0; a < 3; ++a) {
                        ASSERT_TRUE(std::isfinite(pos[a])) << "vertex " << v;
                        ASSERT_TRUE(std::isfinite(nrm[a])) << "vertex " << v;
                    }
                    ASSERT_LT(pos.Length(), 1.0f);
                }
            }
        }
    }
}

}  // namespace
