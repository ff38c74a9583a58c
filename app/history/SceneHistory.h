// The undo and redo history of one scene. Every state is a snapshot of the scene's records as
// a save writes them (camera and texture records left out), kept in memory: one group per
// object (its record, then its templates), shared with the previous state while its values
// are the same to the last bit, so an edit costs only the groups it changed.
//
// A state is taken when an edit is complete (Commit, after NoteChange); one that equals the
// current state adds no step. Undo and Redo return the scene to a neighbouring state exactly
// and keep identity: objects keep address, ID and name. Only objects whose record differs are
// restored, key by key; frames are set absolutely from "NodeFrame"; the structure is mended
// by detaching and attaching, so only the changed region re-meshes. Objects that leave the
// scene (by an edit, an undo or a redo) are kept alive while any state names them.
//
// At most kMaxSteps steps and the memory cap (counted bytes of the distinct groups); the
// oldest go first. A new step discards the redo states.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vrkui {
class SceneObject;
class SceneObjectManager;
}  // namespace vrkui
namespace vrkui_bt {
class BlobTreeSceneObject;
}
namespace Wml {
class Serializer;
class SerializerRecord;
}  // namespace Wml

namespace dravvel {

// What the history needs from its scene.
class ISceneHistoryHost {
public:
    virtual ~ISceneHistoryHost() = default;
    virtual vrkui_bt::BlobTreeSceneObject* GetBlobTree() = 0;
    virtual vrkui::SceneObjectManager& GetSceneObjectManager() = 0;
    // An object joins the object list again (listen to it; its owner takes it back) or leaves
    // it (stop listening). True when the history is to keep a leaving object that is no
    // BlobTree node alive: its owner has let go of it (a surface patch).
    virtual void OnObjectReturned(vrkui::SceneObject* object) = 0;
    virtual bool OnObjectLeft(vrkui::SceneObject* object) = 0;
    // Values a save leaves out that an undo must bring back (a patch's type), added to the
    // object's record in the history; and the object's record restored, for its owner to take
    // back what the record alone does not set.
    virtual void StoreExtraValues(vrkui::SceneObject* object, Wml::SerializerRecord& record) {}
    virtual void OnObjectRestored(vrkui::SceneObject* object, const Wml::SerializerRecord& record) {}
    // An undo or redo is complete: select these objects, let tools follow, tell the listeners.
    virtual void OnHistoryRestored(const std::vector<vrkui::SceneObject*>& selection, bool structureChanged) = 0;
};

class SceneHistory {
public:
    static constexpr std::size_t kMaxSteps = 100;
    static constexpr std::size_t kDefaultMemoryCap = std::size_t(256) << 20;

    explicit SceneHistory(ISceneHistoryHost& host);
    ~SceneHistory();
    SceneHistory(const SceneHistory&) = delete;
    SceneHistory& operator=(const SceneHistory&) = delete;

    // Forgets every step: the scene as it is now becomes the only state, and the saved one.
    void Reset();
    // The content may have changed (ignored while an undo or redo runs).
    void NoteChange();
    bool HasPendingChange() const { return m_pending; }
    // The selection changed: the current state remembers it, unless an edit is pending (the
    // state before an edit keeps the selection from before it).
    void NoteSelection();
    // Takes a state when a change is pending; one that differs from the current state becomes
    // a new step. True when a step was added.
    bool Commit();
    // A pending change that follows from others (an animation frame) becomes the current
    // state without a step.
    void Absorb();

    bool CanUndo() const { return m_current > 0; }
    bool CanRedo() const { return m_current + 1 < m_states.size(); }
    // Commit first, then one state back or forward. False when there is none.
    bool Undo();
    bool Redo();
    bool IsRestoring() const { return m_restoring; }

    std::size_t GetStepCount() const { return m_states.size() - 1; }
    std::size_t GetUndoCount() const { return m_current; }
    std::size_t GetRedoCount() const { return m_states.size() - 1 - m_current; }
    // Counted bytes of every distinct record group the states hold, and of the current state alone.
    std::size_t GetMemoryBytes() const;
    std::size_t GetCurrentStateBytes() const;
    void SetMemoryCap(std::size_t bytes);
    std::size_t GetMemoryCap() const { return m_memoryCap; }

    // The current state is what was last saved or opened.
    void MarkSaved();
    // Whether the scene (pending changes included) differs from what was last saved or opened.
    bool IsModified();

    // An object the scene took out of its tree and object list: kept while any state names it,
    // deleted now otherwise.
    void KeepRemoved(vrkui::SceneObject* object);
    std::size_t GetKeptCount() const { return m_kept.size(); }
    // Deletes the kept objects the predicate picks (their owner goes away: no step can bring
    // them back).
    void DropKept(const std::function<bool(vrkui::SceneObject*)>& pick);
    // A change of this object follows from others (a patch following its re-meshed surface):
    // the current state takes its record without a step, unless an edit is pending (the edit's
    // step then holds it).
    void Refresh(vrkui::SceneObject* object);

    struct RecordGroup;
    using GroupPtr = std::shared_ptr<RecordGroup>;

private:
    struct Entry {
        unsigned int id;
        bool listed;
        GroupPtr group;
    };
    struct State {
        std::vector<Entry> entries;                       // save order
        std::unordered_map<unsigned int, std::size_t> at;  // id -> entry
        std::vector<unsigned int> selection;
        std::uint64_t serial = 0;
    };

    State Capture(const State* previous);
    std::vector<unsigned int> SelectionIDs();
    void Count(const State& state, int sign);
    bool IsReferenced(unsigned int id) const;
    void Trim();
    void Apply(const State& to);
    void PurgeKept();
    bool IsKept(const vrkui::SceneObject* object) const;
    void Keep(vrkui::SceneObject* object);
    void Release(vrkui::SceneObject* object);
    bool StoreRecords(vrkui::SceneObject* object, Wml::Serializer& records);
    void RestoreObject(vrkui::SceneObject* object, RecordGroup& target);

    ISceneHistoryHost& m_host;
    std::vector<State> m_states;
    std::size_t m_current = 0;
    std::uint64_t m_nextSerial = 1;
    std::uint64_t m_savedSerial = 0;
    bool m_pending = false;
    bool m_restoring = false;
    std::size_t m_memoryCap = kDefaultMemoryCap;
    // How many states name each object ID.
    std::unordered_map<unsigned int, int> m_references;
    // How many states hold each record group, and the counted bytes of those held.
    std::unordered_map<const RecordGroup*, int> m_groupUses;
    std::size_t m_bytes = 0;
    std::vector<std::unique_ptr<vrkui::SceneObject>> m_kept;
};

}  // namespace dravvel
