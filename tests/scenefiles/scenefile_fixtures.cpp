/*
 * Test fixtures for reading and writing scene files without a window. FileScene owns the blob
 * tree, the object list, a camera behind a view controller and a save-load manager, and hands
 * itself to that manager as the scene to fill or read from. Shapes enter through Add, which lists
 * each new node. The surface-patch side exists only after UseTextures creates a texture manager.
 * Snapshot and DescribePatches turn a scene into text, so that two scenes, or one scene before and
 * after a read, can be compared with a single string equality.
 */
#include "scenefile_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "blobtreeobjects/SceneObjectTypes.h"
#include "hud/HUDIconDirectory.h"
#include "texturing/GLTexture.h"
#include "texturing/PixelImage.h"
#include "texturing/SurfacePatchSceneObject.h"
#include "vrkimplicit/surfacepatch/SurfacePatch.h"

namespace sf_test {

using namespace vrkui_bt;

// The tree and its root are listed unselected from the start, so a new scene already lists two
// objects before any shape is added.
FileScene::FileScene() : scene(std::make_unique<bt_test::Scene>())
{
    objects.AddObject(&scene->tree, false);
    objects.AddObject(scene->RootObject(), false);
}

FileScene::~FileScene()
{
    // Resetting here drops the textures and then the tree while the save-load manager, the camera
    // records and the controller still exist. Member order alone would destroy those first, and
    // `objects` outlives both resets either way.
    textures.reset();
    scene.reset();
}

dravvel::CTextureManager& FileScene::UseTextures()
{
    // The manager is built on the first call only, with the icon directory set beforehand. Every
    // later call returns that same manager.
    if (!textures) {
        vrkui::SetHUDIconDirectory(SourcePath("icons"));
        textures = std::make_unique<dravvel::CTextureManager>(nullptr, nullptr);
    }
    return *textures;
}

bool FileScene::MoveNode(BlobTreeNodeSceneObject* child, BlobTreeNodeSceneObject* parent, bool)
{
    // A move is refused when the parent is not a composition node or is the child itself. The loop
    // then walks up from the parent and refuses when it meets the child, since the child would
    // become its own ancestor.
    if (!dynamic_cast<CompositionNodeSceneObject*>(parent) || parent == child) return false;
    for (vrkui::SceneObject* p = parent->GetParent(); p; p = p->GetParent())
        if (p == child) return false;
    // The `notify` flag is ignored. The child is detached first and then appended at -1, and the
    // result is false if either step fails.
    return scene->factory->RemoveChildNode(child) && scene->factory->AddChildNode(parent, child, -1);
}

void FileScene::DiscardObject(vrkui::SceneObject* object)
{
    // The node leaves the factory's tree and the object list before it is deleted, so neither
    // keeps a pointer to freed memory.
    if (auto* node = dynamic_cast<BlobTreeNodeSceneObject*>(object)) scene->factory->RemoveChildNode(node);
    objects.RemoveObjectTree(object);
    delete object;
}

dravvel::CSaveLoadManager& FileScene::Files()
{
    // All three links are set again on every call. A texture manager created by a later
    // UseTextures is therefore used by the next save or read, and until then the pointer is null.
    files.SetScene(this);
    files.SetCamera(&cameraRecords);
    files.SetTextures(textures.get());
    return files;
}

BlobTreeNodeSceneObject* FileScene::Add(int code, BlobTreeNodeSceneObject* parent)
{
    BlobTreeNodeSceneObject* object = bt_test::BuildShape(*scene, code, parent);
    // BuildShape may create child nodes along with the returned one (a SumBlend comes with a Point
    // and a Cylinder), so the whole tree is registered rather than only the result.
    RegisterTree();
    return object;
}

namespace {
void Register(vrkui::SceneObjectManager& objects, vrkui::SceneObject* object)
{
    // Objects that are already listed are skipped. This makes repeated RegisterTree calls add only
    // the new nodes and never list a node twice.
    if (!objects.IsListed(object)) objects.AddObject(object, false);
    for (vrkui::SceneObject* child : object->GetChildren()) Register(objects, child);
}

void Describe(vrkui::SceneObject* object, std::ostringstream& out, int depth)
{
    // Each object gets one line with one leading space per level, e.g. a shape directly under the
    // root is written as " SumBlend name".
    out << std::string(std::size_t(depth), ' ') << object->GetTypeName() << " " << object->GetName() << "\n";
    for (vrkui::SceneObject* child : object->GetChildren()) Describe(child, out, depth + 1);
}
}  // namespace

void FileScene::RegisterTree() { Register(objects, Root()); }

std::string Snapshot(FileScene& s)
{
    std::ostringstream out;
    Describe(s.Root(), out, 0);
    // The counts catch a failed read that lists or selects objects without attaching them to the
    // tree.
    out << "listed " << s.objects.GetObjects().size() << " selected " << s.objects.GetSelection().size() << "\n";
    const auto& c = s.camera;
    // Eye, target and up are written as one line each of three components. These are followed by
    // the field of view, the perspective flag and the tidy flag.
    for (const auto* v : {&c.GetEye(), &c.GetTarget(), &c.GetUp()}) out << (*v)[0] << " " << (*v)[1] << " " << (*v)[2] << "\n";
    out << c.GetFieldOfView() << " " << c.GetUsePerspective() << " tidy " << s.tidy << "\n";
    return out.str();
}

namespace {

vrkui_tex::SurfacePatchSceneObject* AddPatch(FileScene& s, vrkui_tex::SurfacePatchSceneObject* patch,
                                             const Wml::Vector3f& at, float radius, GLTexture* texture)
{
    Wml::Frame3f frame;
    // The two in-plane axes are unit length (0.36 + 0.64 = 1) and perpendicular (-0.48 + 0.48 =
    // 0), with Z as the third axis. The frame is a rotation in the XY plane placed at `at`.
    frame.SetFrame(at, Wml::Vector3f(0.6f, 0.8f, 0.0f), Wml::Vector3f(-0.8f, 0.6f, 0.0f), Wml::Vector3f::UNIT_Z);
    patch->GetPatch().SetFrame(frame);
    patch->SetRadius(radius);
    patch->SetTexture(texture);
    // The patch is joined to the texture manager's patch list, which DescribePatches and the files
    // read, and also to the object list.
    s.UseTextures().AddPatchObject(patch);
    s.objects.AddObject(patch, false);
    return patch;
}

// 16 x 16 stripes, red rising across, green down.
bool WriteStripes(const std::string& path)
{
    PixelImage image(16, 16, 3);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            // Red rises 16 per column (x = 15 gives 240) and green falls 16 per row (255 at y = 0,
            // 15 at y = 15). Blue switches between 40 and 200 every four columns.
            image.Pixel(x, y)[0] = uint8_t(16 * x);
            image.Pixel(x, y)[1] = uint8_t(255 - 16 * y);
            image.Pixel(x, y)[2] = (x / 4) % 2 ? 200 : 40;
        }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return image.Save(path);
}

std::string Exact(float v)
{
    char text[32];
    // `%a` prints the float in hexadecimal with every bit, so two descriptions match only when the
    // values are bit for bit equal.
    std::snprintf(text, sizeof text, "%a", double(v + 0.0f));  // -0 as 0
    return text;
}

}  // namespace

std::string DescribePatches(FileScene& s)
{
    std::ostringstream out;
    // Without a texture manager the scene has no patches to describe.
    if (!s.textures) return "no textures\n";
    const dravvel::CTextureManager& manager = *s.textures;
    out << manager.GetTextures().Count() << " textures\n";
    for (vrkui_tex::SurfacePatchSceneObject* patch : manager.GetPatches()) {
        // Names are left out: a read renames a patch whose name another object of the process holds.
        out << patch->GetTypeName() << " listed " << s.objects.IsListed(patch) << " r "
            << Exact(patch->GetRadius());
        const Wml::Frame3f frame = patch->GetFrame();
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 3; ++k) out << " " << Exact(frame.Axis(a)[k]);
        for (int k = 0; k < 3; ++k) out << " " << Exact(frame.Origin()[k]);
        out << " deformer " << patch->IsDeformerEnabled();
        // Handles are listed only for an enabled deformer. A disabled deformer's handles are not
        // compared.
        if (patch->IsDeformerEnabled())
            for (unsigned i = 0; i < patch->GetDeformer().GetNumHandles(); ++i) {
                const Wml::Vector2f a = patch->GetDeformer().GetInitialHandle(i), b = patch->GetDeformer().GetDeformedHandle(i);
                out << " " << Exact(a.X()) << "," << Exact(a.Y()) << ">" << Exact(b.X()) << "," << Exact(b.Y());
            }
        if (auto* line = dynamic_cast<vrkui_tex::SurfaceLineSceneObject*>(patch)) out << " width " << Exact(line->GetWidth());
        if (const GLTexture* t = patch->GetTexture()) {
            // The texels themselves: a texture written as a PNG must read back as it was.
            std::uint64_t hash = 1469598103934665603ull;
            // Every texel byte is folded into a 64-bit hash by xor then multiply. Any changed byte
            // almost surely changes the number on the line.
            for (std::uint8_t b : t->Texels()) hash = (hash ^ b) * 1099511628211ull;
            out << " texture " << t->GetWidth() << "x" << t->GetHeight() << "x" << t->GetBytesPerTexel() << " " << hash;
        } else {
            out << " no texture";
        }
        out << "\n";
    }
    return out.str();
}

void BuildCorpusScene(FileScene& s)
{
    // The shapes the committed corpus was written with: files from before later shapes must
    // keep reading the same (later shapes go through the record round trips).
    for (int code : bt_test::CreatableCodes())
        if (code <= SO_BartheSmoothDifference) s.Add(code);
    // Blends inside blends.
    BlobTreeNodeSceneObject* outer = s.Add(SO_RicciBlend);
    BlobTreeNodeSceneObject* inner = s.Add(SO_SumBlend, outer);
    s.Add(SO_CappedLinearSweep, inner);
    s.Add(SO_QuadraticCurveSweep, inner);
    // The camera is moved away from its default by a new target frame, two orbits and a new
    // frustum. A read that drops the camera then shows as a different eye.
    s.camera.SetTargetFrame({0.3f, -0.2f, 6.5f}, {-1, 0, 0}, {0, 1, 0}, {0.1f, 0.2f, 0.0f});
    s.camera.OrbitLateral(0.6f);
    s.camera.OrbitVertical(-0.25f);
    s.camera.SetFrustum(38.5f, 640.0f / 480.0f, 0.05f, 200.0f);
}

void AddCorpusPatches(FileScene& s, const std::string& textureFolder, bool writeTexture)
{
    // A texture made in memory, one read from a file next to the scene.
    dravvel::CTextureManager& manager = s.UseTextures();
    // The checkerboard exists only in memory. When saved, it goes beside the scene as a PNG, while
    // `file` keeps the path it was loaded from.
    GLTexture* checker = manager.MakeCheckerboard(32, 4);
    const std::string stripes = textureFolder + "/stripes.png";
    if (writeTexture) {
        // With `writeTexture` false the stripes PNG must already be in `textureFolder`, or `file`
        // is null and the expectation below fails.
        EXPECT_TRUE(WriteStripes(stripes));
    }
    GLTexture* file = manager.LoadTextureFile(stripes);
    EXPECT_TRUE(checker && file);
    using vrkui_tex::SurfacePatchSceneObject;
    for (int type = 0; type < 3; ++type) {
        // Type 0 is placed at x 0 with radius 0.2 on the stripes file, type 1 at x 0.25 with
        // radius 0.25 on the checkerboard, and type 2 at x 0.5 with radius 0.3 on the stripes
        // file.
        auto* decal = AddPatch(s, new SurfacePatchSceneObject(new vrkimplicit::SurfacePatch(), &manager),
                               Wml::Vector3f(0.25f * float(type), -0.5f, 0.75f), 0.2f + 0.05f * float(type),
                               type == 1 ? checker : file);
        decal->SetPatchType(type);
        if (type == 2) {
            // Handles 4 and 0 are moved before the deformer is enabled. The enabled patch then
            // carries deformed positions that differ from the initial ones, and DescribePatches
            // lists them.
            decal->GetDeformer().SetDeformedHandle(4, Wml::Vector2f(0.625f, 0.4375f));
            decal->GetDeformer().SetDeformedHandle(0, Wml::Vector2f(0.125f, 0.0625f));
            decal->SetDeformerEnabled(true);
        }
    }
    auto* line = new vrkui_tex::SurfaceLineSceneObject(new vrkimplicit::SurfacePatch(), &manager);
    line->SetWidth(0.07f);
    AddPatch(s, line, Wml::Vector3f(-0.3f, 0.4f, 0.2f), 0.6f, file);
}

std::string SourcePath(const std::string& relative)
{
    const char* root = std::getenv("DRAVVEL_SOURCE_DIR");
    // Without DRAVVEL_SOURCE_DIR the path is taken relative to the working directory.
    return std::string(root ? root : ".") + "/" + relative;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened yields an empty string, not an error.
    ss << in.rdbuf();
    return ss.str();
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // False when the file could not be opened or the write failed. A truncated write shows here.
    return bool(out);
}

std::string TempFolder(const std::string& name)
{
    const std::string path = std::filesystem::current_path().string() + "/sf_" + name;
    // Earlier contents are removed so each run starts from an empty folder.
    // FailedWritesKeepThePreviousFile counts the files in it.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace sf_test
