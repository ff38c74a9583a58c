/*
 * Implements a scene with no window. The constructor gives the tree a factory and registers the
 * tree and its root object with the object list. The destructor takes both out of the list again.
 * Moves and discards go through the factory, so the node tree and the scene-object tree change
 * together.
 */
#include "batch/HeadlessScene.h"

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"

namespace dravvel {

using vrkui_bt::BlobTreeNodeSceneObject;

HeadlessScene::HeadlessScene()
{
    auto* factory = new vrkui_bt::BlobTreeFactory(&m_tree);
    m_tree.SetFactory(factory);
    m_objects.AddObject(&m_tree, false);
    m_objects.AddObject(factory->GetRootSceneObject(), false);
}

HeadlessScene::~HeadlessScene()
{
    // The tree deletes its factory, root and nodes; the object list must not name them after.
    m_objects.RemoveObjectTree(GetRootSceneObject());
    m_objects.RemoveObjectTree(&m_tree);
}

vrkui_bt::RootNodeSceneObject* HeadlessScene::GetRootSceneObject() const
{
    return m_tree.GetFactory()->GetRootSceneObject();
}

vrkbt::RootNode* HeadlessScene::GetRootNode() const { return GetRootSceneObject()->GetRootNode(); }

void HeadlessScene::AdoptNode(BlobTreeNodeSceneObject* object) { m_objects.AddObject(object, false); }

bool HeadlessScene::MoveNode(BlobTreeNodeSceneObject* child, BlobTreeNodeSceneObject* parent, bool)
{
    // A parent that is not a composition, or that is the child itself, is refused. The loop then
    // refuses a parent that lies anywhere inside the child's subtree.
    if (!dynamic_cast<vrkui_bt::CompositionNodeSceneObject*>(parent) || parent == child) return false;
    for (vrkui::SceneObject* p = parent->GetParent(); p; p = p->GetParent())
        if (p == child) return false;
    vrkui_bt::BlobTreeFactory* factory = m_tree.GetFactory();
    // A child with no parent fails RemoveChildNode, and `&&` then skips the add, so such a child
    // cannot be moved here.
    return factory->RemoveChildNode(child) && factory->AddChildNode(parent, child, -1);
}

void HeadlessScene::DiscardObject(vrkui::SceneObject* object)
{
    // A tree node is unlinked from both trees before the list forgets it. Any other object is only
    // removed from the list and then deleted.
    if (auto* node = dynamic_cast<BlobTreeNodeSceneObject*>(object)) m_tree.GetFactory()->RemoveChildNode(node);
    m_objects.RemoveObjectTree(object);
    delete object;
}

}  // namespace dravvel
