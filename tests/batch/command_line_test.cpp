// The command line run as a real process without a display: a table of invocations with their
// exit codes and messages, damaged scene files, an output that cannot be written, the exported
// mesh against the program's own OBJ export, and the description against the loaded trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "batch_process.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "mesh/MeshChecks.h"
#include "scenefile_fixtures.h"
#include "scenefiles/MeshExport.h"
#include "surface/CSurfaceManager.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "wml/NumberText.h"

using batchtest::RunProgram;

namespace {

namespace fs = std::filesystem;

// Path of a file in the source tree's scene corpus.
std::string Corpus(const std::string& name) { return sf_test::SourcePath("tests/data/scenes/" + name); }

// A work folder with the corpus copied in, a scene without shapes and a text file.
struct Folder {
    // Copies both corpus files, saves a scene with no shapes and writes two plain-text files with
    // scene extensions for the unreadable-scene cases; a failed save is reported but construction
    // goes on.
    explicit Folder(const std::string& name) : dir(sf_test::TempFolder(name))
    {
        fs::copy_file(Corpus("every_shape.xml"), dir + "/every_shape.xml");
        fs::copy_file(Corpus("every_shape.ssn"), dir + "/every_shape.ssn");
        sf_test::FileScene empty;
        EXPECT_TRUE(empty.Save(dir + "/empty.xml"));
        sf_test::WriteBytes(dir + "/text.xml", "just some words\n");
        sf_test::WriteBytes(dir + "/text.ssn", "just some words\n");
    }
    // "@xml", "@ssn", "@empty" and "@dir" stand for the folder's files.
    std::vector<std::string> Expand(const std::vector<std::string>& args) const
    {
        std::vector<std::string> out;
        // Each argument is a copy, and a key is replaced only at its start with the rest kept, so
        // "@dir/a.obj" becomes dir + "/a.obj"; arguments without a key pass unchanged.
        for (std::string a : args) {
            const std::pair<const char*, std::string> names[] = {{"@xml", dir + "/every_shape.xml"},
                                                                 {"@ssn", dir + "/every_shape.ssn"},
                                                                 {"@empty", dir + "/empty.xml"},
                                                                 {"@dir", dir}};
            for (const auto& [key, value] : names)
                if (a.rfind(key, 0) == 0) a = value + a.substr(std::strlen(key));
            out.push_back(a);
        }
        return out;
    }
    std::string dir;
};

std::string TreeText(vrkui::SceneObject* object, int depth)
{
    // Indents two spaces per depth, then the type name and the quoted name; e.g. depth 1 gives "
    // RootNode \"...\"\n". Only children that are BlobTreeNodeSceneObject are followed, so other
    // child objects never appear.
    std::string text = std::string(std::size_t(2 * depth), ' ') + object->GetTypeName() + " \"" + object->GetName() + "\"\n";
    for (vrkui::SceneObject* child : object->GetChildren())
        if (dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(child)) text += TreeText(child, depth + 1);
    return text;
}

// The tree's lines without the quoted names.
std::string TypesOnly(const std::string& tree)
{
    std::istringstream lines(tree);
    std::string line, out;
    while (std::getline(lines, line)) out += line.substr(0, line.find(" \"")) + "\n";
    return out;
}

}  // namespace

// One row of the table below; args may use Folder's @ keys, and exitCode 0 means success.
struct Invocation {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // on stdout for 0, on stderr otherwise
};

TEST(CommandLine, InvocationsGiveTheirExitCodesAndOneLineErrors)
{
    const Folder folder("cli_table");
    // An empty says matches any output, because find("") is 0. Only failing rows use u.obj as the
    // output, so its absence after each failing run shows no output was written; the rows that
    // succeed write a.obj, a.m and b.obj.
    const Invocation cases[] = {
        {"help", {"--help"}, 0, "Usage: Dravvel"},
        {"version", {"--version"}, 0, "Dravvel 0."},
        {"OBJ by extension", {"--export", "@xml", "@dir/a.obj", "--cell", "0.3"}, 0, ""},
        {"MeshLite from an old file", {"--export", "@ssn", "@dir/a.m", "--cell", "0.3"}, 0, ""},
        {"options before the files", {"--export", "--cell", "0.3", "--format", "obj", "@xml", "@dir/b.obj"}, 0, ""},
        {"description", {"--info", "@ssn"}, 0, "format: ssn\n"},
        {"unknown mode", {"--frobnicate"}, 1, "unknown option '--frobnicate'"},
        {"unknown option", {"--export", "@xml", "@dir/u.obj", "--fast"}, 1, "unknown option '--fast'"},
        {"missing cell value", {"--export", "@xml", "@dir/u.obj", "--cell"}, 1, "'--cell' needs a value"},
        {"missing format value", {"--export", "@xml", "@dir/u.obj", "--format"}, 1, "'--format' needs a value"},
        {"cell given twice", {"--export", "@xml", "@dir/u.obj", "--cell", "1", "--cell", "1"}, 1, "twice"},
        {"missing output", {"--export", "@xml"}, 1, "needs SCENE and OUT"},
        {"missing scene", {"--info"}, 1, "needs SCENE"},
        {"extra file", {"--info", "@xml", "@dir/u.obj"}, 1, "unexpected argument"},
        {"cell outside export", {"--info", "@xml", "--cell", "0.2"}, 1, "belongs to --export"},
        {"cell not a number", {"--export", "@xml", "@dir/u.obj", "--cell", "abc"}, 1, "bad --cell 'abc'"},
        {"cell zero", {"--export", "@xml", "@dir/u.obj", "--cell", "0"}, 1, "bad --cell"},
        {"cell negative", {"--export", "@xml", "@dir/u.obj", "--cell", "-0.5"}, 1, "bad --cell"},
        {"cell NaN", {"--export", "@xml", "@dir/u.obj", "--cell", "nan"}, 1, "bad --cell"},
        {"cell infinite", {"--export", "@xml", "@dir/u.obj", "--cell", "inf"}, 1, "bad --cell"},
        {"cell below the floor", {"--export", "@xml", "@dir/u.obj", "--cell", "0.0009"}, 1, "bad --cell"},
        {"cell with trailing text", {"--export", "@xml", "@dir/u.obj", "--cell", "0.2mm"}, 1, "bad --cell"},
        {"cell empty", {"--export", "@xml", "@dir/u.obj", "--cell", ""}, 1, "bad --cell"},
        {"unknown format", {"--export", "@xml", "@dir/u.obj", "--format", "3ds"}, 1, "bad --format '3ds'"},
        {"output is the scene", {"--export", "@xml", "@xml"}, 1, "is the scene file itself"},
        {"output is the scene by another path", {"--export", "@xml", "@dir/./every_shape.xml"}, 1, "itself"},
        {"scene missing", {"--export", "@dir/none.xml", "@dir/u.obj"}, 2, "none.xml: no such file"},
        {"scene is a folder", {"--info", "@dir"}, 2, "is a folder"},
        {"scene is text", {"--export", "@dir/text.xml", "@dir/u.obj"}, 2, "could not be read as a scene"},
        {"old file that is text", {"--info", "@dir/text.ssn"}, 2, "could not be read as a scene"},
        {"output folder missing", {"--export", "@xml", "@dir/no/such/u.obj", "--cell", "0.5"}, 3, "cannot write"},
    };
    for (const Invocation& c : cases) {
        SCOPED_TRACE(c.what);
        const batchtest::Run run = RunProgram(folder.Expand(c.args));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 0) {
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            // Every error is exactly one line, ending in a newline, with nothing on stdout.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_TRUE(run.err.ends_with("\n"));
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(fs::exists(folder.dir + "/u.obj"));
        }
    }
    // The three successful exports are read back by extension, .m as MeshLite and the rest as OBJ,
    // and each must hold more than 1000 triangles.
    for (const char* written : {"/a.obj", "/a.m", "/b.obj"}) {
        vrkimplicit::TriangleMesh mesh;
        const vrkimplicit::FileFormat format = std::string(written).ends_with(".m") ? vrkimplicit::FileFormat_MeshLite
                                                                                     : vrkimplicit::FileFormat_OBJ;
        ASSERT_TRUE(mesh.read((folder.dir + written).c_str(), format)) << written;
        EXPECT_GT(mesh.GetNumTriangles(), 1000u) << written;
    }
}

// Cut at every record and at seeded places, or with flipped bytes: a file the program refuses
// gives exit code 2 and one line, a file it reads gives a description.
TEST(CommandLine, DamagedSceneFilesExitWithTwo)
{
    const Folder folder("cli_damaged");
    // A fixed seed gives the same damaged files on every run.
    std::mt19937 random(1217u);
    for (const char* name : {"every_shape.xml", "every_shape.ssn"}) {
        SCOPED_TRACE(name);
        const std::string good = sf_test::ReadBytes(Corpus(name));
        const bool xml = std::string(name).ends_with(".xml");
        std::vector<std::string> damaged;
        // For XML, cuts just before the start of each "<Record", so every record boundary is
        // tried.
        if (xml)
            for (std::size_t at = good.find("<Record"); at != std::string::npos; at = good.find("<Record", at + 1))
                damaged.push_back(good.substr(0, at));
        // Six cuts at random lengths, then six copies with one random bit of one random byte
        // flipped.
        std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
        for (int i = 0; i < 6; ++i) damaged.push_back(good.substr(0, position(random)));
        for (int i = 0; i < 6; ++i) {
            std::string flipped = good;
            flipped[position(random)] ^= char(1u << (random() % 8));
            damaged.push_back(std::move(flipped));
        }
        int refused = 0;
        for (std::size_t i = 0; i < damaged.size(); ++i) {
            sf_test::FileScene probe;
            // Reading the same bytes in this process decides the expected result: 0 if the reader
            // accepts them, 2 if it refuses.
            const bool readable = probe.Files().ReadFromMemory(damaged[i], !xml);
            // One path per format, overwritten for each case.
            const std::string path = folder.dir + "/damaged" + (xml ? ".xml" : ".ssn");
            ASSERT_TRUE(sf_test::WriteBytes(path, damaged[i]));
            const batchtest::Run run = RunProgram({"--info", path});
            EXPECT_EQ(run.exitCode, readable ? 0 : 2) << "case " << i << ": " << run.err;
            if (!readable) {
                ++refused;
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
                // The one error line must name the damaged file.
                EXPECT_NE(run.err.find(path), std::string::npos);
            }
        }
        // More than four refusals per file, so the damage does reach the refusal path.
        EXPECT_GT(refused, 4);
    }
}

TEST(CommandLine, UnwritableOutputKeepsTheOldFile)
{
    const Folder folder("cli_unwritable");
    const std::string out = folder.dir + "/out/old.obj";
    fs::create_directories(folder.dir + "/out");
    ASSERT_TRUE(sf_test::WriteBytes(out, "# the old mesh\n"));
    // Writes beyond 4 KiB fail, as on a full disk; then, unless the tests run as root, a folder
    // without write permission.
    batchtest::RunOptions small;
    // The test relies on the mesh at cell 0.3 being larger than 4096 bytes, so the write must fail
    // part way.
    small.fileSizeLimit = 4096;
    batchtest::Run run = RunProgram({"--export", folder.dir + "/every_shape.xml", out, "--cell", "0.3"}, small);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("cannot write " + out), std::string::npos) << run.err;
    // The old content must survive the failed write.
    EXPECT_EQ(sf_test::ReadBytes(out), "# the old mesh\n");
    // Root is not stopped by folder permissions, so this half is skipped for it.
    if (geteuid() != 0) {
        // Read and search only, no write; full owner rights are restored right after the run so
        // the folder can still be listed and removed.
        fs::permissions(folder.dir + "/out", fs::perms::owner_read | fs::perms::owner_exec);
        run = RunProgram({"--export", folder.dir + "/every_shape.xml", out, "--cell", "0.3"});
        fs::permissions(folder.dir + "/out", fs::perms::owner_all);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_EQ(sf_test::ReadBytes(out), "# the old mesh\n");
    }
    // Exactly one entry, old.obj: neither failure left a partial or temporary file next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.dir + "/out"), fs::directory_iterator()), 1);
}

// The command line's mesh is the one the program's "OBJ Format" export writes for the same
// file at the same cell size, and it is closed.
TEST(CommandLine, ExportMatchesTheProgramsObjExport)
{
    const Folder folder("cli_match");
    for (const char* name : {"every_shape.xml", "every_shape.ssn"}) {
        SCOPED_TRACE(name);
        const std::string batchPath = folder.dir + "/batch.obj", guiPath = folder.dir + "/gui.obj";
        const batchtest::Run run = RunProgram({"--export", folder.dir + "/" + name, batchPath, "--cell", "0.12"});
        ASSERT_EQ(run.exitCode, 0) << run.err;

        sf_test::FileScene scene;
        ASSERT_TRUE(scene.Open(folder.dir + "/" + name));
        // The same file meshed in-process through the surface manager at the same cell size, then
        // exported through the program's mesh export.
        dravvel::CSurfaceManager surfaces;
        surfaces.GetSettings().cellSize = 0.12f;
        surfaces.AddBlobTree(scene.scene->Root());
        ASSERT_EQ(dravvel::ExportShownMesh(surfaces, guiPath, 0), dravvel::MeshExportResult::Written);
        surfaces.RemoveBlobTree(scene.scene->Root());

        vrkimplicit::TriangleMesh batch, gui;
        ASSERT_TRUE(batch.read(batchPath.c_str(), vrkimplicit::FileFormat_OBJ));
        ASSERT_TRUE(gui.read(guiPath.c_str(), vrkimplicit::FileFormat_OBJ));
        // The meshes must match index by index: equal counts, each vertex within 1e-5, the same
        // triangle set, and no border, non-manifold or misoriented edges.
        ASSERT_EQ(batch.GetNumVertices(), gui.GetNumVertices());
        ASSERT_EQ(batch.GetNumTriangles(), gui.GetNumTriangles());
        float worst = 0.0f;
        for (unsigned i = 0; i < batch.GetNumVertices(); ++i) {
            Wml::Vector3f a, b;
            batch.GetVertex(i, a);
            gui.GetVertex(i, b);
            worst = std::max(worst, (a - b).Length());
        }
        EXPECT_LE(worst, 1e-5f);
        EXPECT_EQ(meshtest::TriangleSet(batch), meshtest::TriangleSet(gui));
        const meshtest::Topology topology = meshtest::Analyze(batch);
        EXPECT_EQ(topology.borderEdges, 0u);
        EXPECT_EQ(topology.nonManifoldEdges, 0u);
        EXPECT_EQ(topology.misorientedEdges, 0u);
    }
}

// The description names the format, counts shapes per type, shows the tree as read, its bounds
// and the camera.
TEST(CommandLine, InfoAgreesWithTheLoadedTrees)
{
    const Folder folder("cli_info");
    for (const char* name : {"every_shape.xml", "every_shape.ssn", "empty.xml"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.dir + "/" + name;
        const batchtest::Run run = RunProgram({"--info", path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        sf_test::FileScene scene;
        scene.UseTextures();
        ASSERT_TRUE(scene.Open(path));

        std::istringstream lines(run.out);
        std::string line, tree, section;
        std::map<std::string, int> counts;
        int total = -1;
        // "tree:" opens the tree section, whose lines start with two spaces; "shape TYPE: N" lines
        // give per-type counts, "shapes: N" the total, and any other line closes the section.
        while (std::getline(lines, line)) {
            if (line == "tree:") section = "tree";
            else if (section == "tree" && line.rfind("  ", 0) == 0) tree += line + "\n";
            else if (line.rfind("shape ", 0) == 0) counts[line.substr(6, line.find(':') - 6)] = std::stoi(line.substr(line.find(':') + 1));
            else if (line.rfind("shapes: ", 0) == 0) total = std::stoi(line.substr(8));
            else section.clear();
        }
        // Names are made afresh in every process where the file holds none: the root's, and
        // every shape's of an old file.
        const bool old = std::string(name).ends_with(".ssn");
        // Depth 1 gives the root the same two-space indent as the printed tree lines.
        const std::string read = TreeText(scene.Root(), 1);
        EXPECT_EQ(TypesOnly(tree), TypesOnly(read));
        if (!old) {
            // Dropping everything before the first newline skips the root's line, whose name is
            // made afresh in each process; for XML the rest, names included, must match.
            EXPECT_EQ(tree.substr(tree.find('\n')), read.substr(read.find('\n')));
        }
        EXPECT_TRUE(tree.starts_with("  RootNode \""));
        std::map<std::string, int> expected;
        int nodes = 0;
        // The expected counts cover every tree node in the scene except the root.
        for (vrkui::SceneObject* object : scene.objects.GetObjects())
            if (dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(object) && object != scene.Root()) {
                ++expected[object->GetTypeName()];
                ++nodes;
            }
        EXPECT_EQ(counts, expected);
        EXPECT_EQ(total, nodes);
        EXPECT_TRUE(run.out.starts_with("file: " + path + "\nformat: " + (old ? "ssn" : "xml") + "\nshapes: "));
        // A scene with no shapes must print "bounds: empty".
        EXPECT_NE(run.out.find(nodes ? "\nbounds: " : "\nbounds: empty\n"), std::string::npos);
        const std::size_t patches = scene.textures->GetPatches().size();
        // Only every_shape.xml carries texture patches, four of them; the old file and the empty
        // scene have none.
        EXPECT_EQ(patches, old || std::string(name) == "empty.xml" ? 0u : 4u);
        EXPECT_NE(run.out.find("\npatches: " + std::to_string(patches) + "\n"), std::string::npos);
        const auto& eye = scene.camera.GetEye();
        // The eye is formatted with the same number formatting the program uses, so the line can
        // be matched as text.
        const std::string eyeLine = "\ncamera eye: " + Wml::NumberText::FormatFloat(eye[0]) + " " +
                                    Wml::NumberText::FormatFloat(eye[1]) + " " + Wml::NumberText::FormatFloat(eye[2]) + "\n";
        // A selection export (the old corpus file) has no camera.
        EXPECT_NE(run.out.find(old ? "\ncamera: none\n" : eyeLine), std::string::npos) << run.out;
        // The same file described twice reads the same.
        EXPECT_EQ(RunProgram({"--info", path}).out, run.out);
    }
}
