// A scene without a view: tree, factory and object list, as the scene-file reader fills them.
// The command line reads files into it; nothing here needs a window or a GL context.
#pragma once
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "scenefiles/SceneFileInterfaces.h"
#include "sceneobjects/SceneObjectManager.h"

namespace vrkbt {
class RootNode;
}
namespace vrkui_bt {
class RootNodeSceneObject;
}

namespace dravvel {

class HeadlessScene : public ISceneFileScene {
public:
    HeadlessScene();
    ~HeadlessScene() override;
    HeadlessScene(const HeadlessScene&) = delete;
    HeadlessScene& operator=(const HeadlessScene&) = delete;

    vrkui_bt::RootNodeSceneObject* GetRootSceneObject() const;
    vrkbt::RootNode* GetRootNode() const;

    vrkui_bt::BlobTreeSceneObject* GetBlobTree() override { return &m_tree; }
    vrkui::SceneObjectManager& GetSceneObjectManager() override { return m_objects; }
    void AdoptNode(vrkui_bt::BlobTreeNodeSceneObject* object) override;
    bool MoveNode(vrkui_bt::BlobTreeNodeSceneObject* child, vrkui_bt::BlobTreeNodeSceneObject* parent,
                  bool notify) override;
    bool GetTidyAfterRemoval() const override { return m_tidy; }
    void SetTidyAfterRemoval(bool tidy) override { m_tidy = tidy; }
    void AddAndSelect(vrkui::SceneObject* object) override { m_objects.AddObject(object, true); }
    void DiscardObject(vrkui::SceneObject* object) override;
    void SceneLoaded(const std::vector<vrkui::SceneObject*>&) override {}

private:
    vrkui::SceneObjectManager m_objects;  // outlives the tree
    vrkui_bt::BlobTreeSceneObject m_tree;
    bool m_tidy = true;
};

}  // namespace dravvel
