// The top-level objects of one view's scene and the current selection, each an ordered list
// without repeats (adding a listed object does nothing). The manager owns no object; it drops
// an object by itself when that object is destroyed. Selected objects are active, the others
// inactive.
#pragma once
#include "sceneobjects/SceneObject.h"
#include "sceneobjects/ToolTargetGroup.h"

#include <unordered_set>
#include <vector>

namespace vrkui {

class SceneObjectManager {
public:
    using ObjectList = std::vector<SceneObject*>;

    SceneObjectManager() = default;
    virtual ~SceneObjectManager();
    SceneObjectManager(const SceneObjectManager&) = delete;
    SceneObjectManager& operator=(const SceneObjectManager&) = delete;

    // Whether any object is hit along the ray.
    virtual bool HitTest(const Wml::Ray3f& ray);
    // False when the object is not listed; otherwise selected and activated.
    virtual bool Select(SceneObject* object);
    // Unless additive the selection is cleared first (also when nothing is hit); then the
    // nearest object hit is selected. False when nothing is hit.
    virtual bool SelectAt(const Wml::Ray3f& ray, bool additive);
    // False when the object is not listed; otherwise deselected and deactivated.
    virtual bool Deselect(SceneObject* object);
    virtual bool DeselectAt(const Wml::Ray3f& ray);
    virtual void SelectAll();
    virtual void ClearSelection();
    // Every object, highlighted when active.
    virtual void Render();
    virtual void AddObject(SceneObject* object, bool selected);
    virtual void RemoveObject(SceneObject* object);
    // The object, its children's trees and its handles' trees, deepest first.
    virtual void RemoveObjectTree(SceneObject* object);
    // Empties the group and fills it with the selection, in selection order.
    virtual void GetSelectionTargets(ToolTargetGroup& group);
    virtual const ObjectList& GetObjects() const { return m_objects.List(); }
    virtual const ObjectList& GetSelection() const { return m_selection.List(); }

    // The nearest object hit along the ray (ties keep the earlier object) with its ray
    // parameter in t, or null (t unchanged).
    SceneObject* FindNearestHit(const Wml::Ray3f& ray, float& t);
    bool IsListed(SceneObject* object) const { return m_objects.Contains(object); }
    bool IsSelected(SceneObject* object) const { return m_selection.Contains(object); }

private:
    friend class SceneObject;

    // An insertion-ordered set.
    class OrderedSet {
    public:
        bool Contains(SceneObject* object) const { return m_members.count(object) != 0; }
        bool Add(SceneObject* object);
        bool Remove(SceneObject* object);
        void Clear();
        const ObjectList& List() const { return m_list; }

    private:
        std::unordered_set<SceneObject*> m_members;
        ObjectList m_list;
    };

    // Drops a destroyed object from both lists without calling it.
    void Forget(SceneObject* object);
    // Takes this manager off the object's list of managers.
    void Unlink(SceneObject* object);

    OrderedSet m_objects;
    OrderedSet m_selection;
};

}  // namespace vrkui
