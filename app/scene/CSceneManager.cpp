/*
 * Manages one scene: the blob tree and its object manager, a thread-safe field over the root node,
 * and the edit history. Edits lock the tree's recursive mutex, change the tree through the
 * factory, and then tell the change listeners through Notify. Content changes also note a pending
 * history step, which a zero-delay single-shot timer commits once no drag, playback, modal dialog
 * or mouse button is active. A registry keeps one manager per 3D view.
 */
#include "scene/CSceneManager.h"


#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/SceneObjectTypes.h"
#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "debuglog/DebugLog.h"
#include "history/SceneHistory.h"
#include "shell/PerViewRegistry.h"
#include "tools/Tool3DManager.h"
#include "wml/ExtendedWmlCamera.h"

namespace dravvel {

using vrkui::SceneObject;
using vrkui_bt::BlobTreeNodeSceneObject;
using Lock = std::lock_guard<boost::recursive_mutex>;

namespace {

// Returns null for anything that is not a blob tree node, such as the tree object or owned
// objects, so callers use it as a type test.
BlobTreeNodeSceneObject* AsNode(SceneObject* object) { return dynamic_cast<BlobTreeNodeSceneObject*>(object); }

bool IsComposition(const BlobTreeNodeSceneObject* object)
{
    // Null-safe: a null object or a node-less object is not a composition.
    return object && object->GetNode() && object->GetNode()->IsCompositionNode();
}

}  // namespace

// The scene as the history sees it.
class CSceneManager::HistoryHost : public ISceneHistoryHost {
public:
    explicit HistoryHost(CSceneManager& scene) : m_scene(scene) {}
    vrkui_bt::BlobTreeSceneObject* GetBlobTree() override { return m_scene.m_tree.get(); }
    vrkui::SceneObjectManager& GetSceneObjectManager() override { return m_scene.m_objects; }
    void OnObjectReturned(SceneObject* object) override
    {
        ISceneObjectOwner* owner = m_scene.FindOwner(object);
        // A returned object gets the manager as listener again when it is a node or has an owner,
        // as when it was first added.
        if (AsNode(object) || owner) object->AddListener(&m_scene);
        if (owner) owner->OnOwnedObjectReturned(object);
    }
    bool OnObjectLeft(SceneObject* object) override
    {
        object->RemoveListener(&m_scene);
        ISceneObjectOwner* owner = m_scene.FindOwner(object);
        if (owner) owner->OnOwnedObjectLeft(object);
        // Tells the history whether an owner took over the object that left.
        return owner != nullptr;
    }
    void StoreExtraValues(SceneObject* object, Wml::SerializerRecord& record) override
    {
        if (ISceneObjectOwner* owner = m_scene.FindOwner(object)) owner->StoreHistoryValues(object, record);
    }
    void OnObjectRestored(SceneObject* object, const Wml::SerializerRecord& record) override
    {
        if (ISceneObjectOwner* owner = m_scene.FindOwner(object)) owner->OnOwnedObjectRestored(object, record);
    }
    void OnHistoryRestored(const std::vector<SceneObject*>& selection, bool structureChanged) override
    {
        m_scene.HistoryRestored(selection, structureChanged);
    }

private:
    CSceneManager& m_scene;
};

CSceneManager::CSceneManager()
{
    // The factory must exist before GetRootSceneObject, which reads the root from it.
    m_tree = std::make_unique<vrkui_bt::BlobTreeSceneObject>();
    m_tree->SetFactory(new vrkui_bt::BlobTreeFactory(m_tree.get()));
    BlobTreeNodeSceneObject* root = GetRootSceneObject();
    m_objects.AddObject(m_tree.get(), false);
    m_objects.AddObject(root, false);
    m_tree->AddListener(this);
    root->AddListener(this);
    m_rootField = std::make_unique<vrkui_bt::ThreadSafeScalarField>(m_tree.get(), GetRootNode());
    // The host is built before the history, which keeps a reference to it.
    m_historyHost = std::make_unique<HistoryHost>(*this);
    m_history = std::make_unique<SceneHistory>(*m_historyHost);
    // No listener is registered yet, so this only notes the initial content with the history.
    SendSceneChanged();
}

CSceneManager::~CSceneManager()
{
    // Nobody is told of the teardown.
    m_listeners.clear();
    // Destroying the timer first drops its connection to the lambda that uses m_history.
    m_historyTimer.reset();
    // The objects the history keeps lock the tree as they go.
    m_history.reset();
    m_rootField.reset();
    m_tree.reset();
}

BlobTreeNodeSceneObject* CSceneManager::GetRootSceneObject() const
{
    return m_tree && m_tree->GetFactory() ? m_tree->GetFactory()->GetRootSceneObject() : nullptr;
}

vrkbt::RootNode* CSceneManager::GetRootNode() const
{
    vrkui_bt::RootNodeSceneObject* root = m_tree && m_tree->GetFactory() ? m_tree->GetFactory()->GetRootSceneObject() : nullptr;
    return root ? root->GetRootNode() : nullptr;
}

// ---- listeners and notifications ----

void CSceneManager::AddChangeListener(IChangeListener* listener)
{
    // Null and duplicate listeners are ignored.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CSceneManager::RemoveChangeListener(IChangeListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

template <class Call>
void CSceneManager::Notify(Call call)
{
    // Copy: a listener may add or remove listeners while it is told; one removed meanwhile
    // is skipped.
    const std::vector<IChangeListener*> listeners = m_listeners;
    // Listeners added during the loop are not in the copy, so they are not told of this change.
    for (IChangeListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) call(listener);
}

void CSceneManager::SendSceneChanged()
{
    // Scene, selection-modified and tree-structure notices note a content change for the history.
    // Selection and pick notices only note the selection, and the others leave the history alone.
    NoteContentChange();
    Notify([](IChangeListener* l) { l->OnSceneChanged(); });
}
void CSceneManager::SendSketchChanged() { Notify([](IChangeListener* l) { l->OnSketchChanged(); }); }
void CSceneManager::SendSelectionChanged()
{
    if (m_history) m_history->NoteSelection();
    Notify([this](IChangeListener* l) { l->OnSelectionChanged(m_objects.GetSelection()); });
}
void CSceneManager::SendSelectionPicked()
{
    if (m_history) m_history->NoteSelection();
    Notify([this](IChangeListener* l) { l->OnSelectionPicked(m_objects.GetSelection()); });
}
void CSceneManager::SendSelectionModified()
{
    NoteContentChange();
    Notify([this](IChangeListener* l) { l->OnSelectionModified(m_objects.GetSelection()); });
}
void CSceneManager::SendTreeStructureChanged()
{
    NoteContentChange();
    Notify([](IChangeListener* l) { l->OnTreeStructureChanged(); });
}
void CSceneManager::SendRedrawRequested() { Notify([](IChangeListener* l) { l->OnRedrawRequested(); }); }
void CSceneManager::SendCuttingPlaneSet(const Wml::Frame3f& frame)
{
    Notify([&frame](IChangeListener* l) { l->OnCuttingPlaneSet(frame); });
}
void CSceneManager::SendCuttingPlaneCleared() { Notify([](IChangeListener* l) { l->OnCuttingPlaneCleared(); }); }

void CSceneManager::OnToolAction() { SendSelectionModified(); }

void CSceneManager::OnSceneObjectChanged(SceneObject*, SceneObject*)
{
    // A tool drag reports each step once, as a tool action.
    if (m_quietChanges == 0 && !(m_toolManager && m_toolManager->IsDragging())) SendSelectionModified();
}

// ---- selection and tools ----

void CSceneManager::UpdateTools(bool show)
{
    if (!m_toolManager) return;
    // The tool's target group is filled from the selection before RefreshTarget reads it.
    m_objects.GetSelectionTargets(m_toolManager->GetTargetGroup());
    m_toolManager->RefreshTarget();
    m_toolManager->Show(show);
}

void CSceneManager::ClearTools(bool hide)
{
    if (!m_toolManager) return;
    m_toolManager->ClearTargets();
    if (hide) m_toolManager->Show(false);
}

bool CSceneManager::SelectAlone(SceneObject* object)
{
    m_objects.ClearSelection();
    // The selection is cleared even when the object is null or refused. The result is false in
    // both of those cases.
    return object && m_objects.Select(object);
}

void CSceneManager::AddAndSelect(SceneObject* object)
{
    if (!object) return;
    // The mutex is recursive, so the locked helpers called below may lock it again.
    Lock lock(m_tree->GetLock());
    m_objects.ClearSelection();
    m_objects.AddObject(object, true);
    object->AddListener(this);
    UpdateTools(true);
    SendSceneChanged();
    SendSelectionChanged();
}

void CSceneManager::SelectOnly(SceneObject* object)
{
    Lock lock(m_tree->GetLock());
    SelectAlone(object);
    UpdateTools(!m_objects.GetSelection().empty());
    SendSelectionChanged();
}

void CSceneManager::RemoveFromScene(SceneObject* object)
{
    Lock lock(m_tree->GetLock());
    m_objects.ClearSelection();
    if (object) {
        m_objects.RemoveObjectTree(object);
        // Only non-node objects lose the manager as listener here.
        if (!AsNode(object)) object->RemoveListener(this);
    }
    ClearTools(true);
    SendSceneChanged();
    SendSelectionChanged();
}

void CSceneManager::DiscardObject(SceneObject* object)
{
    // Nodes and the tree object are refused; nodes leave through RemoveNode.
    if (!object || AsNode(object) || object == m_tree.get()) return;
    Lock lock(m_tree->GetLock());
    RemoveFromScene(object);
    // The history keeps the removed object so an undo can return it; without a history it is
    // deleted.
    if (m_history) m_history->KeepRemoved(object);
    else delete object;
}

void CSceneManager::AddObjectOwner(ISceneObjectOwner* owner)
{
    if (owner && std::find(m_owners.begin(), m_owners.end(), owner) == m_owners.end()) m_owners.push_back(owner);
}

void CSceneManager::RemoveObjectOwner(ISceneObjectOwner* owner)
{
    m_owners.erase(std::remove(m_owners.begin(), m_owners.end(), owner), m_owners.end());
    // Drops kept objects that this owner claims, so the history holds none whose owner has gone.
    if (m_history && owner) m_history->DropKept([owner](SceneObject* object) { return owner->OwnsObject(object); });
}

ISceneObjectOwner* CSceneManager::FindOwner(SceneObject* object) const
{
    // The first owner that claims the object is returned.
    for (ISceneObjectOwner* owner : m_owners)
        if (owner->OwnsObject(object)) return owner;
    return nullptr;
}

void CSceneManager::AbsorbObjectChange(SceneObject* object)
{
    if (m_history) m_history->Refresh(object);
}

void CSceneManager::SetSelection(const std::vector<SceneObject*>& objects)
{
    Lock lock(m_tree->GetLock());
    m_objects.ClearSelection();
    for (SceneObject* object : objects) m_objects.Select(object);
    // Nothing selected: no tool (it would sit at the origin with nothing to move).
    UpdateTools(!m_objects.GetSelection().empty());
    SendSelectionChanged();
}

void CSceneManager::OnObjectsPicked()
{
    Lock lock(m_tree->GetLock());
    // Targets are refreshed before listeners hear of the pick, and the tool is shown or hidden
    // afterwards.
    if (m_toolManager) {
        m_objects.GetSelectionTargets(m_toolManager->GetTargetGroup());
        m_toolManager->RefreshTarget();
    }
    SendSelectionPicked();
    if (m_toolManager) m_toolManager->Show(!m_objects.GetSelection().empty());
}

void CSceneManager::SetCuttingPlane(const Wml::Frame3f& frame)
{
    Lock lock(m_tree->GetLock());
    // Only stored: turning the root's cut on would change the field without telling the
    // root's listeners (the mesh would stay as it was). The renderer clips with the frame.
    if (vrkbt::RootNode* root = GetRootNode()) root->SetCuttingPlane(frame);
    SendCuttingPlaneSet(frame);
    SendSelectionModified();
}

void CSceneManager::ClearCuttingPlane()
{
    Lock lock(m_tree->GetLock());
    // Clearing only disables the root's plane, and the stored frame stays.
    if (vrkbt::RootNode* root = GetRootNode()) root->EnableCuttingPlane(false);
    SendCuttingPlaneCleared();
    SendSelectionModified();
}

void CSceneManager::RequestRedraw() { SendRedrawRequested(); }

// ---- picking ----

BlobTreeNodeSceneObject* CSceneManager::FindShape(const Wml::Ray3f& ray)
{
    Lock lock(m_tree->GetLock());
    vrkbt::RootNode* root = GetRootNode();
    if (!root) return nullptr;
    Wml::Vector3f hit;
    // No surface hit along the ray gives null.
    if (!root->FindIntersection(ray.Origin, ray.Direction, hit, nullptr, 0.0f, 0.5f, 10)) return nullptr;
    vrkbt::BlobTreeNode* node = nullptr;
    float value = 0.0f;
    // Finds the primitive nearest the hit point. The loop below then looks for the scene object
    // that wraps that node.
    root->SelectClosestPrimitive(hit, &node, value);
    if (!node) return nullptr;
    for (SceneObject* object : m_objects.GetObjects()) {
        BlobTreeNodeSceneObject* candidate = AsNode(object);
        if (candidate && candidate->GetNode() == node) return candidate;
    }
    return nullptr;
}

bool CSceneManager::PickShape(const Wml::Ray3f& ray)
{
    Lock lock(m_tree->GetLock());
    BlobTreeNodeSceneObject* shape = FindShape(ray);
    if (!shape) return false;
    return SelectAlone(shape);
}

bool CSceneManager::PickRayAt(const Wml::Vector2<float>& point, Wml::Ray3f& ray) const
{
    const Wml::ExtendedWmlCamera* camera = m_toolManager ? m_toolManager->GetCamera() : nullptr;
    if (!camera || !std::isfinite(point.X()) || !std::isfinite(point.Y())) return false;
    int x = 0, y = 0, w = 0, h = 0;
    camera->GetViewPort(x, y, w, h);
    // Gesture points count rows from the bottom; the camera counts them from the top.
    const int column = int(std::lround(point.X())), row = h - 1 - int(std::lround(point.Y()));
    return camera->GetPickRay(column, row, w, h, ray.Origin, ray.Direction);
}

// ---- gestures ----

bool CSceneManager::OnTapGesture(const Wml::Vector2<float>& point)
{
    Lock lock(m_tree->GetLock());
    Wml::Ray3f ray;
    // A hit selects the shape and shows the tool on it. A miss clears the selection and hides the
    // tool. Both paths report a pick and return true, so the tap is always consumed.
    if (PickRayAt(point, ray) && PickShape(ray)) {
        if (m_toolManager) {
            m_objects.GetSelectionTargets(m_toolManager->GetTargetGroup());
            m_toolManager->RefreshTarget();
        }
        SendSelectionPicked();
        if (m_toolManager) m_toolManager->Show(true);
    } else {
        m_objects.ClearSelection();
        ClearTools(false);
        SendSelectionPicked();
        if (m_toolManager) m_toolManager->Show(false);
    }
    return true;
}

bool CSceneManager::OnLineGesture(const Wml::Vector2<float> ends[2])
{
    Wml::Vector2<float> direction = ends[1] - ends[0];
    // Normalize returns the length, and a zero length means both ends coincide. After normalizing,
    // y > 0.9 accepts only strokes close to vertical upwards. Worked example: (0.3, 1) normalizes
    // to about (0.29, 0.96) and passes, while (1, 1) gives 0.71 and is refused.
    if (direction.Normalize() == 0.0f || !(direction.Y() > 0.9f)) return false;
    Lock lock(m_tree->GetLock());
    const auto& selection = m_objects.GetSelection();
    if (selection.size() != 1) return false;
    BlobTreeNodeSceneObject* selected = AsNode(selection.front());
    BlobTreeNodeSceneObject* parent = selected ? AsNode(selected->GetParent()) : nullptr;
    // The selection moves one level up, but never to the root.
    if (!parent || parent == GetRootSceneObject()) return false;
    SelectAlone(parent);
    UpdateTools(true);
    SendSceneChanged();
    SendTreeStructureChanged();
    SendSelectionChanged();
    return true;
}

bool CSceneManager::OnScribbleGesture(const Wml::Box2<float>& box)
{
    Lock lock(m_tree->GetLock());
    const auto& selection = m_objects.GetSelection();
    if (selection.empty()) return false;
    BlobTreeNodeSceneObject* selected = AsNode(selection.front());
    if (!selected || selected == GetRootSceneObject() || !AsNode(selected->GetParent())) return false;
    Wml::Ray3f ray;
    Wml::Vector3f hit;
    // The ray through the box centre must hit the selected node's own surface, not just any shape,
    // before the node is removed without tidying.
    if (!PickRayAt(box.Center, ray) ||
        !selected->GetNode()->FindIntersection(ray.Origin, ray.Direction, hit, nullptr, 0.0f, 0.5f, 10))
        return false;
    RemoveNode(selected, false);
    return true;
}

// ---- tree edits ----

bool CSceneManager::Detach(BlobTreeNodeSceneObject* object, int* index)
{
    BlobTreeNodeSceneObject* parent = object ? AsNode(object->GetParent()) : nullptr;
    // Detaching works only under a composition, and false means nothing was changed.
    if (!IsComposition(parent)) return false;
    const auto& siblings = parent->GetChildren();
    const auto at = std::find(siblings.begin(), siblings.end(), object);
    // The index is the child's position before removal, or -1 if the parent does not list it.
    if (index) *index = at == siblings.end() ? -1 : int(at - siblings.begin());
    return m_tree->GetFactory()->RemoveChildNode(object);
}

bool CSceneManager::Attach(BlobTreeNodeSceneObject* parent, BlobTreeNodeSceneObject* child, int index)
{
    vrkui_bt::BlobTreeFactory* factory = m_tree->GetFactory();
    // A null parent attaches to the root; index -1 is passed through unchanged by MoveNode and
    // MakeNode.
    return factory->AddChildNode(parent ? parent : factory->GetRootSceneObject(), child, index);
}

void CSceneManager::Discard(BlobTreeNodeSceneObject* object)
{
    // The object must already be detached. This call unregisters it, stops listening, and hands it
    // to the history or deletes it.
    m_objects.RemoveObjectTree(object);
    object->RemoveListener(this);
    if (m_history) m_history->KeepRemoved(object);
    else delete object;
}

void CSceneManager::RemoveNode(BlobTreeNodeSceneObject* object, bool tidy)
{
    // The parent is read before the node is detached, and the tidy pass starts from that parent.
    BlobTreeNodeSceneObject* parent = AsNode(object->GetParent());
    Detach(object);
    m_objects.ClearSelection();
    Discard(object);
    ClearTools(true);
    if (tidy) Tidy(parent);
    SendSceneChanged();
    SendTreeStructureChanged();
    SendSelectionChanged();
}

// Children first. An emptied composition leaves the tree; a composition wrapping a single
// composition gives its place (same position, so a difference keeps its minuend) to that
// child, unless only empty ones go. Whatever leaves is unregistered and deleted.
void CSceneManager::Tidy(BlobTreeNodeSceneObject* object, bool emptyOnly)
{
    if (!IsComposition(object)) return;
    // The children are copied because tidying them can remove them from the parent's list.
    const std::vector<SceneObject*> children = object->GetChildren();
    for (SceneObject* child : children) Tidy(AsNode(child), emptyOnly);
    BlobTreeNodeSceneObject* parent = AsNode(object->GetParent());
    // The root and parentless nodes keep their place, even when they end up empty.
    if (object == GetRootSceneObject() || !parent) return;
    const auto& remaining = object->GetChildren();
    if (remaining.empty()) {
        Detach(object);
        Discard(object);
    } else if (!emptyOnly && remaining.size() == 1 && IsComposition(AsNode(remaining.front()))) {
        BlobTreeNodeSceneObject* only = AsNode(remaining.front());
        int index = -1;
        Detach(object, &index);
        Detach(only);
        // Worked example: a union holding only a blend gives the blend its index under the union's
        // parent, and then the union is discarded.
        Attach(parent, only, index);
        Discard(object);
    }
}

bool CSceneManager::MoveNode(BlobTreeNodeSceneObject* child, BlobTreeNodeSceneObject* parent, bool notify)
{
    if (!child || !parent || !m_tree) return false;
    Lock lock(m_tree->GetLock());
    if (!IsComposition(parent) || parent == child) return false;
    // Refused before anything is detached: below itself the subtree would be lost.
    for (SceneObject* above = parent->GetParent(); above; above = above->GetParent())
        if (above == child) return false;
    BlobTreeNodeSceneObject* former = AsNode(child->GetParent());
    if (!Detach(child)) return false;
    Attach(parent, child, -1);
    // After a move only emptied compositions are tidied; nothing is unwrapped.
    if (m_tidyAfterRemoval && former != parent) Tidy(former, true);
    if (notify) {
        SendSceneChanged();
        SendTreeStructureChanged();
    }
    return true;
}

bool CSceneManager::RemoveSelected()
{
    Lock lock(m_tree->GetLock());
    // The selection is copied because RemoveNode clears it.
    const std::vector<SceneObject*> selection(m_objects.GetSelection().begin(), m_objects.GetSelection().end());
    std::vector<std::pair<ISceneObjectOwner*, SceneObject*>> owned;
    BlobTreeNodeSceneObject* selected = nullptr;
    for (SceneObject* object : selection) {
        if (ISceneObjectOwner* owner = FindOwner(object)) owned.emplace_back(owner, object);
        else if (!selected) selected = AsNode(object);
    }
    bool removed = false;
    if (selected && (selected == GetRootSceneObject() || !AsNode(selected->GetParent()))) {
        DebugLog("Ignoring attempt to remove root node...\n");
    } else if (selected) {
        RemoveNode(selected, m_tidyAfterRemoval);
        removed = true;
    }
    for (auto& [owner, object] : owned) {
        // Still owned: an earlier removal may have taken it along.
        if (std::find(m_owners.begin(), m_owners.end(), owner) == m_owners.end() || !m_objects.IsListed(object))
            continue;
        owner->RemoveOwnedObject(object);
        removed = true;
    }
    return removed;
}

BlobTreeNodeSceneObject* CSceneManager::MakeNode(int type, BlobTreeNodeSceneObject* parent, int index)
{
    BlobTreeNodeSceneObject* object = m_tree->GetFactory()->Create(type);
    if (!object) return nullptr;
    // The listener is added before the node is attached and registered unselected; FinishCreation
    // selects it later.
    object->AddListener(this);
    Attach(parent, object, index);
    m_objects.AddObject(object, false);
    return object;
}

void CSceneManager::FinishCreation(SceneObject* selected)
{
    SelectAlone(selected);
    UpdateTools(true);
    SendSceneChanged();
    SendTreeStructureChanged();
    SendSelectionChanged();
}

BlobTreeNodeSceneObject* CSceneManager::CreateNode(int type, BlobTreeNodeSceneObject* parent)
{
    return CreateNodeWith(type, parent, [](BlobTreeNodeSceneObject*) { return true; });
}

BlobTreeNodeSceneObject* CSceneManager::CreateNodeWith(int type, BlobTreeNodeSceneObject* parent,
                                                       const std::function<bool(BlobTreeNodeSceneObject*)>& setUp)
{
    if (!m_tree || !m_tree->GetFactory()) return nullptr;
    Lock lock(m_tree->GetLock());
    if (!parent) {
        const auto& selection = m_objects.GetSelection();
        BlobTreeNodeSceneObject* first = selection.empty() ? nullptr : AsNode(selection.front());
        // Without a parent, a selected composition becomes the parent. Otherwise Attach uses the
        // root.
        if (IsComposition(first)) parent = first;
    }
    if (!vrkui_bt::IsCreatableCode(type)) return nullptr;
    BlobTreeNodeSceneObject* object = nullptr;
    {
        QuietChanges quiet(*this);
        object = MakeNode(type, parent, -1);
        if (!object) return nullptr;
        if (!setUp(object)) {
            // A failed setUp undoes the creation. The node is detached and discarded, which keeps
            // it in the history when there is one, and the caller gets null.
            Detach(object);
            Discard(object);
            return nullptr;
        }
    }
    // The quiet scope has ended, so the creation is announced exactly once, here.
    FinishCreation(object);
    return object;
}

void CSceneManager::Flip(const Wml::Matrix3f& mirror)
{
    Lock lock(m_tree->GetLock());
    const std::vector<SceneObject*> selection = m_objects.GetSelection();
    if (selection.empty()) return;
    {
        QuietChanges quiet(*this);
        // The mirror matrix is applied through each object's Rotate.
        for (SceneObject* object : selection) object->Rotate(mirror);
    }
    SendSelectionModified();
}

// ---- history ----

void CSceneManager::NoteContentChange()
{
    // Changes made while the history restores a state are not noted, so an undo does not record
    // itself as a new step.
    if (!m_history || m_history->IsRestoring()) return;
    m_history->NoteChange();
    CommitWhenIdle();
}

void CSceneManager::CommitWhenIdle()
{
    // Without an event loop (headless use) the owner commits; changes from other threads wait
    // for the next one made here.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    if (!m_historyTimer) {
        m_historyTimer = std::make_unique<QTimer>();
        m_historyTimer->setSingleShot(true);
        QObject::connect(m_historyTimer.get(), &QTimer::timeout, [this] {
            if (!m_history || !m_history->HasPendingChange()) return;
            // Still in progress: look again shortly.
            if (IsEditInProgress()) m_historyTimer->start(25);
            else m_history->Commit();
        });
    }
    // Starting with 0 commits on the next pass of the event loop. A timer already running is left
    // as it is.
    if (!m_historyTimer->isActive()) m_historyTimer->start(0);
}

bool CSceneManager::IsDragOrPlayback() const
{
    if (m_toolManager && m_toolManager->IsDragging()) return true;
    // Empty busy checks count as not busy.
    return std::any_of(m_historyBusy.begin(), m_historyBusy.end(), [](const auto& busy) { return busy && busy(); });
}

bool CSceneManager::IsEditInProgress() const
{
    if (IsDragOrPlayback()) return true;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QApplication::activeModalWidget() || QApplication::mouseButtons() != Qt::NoButton;
    return false;
}

void CSceneManager::AddHistoryBusyCheck(std::function<bool()> busy)
{
    if (busy) m_historyBusy.push_back(std::move(busy));
}

void CSceneManager::CommitHistory()
{
    if (m_history) m_history->Commit();
}

void CSceneManager::AbsorbHistoryChange()
{
    if (m_history) m_history->Absorb();
}

bool CSceneManager::IsModified() { return m_history && m_history->IsModified(); }

bool CSceneManager::CanUndo() const
{
    // A pending, uncommitted change makes undo available, and the same pending change blocks redo
    // below.
    return m_history && (m_history->CanUndo() || m_history->HasPendingChange()) && !IsDragOrPlayback();
}

bool CSceneManager::CanRedo() const
{
    return m_history && m_history->CanRedo() && !m_history->HasPendingChange() && !IsDragOrPlayback();
}

bool CSceneManager::Undo()
{
    if (!m_history || IsDragOrPlayback()) return false;
    // The tree is locked for the whole restore, and HistoryRestored runs under this lock.
    Lock lock(m_tree->GetLock());
    return m_history->Undo();
}

bool CSceneManager::Redo()
{
    if (!m_history || IsDragOrPlayback()) return false;
    Lock lock(m_tree->GetLock());
    return m_history->Redo();
}

void CSceneManager::HistoryRestored(const std::vector<SceneObject*>& selection, bool structureChanged)
{
    m_objects.ClearSelection();
    for (SceneObject* object : selection) m_objects.Select(object);
    if (m_toolManager) {
        m_objects.GetSelectionTargets(m_toolManager->GetTargetGroup());
        m_toolManager->RefreshTarget();
        // The tool is shown only when the restored selection is not empty.
        m_toolManager->Show(!m_objects.GetSelection().empty());
    }
    SendSceneChanged();
    if (structureChanged) SendTreeStructureChanged();
    SendSelectionChanged();
}

bool CSceneManager::UndoInTextField(bool redo)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QWidget* focus = QApplication::focusWidget();
    // A spin box edits through its inner line edit, so the undo is sent there.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) focus = spin->findChild<QLineEdit*>();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (redo) line->redo();
        else line->undo();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        if (redo) text->redo();
        else text->undo();
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (redo) plain->redo();
        else plain->undo();
        return true;
    }
    // False when the focus is not a text widget, so the caller can undo in the scene instead.
    return false;
}

// ---- one scene manager per view ----

namespace {
PerViewRegistry<CSceneManager>& Registry()
{
    // The registry is created on first use, and its factory makes a new manager for each view.
    static PerViewRegistry<CSceneManager> registry([](CStandard3DView*) { return std::make_unique<CSceneManager>(); });
    return registry;
}
}  // namespace

CSceneManager* GetSceneManager(CStandard3DView* view) { return Registry().Get(view); }

CSceneManager* GetCurrentSceneManager() { return Registry().GetCurrent(); }

}  // namespace dravvel
