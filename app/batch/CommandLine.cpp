/*
 * Runs the program's command-line modes without a window. Parse checks the arguments into an
 * Invocation. RunCommandLine then dispatches to help, version, Info or Export. Info reads a scene
 * with a camera sink and prints shape counts, the node tree, the bounds, patches and the camera.
 * Export checks the cell size, the format and that output and scene differ, reads the scene,
 * polygonizes the root over its bounds with the program's settings, and writes the mesh. Each
 * failure maps to one exit code: 1 usage, 2 unreadable scene, 3 unwritable output.
 */
#include "surface/PolygonizerSettings.h"
#include "batch/CommandLine.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "batch/HeadlessScene.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "scenefiles/CSaveLoadManager.h"
#include "vrkblobtree/BlobTreeNodes.h"
#include "vrkimplicit/mesh/MeshExportFile.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/polygonizer/GG4CSGPolygonizer3D.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/ExtendedWmlCamera.h"
#include "wml/NumberText.h"
#include "wml/Serializer.h"

#ifndef DRAVVEL_VERSION
// Used only for the --version line when the build defines no version.
#define DRAVVEL_VERSION "0"
#endif

namespace dravvel {

namespace {

namespace fs = std::filesystem;

// The surface manager's full-polygonizer defaults (iso value, edge bisections, cell size and
// its floor), read from the one definition: batch meshes are the meshes the program shows.
constexpr float kIsoValue = dravvel::PolygonizerSettings{}.isoValue;
constexpr unsigned kEdgeBisections = dravvel::PolygonizerSettings{}.edgeBisections;
constexpr float kDefaultCellSize = dravvel::PolygonizerSettings{}.cellSize;
constexpr float kMinCellSize = dravvel::PolygonizerSettings::kMinCellSize;

const char* const kUsage =
    "Usage: Dravvel [SCENE]                                   open the program\n"
    "       Dravvel --export SCENE OUT [--cell SIZE] [--format obj|m|stl|ply]\n"
    "                                                         polygonize SCENE's tree and write the mesh\n"
    "       Dravvel --info SCENE                              describe SCENE\n"
    "       Dravvel --help | --version\n"
    "SCENE is a \".xml\" or \".ssn\" scene file. The format is --format's, else OUT's extension\n"
    "(\".m\" MeshLite, \".stl\", \".ply\", otherwise OBJ). SIZE is the cell size (default 0.1, at\n"
    "least 0.001). Exit codes: 0 done, 1 usage, 2 the scene cannot be read, 3 the output cannot\n"
    "be written.\n";

// Cell and format stay as text until Export checks them; optional tells "not given" apart from
// "given".
struct Invocation {
    std::string mode;
    std::vector<std::string> files;
    std::optional<std::string> cell;
    std::optional<std::string> format;
};

// A usage error's line, or empty.
std::string Parse(const std::vector<std::string>& args, Invocation& call)
{
    if (args.empty()) return "no option given";
    // The mode must be the first argument; options given after it are checked against it.
    call.mode = args[0];
    if (call.mode != "--export" && call.mode != "--info" && call.mode != "--help" && call.mode != "--version")
        return "unknown option '" + call.mode + "'";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--cell" || a == "--format") {
            if (call.mode != "--export") return "option '" + a + "' belongs to --export";
            std::optional<std::string>& slot = a == "--cell" ? call.cell : call.format;
            // A second --cell or --format is rejected instead of overriding the first.
            if (slot) return "option '" + a + "' given twice";
            if (i + 1 >= args.size()) return "option '" + a + "' needs a value";
            // The following argument is taken as the value even if it starts with '-': "--cell
            // --format" makes "--format" the cell text, which then fails as a number.
            slot = args[++i];
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return "unknown option '" + a + "'";
        } else {
            call.files.push_back(a);
        }
    }
    // --export needs two files, --info one, and --help or --version none.
    const std::size_t wanted = call.mode == "--export" ? 2 : call.mode == "--info" ? 1 : 0;
    if (call.files.size() < wanted) return call.mode + " needs " + (wanted == 2 ? "SCENE and OUT" : "SCENE");
    // For "--info a.xml b.xml" the message names "b.xml", the first extra file.
    if (call.files.size() > wanted) return "unexpected argument '" + call.files[wanted] + "'";
    return {};
}

std::string Lower(std::string s)
{
    // Casting to unsigned char keeps bytes above 127 valid input for tolower.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // When both paths exist, equivalence catches different spellings of one file. Otherwise the
    // normalised paths are compared, so an output that does not yet exist can still match the
    // scene's path.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// The camera record's values for the description; the view is not involved.
class CameraRecords : public ISceneFileCamera {
public:
    bool WriteCamera(Wml::Serializer* s, Wml::SerializerRecord* r) override { return camera.Store(s, r); }
    bool RestoreCamera(Wml::Serializer* s, Wml::SerializerRecord* r) override
    {
        // restored records whether the camera came back, which Info reads to choose between
        // printing the eye and target or "camera: none".
        restored = camera.Restore(s, r);
        return restored;
    }
    bool RestoreOldCamera(WmlDeprecated::Serializer* s, WmlDeprecated::SerializerRecord* r) override
    {
        restored = camera.RestoreOld(s, r);
        return restored;
    }
    Wml::ExtendedWmlCamera camera{640, 480};
    bool restored = false;
};

// Reads `path` into `scene` the way the program opens files. Empty on success, else the reason.
std::string ReadScene(const std::string& path, HeadlessScene& scene, ISceneFileCamera* camera)
{
    std::error_code ec;
    // These checks come before the load so the message can name the exact problem.
    if (!fs::exists(path, ec)) return "no such file";
    if (fs::is_directory(path, ec)) return "is a folder";
    CSaveLoadManager files;
    files.SetScene(&scene);
    files.SetCamera(camera);
    files.SetTextures(nullptr);
    if (files.Read(path)) return {};
    // A file that was recognised but refused is told apart from one that could not be parsed at
    // all.
    if (files.GetLastReadResult() == CSaveLoadManager::ReadResult::Rejected)
        return "The file's contents could not be restored; nothing was loaded.";
    return "The file could not be read as a scene.";
}

std::string Number(float v) { return Wml::NumberText::FormatFloat(v); }

std::string Triple(const Wml::Vector3f& v) { return Number(v[0]) + " " + Number(v[1]) + " " + Number(v[2]); }

void DescribeTree(vrkui::SceneObject* object, std::ostream& out, int depth)
{
    // Each level indents two more spaces than its parent.
    out << std::string(std::size_t(2 * depth), ' ') << object->GetTypeName() << " \"" << object->GetName() << "\"\n";
    // Only children that are BlobTree nodes are listed or descended into.
    for (vrkui::SceneObject* child : object->GetChildren())
        if (dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(child)) DescribeTree(child, out, depth + 1);
}

void CountShapes(vrkui::SceneObject* object, std::map<std::string, int>& counts)
{
    for (vrkui::SceneObject* child : object->GetChildren()) {
        if (!dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(child)) continue;
        // Counts by type name, nested nodes included, so one union holding two spheres counts one
        // union and two spheres.
        ++counts[child->GetTypeName()];
        CountShapes(child, counts);
    }
}

// Surface patches in a ".xml" file (old files have none).
int CountPatches(const std::string& path)
{
    Wml::Serializer s;
    // An unreadable file reports 0 patches instead of failing the description.
    if (!s.Read(path)) return 0;
    int patches = 0;
    for (std::size_t i = 0; i < s.GetRecordCount(); ++i) {
        const std::string& type = s.GetRecord(i)->GetTypeName();
        if (type == "SurfaceDecal" || type == "SurfaceVectorLine") ++patches;
    }
    return patches;
}

int Info(const Invocation& call, std::ostream& out, std::ostream& err)
{
    const std::string& path = call.files[0];
    HeadlessScene scene;
    CameraRecords camera;
    const std::string why = ReadScene(path, scene, &camera);
    if (!why.empty()) {
        err << "Dravvel: cannot read " << path << ": " << why << "\n";
        return Exit_Unreadable;
    }
    const bool old = CSaveLoadManager::IsOldFormatPath(path);
    std::ostringstream text;
    text << "file: " << path << "\n";
    text << "format: " << (old ? "ssn" : "xml") << "\n";
    std::map<std::string, int> counts;
    CountShapes(scene.GetRootSceneObject(), counts);
    int total = 0;
    for (const auto& [type, n] : counts) total += n;
    text << "shapes: " << total << "\n";
    for (const auto& [type, n] : counts) text << "shape " << type << ": " << n << "\n";
    text << "tree:\n";
    // Depth 1 indents the top-level nodes under the "tree:" line.
    DescribeTree(scene.GetRootSceneObject(), text, 1);
    Wml::AxisAlignedBox3f box;
    scene.GetRootNode()->FieldBounds(box);
    if (box.IsEmpty()) text << "bounds: empty\n";
    else text << "bounds: " << Triple(Wml::Vector3f(box.Min)) << " " << Triple(Wml::Vector3f(box.Max)) << "\n";
    // Old-format files are not read again, because they have no patches.
    text << "patches: " << (old ? 0 : CountPatches(path)) << "\n";
    if (camera.restored) {
        text << "camera eye: " << Triple(camera.camera.GetEye()) << "\n";
        text << "camera target: " << Triple(camera.camera.GetTarget()) << "\n";
    } else {
        text << "camera: none\n";
    }
    out << text.str();
    return Exit_Done;
}

bool UsableBounds(const Wml::AxisAlignedBox3f& box)
{
    // A non-finite corner or a zero volume, as in a flat box, gives no usable grid for the
    // polygonizer, so such scenes export an empty mesh.
    if (box.IsEmpty()) return false;
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(box.Min[a]) || !std::isfinite(box.Max[a])) return false;
    const float volume = box.Volume();
    return volume > 0.0f && std::isfinite(volume);
}

int Export(const Invocation& call, std::ostream& err)
{
    const std::string& scenePath = call.files[0];
    const std::string& outPath = call.files[1];
    float cell = kDefaultCellSize;
    if (call.cell) {
        // "0.0005", "abc" and "inf" are all rejected with exit code 1 before the scene is read.
        if (!Wml::NumberText::ParseFloat(*call.cell, cell) || !std::isfinite(cell) || cell < kMinCellSize) {
            err << "Dravvel: bad --cell '" << *call.cell << "': a number of at least 0.001 is needed\n";
            return Exit_Usage;
        }
    }
    vrkimplicit::ExportFormat format;
    if (call.format) {
        // Lower-casing lets "OBJ" and "Ply" name the same formats as their lower-case forms.
        if (!vrkimplicit::ParseExportFormat(Lower(*call.format), format)) {
            err << "Dravvel: bad --format '" << *call.format << "': obj, m, stl or ply\n";
            return Exit_Usage;
        }
    } else {
        format = vrkimplicit::ExportFormatForPath(outPath);
    }
    // Checked before anything is read or written, so a mistaken OUT can never overwrite the scene.
    if (SameFile(scenePath, outPath)) {
        err << "Dravvel: the output " << outPath << " is the scene file itself\n";
        return Exit_Usage;
    }
    HeadlessScene scene;
    // No camera sink is given, because export does not use the camera.
    const std::string why = ReadScene(scenePath, scene, nullptr);
    if (!why.empty()) {
        err << "Dravvel: cannot read " << scenePath << ": " << why << "\n";
        return Exit_Unreadable;
    }
    vrkimplicit::TriangleMesh mesh;
    Wml::AxisAlignedBox3f bounds;
    vrkbt::RootNode* root = scene.GetRootNode();
    root->FieldBounds(bounds);
    if (UsableBounds(bounds)) {
        vrkimplicit::GG4CSGPolygonizer3D polygonizer;
        polygonizer.SetIsoValue(kIsoValue);
        polygonizer.SetEdgeBisections(kEdgeBisections);
        polygonizer.SetUseExtendedMarchingCubes(false);
        // The cell size is set together with the bounds the grid covers.
        polygonizer.SetCellSize(bounds, cell);
        polygonizer.SetOutputMesh(&mesh);
        polygonizer.SetScalarField(root);
        try {
            polygonizer.Polygonize();
        } catch (const std::bad_alloc&) {
            err << "Dravvel: out of memory while polygonizing " << scenePath << " at cell size " << Number(cell)
                << "; try a larger --cell\n";
            return Exit_Unwritable;
        }
    }
    // An empty surface is only a warning, and the empty mesh is still written.
    if (mesh.GetNumTriangles() == 0) err << "Dravvel: warning: the surface of " << scenePath << " is empty; writing an empty mesh\n";
    std::string writeError;
    if (!vrkimplicit::WriteExportFile(mesh, nullptr, outPath, format, &writeError)) {
        err << "Dravvel: cannot write " << outPath << ": " << writeError << "\n";
        return Exit_Unwritable;
    }
    return Exit_Done;
}

}  // namespace

bool IsCommandLineInvocation(int argc, char** argv)
{
    // Only a first argument starting with "--" selects batch mode: "--info" does, while "-x" or
    // "scene.xml" leaves the program to open normally. Index 1 is safe to read because index 0 was
    // '-', so at least the terminator follows.
    return argc > 1 && argv[1] && argv[1][0] == '-' && argv[1][1] == '-';
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Invocation call;
    const std::string usage = Parse(args, call);
    if (!usage.empty()) {
        err << "Dravvel: " << usage << " (see Dravvel --help)\n";
        return Exit_Usage;
    }
    if (call.mode == "--help") {
        out << kUsage;
        return Exit_Done;
    }
    if (call.mode == "--version") {
        out << "Dravvel " << DRAVVEL_VERSION << "\n";
        return Exit_Done;
    }
    if (call.mode == "--info") return Info(call, out, err);
    // Parse accepts only four modes, so by this point the mode is --export.
    return Export(call, err);
}

}  // namespace dravvel
