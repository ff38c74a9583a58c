/*
 * Keeps an undo and redo history of the scene. Each state holds every object's saved records in
 * save order, its id, whether it is listed, and the selection. Capture reuses the previous state's
 * record group when an object's records match bit for bit. Count keeps per-id references and
 * per-group uses, so shared groups are summed into m_bytes only once, and Trim drops the oldest
 * states beyond kMaxSteps or the memory cap. NoteChange marks pending work, Commit makes it a new
 * state, Absorb folds it into the current one, and Undo and Redo commit before Apply rebuilds the
 * structure, records and object list of a neighbouring state. Objects taken out of the scene are
 * owned by m_kept until no state names their id, and PurgeKept then destroys them.
 */
#include "history/SceneHistory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_set>

#include "blobtreeobjects/BlobTreeFactory.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "blobtreeobjects/BlobTreeSceneObject.h"
#include "blobtreeobjects/TemplateRecords.h"
#include "sceneobjects/ParameterList.h"
#include "sceneobjects/SceneObjectManager.h"
#include "scenefiles/CSaveLoadManager.h"
#include "wml/Serializer.h"

namespace dravvel {

using vrkui::SceneObject;
using vrkui_bt::BlobTreeNodeSceneObject;
using vrkui_bt::CompositionNodeSceneObject;
using Value = Wml::SerializerValues::Value;
using Guard = std::lock_guard<boost::recursive_mutex>;

// One object's records as a save writes them: its own record first, then its templates.
struct SceneHistory::RecordGroup {
    // Record 0 is the object's own record; the records after it are its templates.
    Wml::Serializer records;
    // GroupBytes fills this in for each new group; shared groups keep the value they were given.
    std::size_t bytes = 0;
};

namespace {

// Null for objects that are not blob-tree nodes, and for null.
BlobTreeNodeSceneObject* AsNode(SceneObject* object) { return dynamic_cast<BlobTreeNodeSceneObject*>(object); }

// ---- values compared to the last bit (what their text would show) ----

bool SameFloats(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// The floats are copied into arrays so that memcmp compares their bits: 0.0f and -0.0f differ,
// unlike with ==.
bool SameVector3(const Wml::Vector3f& a, const Wml::Vector3f& b)
{
    const float x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]};
    return SameFloats(x, y, 3);
}

bool SameValue(const Value& a, const Value& b)
{
    // Values holding different alternatives of the variant are never the same.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            // std::get cannot throw here because both indices were checked to be equal.
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, float>) {
                return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
            } else if constexpr (std::is_same_v<T, Wml::Vector3f>) {
                return SameVector3(x, y);
            } else if constexpr (std::is_same_v<T, Wml::Frame3f>) {
                if (!SameVector3(x.Origin(), y.Origin())) return false;
                for (int i = 0; i < 3; ++i)
                    if (!SameVector3(x.Axis(i), y.Axis(i))) return false;
                return true;
            } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                return x.size() == y.size() && SameFloats(x.data(), y.data(), x.size());
            } else if constexpr (std::is_same_v<T, std::vector<Wml::Vector2f>>) {
                if (x.size() != y.size()) return false;
                for (std::size_t i = 0; i < x.size(); ++i) {
                    const float p[2] = {x[i].X(), x[i].Y()}, q[2] = {y[i].X(), y[i].Y()};
                    if (!SameFloats(p, q, 2)) return false;
                }
                return true;
            } else if constexpr (std::is_same_v<T, std::vector<Wml::Vector3f>>) {
                if (x.size() != y.size()) return false;
                for (std::size_t i = 0; i < x.size(); ++i)
                    if (!SameVector3(x[i], y[i])) return false;
                return true;
            } else {
                // The remaining types use their own ==.
                return x == y;
            }
        },
        a);
}

// Same id, type name and entries in the same order; the same keys in another order count as
// different.
bool SameRecord(const Wml::SerializerRecord& a, const Wml::SerializerRecord& b)
{
    const auto& x = a.GetEntries();
    const auto& y = b.GetEntries();
    if (a.GetID() != b.GetID() || a.GetTypeName() != b.GetTypeName() || x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].key != y[i].key || !SameValue(x[i].value, y[i].value)) return false;
    return true;
}

// Records from `first` on agree.
bool SameRecords(const Wml::Serializer& a, const Wml::Serializer& b, std::size_t first)
{
    // Records before `first` are skipped but the counts must still agree; SameRecords(a, b, 1)
    // compares only the templates.
    if (a.GetRecordCount() != b.GetRecordCount()) return false;
    for (std::size_t i = first; i < a.GetRecordCount(); ++i)
        if (!SameRecord(*a.GetRecord(i), *b.GetRecord(i))) return false;
    return true;
}

// ---- counted bytes: what the values hold, plus a fixed overhead per record and per value ----

std::size_t ValueBytes(const Value& value)
{
    // Strings and vectors count their contents, so ten Vector3f count 10 x sizeof(Vector3f); any
    // other value counts its own sizeof.
    return std::visit(
        [](const auto& x) -> std::size_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) return x.size();
            else if constexpr (std::is_same_v<T, std::vector<unsigned int>> || std::is_same_v<T, std::vector<float>> ||
                               std::is_same_v<T, std::vector<Wml::Vector2f>> ||
                               std::is_same_v<T, std::vector<Wml::Vector3f>>)
                return x.size() * sizeof(typename T::value_type);
            else return sizeof(T);
        },
        value);
}

std::size_t GroupBytes(const Wml::Serializer& records)
{
    // Example: one record of type "Foo" with one float entry "Radius" counts sizeof(Serializer) +
    // 64 + 3 + 48 + 6 + sizeof(float).
    constexpr std::size_t kPerRecord = 64, kPerValue = 48;
    std::size_t bytes = sizeof(Wml::Serializer);
    for (std::size_t i = 0; i < records.GetRecordCount(); ++i) {
        const Wml::SerializerRecord* record = records.GetRecord(i);
        bytes += kPerRecord + record->GetTypeName().size();
        for (const auto& entry : record->GetEntries()) bytes += kPerValue + entry.key.size() + ValueBytes(entry.value);
    }
    return bytes;
}

// ---- restoring one object ----

// Keys that name the object, its type and its place: never restored as values.
bool IsIdentityKey(const std::string& key)
{
    return key == "ObjectID" || key == "TypeName" || key == "NodeType" || key == "Children";
}

// Parameters that move or turn the frame: replaying them would move relative to the current
// frame (and a composition's would carry its children); "NodeFrame" sets the frame exactly.
bool IsFrameParameter(const std::string& key)
{
    return key == "Position" || key == "Orientation" || key == "X" || key == "Y" || key == "Z";
}

// A copy of the group's records under the same ids, with its templates restored and
// registered for the shape's record.
struct Scratch {
    Wml::Serializer serializer;
    vrkui_bt::TemplateRecordRestorer templates;
    bool ok = true;

    // Each copy must receive the same id as its source; this depends on CreateRecord numbering in
    // order, and otherwise ok turns false. Assigning SetEntry's result before && ok still sets
    // every entry after a failure.
    explicit Scratch(const Wml::Serializer& from)
    {
        for (std::size_t i = 0; i < from.GetRecordCount() && ok; ++i) {
            const Wml::SerializerRecord* source = from.GetRecord(i);
            Wml::SerializerRecord* copy = serializer.CreateRecord(source->GetTypeName());
            ok = copy && copy->GetID() == source->GetID();
            for (const auto& entry : ok ? source->GetEntries() : std::vector<Wml::SerializerValues::Entry>())
                ok = copy->SetEntry(entry.key, entry.value) && ok;
        }
        // Record 0 is the shape's own record, so templates are restored only from index 1 on.
        for (std::size_t i = 1; i < serializer.GetRecordCount() && ok; ++i)
            ok = templates.RestoreTemplateRecord(&serializer, serializer.GetRecord(i));
    }
};

// Parent before children, depth first: the list starts with `object`.
void PreOrder(SceneObject* object, std::vector<SceneObject*>& out)
{
    out.push_back(object);
    for (SceneObject* child : object->GetChildren()) PreOrder(child, out);
}

}  // namespace

// Reset captures the scene, so there is always at least one state and m_current starts at 0.
SceneHistory::SceneHistory(ISceneHistoryHost& host) : m_host(host) { Reset(); }

SceneHistory::~SceneHistory()
{
    // Kept subtrees go top first; each takes its own children along.
    vrkui_bt::BlobTreeSceneObject* tree = m_host.GetBlobTree();
    if (!tree) return;
    // Kept objects are destroyed while holding the tree's lock; without a tree, m_kept is left to
    // the member's own destruction.
    Guard guard(tree->GetLock());
    m_kept.clear();
}

// ---- states ----

std::vector<unsigned int> SceneHistory::SelectionIDs()
{
    std::vector<unsigned int> ids;
    for (SceneObject* object : m_host.GetSceneObjectManager().GetSelection()) ids.push_back(object->GetID());
    return ids;
}

// The object's records as a save writes them, with the values only the history keeps.
bool SceneHistory::StoreRecords(SceneObject* object, Wml::Serializer& records)
{
    // An object that fails to store, or stores no record, is left out of the state.
    if (!CSaveLoadManager::StoreObject(object, records) || records.GetRecordCount() == 0) return false;
    m_host.StoreExtraValues(object, *records.GetRecord(0));
    return true;
}

SceneHistory::State SceneHistory::Capture(const State* previous)
{
    State state;
    state.serial = m_nextSerial++;
    vrkui_bt::BlobTreeSceneObject* tree = m_host.GetBlobTree();
    // The serial advances even when there is no tree, which gives an empty state.
    if (!tree) return state;
    Guard guard(tree->GetLock());
    vrkui::SceneObjectManager& objects = m_host.GetSceneObjectManager();
    const std::vector<SceneObject*> order = CSaveLoadManager::ObjectsInSaveOrder(*tree, objects);
    state.entries.reserve(order.size());
    for (SceneObject* object : order) {
        auto group = std::make_shared<RecordGroup>();
        if (!StoreRecords(object, group->records)) continue;
        Entry entry{object->GetID(), objects.IsListed(object), nullptr};
        if (previous) {
            auto at = previous->at.find(entry.id);
            // Reusing the previous group makes pointer equality mean "unchanged"; Commit, Apply
            // and Count rely on this.
            if (at != previous->at.end() && SameRecords(previous->entries[at->second].group->records, group->records, 0))
                entry.group = previous->entries[at->second].group;
        }
        if (!entry.group) {
            group->bytes = GroupBytes(group->records);
            entry.group = std::move(group);
        }
        // `at` maps an id to its index in entries, for lookups by id.
        state.at.emplace(entry.id, state.entries.size());
        state.entries.push_back(std::move(entry));
    }
    state.selection = SelectionIDs();
    return state;
}

void SceneHistory::Count(const State& state, int sign)
{
    for (const Entry& entry : state.entries) {
        // Example: a group shared by three states counts its bytes once, and m_bytes drops only
        // when the last of the three is discounted.
        int& references = m_references[entry.id];
        references += sign;
        // Erasing at zero keeps IsReferenced a simple presence test.
        if (references <= 0) m_references.erase(entry.id);
        int& uses = m_groupUses[entry.group.get()];
        if (sign > 0 && uses++ == 0) m_bytes += entry.group->bytes;
        if (sign < 0 && --uses == 0) {
            m_bytes -= entry.group->bytes;
            m_groupUses.erase(entry.group.get());
        }
    }
}

bool SceneHistory::IsReferenced(unsigned int id) const { return m_references.count(id) != 0; }

void SceneHistory::Reset()
{
    for (const State& state : m_states) Count(state, -1);
    m_states.clear();
    m_states.push_back(Capture(nullptr));
    Count(m_states.back(), +1);
    m_current = 0;
    m_savedSerial = m_states.back().serial;
    m_pending = false;
    // The fresh state names only live objects, so kept objects no longer referenced can go.
    PurgeKept();
}

void SceneHistory::NoteChange()
{
    // Changes made by Apply itself are ignored, so a restore is not recorded as an edit.
    if (!m_restoring) m_pending = true;
}

void SceneHistory::NoteSelection()
{
    // While changes are pending, the selection is taken later when Commit captures the state.
    if (m_restoring || m_pending) return;
    m_states[m_current].selection = SelectionIDs();
}

bool SceneHistory::Commit()
{
    if (!m_pending || m_restoring) return false;
    m_pending = false;
    State& current = m_states[m_current];
    State next = Capture(&current);
    // The same ids, listing and group pointers in the same order mean nothing recordable changed;
    // only the selection is updated and no step is added.
    const bool same = next.entries.size() == current.entries.size() &&
                      std::equal(next.entries.begin(), next.entries.end(), current.entries.begin(),
                                 [](const Entry& a, const Entry& b) {
                                     return a.id == b.id && a.listed == b.listed && a.group == b.group;
                                 });
    if (same) {
        current.selection = std::move(next.selection);
        return false;
    }
    // A new step drops every redo state beyond the current one.
    while (m_states.size() > m_current + 1) {
        Count(m_states.back(), -1);
        m_states.pop_back();
    }
    Count(next, +1);
    m_states.push_back(std::move(next));
    m_current = m_states.size() - 1;
    Trim();
    PurgeKept();
    return true;
}

void SceneHistory::Absorb()
{
    if (!m_pending || m_restoring) return;
    m_pending = false;
    State& current = m_states[m_current];
    State next = Capture(&current);
    // Keeping the serial and selection means the absorbed changes add no undo step and leave
    // IsModified as it was.
    next.serial = current.serial;
    next.selection = current.selection;
    // Counting the new state before discounting the old keeps the groups they share in use the
    // whole time.
    Count(next, +1);
    Count(current, -1);
    current = std::move(next);
    Trim();
    PurgeKept();
}

void SceneHistory::Trim()
{
    // The current state is never dropped; states go from the front and m_current follows them
    // down.
    while (m_current > 0 && (GetStepCount() > kMaxSteps || m_bytes > m_memoryCap)) {
        Count(m_states.front(), -1);
        m_states.erase(m_states.begin());
        --m_current;
    }
}

std::size_t SceneHistory::GetMemoryBytes() const { return m_bytes; }

std::size_t SceneHistory::GetCurrentStateBytes() const
{
    std::size_t bytes = 0;
    // Sums every group of the current state, so unlike m_bytes it counts shared groups in full.
    for (const Entry& entry : m_states[m_current].entries) bytes += entry.group->bytes;
    return bytes;
}

void SceneHistory::SetMemoryCap(std::size_t bytes)
{
    m_memoryCap = bytes;
    Trim();
    PurgeKept();
}

void SceneHistory::MarkSaved()
{
    // Pending changes are committed first, so they belong to the saved state.
    Commit();
    m_savedSerial = m_states[m_current].serial;
}

bool SceneHistory::IsModified()
{
    Commit();
    // Undoing back to the saved state's serial reads as unmodified again.
    return m_states[m_current].serial != m_savedSerial;
}

// ---- undo and redo ----

bool SceneHistory::Undo()
{
    // Pending changes first become their own step, so Undo returns to the state before them.
    Commit();
    if (!CanUndo()) return false;
    // Apply takes m_states[m_current] as the state it starts from, so m_current may move only
    // afterwards.
    Apply(m_states[m_current - 1]);
    --m_current;
    return true;
}

bool SceneHistory::Redo()
{
    Commit();
    if (!CanRedo()) return false;
    Apply(m_states[m_current + 1]);
    ++m_current;
    return true;
}

// Brings the object to the group's record: only the values that differ, the frame absolutely,
// the name given back.
void SceneHistory::RestoreObject(SceneObject* object, RecordGroup& target)
{
    // The object's records as they are now, to compare with the target's.
    Wml::Serializer actual;
    if (!StoreRecords(object, actual)) return;
    const Wml::SerializerRecord* want = target.records.GetRecord(0);
    const Wml::SerializerRecord* have = actual.GetRecord(0);
    // No target record, or nothing different, means there is nothing to restore.
    if (!want || SameRecords(actual, target.records, 0)) return;

    const bool hasFrame = want->HasValue("NodeFrame");
    vrkui::ParameterList& parameters = object->GetParameterList();
    auto isShapeKey = [&](const std::string& key) {
        return !IsIdentityKey(key) && key != "NodeFrame" && key != "Name" && !(hasFrame && IsFrameParameter(key)) &&
               !parameters.Find(key);
    };
    Wml::SerializerRecord partial(want->GetID(), want->GetTypeName());
    // Different templates alone mark the shape as changed.
    bool shapeChanged = !SameRecords(actual, target.records, 1);
    const Wml::Frame3f* frame = nullptr;
    const std::string* name = nullptr;
    for (const auto& entry : want->GetEntries()) {
        const Value* old = have->Find(entry.key);
        if (old && SameValue(*old, entry.value)) continue;
        if (IsIdentityKey(entry.key) || (hasFrame && IsFrameParameter(entry.key))) continue;
        // The frame and the name are set apart for their own setters, known parameters go into the
        // partial record, and any other differing key marks the shape.
        if (entry.key == "NodeFrame") frame = std::get_if<Wml::Frame3f>(&entry.value);
        else if (entry.key == "Name") name = std::get_if<std::string>(&entry.value);
        else if (parameters.Find(entry.key)) partial.SetEntry(entry.key, entry.value);
        else shapeChanged = true;
    }
    // A shape key present now but missing from the target also counts as a shape change.
    for (const auto& entry : have->GetEntries())
        if (!want->HasValue(entry.key) && isShapeKey(entry.key)) shapeChanged = true;
    // A shape's own keys hang together (counts and lists, a template and its mode): all of them.
    if (shapeChanged)
        for (const auto& entry : want->GetEntries())
            if (isShapeKey(entry.key)) partial.SetEntry(entry.key, entry.value);

    if (!partial.GetEntries().empty()) {
        // The scratch copy registers the target's templates under their ids for Restore. If the
        // copy fails, no Restore runs, but the name and frame below are still applied.
        Scratch scratch(target.records);
        if (scratch.ok) object->Restore(&scratch.serializer, &partial);
    }
    if (name) object->RestoreName(*name);
    if (frame)
        if (BlobTreeNodeSceneObject* node = AsNode(object)) node->SetNodeFrame(*frame);
    m_host.OnObjectRestored(object, *want);
}

void SceneHistory::Apply(const State& to)
{
    vrkui_bt::BlobTreeSceneObject* tree = m_host.GetBlobTree();
    vrkui_bt::BlobTreeFactory* factory = tree ? tree->GetFactory() : nullptr;
    if (!factory) return;
    Guard guard(tree->GetLock());
    // m_restoring holds back NoteChange, NoteSelection, Commit, Absorb and Refresh until the end.
    m_restoring = true;
    const State& from = m_states[m_current];
    BlobTreeNodeSceneObject* root = factory->GetRootSceneObject();
    vrkui::SceneObjectManager& objects = m_host.GetSceneObjectManager();

    // The target's structure from its "Children" lists.
    std::unordered_map<unsigned int, unsigned int> parentOf;
    std::vector<std::pair<CompositionNodeSceneObject*, std::vector<unsigned int>>> compositions;
    // A "Children" list makes its record's id the parent of every listed id; only compositions
    // that are live now get their children placed in step 3.
    for (const Entry& entry : to.entries) {
        std::vector<unsigned int> children;
        const Wml::SerializerRecord* record = entry.group->records.GetRecord(0);
        if (!record || !record->GetValue("Children", children)) continue;
        for (unsigned int child : children) parentOf[child] = entry.id;
        if (auto* composition = dynamic_cast<CompositionNodeSceneObject*>(SceneObject::FindLiveObject(entry.id)))
            compositions.emplace_back(composition, std::move(children));
    }

    // Every node concerned: the tree's, and the target's wherever they are now.
    std::vector<SceneObject*> inTree;
    PreOrder(root, inTree);
    std::vector<BlobTreeNodeSceneObject*> nodes;
    std::unordered_set<SceneObject*> seen;
    auto consider = [&](SceneObject* object) {
        BlobTreeNodeSceneObject* node = AsNode(object);
        if (node && node != root && seen.insert(node).second) nodes.push_back(node);
    };
    for (SceneObject* object : inTree) consider(object);
    // Target nodes that are now outside the tree, such as kept ones, are considered too.
    for (const Entry& entry : to.entries) consider(SceneObject::FindLiveObject(entry.id));

    // 1. Every node whose parent differs leaves it, with its subtree.
    bool structureChanged = false;
    for (BlobTreeNodeSceneObject* node : nodes) {
        SceneObject* parent = node->GetParent();
        // Nodes without a node parent are not detached here.
        if (!AsNode(parent)) continue;
        auto wanted = parentOf.find(node->GetID());
        if (wanted != parentOf.end() && wanted->second == parent->GetID()) continue;
        factory->RemoveChildNode(node);
        structureChanged = true;
    }

    // 2. Objects whose record differs take the target's values.
    for (const Entry& entry : to.entries) {
        auto at = from.at.find(entry.id);
        // The same group pointer as in the current state means the object is unchanged and is
        // skipped.
        if (at != from.at.end() && from.entries[at->second].group == entry.group) continue;
        if (SceneObject* object = SceneObject::FindLiveObject(entry.id)) RestoreObject(object, *entry.group);
    }

    // 3. Children join their target parents at their target places.
    for (auto& [composition, children] : compositions) {
        // place is the next slot to fill. A child already in that slot stays there, so unchanged
        // orders move nothing.
        std::size_t place = 0;
        for (unsigned int id : children) {
            BlobTreeNodeSceneObject* child = AsNode(SceneObject::FindLiveObject(id));
            if (!child || child == root) continue;
            const auto& present = composition->GetChildren();
            if (place < present.size() && present[place] == child) {
                ++place;
                continue;
            }
            // A child still attached elsewhere is detached before it is added at its slot.
            if (child->GetParent()) factory->RemoveChildNode(child);
            factory->AddChildNode(composition, child, int(place));
            ++place;
            structureChanged = true;
        }
    }

    // 4. Nodes outside the tree are kept; nodes back in it belong to their parents again.
    for (BlobTreeNodeSceneObject* node : nodes) {
        // A node left without a parent is owned by the history; a node back under a parent is
        // handed back.
        if (!node->GetParent()) Keep(node);
        else Release(node);
    }

    // 5. The object list in the target's order.
    std::vector<SceneObject*> listed;
    for (const Entry& entry : to.entries)
        if (entry.listed)
            if (SceneObject* object = SceneObject::FindLiveObject(entry.id)) listed.push_back(object);
    const std::vector<SceneObject*> present = objects.GetObjects();
    if (present != listed) {
        // Only the list after the common prefix is rebuilt. Example: present [A, B, C] and target
        // [A, C] give same = 1, so B and C are removed and C is added again.
        std::size_t same = 0;
        while (same < present.size() && same < listed.size() && present[same] == listed[same]) ++same;
        const std::unordered_set<SceneObject*> now(listed.begin(), listed.end());
        const std::unordered_set<SceneObject*> before(present.begin(), present.end());
        for (std::size_t i = same; i < present.size(); ++i) objects.RemoveObject(present[i]);
        for (std::size_t i = same; i < listed.size(); ++i) objects.AddObject(listed[i], false);
        // Other objects that leave are kept once their owner lets go of them; those that come
        // back are their owner's again.
        for (SceneObject* object : present)
            if (!now.count(object) && m_host.OnObjectLeft(object) && !AsNode(object)) Keep(object);
        for (SceneObject* object : listed)
            if (!before.count(object)) {
                if (!AsNode(object)) Release(object);
                m_host.OnObjectReturned(object);
            }
        structureChanged = true;
    }

    // The selection keeps only ids that are live and listed in the restored state.
    std::vector<SceneObject*> selection;
    for (unsigned int id : to.selection)
        if (SceneObject* object = SceneObject::FindLiveObject(id); object && objects.IsListed(object))
            selection.push_back(object);
    m_host.OnHistoryRestored(selection, structureChanged);
    m_restoring = false;
    // Nothing is pending afterwards, since the scene now matches the current state.
    m_pending = false;
}

// ---- removed objects ----

bool SceneHistory::IsKept(const SceneObject* object) const
{
    // A linear search by pointer.
    return std::any_of(m_kept.begin(), m_kept.end(), [object](const auto& k) { return k.get() == object; });
}

void SceneHistory::Keep(SceneObject* object)
{
    // The history takes ownership only once per object.
    if (!IsKept(object)) m_kept.emplace_back(object);
}

void SceneHistory::Release(SceneObject* object)
{
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [object](const auto& k) { return k.get() == object; });
    if (kept == m_kept.end()) return;
    // Ownership is given up without destroying the object, and the slot is removed.
    static_cast<void>(kept->release());
    m_kept.erase(kept);
}

void SceneHistory::KeepRemoved(SceneObject* object)
{
    if (!object) return;
    // An object that no state names is destroyed at once by PurgeKept.
    Keep(object);
    PurgeKept();
}

void SceneHistory::DropKept(const std::function<bool(SceneObject*)>& pick)
{
    vrkui_bt::BlobTreeSceneObject* tree = m_host.GetBlobTree();
    if (!tree) return;
    Guard guard(tree->GetLock());
    // Out of the list first: a dying object may ask about the list.
    std::vector<std::unique_ptr<SceneObject>> dropped;
    // Moved-out slots become null and are erased below. The dropped objects are destroyed at the
    // end of the scope, still under the lock and no longer in m_kept.
    for (auto& kept : m_kept)
        if (pick(kept.get())) dropped.push_back(std::move(kept));
    m_kept.erase(std::remove(m_kept.begin(), m_kept.end(), nullptr), m_kept.end());
}

void SceneHistory::Refresh(SceneObject* object)
{
    // Updates the current state in place for one object, without a new step; skipped while changes
    // are pending or during a restore.
    if (!object || m_pending || m_restoring) return;
    State& current = m_states[m_current];
    auto at = current.at.find(object->GetID());
    if (at == current.at.end()) return;
    auto group = std::make_shared<RecordGroup>();
    Entry& entry = current.entries[at->second];
    if (!StoreRecords(object, group->records) || SameRecords(entry.group->records, group->records, 0)) return;
    group->bytes = GroupBytes(group->records);
    // Discounting and recounting the whole state drops the old group's use and bytes and adds the
    // new one's.
    Count(current, -1);
    entry.group = std::move(group);
    Count(current, +1);
    Trim();
    PurgeKept();
}

// Destroys kept objects whose id no state references. Descendant nodes that some state still names
// are first detached and kept on their own. They are appended, so this same loop checks them
// later.
void SceneHistory::PurgeKept()
{
    vrkui_bt::BlobTreeSceneObject* tree = m_host.GetBlobTree();
    vrkui_bt::BlobTreeFactory* factory = tree ? tree->GetFactory() : nullptr;
    for (std::size_t i = 0; i < m_kept.size();) {
        SceneObject* top = m_kept[i].get();
        // i advances only here; an erase shifts the next object into slot i.
        if (IsReferenced(top->GetID())) {
            ++i;
            continue;
        }
        // Parts that a state still names leave the subtree before it goes.
        std::vector<SceneObject*> below;
        PreOrder(top, below);
        for (std::size_t k = 1; k < below.size(); ++k) {
            BlobTreeNodeSceneObject* node = AsNode(below[k]);
            if (!node || !factory || !IsReferenced(node->GetID())) continue;
            factory->RemoveChildNode(node);
            m_kept.emplace_back(node);
        }
        // Erasing destroys the top object together with the subtree still attached to it.
        m_kept.erase(m_kept.begin() + std::ptrdiff_t(i));
    }
}

}  // namespace dravvel
