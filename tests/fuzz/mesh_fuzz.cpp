// Mesh files (built twice: OBJ, and MeshLite with DRAVVEL_FUZZ_MESHLITE): a refused file leaves
// both meshes as they were; a read one has indices in range and finite normals, its adjacency
// answers in range, both mesh kinds read the same, and what it writes in either format reads back
// the same.
#include <cmath>
#include <vector>

#include "FuzzSupport.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"

namespace {

#ifdef DRAVVEL_FUZZ_MESHLITE
constexpr vrkimplicit::FileFormat kFormat = vrkimplicit::FileFormat_MeshLite;
constexpr const char* kName = "in.m";
#else
constexpr vrkimplicit::FileFormat kFormat = vrkimplicit::FileFormat_OBJ;
constexpr const char* kName = "in.obj";
#endif

// Positions, normals and triangles as flat lists.
struct Flat {
    std::vector<float> values;
    std::vector<unsigned> triangles;
    bool operator==(const Flat&) const = default;
};

Flat Flatten(const vrkimplicit::IMesh& m, bool withNormals)
{
    Flat f;
    for (unsigned i = 0; i < m.GetNumVertices(); ++i) {
        Wml::Vector3f p, n;
        m.GetVertex(i, p, &n);
        f.values.insert(f.values.end(), {p[0], p[1], p[2]});
        if (withNormals) f.values.insert(f.values.end(), {n[0], n[1], n[2]});
    }
    for (unsigned t = 0; t < m.GetNumTriangles(); ++t) {
        unsigned a, b, c;
        m.GetTriangle(t, a, b, c);
        f.triangles.insert(f.triangles.end(), {a, b, c});
    }
    return f;
}

template <class Mesh>
void MakeTriangle(Mesh& m)
{
    m.Clear();
    for (int k = 0; k < 3; ++k) m.AppendVertex(Wml::Vector3f(float(k == 1), float(k == 2), 0), Wml::Vector3f(0, 0, 1));
    m.AppendTriangle(0, 1, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::ScratchFile input(kName), obj("out.obj"), lite("out.m");
    const std::string& path = input.Write(data, size);
    vrkimplicit::TriangleMesh mesh, original;
    vrkimplicit::VFTriangleMesh vf;
    MakeTriangle(mesh);
    MakeTriangle(original);
    MakeTriangle(vf);
    const bool read = mesh.read(path.c_str(), kFormat);
    FUZZ_CHECK(vf.read(path.c_str(), kFormat) == read);
    if (!read) {
        FUZZ_CHECK(Flatten(mesh, true) == Flatten(original, true));
        FUZZ_CHECK(Flatten(vf, true) == Flatten(original, true));
        return 0;
    }
    const Flat flat = Flatten(mesh, true);
    FUZZ_CHECK(Flatten(vf, true) == flat);
    const unsigned nv = mesh.GetNumVertices(), nt = mesh.GetNumTriangles();
    for (unsigned index : flat.triangles) FUZZ_CHECK(index < nv);
    for (float v : flat.values) FUZZ_CHECK(std::isfinite(v));

    std::vector<unsigned> faces;
    for (unsigned v = 0; v < nv; ++v) {
        vf.GetVertexFaces(v, faces);
        for (unsigned t : faces) FUZZ_CHECK(t < nt);
    }
    for (unsigned t = 0; t < nt; ++t)
        for (int e = 0; e < 3; ++e) {
            const unsigned n = vf.GetFaceNeighbour(t, e);
            FUZZ_CHECK(n == vrkimplicit::VFTriangleMesh::kInvalid || n < nt);
        }
    FUZZ_CHECK(vf.CountBorderEdges() <= 3 * nt && vf.CountNonManifoldEdges() <= 3 * nt);

    FUZZ_CHECK(mesh.write(obj.Path().c_str(), vrkimplicit::FileFormat_OBJ));
    FUZZ_CHECK(mesh.write(lite.Path().c_str(), vrkimplicit::FileFormat_MeshLite));
    vrkimplicit::TriangleMesh back;
    FUZZ_CHECK(back.read(lite.Path().c_str(), vrkimplicit::FileFormat_MeshLite));
    FUZZ_CHECK(Flatten(back, true) == flat);
    // OBJ ties normals to face corners: a vertex that no face uses has none to carry.
    FUZZ_CHECK(back.read(obj.Path().c_str(), vrkimplicit::FileFormat_OBJ));
    FUZZ_CHECK(Flatten(back, false) == Flatten(mesh, false));
    for (unsigned index : flat.triangles) {
        Wml::Vector3f p, n, q, m;
        mesh.GetVertex(index, p, &n);
        back.GetVertex(index, q, &m);
        FUZZ_CHECK(n == m);
    }
    return 0;
}
