// Observer of one scene object. `cause` is the object itself after a rename and null after a
// parameter edit.
#pragma once

namespace vrkui {

class SceneObject;

class SceneObjectListener {
public:
    virtual ~SceneObjectListener() = default;
    virtual void OnSceneObjectChanged(SceneObject* object, SceneObject* cause) = 0;
};

}  // namespace vrkui
