/*
 * Saves the scene into a Wml::Serializer, reads new-format and old-format scene files into the
 * current scene, and exports selected shapes as an old-format file. Every read is bracketed by
 * BeginRead and EndRead: BeginRead resets the per-read state, turns tidying after removal off and
 * holds the root's notifications, and EndRead rolls back on failure, restores both and reports the
 * added objects to the scene. A new-format read sets m_pass and has the serializer restore its
 * records once per pass, and ReadRecord dispatches each record to that pass's step. Steps only set
 * m_failed, which ReadXml checks between passes.
 */
#include "scenefiles/CSaveLoadManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <set>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "blobtreeobjects/TemplateRecords.h"
#include "sceneobjects/SceneObjectManager.h"
#include "vrkblobtree/RootNode.h"
#include "wml/DeprecatedSerializer.h"

namespace dravvel {

using vrkui::SceneObject;
using vrkui_bt::BlobTreeNodeSceneObject;
using vrkui_bt::CompositionNodeSceneObject;
using Guard = std::lock_guard<boost::recursive_mutex>;

namespace {

// Fixed records of old files.
constexpr unsigned int kTreeListID = 1, kTextureManagerID = 2, kSceneOptionsID = 3;
// Record type of the tree-list record an export writes as record kTreeListID.
constexpr unsigned int kTreeListType = 20481;

// Null for objects that are not blob-tree nodes, which is how the read tells patches from shapes.
BlobTreeNodeSceneObject* AsNode(SceneObject* object) { return dynamic_cast<BlobTreeNodeSceneObject*>(object); }

bool IsTemplateType(const std::string& type) { return type == "DiscreteScalarField2D" || type == "PolygonField2D"; }
bool IsPatchType(const std::string& type) { return type == "SurfaceDecal" || type == "SurfaceVectorLine"; }

// Parent before its children, depth first; recursion is as deep as the tree.
void PreOrder(SceneObject* object, std::vector<SceneObject*>& out)
{
    out.push_back(object);
    for (SceneObject* child : object->GetChildren()) PreOrder(child, out);
}

// Strict: the walk starts at the parent, so an object is not below itself.
bool IsBelow(SceneObject* object, SceneObject* ancestor)
{
    for (SceneObject* p = object->GetParent(); p; p = p->GetParent())
        if (p == ancestor) return true;
    return false;
}

// Rejects any non-finite origin or axis component and any origin component beyond plus or minus
// kMaxCoordinate; axis lengths are not bounded. Example: origin (0, 100001, 0) fails when a is 1.
bool FrameWithinLimits(const Wml::Frame3f& frame)
{
    for (int a = 0; a < 3; ++a) {
        const float o = frame.Origin()[a];
        if (!std::isfinite(o) || std::fabs(o) > CSaveLoadManager::kMaxCoordinate) return false;
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(frame.Axis(a)[k])) return false;
    }
    return true;
}

}  // namespace

CSaveLoadManager::CSaveLoadManager() = default;
CSaveLoadManager::~CSaveLoadManager() = default;

// Created on the first call; C++11 makes this initialization thread-safe.
CSaveLoadManager& CSaveLoadManager::Get()
{
    static CSaveLoadManager instance;
    return instance;
}

// A dot counts only after the last slash, so "dir.v2/scene" has no extension. Example: "a/B.SSN"
// gives ".SSN", lowered to ".ssn", true; "a/b.ssn.bak" gives ".bak", false.
bool CSaveLoadManager::IsOldFormatPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".ssn";
}

// ---- writing ----

bool CSaveLoadManager::Write(const std::string& path)
{
    // The texture handler gets the path before storing, so it is set even when the save then
    // fails.
    Wml::Serializer serializer;
    serializer.SetFilename(path);
    if (m_textures) m_textures->SetSceneFilePath(path);
    // The && stops at the first failure: nothing reaches the path unless every record was stored.
    return StoreScene(serializer) && serializer.Write(path);
}

bool CSaveLoadManager::WriteToMemory(std::string& bytes)
{
    Wml::Serializer serializer;
    return StoreScene(serializer) && serializer.WriteToMemory(bytes);
}

std::vector<SceneObject*> CSaveLoadManager::ObjectsInSaveOrder(vrkui_bt::BlobTreeSceneObject& tree,
                                                              vrkui::SceneObjectManager& objects)
{
    // Listed objects first, in the manager's order; the pre-order walk then adds only unlisted
    // tree objects, the tree object itself included, so nothing is written twice.
    std::vector<SceneObject*> order = objects.GetObjects();
    std::vector<SceneObject*> inTree;
    PreOrder(&tree, inTree);
    for (SceneObject* object : inTree)
        if (!objects.IsListed(object)) order.push_back(object);
    return order;
}

bool CSaveLoadManager::StoreObject(SceneObject* object, Wml::Serializer& serializer)
{
    // A null object or a record that cannot be created fails the save.
    Wml::SerializerRecord* record = object ? serializer.CreateRecord(object->GetTypeName()) : nullptr;
    return record && object->Store(&serializer, record);
}

bool CSaveLoadManager::StoreScene(Wml::Serializer& serializer)
{
    if (!m_scene || !m_scene->GetBlobTree()) return false;
    vrkui_bt::BlobTreeSceneObject* tree = m_scene->GetBlobTree();
    // Held until return, so the object list and the tree do not change while they are walked.
    Guard guard(tree->GetLock());
    // The first object that fails stops the save; Write and WriteToMemory then do not output the
    // serializer.
    for (SceneObject* object : ObjectsInSaveOrder(*tree, m_scene->GetSceneObjectManager()))
        if (!StoreObject(object, serializer)) return false;
    // Both records are created even without a handler, so the file has them empty.
    Wml::SerializerRecord* camera = serializer.CreateRecord("ViewController");
    if (!camera || (m_camera && !m_camera->WriteCamera(&serializer, camera))) return false;
    Wml::SerializerRecord* textures = serializer.CreateRecord("TextureManager");
    return textures && (!m_textures || m_textures->StoreTextures(&serializer, textures));
}

// ---- reading ----

bool CSaveLoadManager::Read(const std::string& path)
{
    // Set first so that every early return reports Unreadable; EndRead replaces it once the file
    // has parsed.
    m_lastResult = ReadResult::Unreadable;
    // The passes create nodes through the tree's factory, so all three must exist.
    if (!m_scene || !m_scene->GetBlobTree() || !m_scene->GetBlobTree()->GetFactory()) return false;
    if (m_textures) m_textures->SetSceneFilePath(path);
    // The format is chosen by extension alone.
    if (IsOldFormatPath(path)) {
        WmlDeprecated::Serializer serializer;
        return serializer.Read(path) && ReadOld(serializer);
    }
    Wml::Serializer serializer;
    return serializer.Read(path) && ReadXml(serializer);
}

bool CSaveLoadManager::ReadFromMemory(const std::string& bytes, bool oldFormat)
{
    m_lastResult = ReadResult::Unreadable;
    // Same preconditions as Read; here the caller chooses the format.
    if (!m_scene || !m_scene->GetBlobTree() || !m_scene->GetBlobTree()->GetFactory()) return false;
    if (oldFormat) {
        WmlDeprecated::Serializer serializer;
        return serializer.ReadFromMemory(bytes.data(), bytes.size()) && ReadOld(serializer);
    }
    Wml::Serializer serializer;
    return serializer.ReadFromMemory(bytes.data(), bytes.size()) && ReadXml(serializer);
}

void CSaveLoadManager::BeginRead()
{
    m_failed = false;
    // Tidying stays off for the whole read, rollback included; EndRead puts the saved value back.
    m_savedTidy = m_scene->GetTidyAfterRemoval();
    m_scene->SetTidyAfterRemoval(false);
    m_objectMap.clear();
    m_made.clear();
    // A fresh restorer per read, freed again by EndRead.
    m_templates = std::make_unique<vrkui_bt::TemplateRecordRestorer>();
    m_cameraSnapshot.reset();
    m_cameraChanged = false;
    m_texturesRestored = false;
    // The tree tells its surfaces once, when the read is over.
    if (vrkbt::RootNode* root = ReadRoot()) root->HoldNotifications();
}

// Null when the factory or its root object is missing; BeginRead and EndRead then skip holding and
// releasing.
vrkbt::RootNode* CSaveLoadManager::ReadRoot() const
{
    vrkui_bt::BlobTreeFactory* factory = m_scene->GetBlobTree()->GetFactory();
    return factory && factory->GetRootSceneObject() ? factory->GetRootSceneObject()->GetRootNode() : nullptr;
}

bool CSaveLoadManager::EndRead(bool ok)
{
    // Rollback runs while notifications are still held and tidying is still off.
    if (!ok) RollBack();
    if (vrkbt::RootNode* root = ReadRoot()) root->ReleaseNotifications();
    m_scene->SetTidyAfterRemoval(m_savedTidy);
    std::vector<SceneObject*> added;
    // Swapped out so the per-read list is empty afterwards while the added objects still reach
    // SceneLoaded.
    added.swap(m_made);
    m_objectMap.clear();
    m_templates.reset();
    m_cameraSnapshot.reset();
    m_lastResult = ok ? ReadResult::Done : ReadResult::Rejected;
    // Only a successful read that added objects reports them; one with only camera or texture
    // records adds none.
    if (ok && !added.empty()) m_scene->SceneLoaded(added);
    return ok;
}

bool CSaveLoadManager::ReadXml(Wml::Serializer& serializer)
{
    // The lock stays held through every pass and through EndRead, rollback included.
    Guard guard(m_scene->GetBlobTree()->GetLock());
    BeginRead();
    // One texture record per file: a second one could fail only after the first loaded textures.
    int textureRecords = 0;
    // Counted before any pass, so a second texture record rejects the file before any texture
    // loads.
    for (std::size_t i = 0; i < serializer.GetRecordCount(); ++i)
        textureRecords += serializer.GetRecord(i)->GetTypeName() == "TextureManager";
    if (textureRecords > 1) return EndRead(false);
    serializer.AddReader(this);
    // Templates come before the shapes that use them, and shapes before the Children links that
    // move them; pass 2 waits for the node checks so that a rejected tree is undone before any
    // patch is made.
    for (int pass : {0, 1, 3}) {
        RunPass(serializer, pass);
        if (m_failed) return EndRead(false);
    }
    // Needs pass 3's links, since depth is measured through parents.
    if (!CheckMadeNodes()) return EndRead(false);
    RunPass(serializer, 2);
    if (m_failed) return EndRead(false);
    // Taken before pass 4 can change the camera, so RollBack can restore it.
    SnapshotCamera();
    // Its failure is seen by the texture step below and by EndRead.
    RunPass(serializer, 4);
    // Patches of a file without a texture record still join the texture manager (on its first
    // texture) rather than stay in the scene unknown to it.
    const bool madePatches =
        std::any_of(m_made.begin(), m_made.end(), [](SceneObject* object) { return !AsNode(object); });
    if (!m_failed && m_textures && !m_texturesRestored && madePatches) {
        // A throwaway serializer supplies an empty "TextureManager" record for the texture handler
        // to restore from.
        Wml::Serializer none;
        Wml::SerializerRecord* empty = none.CreateRecord("TextureManager");
        if (!empty || !m_textures->RestoreTextures(&none, empty)) m_failed = true;
    }
    return EndRead(!m_failed);
}

void CSaveLoadManager::RunPass(Wml::Serializer& serializer, int pass)
{
    // Set before the records are restored, so every ReadRecord call of this pass runs the same
    // step.
    m_pass = pass;
    serializer.RestoreRecords();
}

bool CSaveLoadManager::ReadRecord(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    // After a failure later records are skipped; returning true leaves the outcome to m_failed.
    if (m_failed || !m_scene) return true;
    switch (m_pass) {
    case 0: ReadTemplate(serializer, record); break;
    case 1: ReadShape(serializer, record); break;
    case 2: ReadPatch(serializer, record); break;
    case 3: ReadChildren(record); break;
    case 4: ReadCameraAndTextures(serializer, record); break;
    default: break;
    }
    return true;
}

void CSaveLoadManager::ReadTemplate(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    // Other record types pass through this pass untouched.
    if (IsTemplateType(record->GetTypeName()) && !m_templates->RestoreTemplateRecord(serializer, record))
        m_failed = true;
}

void CSaveLoadManager::ReadShape(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    unsigned int objectID = 0, storedCode = 0;
    // Records without an ObjectID are not shapes to this pass.
    if (!record->HasValue("ObjectID")) return;
    // NodeType is passed only when stored, -1 otherwise; a negative code means the record is no
    // shape, so it is skipped rather than failed.
    const int code = vrkui_bt::CreationCodeForTypeName(
        record->GetTypeName(), record->GetValue("NodeType", storedCode, 0u) ? int(storedCode) : -1);
    if (code < 0) return;
    // A repeated ObjectID fails the read, as one map entry cannot name two objects.
    if (!record->GetValue("ObjectID", objectID, 0u) || m_objectMap.count(objectID)) {
        m_failed = true;
        return;
    }
    vrkui_bt::BlobTreeFactory* factory = m_scene->GetBlobTree()->GetFactory();
    if (code == vrkui_bt::SO_Root) {
        // The scene's own root takes the file's root: its "Children" keep their saved order.
        m_objectMap[objectID] = factory->GetRootSceneObject();
        return;
    }
    // Restored before it joins the tree, so that its many small changes reach nobody (the
    // root's sibling lists stay untouched until the shape is complete).
    BlobTreeNodeSceneObject* object = factory->Create(code);
    // Until it is in m_made a node is deleted here, since RollBack would not see it.
    if (!object || !object->Restore(serializer, record)) {
        delete object;
        m_failed = true;
        return;
    }
    // Explicitly under the root: never inside a composition the user has selected.
    if (!factory->AddChildNode(factory->GetRootSceneObject(), object, -1)) {
        delete object;
        m_failed = true;
        return;
    }
    // Adopted only once attached, after the checks that could still delete it.
    m_scene->AdoptNode(object);
    m_made.push_back(object);
    m_objectMap[objectID] = object;
    // The node is already in m_made, so a failure here is still rolled back.
    if (!serializer->AddItem<SceneObject>(record->GetID(), object)) m_failed = true;
}

void CSaveLoadManager::ReadChildren(Wml::SerializerRecord* record)
{
    std::size_t count = 0;
    // Records without a "Children" list have nothing to link.
    if (!record->GetListCount("Children", count)) return;
    std::vector<unsigned int> children;
    unsigned int objectID = 0;
    // A list that is present but unreadable, or a record without ObjectID, fails the read.
    if (!record->GetValue("Children", children) || !record->GetValue("ObjectID", objectID, 0u)) {
        m_failed = true;
        return;
    }
    auto own = m_objectMap.find(objectID);
    // Parents this read did not map, and mapped patches, have no children to set.
    if (own == m_objectMap.end()) return;
    BlobTreeNodeSceneObject* parent = AsNode(own->second);
    if (!parent) return;
    // Skips moves that would leave the order as it is.
    if (AlreadyInOrder(parent, children)) return;
    for (unsigned int id : children) {
        auto child = m_objectMap.find(id);
        // Unknown ids, such as records that made no shape, are skipped; any refused move fails the
        // read.
        if (child == m_objectMap.end()) continue;
        BlobTreeNodeSceneObject* node = AsNode(child->second);
        if (node && !m_scene->MoveNode(node, parent, false)) {
            m_failed = true;
            return;
        }
    }
}

// The listed children that the read made already sit under the parent in the listed order
// (the root's, created there in file order, usually do): moving them would change nothing.
bool CSaveLoadManager::AlreadyInOrder(BlobTreeNodeSceneObject* parent, const std::vector<unsigned int>& children) const
{
    const auto& present = parent->GetChildren();
    std::size_t at = 0;
    for (unsigned int id : children) {
        auto child = m_objectMap.find(id);
        // Skipped ids match those ReadChildren skips.
        if (child == m_objectMap.end() || !AsNode(child->second)) continue;
        if (child->second->GetParent() != parent) return false;
        while (at < present.size() && present[at] != child->second) ++at;
        if (at == present.size()) return false;
        ++at;
    }
    return true;
}

void CSaveLoadManager::ReadPatch(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    // Without a texture handler, patches are skipped silently.
    if (!IsPatchType(record->GetTypeName()) || !m_textures) return;
    unsigned int objectID = 0;
    // Shapes and patches share m_objectMap, so a patch reusing a shape's ObjectID fails too.
    if (!record->GetValue("ObjectID", objectID, 0u) || m_objectMap.count(objectID)) {
        m_failed = true;
        return;
    }
    SceneObject* patch = m_textures->RestorePatch(serializer, record);
    if (!patch) {
        m_failed = true;
        return;
    }
    // Added to the scene and selected before it is recorded in m_made for rollback.
    m_scene->AddAndSelect(patch);
    m_made.push_back(patch);
    m_objectMap[objectID] = patch;
    if (!serializer->AddItem<SceneObject>(record->GetID(), patch)) m_failed = true;
}

void CSaveLoadManager::ReadCameraAndTextures(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    const std::string& type = record->GetTypeName();
    // Records whose handler is missing are ignored; success sets the flags that rollback and the
    // texture step use.
    if (type == "ViewController" && m_camera) {
        if (!m_camera->RestoreCamera(serializer, record)) m_failed = true;
        else m_cameraChanged = true;
    } else if (type == "TextureManager" && m_textures) {
        if (!m_textures->RestoreTextures(serializer, record)) m_failed = true;
        else m_texturesRestored = true;
    }
}

bool CSaveLoadManager::CheckMadeNodes() const
{
    for (SceneObject* object : m_made) {
        BlobTreeNodeSceneObject* node = AsNode(object);
        // Patches have no frame or depth to check.
        if (!node) continue;
        if (!FrameWithinLimits(node->GetFrame())) return false;
        int depth = 0;
        // Counts node ancestors, stopping at the first non-node parent. Example with a limit of
        // 1000: a node with 999 node ancestors, 1000 levels, passes; one with 1000 fails.
        for (SceneObject* p = node->GetParent(); AsNode(p); p = p->GetParent())
            if (++depth >= kMaxTreeDepth) return false;
    }
    return true;
}

void CSaveLoadManager::SnapshotCamera()
{
    if (!m_camera) return;
    m_cameraSnapshot = std::make_unique<Wml::Serializer>();
    Wml::SerializerRecord* record = m_cameraSnapshot->CreateRecord("ViewController");
    // A camera that cannot be written leaves no snapshot rather than a partial one.
    if (!record || !m_camera->WriteCamera(m_cameraSnapshot.get(), record)) m_cameraSnapshot.reset();
}

void CSaveLoadManager::RollBack()
{
    // Restored only when this read changed the camera and a snapshot exists.
    if (m_cameraChanged && m_cameraSnapshot && m_camera)
        m_camera->RestoreCamera(m_cameraSnapshot.get(), m_cameraSnapshot->GetRecord(0));
    // Only the topmost of what the read made: discarding a shape takes its subtree along.
    const std::set<SceneObject*> made(m_made.begin(), m_made.end());
    std::vector<SceneObject*> tops;
    for (SceneObject* object : m_made) {
        bool below = false;
        // Top means no ancestor is in m_made. Example: made [S, C] with C under S gives tops [S].
        for (SceneObject* p = object->GetParent(); p && !below; p = p->GetParent()) below = made.count(p) != 0;
        if (!below) tops.push_back(object);
    }
    // Newest first, the reverse of creation.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) m_scene->DiscardObject(*it);
}

// ---- old files ----

bool CSaveLoadManager::ReadOld(WmlDeprecated::Serializer& serializer)
{
    // Held through every node, camera and texture step and through EndRead.
    Guard guard(m_scene->GetBlobTree()->GetLock());
    BeginRead();
    // Record kTreeListID lists the top records; a file without it is rejected.
    WmlDeprecated::SerializerRecord* list = serializer.FindRecord(kTreeListID);
    if (!list) return EndRead(false);
    unsigned int size = 0;
    std::vector<unsigned int> roots;
    // A missing or zero size means no roots; a positive size needs a list of exactly that length.
    // Example: size 2 with list [7] fails.
    if (list->GetValue("TreeListSize", size, 0u) && size > 0 &&
        (!list->GetValue("TreeList", roots) || roots.size() != size))
        return EndRead(false);
    // Shared by all roots, so a record reached from two roots also fails.
    std::vector<unsigned int> seen;
    for (unsigned int id : roots) {
        WmlDeprecated::SerializerRecord* record = serializer.FindRecord(id);
        if (!record || !RestoreOldNode(serializer, record, nullptr, 0, seen)) return EndRead(false);
    }
    // Checked before camera and textures change, so a rejected tree touches neither.
    if (!CheckMadeNodes()) return EndRead(false);

    WmlDeprecated::SerializerRecord* textures = nullptr;
    // When present, each options record must point at a record the file holds.
    if (WmlDeprecated::SerializerRecord* options = serializer.FindRecord(kTextureManagerID)) {
        unsigned int id = 0;
        if (!options->GetValue("TexManRecordID", id, 0u) || !(textures = serializer.FindRecord(id)))
            return EndRead(false);
    }
    WmlDeprecated::SerializerRecord* camera = nullptr;
    if (WmlDeprecated::SerializerRecord* options = serializer.FindRecord(kSceneOptionsID)) {
        unsigned int id = 0;
        if (!options->GetValue("ViewRecordID", id, 0u) || !(camera = serializer.FindRecord(id)))
            return EndRead(false);
    }
    // The camera first: it can be put back if the textures then fail.
    SnapshotCamera();
    if (camera && m_camera) {
        // m_cameraChanged is set only after a successful restore.
        if (!m_camera->RestoreOldCamera(&serializer, camera)) return EndRead(false);
        m_cameraChanged = true;
    }
    if (textures && m_textures && !m_textures->RestoreOldTextures(&serializer, textures)) return EndRead(false);
    return EndRead(true);
}

bool CSaveLoadManager::RestoreOldNode(WmlDeprecated::Serializer& serializer, WmlDeprecated::SerializerRecord* record,
                                      BlobTreeNodeSceneObject* parent, int depth, std::vector<unsigned int>& seen)
{
    // Every record is one node: a list that names a record again (a loop) is no tree.
    if (depth >= kMaxTreeDepth || std::find(seen.begin(), seen.end(), record->GetID()) != seen.end()) return false;
    seen.push_back(record->GetID());
    // The record's numeric type picks the node kind; an unknown type fails the old read, unlike a
    // skipped record in the new format.
    const int code = vrkui_bt::CreationCodeForRecordType(int(record->GetType()));
    if (code < 0) return false;
    vrkui_bt::BlobTreeFactory* factory = m_scene->GetBlobTree()->GetFactory();
    BlobTreeNodeSceneObject* object = nullptr;
    if (code == vrkui_bt::SO_Root) {
        // Only a top entry may be a root; it stands for the scene's own root, whose own values
        // stay (the file's shapes join the scene).
        if (parent) return false;
        object = factory->GetRootSceneObject();
    } else {
        object = factory->Create(code);
        if (!object || !object->RestoreOld(&serializer, record)) {
            delete object;
            return false;
        }
        // Top entries go under the scene root, others under the node just restored for their
        // parent.
        if (!factory->AddChildNode(parent ? parent : factory->GetRootSceneObject(), object, -1)) {
            delete object;
            return false;
        }
        m_scene->AdoptNode(object);
        m_made.push_back(object);
        // Already in m_made, so a failure here is rolled back.
        if (!serializer.AddItem<SceneObject>(record->GetID(), object)) return false;
    }
    // Nodes that are not compositions have no children to read.
    if (!dynamic_cast<CompositionNodeSceneObject*>(object)) return true;
    std::vector<unsigned int> children;
    unsigned int count = 0;
    // A positive "NumChildren" needs a readable "ChildrenIDs"; a missing or zero count means none.
    if (record->GetValue("NumChildren", count, 0u) && count > 0 && !record->GetValue("ChildrenIDs", children))
        return false;
    // A file that names a record it does not hold is damaged: nothing of it is taken.
    for (unsigned int id : children) {
        WmlDeprecated::SerializerRecord* child = serializer.FindRecord(id);
        // depth + 1 feeds the kMaxTreeDepth check at the child's entry.
        if (!child || !RestoreOldNode(serializer, child, object, depth + 1, seen)) return false;
    }
    return true;
}

// ---- export ----

bool CSaveLoadManager::BuildSelectionExport(const std::vector<SceneObject*>& selection, WmlDeprecated::Serializer& out)
{
    // Same preconditions as a read; an empty selection or one without shapes returns false.
    if (!m_scene || !m_scene->GetBlobTree() || !m_scene->GetBlobTree()->GetFactory()) return false;
    vrkui_bt::BlobTreeSceneObject* tree = m_scene->GetBlobTree();
    vrkui_bt::BlobTreeFactory* factory = tree->GetFactory();
    // Held while shapes move out and back, since PutBack's destructor runs before the guard's.
    Guard guard(tree->GetLock());
    std::vector<BlobTreeNodeSceneObject*> shapes;
    for (SceneObject* object : selection) {
        BlobTreeNodeSceneObject* node = AsNode(object);
        if (!node) continue;
        // A selected root gives its node children; other nodes need a parent, and non-nodes are
        // dropped.
        if (node == factory->GetRootSceneObject()) {
            for (SceneObject* child : node->GetChildren())
                if (BlobTreeNodeSceneObject* shape = AsNode(child)) shapes.push_back(shape);
        } else if (node->GetParent()) {
            shapes.push_back(node);
        }
    }
    // Once each, and not when an ancestor goes already.
    std::vector<BlobTreeNodeSceneObject*> exported;
    for (BlobTreeNodeSceneObject* shape : shapes) {
        // A shape below another listed shape goes with it; repeats are added once. Example: [A, B,
        // A] with B under A gives [A].
        const bool covered = std::any_of(shapes.begin(), shapes.end(), [&](BlobTreeNodeSceneObject* other) {
            return other != shape && IsBelow(shape, other);
        });
        if (!covered && std::find(exported.begin(), exported.end(), shape) == exported.end())
            exported.push_back(shape);
    }
    if (exported.empty()) return false;

    // A temporary tree with its own factory holds the exported shapes so they can be written as
    // one tree.
    vrkui_bt::BlobTreeSceneObject temporary;
    auto* temporaryFactory = new vrkui_bt::BlobTreeFactory(&temporary);
    temporary.SetFactory(temporaryFactory);
    // Where a shape sat, so PutBack can return it.
    struct Place {
        BlobTreeNodeSceneObject* shape;
        BlobTreeNodeSceneObject* parent;
        int index;
    };
    // Puts every shape back, last moved first, so that siblings take their old indices, before
    // the temporary tree (which would delete them) goes.
    struct PutBack {
        std::vector<Place> places;
        vrkui_bt::BlobTreeFactory* from;
        vrkui_bt::BlobTreeFactory* to;
        // Runs on every return below, success or failure.
        ~PutBack()
        {
            for (auto it = places.rbegin(); it != places.rend(); ++it) {
                from->RemoveChildNode(it->shape);
                to->AddChildNode(it->parent, it->shape, it->index);
            }
        }
    } putBack{{}, temporaryFactory, factory};
    for (BlobTreeNodeSceneObject* shape : exported) {
        auto* parent = AsNode(shape->GetParent());
        const auto& siblings = parent->GetChildren();
        // The index before removal; putting shapes back last moved first makes each index refer to
        // the sibling list as it was when that shape left.
        const int index = int(std::find(siblings.begin(), siblings.end(), shape) - siblings.begin());
        // A shape the factory will not remove stays where it is and is not exported.
        if (!factory->RemoveChildNode(shape)) continue;
        putBack.places.push_back({shape, parent, index});
        temporaryFactory->AddChildNode(temporaryFactory->GetRootSceneObject(), shape, -1);
    }
    // The temporary root's record, holding the moved shapes.
    WmlDeprecated::SerializerRecord* root = temporaryFactory->GetRootSceneObject()->StoreOld(&out);
    // Record kTreeListID, as ReadOld expects it.
    WmlDeprecated::SerializerRecord* list = out.CreateRecord(kTreeListID, kTreeListType);
    if (!root || !list) return false;
    // The exported file always has exactly one root.
    return list->SetValue("TreeListSize", 1u) && list->SetValue("TreeList", std::vector<unsigned int>{root->GetID()});
}

bool CSaveLoadManager::ExportSelection(const std::vector<SceneObject*>& selection, const std::string& path)
{
    WmlDeprecated::Serializer serializer;
    // Nothing is written unless the export was built.
    return BuildSelectionExport(selection, serializer) && serializer.Write(path);
}

}  // namespace dravvel
