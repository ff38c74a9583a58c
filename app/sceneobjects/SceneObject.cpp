/*
 * Implements the base scene object. Each construction draws the next ID from an atomic counter,
 * takes a fresh name and enters the object in a mutex-guarded map from ID to object, which
 * FindLiveObject reads. Destruction erases that entry and tells each listing SceneObjectManager
 * through Forget. It also leaves the parent's child and handle lists and clears the parent link of
 * children and handles that still point here. Store and Restore run under the recursive lock and
 * delegate to the ParameterList. SetName and RestoreName go through the shared NameRegistry and
 * notify listeners.
 */
#include "sceneobjects/SceneObject.h"

#include "sceneobjects/BasicParameters.h"
#include "sceneobjects/NameRegistry.h"
#include "sceneobjects/SceneObjectManager.h"
#include "wml/Serializer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace vrkui {
namespace {

// fetch_add gives concurrent constructors distinct values. The counter is only ever incremented.
std::atomic<unsigned int> g_nextID{1};

struct LiveObjects {
    std::mutex mutex;
    std::unordered_map<unsigned int, SceneObject*> byID;
};

// As a function-local static, the map is built on first use, before the first object registers,
// whatever the order of static initialisation.
LiveObjects& Live()
{
    static LiveObjects live;
    return live;
}

// Removes only the first match, as the public RemoveChild and RemoveSubObject promise.
void EraseFirst(std::vector<SceneObject*>& list, SceneObject* object)
{
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) list.erase(it);
}

// Removes every match, so a destroyed object added twice to the same parent leaves no pointer
// behind.
void EraseAll(std::vector<SceneObject*>& list, SceneObject* object)
{
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

}  // namespace

SceneObject::SceneObject() : m_id(g_nextID.fetch_add(1))
{
    // UniqueName only proposes a name, such as the prefix followed by the first free number;
    // SetName is what takes it.
    SetName(UniqueName("SceneObject"));
    std::lock_guard<std::mutex> lock(Live().mutex);
    Live().byID.emplace(m_id, this);
}

SceneObject::~SceneObject()
{
    {
        std::lock_guard<std::mutex> lock(Live().mutex);
        Live().byID.erase(m_id);
    }
    // Copies: a manager's removal edits m_managers.
    const std::vector<SceneObjectManager*> managers = m_managers;
    for (SceneObjectManager* manager : managers) manager->Forget(this);
    if (m_parent) {
        // Both lists are cleaned, since the object may be a child, a handle or both of the same
        // parent.
        EraseAll(m_parent->m_children, this);
        EraseAll(m_parent->m_subObjects, this);
    }
    // The parent check spares a child that was since given another parent from losing that newer
    // link.
    for (SceneObject* child : m_children)
        if (child->m_parent == this) child->m_parent = nullptr;
    for (SceneObject* handle : m_subObjects)
        if (handle->m_parent == this) handle->m_parent = nullptr;
}

Wml::Frame3f SceneObject::GetFrame() { return Wml::Frame3f(); }

void SceneObject::Translate(const Wml::Vector3f& v, bool relative) {}

void SceneObject::Rotate(const Wml::Matrix3f& m) {}

bool SceneObject::SupportsTool(const std::string& toolName) { return false; }

const char* SceneObject::GetTypeName() const { return "SceneObject"; }

void SceneObject::InitializeParameters() { AddParameter(new SceneObjectParameter_Name(this)); }

SceneObject* SceneObject::HitTest(const Wml::Ray3f& ray, float& t)
{
    if (m_inactive) return nullptr;
    for (SceneObject* handle : m_subObjects) {
        // Each handle tests against its own copy of t, so a handle that writes t and then reports
        // a miss leaves the caller's value untouched.
        float handleT = t;
        if (handle->HitTest(ray, handleT)) {
            t = handleT;
            return handle;
        }
    }
    return nullptr;
}

void SceneObject::Render(bool highlighted)
{
    if (m_inactive) return;
    for (SceneObject* handle : m_subObjects) handle->Render(false);
}

void SceneObject::SetInactive(bool inactive) { m_inactive = inactive; }

void SceneObject::AddChild(SceneObject* child, int index)
{
    if (!child) return;
    // With three children, index 1 inserts before the second child, while 3 or -1 appends. The
    // size_t cast only happens once negatives are excluded.
    if (index < 0 || std::size_t(index) > m_children.size())
        m_children.push_back(child);
    else
        m_children.insert(m_children.begin() + index, child);
    child->SetParent(this);
}

void SceneObject::RemoveChild(SceneObject* child) { EraseFirst(m_children, child); }

void SceneObject::ClearChildren() { m_children.clear(); }

void SceneObject::SetParent(SceneObject* parent) { m_parent = parent; }

SceneObject* SceneObject::GetParent() { return m_parent; }

void SceneObject::AddSubObject(SceneObject* handle)
{
    if (!handle) return;
    m_subObjects.push_back(handle);
    handle->SetParent(this);
}

void SceneObject::RemoveSubObject(SceneObject* handle) { EraseFirst(m_subObjects, handle); }

void SceneObject::ClearSubObjects() { m_subObjects.clear(); }

bool SceneObject::Store(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!record) return false;
    boost::recursive_mutex::scoped_lock lock(m_lock);
    // If writing ObjectID fails, the short circuit skips TypeName. The parameters are still stored
    // afterwards, and a key failure only turns the result false.
    const bool keys = record->SetValue("ObjectID", m_id) && record->SetValue("TypeName", std::string(GetTypeName()));
    return m_parameters.Store(record) && keys;
}

bool SceneObject::Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record)
{
    if (!record) return false;
    boost::recursive_mutex::scoped_lock lock(m_lock);
    // All or nothing: a record with one bad value changes no parameter.
    return m_parameters.CanRestore(record) && m_parameters.Restore(record);
}

void SceneObject::AddParameter(IParameter* parameter) { m_parameters.Add(parameter); }

bool SceneObject::SetName(const std::string& name)
{
    // Take runs only for a non-empty name. By the naming rule, even the object's current name
    // counts as taken and is refused.
    if (name.empty() || !NameRegistry::Instance().Take(name)) return false;
    m_name = name;
    NotifyListeners(this);
    return true;
}

bool SceneObject::RestoreName(const std::string& name)
{
    // Uses IsTaken rather than Take, because the name must have been given once before. Listeners
    // hear of it only when the name actually differs.
    if (name.empty() || !NameRegistry::Instance().IsTaken(name)) return false;
    if (name != m_name) {
        m_name = name;
        NotifyListeners(this);
    }
    return true;
}

void SceneObject::AddListener(SceneObjectListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void SceneObject::RemoveListener(SceneObjectListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void SceneObject::NotifyListeners(SceneObject* cause)
{
    // Walks a copy so listeners can add or remove listeners meanwhile. A listener added during the
    // walk is not told this time.
    const std::vector<SceneObjectListener*> listeners = m_listeners;
    for (SceneObjectListener* listener : listeners) {
        // Skip a listener that an earlier one removed.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->OnSceneObjectChanged(this, cause);
    }
}

std::string SceneObject::UniqueName(const std::string& prefix) { return NameRegistry::Instance().UniqueName(prefix); }

bool SceneObject::IsNameTaken(const std::string& name) { return NameRegistry::Instance().IsTaken(name); }

SceneObject* SceneObject::FindLiveObject(unsigned int id)
{
    // Uses the same mutex that guards construction and destruction, so a lookup never races an
    // insert or an erase of the map.
    std::lock_guard<std::mutex> lock(Live().mutex);
    auto it = Live().byID.find(id);
    return it == Live().byID.end() ? nullptr : it->second;
}

}  // namespace vrkui
