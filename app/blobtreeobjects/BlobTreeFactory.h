// The one place where BlobTree content is created: for a type code it builds the library
// field, the node over it and the scene object over the node, and links new objects into both
// trees (nodes and scene objects) together. Menus, sketches and scene files create shapes
// only through it.
//
// Ownership: the factory owns the root's scene object, and with it every node scene object of
// the tree; the BlobTree scene object owns the factory.
#pragma once
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"

namespace vrkui_bt {

class BlobTreeSceneObject;

class BlobTreeFactory {
public:
    // Makes the scene's union, root node and root scene object.
    explicit BlobTreeFactory(BlobTreeSceneObject* owner);
    // Deletes the root's scene object and the whole tree below it, telling no root listener.
    virtual ~BlobTreeFactory();
    BlobTreeFactory(const BlobTreeFactory&) = delete;
    BlobTreeFactory& operator=(const BlobTreeFactory&) = delete;

    // A new, parameterised scene object for a code (SceneObjectTypes.h), not yet in the tree;
    // null for a code outside the table, and for the ready-made models when the library has
    // none (with a debug-log line).
    BlobTreeNodeSceneObject* Create(int code);
    // Links child under parent at index (-1 appends) in both trees and returns true. A parent
    // that cannot take children (a leaf, a ready-made model) makes the child the root's last
    // child instead, and the answer is false. A child that already has a parent, or a parent
    // inside the child's subtree, changes nothing (false, debug-log line). The node's change
    // report reaches the root listeners at once.
    bool AddChildNode(BlobTreeNodeSceneObject* parent, BlobTreeNodeSceneObject* child, int index);
    // Takes an object out of its parent in both trees (the node's removal reaches the root
    // listeners once); it keeps its own subtree and can be added again. False for the root and
    // for an object without a parent.
    bool RemoveChildNode(BlobTreeNodeSceneObject* child);
    // Create, then AddChildNode under parent (the root when null). Null for an unknown code.
    BlobTreeNodeSceneObject* CreateNode(BlobTreeNodeSceneObject* parent, int code, int index);

    RootNodeSceneObject* GetRootSceneObject() const { return m_root; }
    BlobTreeSceneObject* GetOwner() const { return m_owner; }

private:
    // Names the object after its prefix, sets its tree and parameters.
    BlobTreeNodeSceneObject* Adopt(BlobTreeNodeSceneObject* object, const char* namePrefix = nullptr);
    BlobTreeNodeSceneObject* CreateReadyMadeModel(int code);

    RootNodeSceneObject* m_root = nullptr;  // owned
    BlobTreeSceneObject* m_owner;
};

}  // namespace vrkui_bt
