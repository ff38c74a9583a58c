// One per scene: the top of the scene-object tree of a BlobTree. It owns the factory, and
// through its only child, the root's scene object, every node scene object, node and field of
// the scene. Its lock is the scene lock: every edit of the tree and every evaluation through
// the thread-safe field holds it.
#pragma once
#include "sceneobjects/SceneObject.h"

namespace vrkui_bt {

class BlobTreeFactory;

class BlobTreeSceneObject : public vrkui::SceneObject {
public:
    BlobTreeSceneObject();
    // Deletes the tree (the root's scene object and everything below it, telling no root
    // listener), then the factory.
    ~BlobTreeSceneObject() override;

    const char* GetTypeName() const override { return "BlobTreeSO"; }

    // Takes ownership of the factory; its root's scene object becomes the only child. A
    // previous factory and its tree are deleted.
    void SetFactory(BlobTreeFactory* factory);
    BlobTreeFactory* GetFactory() const { return m_factory; }

private:
    void DeleteTree();

    BlobTreeFactory* m_factory = nullptr;  // owned
};

}  // namespace vrkui_bt
