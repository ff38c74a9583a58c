/*
 * Scene objects that stand for BlobTree nodes. Each one wraps a node and its field and takes the
 * tree's lock around node access. Each draws the node's field bounds as a wire box, and stores or
 * restores its type code, frame and shape through both the current serializer and the deprecated
 * one. Composition objects also store their children, and unhook and delete their subtree when
 * destroyed. The root object also draws a line to each child when highlighted.
 */
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"

#include <GL/gl.h>

#include <cmath>

#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "blobtreeobjects/NodeParameters.h"
#include "sceneobjects/BasicParameters.h"
#include "wml/Serializer.h"
#include "wml/DeprecatedSerializer.h"
#include "wml/SerializerValues.h"

namespace vrkui_bt {

namespace {

using Guard = std::lock_guard<boost::recursive_mutex>;

// A frame passes only when its three origin components and all nine rotation entries are finite;
// RestoreFrame refuses any frame that fails.
bool IsFinite(const Wml::Frame3f& f)
{
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(f.Origin()[i])) return false;
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(f.GetRotation()[i][j])) return false;
    }
    return true;
}

void DrawBoxLines(const Wml::AxisAlignedBox3f& box)
{
    if (box.IsEmpty()) return;
    // Each (a, b) pass adds one edge along x, one along y and one along z. The four pairs give the
    // box's twelve edges.
    const float x[2] = {box.Min[0], box.Max[0]}, y[2] = {box.Min[1], box.Max[1]}, z[2] = {box.Min[2], box.Max[2]};
    glBegin(GL_LINES);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            glVertex3f(x[0], y[a], z[b]);
            glVertex3f(x[1], y[a], z[b]);
            glVertex3f(x[a], y[0], z[b]);
            glVertex3f(x[a], y[1], z[b]);
            glVertex3f(x[a], y[b], z[0]);
            glVertex3f(x[a], y[b], z[1]);
        }
    glEnd();
}

}  // namespace

// ---- BlobTreeNodeSceneObject ----

BlobTreeNodeSceneObject::BlobTreeNodeSceneObject(int typeCode, vrkbt::BlobTreeNode* node,
                                                 vrkimplicit::ScalarField* field)
    : m_typeCode(typeCode), m_node(node), m_field(field)
{
}

BlobTreeNodeSceneObject::~BlobTreeNodeSceneObject()
{
    // Teardown runs in order under the tree lock: handles first, then the node is unhooked from
    // its parent node, then the node and field are deleted.
    Guard guard(GetTreeLock());
    DeleteHandles();
    DetachNode();
    DeleteNodeAndField();
}

// Before SetBlobTree the object uses its own lock; after it, every object of one tree shares the
// tree's recursive lock, so nested locking on one thread does not block.
boost::recursive_mutex& BlobTreeNodeSceneObject::GetTreeLock() { return m_tree ? m_tree->GetLock() : GetLock(); }

void BlobTreeNodeSceneObject::DetachNode()
{
    // Once DeleteNodeAndField has run, the node is null and this returns at once.
    if (!m_node) return;
    vrkbt::BlobTreeNode* parent = m_node->GetParent();
    // Only a composition parent keeps a child list to remove from; the node's parent pointer is
    // cleared in every case.
    if (parent && parent->IsCompositionNode()) static_cast<vrkbt::CompositionNode*>(parent)->RemoveChild(m_node);
    m_node->SetParent(nullptr);
}

void BlobTreeNodeSceneObject::DeleteNodeAndField()
{
    delete m_field;
    // Both pointers are nulled, so a later DetachNode or delete finds nothing left to touch.
    m_field = nullptr;
    delete m_node;
    m_node = nullptr;
}

void BlobTreeNodeSceneObject::AddHandle(vrkui::SceneObject* handle)
{
    // The handle is kept in m_handles and also registered as a sub-object; DeleteHandles clears
    // both.
    m_handles.emplace_back(handle);
    AddSubObject(handle);
}

void BlobTreeNodeSceneObject::DeleteHandles()
{
    ClearSubObjects();
    m_handles.clear();
}

Wml::Frame3f BlobTreeNodeSceneObject::GetFrame()
{
    Guard guard(GetTreeLock());
    Wml::Frame3f frame;
    // The node writes its frame into a default-built frame while the tree lock is held.
    m_node->GetFrame(frame);
    return frame;
}

void BlobTreeNodeSceneObject::Translate(const Wml::Vector3f& v, bool relative)
{
    EditNode([&] { m_node->Translate(v, relative); });
}

void BlobTreeNodeSceneObject::Rotate(const Wml::Matrix3f& m)
{
    EditNode([&] { m_node->Rotate(m); });
}

bool BlobTreeNodeSceneObject::SupportsTool(const std::string& toolName)
{
    // Only these two tool names are accepted, and they must match exactly.
    return toolName == "Translation3D" || toolName == "Rotation3D";
}

void BlobTreeNodeSceneObject::InitializeParameters()
{
    // Origin and orientation are added before the base class sets up its own parameters.
    AddParameter(new vrkui::BasicParameterOrigin(this));
    AddParameter(new vrkui::BasicParameterOrientation(this));
    SceneObject::InitializeParameters();
}

void BlobTreeNodeSceneObject::AddCoordinateParameters()
{
    // Adds one coordinate parameter for each of axes 0, 1 and 2.
    for (int axis = 0; axis < 3; ++axis) AddParameter(new vrkui::BasicParameterOriginCoordinate(this, axis));
}

void BlobTreeNodeSceneObject::Render(bool highlighted)
{
    // An inactive object draws neither its box nor anything the base Render would draw.
    if (IsInactive()) return;
    {
        // The lock covers only the bounds query and the box, and is released before the base
        // Render runs.
        Guard guard(GetTreeLock());
        Wml::AxisAlignedBox3f bounds;
        m_node->FieldBounds(bounds);
        glColor3f(0.0f, 0.0f, 1.0f);
        DrawBoxLines(bounds);
    }
    SceneObject::Render(highlighted);
}

void BlobTreeNodeSceneObject::SetNodeFrame(const Wml::Frame3f& frame)
{
    Guard guard(GetTreeLock());
    m_node->SetFrame(frame);
}

bool BlobTreeNodeSceneObject::Store(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!serializer || !record) return false;
    Guard guard(GetTreeLock());
    bool ok = SceneObject::Store(serializer, record);
    // SetValue sits left of `&& ok`, so each value is still written after an earlier failure, and
    // ok still carries that failure.
    ok = record->SetValue("NodeType", static_cast<unsigned int>(m_typeCode)) && ok;
    ok = record->SetValue("NodeFrame", GetFrame()) && ok;
    XmlTemplateIO templates(serializer);
    return StoreShape(*record, templates) && ok;
}

bool BlobTreeNodeSceneObject::Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!serializer || !record) return false;
    Guard guard(GetTreeLock());
    // A value that its parameter refuses (a name taken, a value out of range) keeps the
    // parameter's value and does not fail the record.
    SceneObject::Restore(serializer, record);
    XmlTemplateIO templates(serializer);
    // `&&` means a failed shape leaves the frame alone. With no fallback, a record without
    // NodeFrame keeps the node's current frame.
    return RestoreShape(*record, templates) && RestoreFrame(*record, nullptr);
}

WmlDeprecated::SerializerRecord* BlobTreeNodeSceneObject::StoreOld(WmlDeprecated::Serializer* serializer)
{
    if (!serializer) return nullptr;
    Guard guard(GetTreeLock());
    // The old record type is kOldRecordTypeBase plus the type code.
    WmlDeprecated::SerializerRecord* record = serializer->CreateRecord(kOldRecordTypeBase + m_typeCode);
    if (!record) return nullptr;
    // The answer depends only on CreateRecord; the writes after it do not change it.
    record->SetValue("NodeType", static_cast<unsigned int>(m_typeCode));
    GetParameterList().StoreOld(record);
    OldTemplateIO templates(serializer);
    StoreShape(*record, templates);
    record->SetValue("NodeFrame", GetFrame());
    return record;
}

bool BlobTreeNodeSceneObject::RestoreOld(WmlDeprecated::Serializer* serializer, WmlDeprecated::SerializerRecord* record)
{
    if (!serializer || !record) return false;
    Guard guard(GetTreeLock());
    GetParameterList().RestoreOld(record);
    OldTemplateIO templates(serializer);
    // Old records restore with a default-built frame as the fallback, so a record without
    // NodeFrame resets the node to that frame.
    const Wml::Frame3f identity;
    return RestoreShape(*record, templates) && RestoreFrame(*record, &identity);
}

bool BlobTreeNodeSceneObject::RestoreFrame(const Wml::SerializerValues& record, const Wml::Frame3f* fallback)
{
    Wml::Frame3f frame;
    // When GetValue reports no NodeFrame and there is no fallback, the frame is left as it was and
    // the answer is true. Otherwise the value read, or the fallback, goes on to the finiteness
    // check. A non-finite frame fails the restore and is never set on the node.
    if (!record.GetValue("NodeFrame", frame, fallback ? *fallback : frame) && !fallback) return true;
    if (!IsFinite(frame)) return false;
    SetNodeFrame(frame);
    return true;
}

// ---- CompositionNodeSceneObject ----

CompositionNodeSceneObject::CompositionNodeSceneObject(int typeCode, vrkbt::CompositionNode* node,
                                                       vrkimplicit::ScalarField* op)
    : BlobTreeNodeSceneObject(typeCode, node, op)
{
}

CompositionNodeSceneObject::~CompositionNodeSceneObject()
{
    Guard guard(GetTreeLock());
    // Only this subtree's top reports its removal; the nodes below are unhooked silently, so
    // their own teardown finds no parent to tell.
    DetachNode();
    vrkbt::CompositionNode* node = GetCompositionNode();
    for (unsigned i = 0; i < node->GetNumChildren(); ++i) node->GetChild(i)->SetParent(nullptr);
    // A copy: each child takes itself out of the list as it goes.
    const std::vector<vrkui::SceneObject*> children = GetChildren();
    for (vrkui::SceneObject* child : children) delete child;
}

void CompositionNodeSceneObject::InitializeParameters()
{
    BlobTreeNodeSceneObject::InitializeParameters();
    // Composition objects add the caching switch after the shared origin and orientation
    // parameters.
    AddParameter(new CompositionParameter_CachingEnabled(this));
}

bool CompositionNodeSceneObject::Store(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    // A failed base store stops here, so Children is written only after the base record succeeded.
    if (!BlobTreeNodeSceneObject::Store(serializer, record)) return false;
    std::vector<unsigned int> ids;
    // Children are written as IDs in child order; this method writes no records of the children's
    // own.
    for (vrkui::SceneObject* child : GetChildren()) ids.push_back(child->GetID());
    return record->SetValue("Children", ids);
}

WmlDeprecated::SerializerRecord* CompositionNodeSceneObject::StoreOld(WmlDeprecated::Serializer* serializer)
{
    // The composition's own record is made first; each child node then writes its own record
    // through this same call, so the whole subtree is stored recursively.
    WmlDeprecated::SerializerRecord* record = BlobTreeNodeSceneObject::StoreOld(serializer);
    if (!record) return nullptr;
    Guard guard(GetTreeLock());
    std::vector<unsigned int> ids;
    for (vrkui::SceneObject* child : GetChildren()) {
        auto* node = dynamic_cast<BlobTreeNodeSceneObject*>(child);
        // A child that is not a node scene object, or whose store returns null, is left out, so
        // NumChildren counts only the IDs written.
        WmlDeprecated::SerializerRecord* childRecord = node ? node->StoreOld(serializer) : nullptr;
        if (childRecord) ids.push_back(childRecord->GetID());
    }
    record->SetValue("NumChildren", static_cast<unsigned int>(ids.size()));
    record->SetValue("ChildrenIDs", ids);
    return record;
}

// ---- RootNodeSceneObject ----

RootNodeSceneObject::RootNodeSceneObject(vrkbt::RootNode* root, vrkimplicit::ScalarField* unionOp)
    : CompositionNodeSceneObject(SO_Root, root, unionOp)
{
}

void RootNodeSceneObject::Render(bool highlighted)
{
    CompositionNodeSceneObject::Render(highlighted);
    // After the normal bounds box, the highlighted root adds grey lines from its origin to each
    // child's origin.
    if (!highlighted) return;
    Guard guard(GetTreeLock());
    const Wml::Vector3f from = GetFrame().Origin();
    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_LINES);
    for (vrkui::SceneObject* child : GetChildren()) {
        const Wml::Vector3f to = child->GetFrame().Origin();
        glVertex3f(from[0], from[1], from[2]);
        glVertex3f(to[0], to[1], to[2]);
    }
    glEnd();
}

}  // namespace vrkui_bt
