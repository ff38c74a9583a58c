// Meshes: flat arrays, adjacency, OBJ and MeshLite files.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "mesh/MeshChecks.h"
#include "support/decimal_comma_locale.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"

using namespace vrkimplicit;
using Wml::Vector3f;

// The largest single allocation of this test program since the last reset: how a reader sizes its
// arrays shows here.
namespace {
std::atomic<std::size_t> g_largestAllocation{0};
// Kept out of line so the compiler does not pair the replaced operators with malloc and free.
[[gnu::noinline]] void* RawAllocate(std::size_t size) { return std::malloc(size ? size : 1); }
[[gnu::noinline]] void RawFree(void* p) { std::free(p); }
}  // namespace

void* operator new(std::size_t size)
{
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
    if (void* p = RawAllocate(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { RawFree(p); }
void operator delete(void* p, std::size_t) noexcept { RawFree(p); }

namespace {

std::string BadFile(const char* name)
{
    const char* source = std::getenv("DRAVVEL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/data/bad/" + name;
}

// Unit tetrahedron, counter-clockwise from outside.
template <class Mesh>
void MakeTetrahedron(Mesh& m)
{
    m.Clear();
    const Vector3f p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vector3f& v : p) {
        Vector3f n = v - Vector3f(0.25f, 0.25f, 0.25f);
        n.Normalize();
        m.AppendVertex(v, n);
    }
    m.AppendTriangle(0, 2, 1);
    m.AppendTriangle(0, 1, 3);
    m.AppendTriangle(0, 3, 2);
    m.AppendTriangle(1, 2, 3);
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(TriangleMesh, FlatArraysFollowTheMesh)
{
    TriangleMesh m;
    EXPECT_EQ(m.GetVertexPointer(), nullptr);
    MakeTetrahedron(m);
    ASSERT_EQ(m.GetNumVertices(), 4u);
    ASSERT_EQ(m.GetNumTriangles(), 4u);
    EXPECT_FLOAT_EQ(m.GetVertexPointer()[3], 1.0f);
    EXPECT_FLOAT_EQ(m.GetColorPointer()[7], 1.0f);  // new vertices are opaque white
    EXPECT_EQ(m.GetIndexPointer()[4], 1u);
    EXPECT_FALSE(m.HasTriangleTextureCoords());
    EXPECT_EQ(m.GetTriTexCoordPointer(), nullptr);
    m.EnableTriangleTextureCoords(true);
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    m.SetTriangleTextureCoords(2, uv);
    EXPECT_FLOAT_EQ(m.GetTriTexCoordPointer()[2 * 6 + 2], 1.0f);
    m.SetColor(1, Wml::ColorRGBA(0.5f, 1.0f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(m.GetColorPointer()[4], 0.5f);
    m.SetTextureCoords(3, 0.25f, 0.75f);
    EXPECT_FLOAT_EQ(m.GetTextureCoordsPointer()[7], 0.75f);
    EXPECT_FLOAT_EQ(m.GetMaxEdgeLength(), std::sqrt(2.0f));
    m.Clear();
    EXPECT_EQ(m.GetNumVertices(), 0u);
    EXPECT_EQ(m.GetNumTriangles(), 0u);
}

TEST(VFTriangleMesh, AdjacencyOfAClosedMesh)
{
    VFTriangleMesh m;
    MakeTetrahedron(m);
    std::vector<unsigned int> faces;
    m.GetVertexFaces(0, faces);
    EXPECT_EQ(faces.size(), 3u);
    EXPECT_EQ(m.CountBorderEdges(), 0u);
    EXPECT_EQ(m.CountNonManifoldEdges(), 0u);
    // Face 0 = (0, 2, 1): across edge 0 -> 2 lies face 2 = (0, 3, 2).
    EXPECT_EQ(m.GetFaceNeighbour(0, 0), 2u);
    // An edit drops the adjacency; a new open face shows up as border.
    m.AppendVertex(Vector3f(2, 2, 2), Vector3f(1, 0, 0));
    m.AppendTriangle(1, 2, 4);
    EXPECT_EQ(m.CountNonManifoldEdges(), 1u);
    EXPECT_EQ(m.CountBorderEdges(), 2u);
}

// Under a decimal-comma locale too: the files must read the same everywhere.
TEST(MeshFiles, RoundTripInBothFormatsAndBothMeshes)
{
    TriangleMesh source;
    MakeTetrahedron(source);
    source.SetVertex(2, Vector3f(0.1f, 1.0f / 3.0f, -2.5e-7f));
    for (int run = 0; run < 4; ++run) {
        const int format = run % 2;
        const bool comma = run >= 2;
        testsupport::ScopedDecimalCommaLocale locale;
        if (!comma) std::setlocale(LC_ALL, "C");
        else if (!locale.Active()) continue;
        const std::string path = format ? "roundtrip.m" : "roundtrip.obj";
        SCOPED_TRACE(comma ? "decimal-comma locale" : "C locale");
        ASSERT_TRUE(source.write(path.c_str(), format));
        TriangleMesh tm;
        VFTriangleMesh vf;
        ASSERT_TRUE(tm.read(path.c_str(), FileFormat(format)));
        ASSERT_TRUE(vf.read(path.c_str(), FileFormat(format)));
        EXPECT_EQ(meshtest::TriangleSet(tm), meshtest::TriangleSet(source)) << path;
        EXPECT_EQ(meshtest::TriangleSet(vf), meshtest::TriangleSet(source)) << path;
        for (unsigned i = 0; i < 4; ++i) {
            Vector3f p, n, q, m;
            source.GetVertex(i, p, &n);
            tm.GetVertex(i, q, &m);
            EXPECT_EQ(p, q);  // the shortest exact text gives the same float back
            EXPECT_EQ(n, m);
        }
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("0.1 "), std::string::npos);
        EXPECT_EQ(text.find("0,1"), std::string::npos);
    }
}

TEST(MeshFiles, ObjFromOtherToolsIsRead)
{
    // Polygons, texture references, negative indices and no normals.
    WriteText("other.obj",
              "# made elsewhere\no thing\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\n"
              "f 1/1 2/1 3/1 4/1\nf -4 -2 -1\n");
    TriangleMesh m;
    ASSERT_TRUE(m.read("other.obj", FileFormat_OBJ));
    EXPECT_EQ(m.GetNumVertices(), 4u);
    EXPECT_EQ(m.GetNumTriangles(), 3u);
    Vector3f n;
    m.GetNormal(1, n);
    EXPECT_NEAR(n[2], 1.0f, 1e-6f);  // computed from the faces
}

TEST(MeshFiles, MalformedFilesLeaveTheMeshAlone)
{
    struct Case {
        const char* name;
        FileFormat format;
        const char* text;
    };
    const Case cases[] = {
        {"empty", FileFormat_MeshLite, ""},
        {"wrong header", FileFormat_MeshLite, "MeshHeavy 1\nvertices 0\ntriangles 0\n"},
        {"wrong version", FileFormat_MeshLite, "MeshLite 2\nvertices 0\ntriangles 0\n"},
        {"short vertex list", FileFormat_MeshLite, "MeshLite 1\nvertices 2\n0 0 0 0 0 1\ntriangles 0\n"},
        {"bad number", FileFormat_MeshLite, "MeshLite 1\nvertices 1\n0 0 zero 0 0 1\ntriangles 0\n"},
        {"nan", FileFormat_MeshLite, "MeshLite 1\nvertices 1\n0 0 nan 0 0 1\ntriangles 0\n"},
        {"index out of range", FileFormat_MeshLite, "MeshLite 1\nvertices 1\n0 0 0 0 0 1\ntriangles 1\n0 0 1\n"},
        {"negative count", FileFormat_MeshLite, "MeshLite 1\nvertices -1\ntriangles 0\n"},
        {"huge count", FileFormat_MeshLite, "MeshLite 1\nvertices 4000000000\n"},
        {"trailing garbage", FileFormat_MeshLite, "MeshLite 1\nvertices 0\ntriangles 0\nmore\n"},
        {"obj index out of range", FileFormat_OBJ, "v 0 0 0\nv 1 0 0\nf 1 2 3\n"},
        {"obj short face", FileFormat_OBJ, "v 0 0 0\nv 1 0 0\nf 1 2\n"},
        {"obj bad vertex", FileFormat_OBJ, "v 0 x 0\n"},
        {"obj bad normal index", FileFormat_OBJ, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n"},
    };
    for (const Case& c : cases) {
        WriteText("bad.txt", c.text);
        TriangleMesh m;
        MakeTetrahedron(m);
        const auto before = meshtest::TriangleSet(m);
        EXPECT_FALSE(m.read("bad.txt", c.format)) << c.name;
        EXPECT_EQ(meshtest::TriangleSet(m), before) << c.name;
    }
    TriangleMesh m;
    EXPECT_FALSE(m.read("does-not-exist.m", FileFormat_MeshLite));
    EXPECT_FALSE(m.write("no-such-dir/x.obj", FileFormat_OBJ));
    EXPECT_FALSE(m.write("x.bin", 7));
}

// Huge finite coordinates (and tiny ones) without normals in the file: the computed normals are
// unit or zero, never NaN, and the mesh writes files that read back.
TEST(MeshFiles, ComputedNormalsStayFiniteForExtremeCoordinates)
{
    TriangleMesh m;
    ASSERT_TRUE(m.read(BadFile("obj_large_coordinates.obj").c_str(), FileFormat_OBJ));
    ASSERT_EQ(m.GetNumVertices(), 7u);
    for (unsigned i = 0; i < m.GetNumVertices(); ++i) {
        Vector3f p, n;
        m.GetVertex(i, p, &n);
        ASSERT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2])) << i;
        EXPECT_NEAR(n.Length(), 1.0f, 1e-5f) << i;
    }
    Vector3f n;
    m.GetNormal(4, n);  // the tiny triangle (1e-40 apart) still has its direction
    EXPECT_NEAR(n.Dot(Vector3f(1, 1, 1)) / std::sqrt(3.0f), 1.0f, 1e-5f);
    for (int format : {0, 1}) {
        const std::string path = format ? "extreme.m" : "extreme.obj";
        ASSERT_TRUE(m.write(path.c_str(), format));
        TriangleMesh back;
        ASSERT_TRUE(back.read(path.c_str(), FileFormat(format))) << path;
        EXPECT_EQ(meshtest::TriangleSet(back), meshtest::TriangleSet(m)) << path;
    }
}

// A count beyond what the file can hold is refused before anything of that size is allocated.
TEST(MeshFiles, CountsBeyondTheFileAreRefusedBeforeSizingArrays)
{
    const std::string path = BadFile("meshlite_count_beyond_file.m");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::size_t fileSize = std::size_t(in.tellg());
    ASSERT_GT(fileSize, 4000u);
    TriangleMesh m;
    MakeTetrahedron(m);
    const auto before = meshtest::TriangleSet(m);
    g_largestAllocation = 0;
    EXPECT_FALSE(m.read(path.c_str(), FileFormat_MeshLite));
    EXPECT_LE(g_largestAllocation.load(), 3 * fileSize);
    EXPECT_EQ(meshtest::TriangleSet(m), before);

    // The same for triangles: 1,000 claimed, room for a few hundred at most (its own file: tests run in parallel).
    WriteText("counts_beyond.txt", "MeshLite 1\nvertices 1\n0 0 0 0 0 1\ntriangles 1000\n" + std::string(4000, ' '));
    g_largestAllocation = 0;
    EXPECT_FALSE(m.read("counts_beyond.txt", FileFormat_MeshLite));
    EXPECT_LE(g_largestAllocation.load(), 3 * std::size_t(4000 + 40));
}
