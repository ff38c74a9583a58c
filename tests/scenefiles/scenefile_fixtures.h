// Fixtures for the scene-file tests: a scene with a camera that reads and writes files through
// the save-load manager, snapshots of a scene to tell whether a failed read changed anything,
// and the scene the committed corpus was made from.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "blobtreeobjects/bt_fixtures.h"
#include "scenefiles/CSaveLoadManager.h"
#include "scenefiles/ViewControllerCamera.h"
#include "sceneobjects/SceneObjectManager.h"
#include "shell/CViewController.h"
#include "texturing/CTextureManager.h"
#include "wml/ExtendedWmlCamera.h"

namespace sf_test {

// A view's scene as the scene files see it: tree, object list, camera.
class FileScene : public dravvel::ISceneFileScene {
public:
    FileScene();
    ~FileScene() override;

    vrkui_bt::BlobTreeSceneObject* GetBlobTree() override { return &scene->tree; }
    vrkui::SceneObjectManager& GetSceneObjectManager() override { return objects; }
    void AdoptNode(vrkui_bt::BlobTreeNodeSceneObject* object) override { objects.AddObject(object, false); }
    bool MoveNode(vrkui_bt::BlobTreeNodeSceneObject* child, vrkui_bt::BlobTreeNodeSceneObject* parent,
                  bool notify) override;
    bool GetTidyAfterRemoval() const override { return tidy; }
    void SetTidyAfterRemoval(bool on) override { tidy = on; }
    void AddAndSelect(vrkui::SceneObject* object) override { objects.AddObject(object, true); }
    void DiscardObject(vrkui::SceneObject* object) override;
    void SceneLoaded(const std::vector<vrkui::SceneObject*>&) override { ++loads; }

    // The manager set up for this scene, its camera and, once UseTextures was called, its
    // textures and surface patches.
    dravvel::CSaveLoadManager& Files();
    // A texture manager without a view: textures and patches join the files from now on.
    dravvel::CTextureManager& UseTextures();
    bool Save(const std::string& path) { return Files().Write(path); }
    bool Open(const std::string& path) { return Files().Read(path); }

    // A new shape (BuildShape) registered with the object list.
    vrkui_bt::BlobTreeNodeSceneObject* Add(int code, vrkui_bt::BlobTreeNodeSceneObject* parent = nullptr);
    // Registers every node of the tree that is not yet listed.
    void RegisterTree();
    vrkui_bt::RootNodeSceneObject* Root() const { return scene->RootObject(); }

    vrkui::SceneObjectManager objects;  // outlives the tree
    std::unique_ptr<bt_test::Scene> scene;
    Wml::ExtendedWmlCamera camera{640, 480};
    CViewController controller{&camera};
    dravvel::ViewControllerCamera cameraRecords{&controller};
    dravvel::CSaveLoadManager files;
    bool tidy = true;
    int loads = 0;
    std::unique_ptr<dravvel::CTextureManager> textures;  // before the tree goes: patches leave the lists
};

// What a failed read must leave alone: the tree's shape (types and names), the object list,
// the camera, the tidy flag.
std::string Snapshot(FileScene& scene);

// The scene the corpus holds: every shape the factory makes, nested blends, sweeps on grid and
// polygon templates, both curve sweeps, mirrored leaves, a moved camera.
void BuildCorpusScene(FileScene& scene);
// The corpus's surface patches: three decals of types 0, 1 and 2 (one with moved deform handles,
// one on a texture made in memory, which a save writes as a PNG beside the scene) and a surface
// line, the others on a texture read from `textureFolder`/stripes.png (written there first when
// `writeTexture`).
void AddCorpusPatches(FileScene& scene, const std::string& textureFolder, bool writeTexture = false);
// The surface patches and textures as the files carry them, one line each, numbers exact
// (patch types and names are not: types are not saved, and a read renames a patch whose name
// another object of the process holds).
std::string DescribePatches(FileScene& scene);

std::string SourcePath(const std::string& relative);
std::string ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::string& bytes);
// A fresh folder under the test's working directory.
std::string TempFolder(const std::string& name);

}  // namespace sf_test
