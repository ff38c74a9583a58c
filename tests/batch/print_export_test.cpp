// Binary STL and PLY from the command line, read back with this folder's own readers: the
// same triangles as the OBJ, outward (positive signed volume equal to the OBJ's), closed after
// welding; colours in PLY when given; an empty surface gives valid empty files and a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "batch_process.h"
#include "mesh_readers.h"
#include "scenefile_fixtures.h"
#include "scenefiles/MeshExport.h"
#include "surface/CSurfaceManager.h"
#include "vrkimplicit/mesh/MeshExportFile.h"
#include "vrkimplicit/mesh/TriangleMesh.h"

using namespace batchtest;

namespace {

// Resolves a scene name to its path under the test scene folder.
std::string Corpus(const std::string& name) { return sf_test::SourcePath("tests/data/scenes/" + name); }

}  // namespace

TEST(PrintExport, StlAndPlyHoldTheObjsTrianglesOutward)
{
    const std::string dir = sf_test::TempFolder("print_export");
    const std::string scene = Corpus("every_shape.xml");
    // By extension, and by --format over a misleading extension.
    ASSERT_EQ(RunProgram({"--export", scene, dir + "/m.obj", "--cell", "0.2"}).exitCode, 0);
    // The upper-case extension still selects STL.
    ASSERT_EQ(RunProgram({"--export", scene, dir + "/m.STL", "--cell", "0.2"}).exitCode, 0);
    ASSERT_EQ(RunProgram({"--export", scene, dir + "/m.obj.txt", "--cell", "0.2", "--format", "ply"}).exitCode, 0);
    vrkimplicit::TriangleMesh objMesh;
    // The OBJ written by the program, read back with the library's own reader, is the reference
    // for the other two formats.
    ASSERT_TRUE(objMesh.read((dir + "/m.obj").c_str(), vrkimplicit::FileFormat_OBJ));
    const SimpleMesh obj = FromMesh(objMesh);
    const double volume = SignedVolume(obj);
    // More than 1000 triangles shows the scene produced a real surface, and a positive volume
    // shows it is wound outward.
    ASSERT_GT(obj.triangles.size(), 1000u);
    EXPECT_GT(volume, 0.0);

    SimpleMesh stl;
    std::string header;
    ASSERT_TRUE(ReadBinarySTL(sf_test::ReadBytes(dir + "/m.STL"), stl, &header));
    // The 80-byte header is expected to start with the program's tag.
    EXPECT_TRUE(header.starts_with("Dravvel"));
    ASSERT_EQ(stl.triangles.size(), obj.triangles.size());
    for (std::size_t t = 0; t < obj.triangles.size(); ++t) {
        // Corner k of triangle t is compared exactly, each mesh through its own index list.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(stl.positions[stl.triangles[t][k]], obj.positions[obj.triangles[t][k]]) << t;
        // The face normal is unit length and on the counter-clockwise side.
        const auto& a = stl.positions[3 * t];
        // Positions 3t to 3t+2 are triangle t's corners because the STL reader creates them in
        // that order.
        const auto& b = stl.positions[3 * t + 1];
        const auto& c = stl.positions[3 * t + 2];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // u × v points to the side from which a, b, c run counter-clockwise.
        const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const auto& n = stl.normals[t];
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        // Triangles with almost zero area have no defined direction, so their normal is not
        // checked.
        if (std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) > 1e-9) {
            EXPECT_NEAR(length, 1.0, 1e-5) << t;
            EXPECT_GT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0.0) << t;
        }
    }
    // A relative tolerance of 1e-9 plus 1e-12 absolute, so a zero volume still compares.
    EXPECT_NEAR(SignedVolume(stl), volume, 1e-9 * std::abs(volume) + 1e-12);
    // Welding comes first: otherwise every STL edge appears once with no reverse, and the check
    // fails.
    EXPECT_TRUE(ClosedAndOriented(WeldByPosition(stl)));

    SimpleMesh ply;
    ASSERT_TRUE(ReadBinaryPLY(sf_test::ReadBytes(dir + "/m.obj.txt"), ply));
    // PLY keeps the OBJ's shared vertices, so positions, normals and triangles must equal the
    // OBJ's element for element.
    EXPECT_EQ(ply.positions, obj.positions);
    EXPECT_EQ(ply.normals, obj.normals);
    EXPECT_EQ(ply.triangles, obj.triangles);
    // A command-line export carries no colour properties.
    EXPECT_TRUE(ply.colours.empty());
    EXPECT_NEAR(SignedVolume(ply), volume, 1e-9 * std::abs(volume) + 1e-12);
    EXPECT_TRUE(ClosedAndOriented(WeldByPosition(ply)));
}

TEST(PrintExport, PlyCarriesVertexColours)
{
    vrkimplicit::TriangleMesh mesh;
    mesh.AppendVertex({0, 0, 0}, {0, 0, 1});
    mesh.AppendVertex({1, 0, 0}, {0, 0, 1});
    mesh.AppendVertex({0, 1, 0}, {0, 0, 1});
    mesh.AppendTriangle(0, 1, 2);
    mesh.SetColor(0, {1.0f, 0.0f, 0.5f, 1.0f});
    mesh.SetColor(1, {0.2f, 2.0f, -1.0f, 0.0f});  // out of range: clamped
    const std::string dir = sf_test::TempFolder("print_colours");
    std::string error;
    // Writes through the library's export call directly, without running the program, so clamping
    // is tested on its own.
    ASSERT_TRUE(vrkimplicit::WriteExportFile(mesh, mesh.GetColorPointer(), dir + "/c.ply", vrkimplicit::ExportFormat::PLY, &error))
        << error;
    SimpleMesh ply;
    ASSERT_TRUE(ReadBinaryPLY(sf_test::ReadBytes(dir + "/c.ply"), ply));
    ASSERT_EQ(ply.colours.size(), 3u);
    // Channels scale by 255 and round: 0.5 gives 127.5 and reads back as 128.
    EXPECT_EQ(ply.colours[0], (std::array<std::uint8_t, 4>{255, 0, 128, 255}));
    // 0.2 gives 51; 2.0 clamps to 255 and -1.0 to 0.
    EXPECT_EQ(ply.colours[1], (std::array<std::uint8_t, 4>{51, 255, 0, 0}));
    // Vertex 2 was never given a colour and is expected as opaque white.
    EXPECT_EQ(ply.colours[2], (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(ply.triangles.size(), 1u);
}

TEST(PrintExport, EmptySurfaceWritesValidEmptyFilesWithAWarning)
{
    const std::string dir = sf_test::TempFolder("print_empty");
    sf_test::FileScene empty;
    ASSERT_TRUE(empty.Save(dir + "/empty.xml"));
    // Each of the four formats, chosen by extension, is exported from the same empty scene.
    for (const char* name : {"e.stl", "e.ply", "e.obj", "e.m"}) {
        SCOPED_TRACE(name);
        const batchtest::Run run = RunProgram({"--export", dir + "/empty.xml", dir + "/" + name});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.err.find("warning: the surface of"), std::string::npos) << run.err;
        // The warning must be the only line on standard error.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        const std::string bytes = sf_test::ReadBytes(dir + "/" + name);
        SimpleMesh mesh;
        if (std::string(name).ends_with(".stl")) {
            ASSERT_TRUE(ReadBinarySTL(bytes, mesh));
            // An 80-byte header plus a 4-byte zero count, with no records.
            EXPECT_EQ(bytes.size(), 84u);
        } else if (std::string(name).ends_with(".ply")) {
            ASSERT_TRUE(ReadBinaryPLY(bytes, mesh));
        } else {
            vrkimplicit::TriangleMesh read;
            // The .m file is read back as MeshLite and the .obj as OBJ.
            ASSERT_TRUE(read.read((dir + "/" + name).c_str(), std::string(name).ends_with(".m")
                                                                  ? vrkimplicit::FileFormat_MeshLite
                                                                  : vrkimplicit::FileFormat_OBJ));
            mesh = FromMesh(read);
        }
        EXPECT_TRUE(mesh.triangles.empty());
        EXPECT_TRUE(mesh.positions.empty());
    }
}

TEST(PrintExport, FormatsByNameAndExtension)
{
    using vrkimplicit::ExportFormat;
    // Extension matching ignores case. Unknown or missing extensions fall back to OBJ, and so does
    // an extension on a directory only, as dir.stl/a shows.
    const std::pair<const char*, ExportFormat> byPath[] = {
        {"a.obj", ExportFormat::OBJ}, {"a.M", ExportFormat::MeshLite}, {"a.Stl", ExportFormat::STL},
        {"a.ply", ExportFormat::PLY}, {"a.txt", ExportFormat::OBJ},    {"dir.stl/a", ExportFormat::OBJ},
        {"a", ExportFormat::OBJ},
    };
    for (const auto& [path, format] : byPath) EXPECT_EQ(vrkimplicit::ExportFormatForPath(path), format) << path;
    ExportFormat format;
    // None of these spellings is accepted as a format name, including upper-case STL and a leading
    // dot.
    for (const char* bad : {"", "STL", "objx", ".stl"}) EXPECT_FALSE(vrkimplicit::ParseExportFormat(bad, format)) << bad;
}

// The program's "STL Format" and "PLY Format" exports of the shown surface: the STL is the
// command line's file byte for byte at the same cell size; the PLY carries colours exactly when
// the surface shows the selection's colours.
TEST(PrintExport, ProgramExportsTheShownSurface)
{
    const std::string dir = sf_test::TempFolder("print_program");
    const std::string scene = Corpus("every_shape.xml");
    ASSERT_EQ(RunProgram({"--export", scene, dir + "/batch.stl", "--cell", "0.2"}).exitCode, 0);
    sf_test::FileScene files;
    ASSERT_TRUE(files.Open(scene));
    dravvel::CSurfaceManager surfaces;
    // This is the same 0.2 cell size as the command line, so the shown surface can match batch.stl
    // byte for byte.
    surfaces.GetSettings().cellSize = 0.2f;
    surfaces.AddBlobTree(files.scene->Root());
    // Both exports are repeated with selection colouring off and on. The STL must match batch.stl
    // either way.
    for (bool coloured : {false, true}) {
        SCOPED_TRACE(coloured);
        surfaces.SetSelectionColoring(coloured);
        ASSERT_EQ(dravvel::ExportShownMesh(surfaces, dir + "/gui.stl", 2), dravvel::MeshExportResult::Written);
        ASSERT_EQ(dravvel::ExportShownMesh(surfaces, dir + "/gui.ply", 3), dravvel::MeshExportResult::Written);
        EXPECT_EQ(sf_test::ReadBytes(dir + "/gui.stl"), sf_test::ReadBytes(dir + "/batch.stl"));
        SimpleMesh ply;
        ASSERT_TRUE(ReadBinaryPLY(sf_test::ReadBytes(dir + "/gui.ply"), ply));
        // A coloured export writes one colour per vertex; an uncoloured one writes none.
        EXPECT_EQ(ply.colours.size(), coloured ? ply.positions.size() : 0u);
        EXPECT_GT(ply.triangles.size(), 1000u);
    }
    // The call with path bad and argument 4 is expected to report Failed.
    EXPECT_EQ(dravvel::ExportShownMesh(surfaces, dir + "/bad", 4), dravvel::MeshExportResult::Failed);
    surfaces.RemoveBlobTree(files.scene->Root());
}
