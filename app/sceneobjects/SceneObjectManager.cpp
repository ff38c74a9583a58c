/*
 * Keeps two insertion-ordered sets, the listed objects and the selection, each a hash set for
 * membership plus a vector for order. Listing an object also records this manager in the object's
 * m_managers. Unlink takes it off again on removal or when the manager is destroyed, and the
 * object's destructor calls Forget. Selection changes keep each object's active flag in step, and
 * picking goes through FindNearestHit over a copy of the object list.
 */
#include "sceneobjects/SceneObjectManager.h"

#include <algorithm>

namespace vrkui {

bool SceneObjectManager::OrderedSet::Add(SceneObject* object)
{
    // The insert reports a repeat, so an object already present is neither added twice nor moved
    // in the order.
    if (!m_members.insert(object).second) return false;
    m_list.push_back(object);
    return true;
}

bool SceneObjectManager::OrderedSet::Remove(SceneObject* object)
{
    if (!m_members.erase(object)) return false;
    // The set just confirmed membership and both containers change together, so find cannot return
    // end here.
    m_list.erase(std::find(m_list.begin(), m_list.end(), object));
    return true;
}

void SceneObjectManager::OrderedSet::Clear()
{
    m_members.clear();
    m_list.clear();
}

SceneObjectManager::~SceneObjectManager()
{
    // Iterating the live list works here because Unlink edits only the object's m_managers, never
    // this manager's sets.
    for (SceneObject* object : m_objects.List()) Unlink(object);
}

SceneObject* SceneObjectManager::FindNearestHit(const Wml::Ray3f& ray, float& t)
{
    SceneObject* nearest = nullptr;
    float nearestT = 0.0f;
    // Copy: hit tests are virtual and must not be able to invalidate the walk.
    const ObjectList objects = m_objects.List();
    for (SceneObject* object : objects) {
        float objectT = 0.0f;
        // The strict < keeps the earlier object on a tie. For example, two hits both at 2.0 keep
        // the first object.
        if (object->HitTest(ray, objectT) && (!nearest || objectT < nearestT)) {
            nearest = object;
            nearestT = objectT;
        }
    }
    if (nearest) t = nearestT;
    return nearest;
}

bool SceneObjectManager::HitTest(const Wml::Ray3f& ray)
{
    float t;
    return FindNearestHit(ray, t) != nullptr;
}

bool SceneObjectManager::Select(SceneObject* object)
{
    if (!m_objects.Contains(object)) return false;
    m_selection.Add(object);
    object->SetInactive(false);
    return true;
}

bool SceneObjectManager::SelectAt(const Wml::Ray3f& ray, bool additive)
{
    float t;
    SceneObject* hit = FindNearestHit(ray, t);
    // Clearing comes before the miss check, so a non-additive click on empty space deselects
    // everything.
    if (!additive) ClearSelection();
    if (!hit) return false;
    return Select(hit);
}

bool SceneObjectManager::Deselect(SceneObject* object)
{
    if (!m_objects.Contains(object)) return false;
    // Deactivation happens even when the object was listed but not selected.
    m_selection.Remove(object);
    object->SetInactive(true);
    return true;
}

bool SceneObjectManager::DeselectAt(const Wml::Ray3f& ray)
{
    float t;
    SceneObject* hit = FindNearestHit(ray, t);
    return hit && Deselect(hit);
}

void SceneObjectManager::SelectAll()
{
    const ObjectList objects = m_objects.List();
    for (SceneObject* object : objects) {
        object->SetInactive(false);
        m_selection.Add(object);
    }
}

void SceneObjectManager::ClearSelection()
{
    const ObjectList selection = m_selection.List();
    for (SceneObject* object : selection) object->SetInactive(true);
    m_selection.Clear();
}

void SceneObjectManager::Render()
{
    const ObjectList objects = m_objects.List();
    for (SceneObject* object : objects) object->Render(!object->IsInactive());
}

void SceneObjectManager::AddObject(SceneObject* object, bool selected)
{
    if (!object) return;
    // The active flag is set even for an object that is already listed, so adding it again can
    // change its state.
    object->SetInactive(!selected);
    // Only a first listing records this manager, so one listing never puts it twice into
    // m_managers.
    if (m_objects.Add(object)) object->m_managers.push_back(this);
    if (selected) m_selection.Add(object);
}

void SceneObjectManager::RemoveObject(SceneObject* object)
{
    if (!object) return;
    // The object is deactivated only if it was actually selected.
    if (m_selection.Remove(object)) object->SetInactive(true);
    if (m_objects.Remove(object)) Unlink(object);
}

void SceneObjectManager::RemoveObjectTree(SceneObject* object)
{
    if (!object) return;
    // Copies: a removal may make an object change its lists.
    const ObjectList children = object->GetChildren();
    // Recursing into children and then handles before removing the object itself makes the deepest
    // objects go first.
    for (SceneObject* child : children) RemoveObjectTree(child);
    const ObjectList handles = object->GetSubObjects();
    for (SceneObject* handle : handles) RemoveObjectTree(handle);
    RemoveObject(object);
}

void SceneObjectManager::GetSelectionTargets(ToolTargetGroup& group)
{
    group.ClearTargets();
    for (SceneObject* object : m_selection.List()) group.AddTarget(object);
}

void SceneObjectManager::Forget(SceneObject* object)
{
    // Reached from the object's destructor, so it touches only the two sets and the object's
    // m_managers, and makes no virtual call on the dying object.
    m_selection.Remove(object);
    m_objects.Remove(object);
    Unlink(object);
}

void SceneObjectManager::Unlink(SceneObject* object)
{
    auto& managers = object->m_managers;
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

}  // namespace vrkui
