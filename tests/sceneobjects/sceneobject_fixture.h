// Stand-ins for scene object tests: an object with a frame that the tools can move, a point
// handle that is its own target, and a listener that records what it was told.
#pragma once
#include "sceneobjects/GenericPointSceneObject.h"
#include "sceneobjects/SceneObject.h"

#include <string>
#include <utility>
#include <vector>

namespace sotest {

class FramedObject : public vrkui::SceneObject {
public:
    explicit FramedObject(const Wml::Frame3f& frame = Wml::Frame3f()) : m_frame(frame) {}
    Wml::Frame3f GetFrame() override { return m_frame; }
    void Translate(const Wml::Vector3f& v, bool relative) override
    {
        m_frame.SetOrigin(relative ? m_frame.Origin() + v : v);
    }
    void Rotate(const Wml::Matrix3f& m) override { m_frame.Rotate(m, true); }
    bool SupportsTool(const std::string& name) override { return name == "Translation3D" || name == "Rotation3D"; }

    Wml::Frame3f m_frame;
};

class PointHandle : public vrkui::GenericPointSceneObject, public vrkui::GenericPointSceneObjectTarget {
public:
    explicit PointHandle(const Wml::Vector3f& p) : GenericPointSceneObject(this), m_point(p) {}
    Wml::Vector3f GetPointPosition() override { return m_point; }
    void SetPointPosition(const Wml::Vector3f& v, bool relative) override { m_point = relative ? m_point + v : v; }

    Wml::Vector3f m_point;
};

class RecordingListener : public vrkui::SceneObjectListener {
public:
    void OnSceneObjectChanged(vrkui::SceneObject* object, vrkui::SceneObject* cause) override
    {
        calls.emplace_back(object, cause);
    }
    std::vector<std::pair<vrkui::SceneObject*, vrkui::SceneObject*>> calls;
};

inline Wml::Ray3f RayAlongZThrough(float x, float y) { return Wml::Ray3f(Wml::Vector3f(x, y, -10.0f), Wml::Vector3f::UNIT_Z); }

}  // namespace sotest
