#include "scenefile_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "blobtreeobjects/SceneObjectTypes.h"

namespace sf_test {

using namespace vrkui_bt;

FileScene::FileScene() : scene(std::make_unique<bt_test::Scene>())
{
    objects.AddObject(&scene->tree, false);
    objects.AddObject(scene->RootObject(), false);
}

FileScene::~FileScene() { scene.reset(); }

bool FileScene::MoveNode(BlobTreeNodeSceneObject* child, BlobTreeNodeSceneObject* parent, bool)
{
    if (!dynamic_cast<CompositionNodeSceneObject*>(parent) || parent == child) return false;
    for (vrkui::SceneObject* p = parent->GetParent(); p; p = p->GetParent())
        if (p == child) return false;
    return scene->factory->RemoveChildNode(child) && scene->factory->AddChildNode(parent, child, -1);
}

void FileScene::DiscardObject(vrkui::SceneObject* object)
{
    if (auto* node = dynamic_cast<BlobTreeNodeSceneObject*>(object)) scene->factory->RemoveChildNode(node);
    objects.RemoveObjectTree(object);
    delete object;
}

dravvel::CSaveLoadManager& FileScene::Files()
{
    files.SetScene(this);
    files.SetCamera(&cameraRecords);
    files.SetTextures(nullptr);
    return files;
}

BlobTreeNodeSceneObject* FileScene::Add(int code, BlobTreeNodeSceneObject* parent)
{
    BlobTreeNodeSceneObject* object = bt_test::BuildShape(*scene, code, parent);
    RegisterTree();
    return object;
}

namespace {
void Register(vrkui::SceneObjectManager& objects, vrkui::SceneObject* object)
{
    if (!objects.IsListed(object)) objects.AddObject(object, false);
    for (vrkui::SceneObject* child : object->GetChildren()) Register(objects, child);
}

void Describe(vrkui::SceneObject* object, std::ostringstream& out, int depth)
{
    out << std::string(std::size_t(depth), ' ') << object->GetTypeName() << " " << object->GetName() << "\n";
    for (vrkui::SceneObject* child : object->GetChildren()) Describe(child, out, depth + 1);
}
}  // namespace

void FileScene::RegisterTree() { Register(objects, Root()); }

std::string Snapshot(FileScene& s)
{
    std::ostringstream out;
    Describe(s.Root(), out, 0);
    out << "listed " << s.objects.GetObjects().size() << " selected " << s.objects.GetSelection().size() << "\n";
    const auto& c = s.camera;
    for (const auto* v : {&c.GetEye(), &c.GetTarget(), &c.GetUp()}) out << (*v)[0] << " " << (*v)[1] << " " << (*v)[2] << "\n";
    out << c.GetFieldOfView() << " " << c.GetUsePerspective() << " tidy " << s.tidy << "\n";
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
    s.camera.SetTargetFrame({0.3f, -0.2f, 6.5f}, {-1, 0, 0}, {0, 1, 0}, {0.1f, 0.2f, 0.0f});
    s.camera.OrbitLateral(0.6f);
    s.camera.OrbitVertical(-0.25f);
    s.camera.SetFrustum(38.5f, 640.0f / 480.0f, 0.05f, 200.0f);
}

std::string SourcePath(const std::string& relative)
{
    const char* root = std::getenv("DRAVVEL_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

std::string TempFolder(const std::string& name)
{
    const std::string path = std::filesystem::current_path().string() + "/sf_" + name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace sf_test
