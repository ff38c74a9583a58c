// A view's scene manager as the scene files' scene.
#pragma once
#include "scenefiles/SceneFileInterfaces.h"

namespace dravvel {

class CSceneManager;

class SceneManagerFileScene : public ISceneFileScene {
public:
    explicit SceneManagerFileScene(CSceneManager& scene) : m_scene(scene) {}

    vrkui_bt::BlobTreeSceneObject* GetBlobTree() override;
    vrkui::SceneObjectManager& GetSceneObjectManager() override;
    void AdoptNode(vrkui_bt::BlobTreeNodeSceneObject* object) override;
    bool MoveNode(vrkui_bt::BlobTreeNodeSceneObject* child, vrkui_bt::BlobTreeNodeSceneObject* parent,
                  bool notify) override;
    bool GetTidyAfterRemoval() const override;
    void SetTidyAfterRemoval(bool tidy) override;
    void AddAndSelect(vrkui::SceneObject* object) override;
    void DiscardObject(vrkui::SceneObject* object) override;
    // OnSceneChanged and OnTreeStructureChanged, once for the whole read.
    void SceneLoaded(const std::vector<vrkui::SceneObject*>& added) override;

private:
    CSceneManager& m_scene;
};

}  // namespace dravvel
