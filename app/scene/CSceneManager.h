// The scene of one 3D view and the hub of its changes. It owns the BlobTree scene object
// (with its factory, root node and every node of the scene), the scene object manager with
// the selection, and the thread-safe root field; it picks shapes, answers the gestures made
// on the scene, carries out the "Shapes" and scene commands, offers the operations that turn
// sketches into shapes, and tells its change listeners what changed.
//
// Locking: every operation that reads or changes the tree holds the tree's recursive lock for
// its whole length, notifications included.
// Listeners: told in registration order; a listener removed during a notification is not
// called afterwards; the destructor tells nobody.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CommandTarget.h"
#include "sceneobjects/IChangeListener.h"
#include "sceneobjects/SceneObjectListener.h"
#include "sceneobjects/SceneObjectManager.h"
#include "sketch/IGestureEventListener.h"
#include "tools/IToolActionEventListener.h"
#include "wml/Frame3.h"
#include "wml/Ray3.h"

class CStandard3DView;
class QTimer;

namespace vrkimplicit {
class ScalarField2D;
}
namespace Wml {
class SerializerRecord;
}
namespace vrkui {
class Tool3DManager;
}
namespace vrkui_bt {
class BlobTreeFactory;
class BlobTreeNodeSceneObject;
class BlobTreeSceneObject;
class ThreadSafeScalarField;
}  // namespace vrkui_bt
namespace vrkbt {
class RootNode;
}

namespace dravvel {

class SceneHistory;

// Keeps a list of its own of some of the scene's objects besides the scene's object list (the
// texture manager's surface patches). "Remove" takes such objects out through their owner;
// undo and redo hand them to the history and back.
class ISceneObjectOwner {
public:
    virtual ~ISceneObjectOwner() = default;
    virtual bool OwnsObject(vrkui::SceneObject* object) const = 0;
    // Takes the object out by the owner's own removal path (ending in DiscardObject).
    virtual void RemoveOwnedObject(vrkui::SceneObject* object) = 0;
    // An undo or redo took the object out of the scene; the history keeps it alive: forget it.
    virtual void OnOwnedObjectLeft(vrkui::SceneObject* object) = 0;
    // An undo or redo brought it back: it is the owner's again.
    virtual void OnOwnedObjectReturned(vrkui::SceneObject* object) = 0;
    // Values a save leaves out that an undo must bring back, kept in the history's record.
    virtual void StoreHistoryValues(vrkui::SceneObject* object, Wml::SerializerRecord& record) {}
    // The history restored the object's record; take back what the record alone does not set.
    virtual void OnOwnedObjectRestored(vrkui::SceneObject* object, const Wml::SerializerRecord& record) {}
};

class CSceneManager : public CommandTarget,
                      public vrkui::IToolActionEventListener,
                      public vrkui::IGestureEventListener,
                      public vrkui::SceneObjectListener {
public:
    // Builds an empty scene: the tree with its root, both registered unselected.
    CSceneManager();
    ~CSceneManager() override;
    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    // The view's tool manager (not owned); its camera gives the pick rays of gestures.
    void SetToolManager(vrkui::Tool3DManager* tools) { m_toolManager = tools; }
    vrkui::Tool3DManager* GetToolManager() const { return m_toolManager; }

    // Listeners are not owned; adding one twice keeps one entry. A listener that dies before
    // the manager removes itself.
    void AddChangeListener(IChangeListener* listener);
    void RemoveChangeListener(IChangeListener* listener);
    const std::vector<IChangeListener*>& GetChangeListeners() const { return m_listeners; }

    vrkui::SceneObjectManager& GetSceneObjectManager() { return m_objects; }
    vrkui_bt::BlobTreeSceneObject* GetBlobTree() const { return m_tree.get(); }
    vrkui_bt::BlobTreeNodeSceneObject* GetRootSceneObject() const;
    vrkbt::RootNode* GetRootNode() const;
    vrkui_bt::ThreadSafeScalarField* GetRootField() const { return m_rootField.get(); }
    const vrkui::SceneObjectManager::ObjectList& GetSelection() const { return m_objects.GetSelection(); }

    // A node of the type code as the last child of `parent`; without one, of the first
    // selected object when that is a composition, else of the root. The new object is selected
    // alone and gets the tool. Null for a code the factory does not make.
    vrkui_bt::BlobTreeNodeSceneObject* CreateNode(int type, vrkui_bt::BlobTreeNodeSceneObject* parent = nullptr);
    // Selects the shape under the ray alone; false (selection unchanged) when none.
    bool PickShape(const Wml::Ray3f& ray);
    // The node scene object of the primitive closest to where the ray meets the surface.
    vrkui_bt::BlobTreeNodeSceneObject* FindShape(const Wml::Ray3f& ray);
    void AddAndSelect(vrkui::SceneObject* object);
    void SelectOnly(vrkui::SceneObject* object);
    void RemoveFromScene(vrkui::SceneObject* object);
    // Takes a listed object that is no BlobTree node out of the scene (selection and tool
    // targets cleared); the history keeps it while a step names it, otherwise it is deleted.
    void DiscardObject(vrkui::SceneObject* object);
    // Owners are not owned. Removing one deletes its objects the history keeps.
    void AddObjectOwner(ISceneObjectOwner* owner);
    void RemoveObjectOwner(ISceneObjectOwner* owner);
    ISceneObjectOwner* FindOwner(vrkui::SceneObject* object) const;
    // A change of the object follows from others (a patch following its re-meshed surface):
    // it becomes part of the current state without an undo step.
    void AbsorbObjectChange(vrkui::SceneObject* object);
    void SetSelection(const std::vector<vrkui::SceneObject*>& objects);
    // The frame is kept on the root; the renderer clips with it. Nothing is re-evaluated.
    void SetCuttingPlane(const Wml::Frame3f& frame);
    void ClearCuttingPlane();
    void RequestRedraw();
    // The view's left press on a selectable object: tools follow the new selection.
    void OnObjectsPicked();

    // Shows an object's parameters (the parameter editor); the sketch constructions call it
    // for the part the user tunes next.
    void SetParameterDisplay(std::function<void(vrkui::SceneObject*)> show) { m_showParameters = std::move(show); }

    // "Remove": the first selected node leaves the tree and the scene (the history keeps it
    // while a step names it); its former parent is tidied (when tidying is on). Selected
    // objects of an owner (surface patches) leave through their owner.
    bool RemoveSelected();
    // Moves a node (with its subtree) to the end of a composition's children; the former
    // parent is tidied of emptied compositions. False, changing nothing, when the parent is no
    // composition, is the child or lies inside the child's subtree. `notify` false leaves the
    // scene and tree-structure notifications to the caller (a file read sends them once).
    bool MoveNode(vrkui_bt::BlobTreeNodeSceneObject* child, vrkui_bt::BlobTreeNodeSceneObject* parent,
                  bool notify = true);
    void SetTidyAfterRemoval(bool tidy) { m_tidyAfterRemoval = tidy; }
    bool GetTidyAfterRemoval() const { return m_tidyAfterRemoval; }

    // Wraps the first selected shape (with nothing selected, every child of the root) in a new
    // mirror node whose plane passes through the world origin with the axis (0 X, 1 Y, 2 Z)
    // as its normal; the shapes stay where they are and the mirror node is selected alone.
    // Several children of the root go under one min/max union inside the mirror node, so the
    // new field is the mirror's union of the old one at p and at p's reflection. Null, changing nothing, when there is nothing to wrap or the axis is not 0..2.
    vrkui_bt::BlobTreeNodeSceneObject* MirrorSelection(int axis);
    // The first selected mirror node leaves the tree; its children take its place in its
    // parent, unmoved, and the first of them is selected. False when no mirror node is selected.
    bool RemoveMirror();
    // With symmetric sketching on, sketched shapes go under the root's first mirror node, so
    // their mirror image appears at once; a shape whose bounds cross the plane is made once,
    // beside the mirror node.
    void SetSymmetricSketching(bool on) { m_symmetricSketching = on; }
    bool IsSymmetricSketching() const { return m_symmetricSketching; }

    // Construction for sketching. Each selects its result alone, gives it the tool and tells
    // OnSceneChanged, OnTreeStructureChanged, OnSelectionChanged; templates are taken over by
    // the new node's scene object (deleted on failure).
    vrkui_bt::BlobTreeNodeSceneObject* CreateSweep(vrkimplicit::ScalarField2D* sweepTemplate, const Wml::Frame3f& frame,
                                                   bool mode1, float depth, float value);
    vrkui_bt::BlobTreeNodeSceneObject* CreateRevolution(vrkimplicit::ScalarField2D* profile, const Wml::Frame3f& frame);
    vrkui_bt::BlobTreeNodeSceneObject* CreateCurveSweep(vrkimplicit::ScalarField2D* sweepTemplate, bool mode2,
                                                        float value);
    bool ResizeSelectedSweep(const Wml::Vector3f& a, const Wml::Vector3f& b);
    vrkui_bt::BlobTreeNodeSceneObject* BlendObjects(vrkui::SceneObject* a, vrkui::SceneObject* b, bool smooth);
    vrkui_bt::BlobTreeNodeSceneObject* CutSweepIntoObject(vrkui::SceneObject* object,
                                                          vrkimplicit::ScalarField2D* sweepTemplate,
                                                          const Wml::Frame3f& frame);
    vrkui_bt::BlobTreeNodeSceneObject* BlendSweepOntoObject(vrkui::SceneObject* object,
                                                            vrkimplicit::ScalarField2D* sweepTemplate,
                                                            const Wml::Frame3f& frame, bool mode1, float depth,
                                                            float value);
    vrkui_bt::BlobTreeNodeSceneObject* CreatePolyLine(const std::vector<Wml::Vector3f>& points, float radius);

    // The scene's undo and redo history. An edit becomes a step once it is complete: after a
    // content notification, when the event loop is idle and no modal dialog, held mouse
    // button, tool drag or registered activity (HUD drag, playback, load) is in progress.
    SceneHistory& GetHistory() { return *m_history; }
    // Takes the pending edit as a step now (before a save, a close question, an undo).
    void CommitHistory();
    // Changes that follow from others (animation frames) become the current state, no step.
    void AbsorbHistoryChange();
    // One step back or forward; false when there is none or a drag or playback runs.
    bool Undo();
    bool Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    // While `busy` answers true an edit is still in progress and the history waits for it.
    void AddHistoryBusyCheck(std::function<bool()> busy);
    // Whether closing the scene loses changes made since it was last saved or opened.
    bool IsModified();

    // Commands.
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, CommandUIState& state) override;

    // IToolActionEventListener, SceneObjectListener: OnSelectionModified.
    void OnToolAction() override;
    void OnSceneObjectChanged(vrkui::SceneObject* object, vrkui::SceneObject* cause) override;
    // IGestureEventListener.
    bool OnTapGesture(const Wml::Vector2<float>& point) override;
    bool OnLineGesture(const Wml::Vector2<float> ends[2]) override;
    bool OnScribbleGesture(const Wml::Box2<float>& box) override;

    // Notifications, in the listeners' registration order.
    void SendSceneChanged();
    void SendSketchChanged();
    void SendSelectionChanged();
    void SendSelectionPicked();
    void SendSelectionModified();
    void SendTreeStructureChanged();
    void SendRedrawRequested();
    void SendCuttingPlaneSet(const Wml::Frame3f& frame);
    void SendCuttingPlaneCleared();

private:
    class HistoryHost;

    template <class Call>
    void Notify(Call call);
    // A content notification went out: the history takes a state once the edit is complete.
    void NoteContentChange();
    void CommitWhenIdle();
    // An edit is still in progress (modal dialog, held button, drag, registered activity).
    bool IsEditInProgress() const;
    // A drag or playback runs: undo and redo wait.
    bool IsDragOrPlayback() const;
    // The history's undo or redo is done.
    void HistoryRestored(const std::vector<vrkui::SceneObject*>& selection, bool structureChanged);
    // Ctrl+Z and friends while a text field has the focus edit its text.
    static bool UndoInTextField(bool redo);
    // Fills the tool targets from the selection and shows or hides the tool.
    void UpdateTools(bool show);
    void ClearTools(bool hide);
    // The selection becomes the object alone; true when it is listed.
    bool SelectAlone(vrkui::SceneObject* object);
    // Pick ray through a pixel (row from the bottom) of the tool manager's camera.
    bool PickRayAt(const Wml::Vector2<float>& point, Wml::Ray3f& ray) const;
    // Takes a node scene object out of its parent (scene object and node). Its index there
    // goes to `index`. False for an object without a parent.
    bool Detach(vrkui_bt::BlobTreeNodeSceneObject* object, int* index = nullptr);
    bool Attach(vrkui_bt::BlobTreeNodeSceneObject* parent, vrkui_bt::BlobTreeNodeSceneObject* child, int index);
    // Takes the object (and its subtree) out of the scene; the history keeps it while a step
    // names it, otherwise it is deleted.
    void Discard(vrkui_bt::BlobTreeNodeSceneObject* object);
    void RemoveNode(vrkui_bt::BlobTreeNodeSceneObject* object, bool tidy);
    void Tidy(vrkui_bt::BlobTreeNodeSceneObject* object, bool emptyOnly = false);
    // CreateNode with a set-up step before the notifications; a failed set-up discards the
    // node.
    vrkui_bt::BlobTreeNodeSceneObject* CreateNodeWith(int type, vrkui_bt::BlobTreeNodeSceneObject* parent,
                                                      const std::function<bool(vrkui_bt::BlobTreeNodeSceneObject*)>& setUp);
    // A new node under `parent` (the root when null) at `index`, listened to by this manager
    // and registered unselected.
    vrkui_bt::BlobTreeNodeSceneObject* MakeNode(int type, vrkui_bt::BlobTreeNodeSceneObject* parent, int index);
    // Selects the object alone, gives it the tool and tells the three creation notifications.
    void FinishCreation(vrkui::SceneObject* selected);
    // Validates the object of a cut or blend-onto and puts a new composition of the type in its
    // place, with the object as its child. Null, changing nothing, for the root or an object
    // without a parent.
    vrkui_bt::BlobTreeNodeSceneObject* WrapInPlace(vrkui::SceneObject* object, int type, const char* operation);
    // Selects the sketch's result, shows the parameters of the part the user tunes next,
    // optionally lets the cache manager reorganise the caches, and tells the creation
    // notifications.
    void FinishSketchShape(vrkui::SceneObject* selected, vrkui::SceneObject* shown, bool reorganiseCaches);
    void Flip(const Wml::Matrix3f& mirror);
    // Where a sketched shape is made: the root's mirror node with symmetric sketching, else the root.
    vrkui_bt::BlobTreeNodeSceneObject* SketchParent() const;
    // Moves a sketched shape whose bounds cross its mirror node's plane beside the mirror node.
    void KeepSketchShapeOnce(vrkui_bt::BlobTreeNodeSceneObject* shape);
    bool CreateShapeFromTemplate(int type);
    bool CreateInterpolatingSweep();
    bool CreateParametricSweep();
    bool CreateDisplacementMap();
    bool CreateContourStack(const std::vector<std::string>& files);

    vrkui::Tool3DManager* m_toolManager = nullptr;
    vrkui::SceneObjectManager m_objects;
    bool m_tidyAfterRemoval = true;
    bool m_symmetricSketching = false;
    std::unique_ptr<vrkui_bt::BlobTreeSceneObject> m_tree;
    std::unique_ptr<vrkui_bt::ThreadSafeScalarField> m_rootField;
    std::vector<IChangeListener*> m_listeners;
    std::vector<ISceneObjectOwner*> m_owners;
    std::function<void(vrkui::SceneObject*)> m_showParameters;
    std::unique_ptr<HistoryHost> m_historyHost;
    std::unique_ptr<SceneHistory> m_history;
    std::unique_ptr<QTimer> m_historyTimer;
    std::vector<std::function<bool()>> m_historyBusy;
    // While an operation edits its own new or selected objects, their change reports are not
    // passed on: the operation sends its own notifications when it is done.
    int m_quietChanges = 0;
    struct QuietChanges {
        explicit QuietChanges(CSceneManager& m) : manager(m) { ++manager.m_quietChanges; }
        ~QuietChanges() { --manager.m_quietChanges; }
        CSceneManager& manager;
    };
};

// The scene manager of a view, made on first request; null for a null view. Code that
// belongs to a view uses its own view's manager.
CSceneManager* GetSceneManager(CStandard3DView* view);
// The scene manager of the current view (the view constructed or focused last).
CSceneManager* GetCurrentSceneManager();

}  // namespace dravvel
