// The scene object of one BlobTree node: it owns the node and the node's library field,
// exposes the node's values as parameters, moves with the 3D tools, draws its bounds and
// handles when selected, and writes and reads its scene-file records.
//
// Locking: every access to the node or its field, from here, a parameter or a handle, holds
// the scene lock (the BlobTree scene object's recursive mutex; the object's own lock until it
// belongs to a tree).
//
// Ownership and teardown: destroying a node scene object deletes its handles, its field and
// its node. A node still in a tree is first taken out of its parent node, which reports that
// once; a composition object deletes its child objects, whose nodes it first unhooks silently,
// so deleting a subtree reports only its top node and tearing down a scene calls no root
// listener.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "blobtreeobjects/TemplateRecords.h"
#include "sceneobjects/SceneObject.h"
#include "vrkblobtree/RootNode.h"

namespace WmlDeprecated {
class Serializer;
class SerializerRecord;
}  // namespace WmlDeprecated

namespace vrkui_bt {

class BlobTreeSceneObject;

class BlobTreeNodeSceneObject : public vrkui::SceneObject {
public:
    // Takes ownership of node and field (the node's wrapped field, or the model's operator).
    BlobTreeNodeSceneObject(int typeCode, vrkbt::BlobTreeNode* node, vrkimplicit::ScalarField* field);
    ~BlobTreeNodeSceneObject() override;

    // The node's frame; moves and turns go to the node (which reports its region to the tree),
    // then the listeners hear of it, as for every other change.
    Wml::Frame3f GetFrame() override;
    void Translate(const Wml::Vector3f& v, bool relative) override;
    void Rotate(const Wml::Matrix3f& m) override;
    // "Translation3D" and "Rotation3D".
    bool SupportsTool(const std::string& toolName) override;
    const char* GetTypeName() const override { return "BlobTreeNodeSO"; }
    // "Position", "Orientation", "Name"; derived classes add theirs after these.
    void InitializeParameters() override;
    // When active: the node's field bounds as blue lines, then the handles.
    void Render(bool highlighted) override;
    // New-format record: the common record (id, type name, parameters), "NodeType" and
    // "NodeFrame", then the class's own keys. Restore reads the parameters (a refused value
    // keeps its parameter's value), then the class's keys, then "NodeFrame" as the exact frame
    // of a leaf. False when the record's shape data is unusable; the object stays valid.
    bool Store(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;
    bool Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;

    // Old-format record of type 1000 + the type code: "NodeType", the parameters, the class's
    // own keys, "NodeFrame". Null when the serializer cannot make the record.
    virtual WmlDeprecated::SerializerRecord* StoreOld(WmlDeprecated::Serializer* serializer);
    virtual bool RestoreOld(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record);
    // Places a leaf exactly at the frame (origin and axes, reflections included); compositions
    // ignore it.
    virtual void SetNodeFrame(const Wml::Frame3f& frame);

    int GetSceneObjectType() const { return m_typeCode; }
    vrkbt::BlobTreeNode* GetNode() const { return m_node; }
    BlobTreeSceneObject* GetBlobTree() const { return m_tree; }
    void SetBlobTree(BlobTreeSceneObject* tree) { m_tree = tree; }
    // The scene lock.
    boost::recursive_mutex& GetTreeLock();

    // A change through a setter of the node, which reports its own region; then the listeners.
    template <class Edit>
    void EditNode(Edit&& edit)
    {
        {
            std::lock_guard<boost::recursive_mutex> guard(GetTreeLock());
            edit();
        }
        NotifyListeners(nullptr);
    }
    // A change made directly on the library field, bracketed so that the tree hears the
    // region before and after; then the listeners.
    template <class Edit>
    void EditField(Edit&& edit)
    {
        {
            std::lock_guard<boost::recursive_mutex> guard(GetTreeLock());
            Wml::AxisAlignedBox3f region;
            m_node->ChildModifiedHack_BeforeChange(region);
            edit();
            m_node->ChildModifiedHack_AfterChange(region);
        }
        NotifyListeners(nullptr);
    }
    // A value read under the scene lock.
    template <class Read>
    auto ReadLocked(Read&& read) -> decltype(read())
    {
        std::lock_guard<boost::recursive_mutex> guard(GetTreeLock());
        return read();
    }

protected:
    // "X", "Y", "Z" (the frame origin's coordinates).
    void AddCoordinateParameters();
    // Handles are owned here; adding one registers it as a sub-object.
    void AddHandle(vrkui::SceneObject* handle);
    void DeleteHandles();
    std::size_t GetHandleCount() const { return m_handles.size(); }

    // The class's own record keys beyond the parameters, the same in both formats; 2D
    // templates go through `templates`, which writes and finds their records. Restoring
    // checks everything before changing anything, and returns false for unusable data.
    virtual bool StoreShape(Wml::SerializerValues& record, TemplateIO& templates) { return true; }
    virtual bool RestoreShape(const Wml::SerializerValues& record, TemplateIO& templates) { return true; }
    // Applies "NodeFrame" with SetNodeFrame (the fallback when absent; nothing without one);
    // false when not finite.
    bool RestoreFrame(const Wml::SerializerValues& record, const Wml::Frame3f* fallback);
    // Unhooks the node from its parent node (one change report) and forgets the parent.
    void DetachNode();
    // Deletes field and node now (derived destructors that must free parts first).
    void DeleteNodeAndField();

    template <class NodeT>
    NodeT* NodeAs() const
    {
        return static_cast<NodeT*>(m_node);
    }
    template <class FieldT>
    FieldT* FieldAs() const
    {
        return static_cast<FieldT*>(m_field);
    }

private:
    int m_typeCode;
    vrkbt::BlobTreeNode* m_node;         // owned
    vrkimplicit::ScalarField* m_field;   // owned
    BlobTreeSceneObject* m_tree = nullptr;
    std::vector<std::unique_ptr<vrkui::SceneObject>> m_handles;
};

// A node over a composition operator. Its children are the scene objects of the node's
// children, in the same order; it owns and deletes them.
class CompositionNodeSceneObject : public BlobTreeNodeSceneObject {
public:
    CompositionNodeSceneObject(int typeCode, vrkbt::CompositionNode* node, vrkimplicit::ScalarField* op);
    ~CompositionNodeSceneObject() override;

    const char* GetTypeName() const override { return "CompositionNodeSO"; }
    // Then "Caching".
    void InitializeParameters() override;
    // Compositions keep their place: a stored frame is ignored.
    void SetNodeFrame(const Wml::Frame3f&) override {}
    vrkbt::CompositionNode* GetCompositionNode() const { return NodeAs<vrkbt::CompositionNode>(); }

    // Adds "Children", the children's object ids in order (the scene-file reader links them).
    bool Store(Wml::Serializer* serializer, Wml::SerializerRecord* record) override;
    // The children store themselves first; adds "NumChildren" and "ChildrenIDs", their record ids.
    WmlDeprecated::SerializerRecord* StoreOld(WmlDeprecated::Serializer* serializer) override;
};

// The root's object (type code 0). Highlighted, it also draws grey lines from its centre to
// each child's frame origin.
class RootNodeSceneObject : public CompositionNodeSceneObject {
public:
    RootNodeSceneObject(vrkbt::RootNode* root, vrkimplicit::ScalarField* unionOp);
    const char* GetTypeName() const override { return "RootNode"; }
    void Render(bool highlighted) override;
    vrkbt::RootNode* GetRootNode() const { return NodeAs<vrkbt::RootNode>(); }
};

}  // namespace vrkui_bt
