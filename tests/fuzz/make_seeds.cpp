// Writes the seed corpora (tests/fuzz/corpus/<target>/) with the program's own writers. Run by
// hand after a format changes: fuzz_make_seeds <source folder>/tests/fuzz/corpus
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/HeadlessScene.h"
#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "scenefiles/CSaveLoadManager.h"
#include "texturing/PixelImage.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/PGMImage.h"
#include "wml/Polygon2.h"

namespace {

// Reports a failed write on stderr and passes ok through, so main can and it into its running
// result and still write the remaining seeds.
bool Check(bool ok, const std::string& what)
{
    if (!ok) std::fprintf(stderr, "could not write %s\n", what.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 1;
    }
    namespace fs = std::filesystem;
    const fs::path root(argv[1]);
    // Each target gets its folder even if its seed fails later; create_directories leaves folders
    // that already exist as they are.
    for (const char* t : {"bsvalue2d", "poly2d", "pgm", "obj", "meshlite", "png", "scene_xml", "scene_ssn"})
        fs::create_directories(root / t);
    auto path = [&](const char* target, const char* name) { return (root / target / name).string(); };
    bool ok = true;

    vrkimplicit::DiscreteScalarField2D grid(4, 3);
    // Sample (i, j) is i*j/6, so values run from 0 along the zero row and column to 6/6 = 1 at (3,
    // 2), inside the [0, 1] range the grid target checks.
    for (unsigned j = 0; j < 3; ++j)
        for (unsigned i = 0; i < 4; ++i) grid.SetValue(i, j, float(i * j) / 6.0f);
    grid.SetBounds(Wml::AxisAlignedBox2f(-1.0f, 2.0f, 0.0f, 1.5f));
    ok &= Check(grid.SaveToFile(path("bsvalue2d", "grid4x3.bsvalue2d")), "grid");

    const Wml::Polygon2f triangle(std::vector<Wml::Vector2f>{{0, 0}, {1, 0}, {0.25f, 0.75f}});
    ok &= Check(triangle.Save(path("poly2d", "triangle.poly2d")), "triangle");
    std::vector<Wml::Vector2f> star;
    // Ten vertices alternate between radius 1 at even k and 0.4 at odd k, giving a non-convex
    // outline.
    for (int k = 0; k < 10; ++k) {
        const float r = k % 2 ? 0.4f : 1.0f, a = 0.6283185f * float(k);
        star.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    ok &= Check(Wml::Polygon2f(star).Save(path("poly2d", "star.poly2d")), "star");

    // A 6 x 5 image with a ring of white pixels: the polyline importer finds one loop in it.
    Wml::PGMImage ring(6, 5);
    // White runs from x = 1 to 4 on rows 1 and 3, and x = 1 and 4 on row 2 close the ring; every
    // other pixel stays as constructed.
    for (unsigned x = 1; x <= 4; ++x) {
        ring.SetPixel(x, 1, 255);
        ring.SetPixel(x, 3, 255);
    }
    ring.SetPixel(1, 2, 255);
    ring.SetPixel(4, 2, 255);
    ok &= Check(ring.Save(path("pgm", "ring.pgm").c_str()), "ring");

    vrkimplicit::TriangleMesh mesh;
    const Wml::Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each normal points away from (0.25, 0.25, 0.25), the mean of the four corners, so every
    // normal faces out of the tetrahedron.
    for (const Wml::Vector3f& p : corners) {
        Wml::Vector3f n = p - Wml::Vector3f(0.25f, 0.25f, 0.25f);
        n.Normalize();
        mesh.AppendVertex(p, n);
    }
    // Every corner index 0 to 3 is used by some triangle, so the OBJ file has a face corner for
    // each vertex normal.
    mesh.AppendTriangle(0, 2, 1);
    mesh.AppendTriangle(0, 1, 3);
    mesh.AppendTriangle(0, 3, 2);
    mesh.AppendTriangle(1, 2, 3);
    ok &= Check(mesh.write(path("obj", "tetrahedron.obj").c_str(), vrkimplicit::FileFormat_OBJ), "obj");
    ok &= Check(mesh.write(path("meshlite", "tetrahedron.m").c_str(), vrkimplicit::FileFormat_MeshLite), "m");

    PixelImage image(3, 2, 3);
    // Channel c of pixel i is 40*i + 70*c; pixel 5, channel 2 gives 340, which the uint8_t cast
    // wraps to 84.
    for (unsigned i = 0; i < 6; ++i)
        for (unsigned c = 0; c < 3; ++c) image.Pixel(i % 3, i / 3)[c] = std::uint8_t(40 * i + 70 * c);
    ok &= Check(image.Save(path("png", "rgb3x2.png")), "png");

    // A small scene: a blend of a point and a cylinder, and a sweep with its 2D template.
    dravvel::HeadlessScene scene;
    vrkui_bt::BlobTreeFactory* factory = scene.GetBlobTree()->GetFactory();
    // The blend is made with a null parent, and the point and cylinder with the blend as parent so
    // they become its children.
    vrkui_bt::BlobTreeNodeSceneObject* blend = factory->CreateNode(nullptr, vrkui_bt::SO_SumBlend, -1);
    factory->CreateNode(blend, vrkui_bt::SO_Point, -1);
    factory->CreateNode(blend, vrkui_bt::SO_Cylinder, -1);
    factory->CreateNode(nullptr, vrkui_bt::SO_CappedLinearSweep, -1);
    dravvel::CSaveLoadManager files;
    files.SetScene(&scene);
    ok &= Check(files.Write(path("scene_xml", "blend_and_sweep.xml")), "xml");
    // The .ssn seed is an export of a selection holding only the root scene object, unlike the XML
    // seed, which is a whole-scene write.
    ok &= Check(files.ExportSelection({scene.GetRootSceneObject()}, path("scene_ssn", "blend_and_sweep.ssn")), "ssn");
    // Every write is attempted; the exit status is 1 if any of them failed.
    return ok ? 0 : 1;
}
