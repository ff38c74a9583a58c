// Everything the user can pick, move, parameterise and save: one per BlobTree node, one per
// editable handle (control points, slice handles), and the surface patches.
// - IDs come from a process-wide counter that starts at 1 and only grows; they are never
//   reused nor read back from files.
// - Names are unique in the process: every name ever given stays taken, also after a rename or
//   the object's destruction, so SetName refuses it.
// - Children (the structural hierarchy) and sub-objects (handles) are not owned by this class;
//   owners that delete them do so in their own destructors. A destroyed object takes itself
//   out of its parent's lists and out of every SceneObjectManager that still lists it, and its
//   children and handles forget it as their parent.
// - Listeners are notified in the order they were added and are not owned.
// - GetLock is recursive: parameter edits and notifications re-enter it on the same thread.
#pragma once
#include "sceneobjects/IParameterTarget.h"
#include "sceneobjects/ITool3DTarget.h"
#include "sceneobjects/SceneObjectListener.h"
#include "wml/Ray3.h"

#include <boost/thread/recursive_mutex.hpp>

#include <string>
#include <vector>

namespace Wml {
class Serializer;
class SerializerRecord;
}  // namespace Wml

namespace vrkui {

class IParameter;
class SceneObjectManager;

class SceneObject : public ITool3DTarget, public IParameterTarget {
public:
    SceneObject();
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // Tool target: identity axes at the origin; no moves; no tools.
    Wml::Frame3f GetFrame() override;
    void Translate(const Wml::Vector3f& v, bool relative) override;
    void Rotate(const Wml::Matrix3f& m) override;
    bool SupportsTool(const std::string& toolName) override;

    // "SceneObject"; every concrete class names its own type (and uses it as its name prefix).
    virtual const char* GetTypeName() const;
    // Adds the "Name" parameter.
    virtual void InitializeParameters();
    // Inactive objects are never hit; otherwise the first sub-object hit, with its ray
    // parameter in t (t unchanged on a miss). Null for no hit.
    virtual SceneObject* HitTest(const Wml::Ray3f& ray, float& t);
    // Inactive objects draw nothing; otherwise every sub-object draws unhighlighted.
    virtual void Render(bool highlighted);
    virtual void SetInactive(bool inactive);
    // Index -1 or past the end appends; otherwise the child goes before that position. The
    // child's parent becomes this object.
    virtual void AddChild(SceneObject* child, int index = -1);
    // Removes the first equal entry.
    virtual void RemoveChild(SceneObject* child);
    virtual void ClearChildren();
    virtual void SetParent(SceneObject* parent);
    virtual SceneObject* GetParent();
    // Appends; the handle's parent becomes this object.
    virtual void AddSubObject(SceneObject* handle);
    // Removes the first equal entry.
    virtual void RemoveSubObject(SceneObject* handle);
    virtual void ClearSubObjects();
    // Under the object's lock: "ObjectID", "TypeName", then every parameter under its name.
    // Restore reads the parameters only; a missing key leaves its parameter as it is, and a
    // record with a value of the wrong type or out of range fails before anything changes.
    virtual bool Store(Wml::Serializer* serializer, Wml::SerializerRecord* record);
    virtual bool Restore(Wml::Serializer* serializer, Wml::SerializerRecord* record);
    // The list takes ownership.
    virtual void AddParameter(IParameter* parameter);

    ParameterList& GetParameterList() override { return m_parameters; }

    unsigned int GetID() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    // False, and nothing changes, for an empty name or one any object ever had. Otherwise the
    // name is taken for good, assigned, and the listeners are told with this object as cause.
    bool SetName(const std::string& name);
    // Gives back a name that was given before (the scene history returns an object to an
    // earlier state, name included): false, and nothing changes, for a name never given.
    // Listeners are told as by SetName.
    bool RestoreName(const std::string& name);
    bool IsInactive() const { return m_inactive; }

    const std::vector<SceneObject*>& GetChildren() const { return m_children; }
    const std::vector<SceneObject*>& GetSubObjects() const { return m_subObjects; }

    // Adding a listener twice keeps one entry.
    void AddListener(SceneObjectListener* listener);
    void RemoveListener(SceneObjectListener* listener);
    // OnSceneObjectChanged(this, cause) on every listener in order; a listener may add or remove
    // listeners while being told.
    void NotifyListeners(SceneObject* cause);

    boost::recursive_mutex& GetLock() { return m_lock; }

    // The name for a new object: prefix followed by the first N = 1, 2, ... whose name no object
    // ever had. It does not take the name; SetName does.
    static std::string UniqueName(const std::string& prefix);
    static bool IsNameTaken(const std::string& name);
    // The living object with this ID, or null once it is destroyed. Holders of objects they do
    // not own (the parameter editor) look their objects up by ID before using them; IDs are
    // never reused, so a new object at the same address is never mistaken for the old one.
    static SceneObject* FindLiveObject(unsigned int id);

private:
    friend class SceneObjectManager;

    unsigned int m_id;
    std::string m_name;
    std::vector<SceneObject*> m_children;
    std::vector<SceneObject*> m_subObjects;
    SceneObject* m_parent = nullptr;
    bool m_inactive = true;
    ParameterList m_parameters;
    std::vector<SceneObjectListener*> m_listeners;
    boost::recursive_mutex m_lock;
    // The managers that list this object; told when it is destroyed.
    std::vector<SceneObjectManager*> m_managers;
};

}  // namespace vrkui
