/*
 * Adapts a CSceneManager to the scene-file scene interface, mostly by forwarding calls. The reader
 * adopts nodes unselected, adds patches selected, and calls SceneLoaded once at the end.
 * DiscardObject undoes an addition by the same route the object came in.
 */
#include "scenefiles/SceneManagerFileScene.h"

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "scene/CSceneManager.h"

namespace dravvel {

vrkui_bt::BlobTreeSceneObject* SceneManagerFileScene::GetBlobTree() { return m_scene.GetBlobTree(); }

vrkui::SceneObjectManager& SceneManagerFileScene::GetSceneObjectManager() { return m_scene.GetSceneObjectManager(); }

void SceneManagerFileScene::AdoptNode(vrkui_bt::BlobTreeNodeSceneObject* object)
{
    // The second argument, false, registers the node unselected, as the interface asks.
    m_scene.GetSceneObjectManager().AddObject(object, false);
}

bool SceneManagerFileScene::MoveNode(vrkui_bt::BlobTreeNodeSceneObject* child,
                                     vrkui_bt::BlobTreeNodeSceneObject* parent, bool notify)
{
    return m_scene.MoveNode(child, parent, notify);
}

bool SceneManagerFileScene::GetTidyAfterRemoval() const { return m_scene.GetTidyAfterRemoval(); }

void SceneManagerFileScene::SetTidyAfterRemoval(bool tidy) { m_scene.SetTidyAfterRemoval(tidy); }

void SceneManagerFileScene::AddAndSelect(vrkui::SceneObject* object) { m_scene.AddAndSelect(object); }

void SceneManagerFileScene::DiscardObject(vrkui::SceneObject* object)
{
    if (auto* node = dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(object)) {
        // A read's nodes were never selected: the user's selection stays.
        m_scene.GetBlobTree()->GetFactory()->RemoveChildNode(node);
        m_scene.GetSceneObjectManager().RemoveObjectTree(object);
    } else {
        // A patch joined selected: out of the selection and the tools' targets.
        m_scene.RemoveFromScene(object);
    }
    // The listener is removed before the delete so the scene keeps no pointer to a freed object.
    object->RemoveListener(&m_scene);
    delete object;
}

void SceneManagerFileScene::SceneLoaded(const std::vector<vrkui::SceneObject*>& added)
{
    // Only tree nodes get the scene as a listener; patches are left as they are.
    for (vrkui::SceneObject* object : added)
        if (dynamic_cast<vrkui_bt::BlobTreeNodeSceneObject*>(object)) object->AddListener(&m_scene);
    // One pair of notifications covers the whole read, however many objects were added.
    m_scene.SendSceneChanged();
    m_scene.SendTreeStructureChanged();
}

}  // namespace dravvel
