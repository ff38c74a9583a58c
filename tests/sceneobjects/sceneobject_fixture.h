// Stand-ins for scene object tests: an object with a frame that the tools can move, a point
// handle that is its own target, and a listener that records what it was told.
#pragma once
#include "sceneobjects/GenericParameter.h"
#include "sceneobjects/GenericPointSceneObject.h"
#include "sceneobjects/SceneObject.h"

#include <cfloat>

#include <string>
#include <utility>
#include <vector>

namespace sotest {

// The frame lives in the public m_frame so tests can read where tool moves put it; both
// Translation3D and Rotation3D are accepted.
class FramedObject : public vrkui::SceneObject {
public:
    explicit FramedObject(const Wml::Frame3f& frame = Wml::Frame3f()) : m_frame(frame) {}
    Wml::Frame3f GetFrame() override { return m_frame; }
    void Translate(const Wml::Vector3f& v, bool relative) override
    {
        // Relative moves add to the origin and absolute ones replace it; the axes are kept either
        // way.
        m_frame.SetOrigin(relative ? m_frame.Origin() + v : v);
    }
    // In the group test this turn leaves the origin where it was.
    void Rotate(const Wml::Matrix3f& m) override { m_frame.Rotate(m, true); }
    bool SupportsTool(const std::string& name) override { return name == "Translation3D" || name == "Rotation3D"; }

    Wml::Frame3f m_frame;
};

// The point object is built with this object as its own target, so reads and moves of the point go
// through GetPointPosition and SetPointPosition on m_point.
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
        // Each notification is kept as an (object, cause) pair, in call order.
        calls.emplace_back(object, cause);
    }
    std::vector<std::pair<vrkui::SceneObject*, vrkui::SceneObject*>> calls;
};

// A float or int held by the parameter itself, with a chosen range.
class HeldFloat : public vrkui::GenericFloatParameter {
public:
    // The default lower bound FLT_MIN is the smallest positive float, not the most negative one,
    // so the default range excludes zero and negatives.
    HeldFloat(const std::string& name, float value, float lo = FLT_MIN, float hi = FLT_MAX)
        : GenericFloatParameter(name, value), m_held(value), m_lo(lo), m_hi(hi) {}
    // The comma operator sets both bounds in one statement.
    void GetRange(float& lo, float& hi) override { lo = m_lo, hi = m_hi; }
    void ApplyValue(float v) override { m_held = v; }
    float ReadValue() override { return m_held; }
    float m_held, m_lo, m_hi;
};

class HeldInt : public vrkui::GenericIntegerParameter {
public:
    HeldInt(const std::string& name, int value, int lo, int hi) : GenericIntegerParameter(name, value), m_held(value), m_lo(lo), m_hi(hi) {}
    void GetRange(int& lo, int& hi) override { lo = m_lo, hi = m_hi; }
    void ApplyValue(int v) override { m_held = v; }
    int ReadValue() override { return m_held; }
    int m_held, m_lo, m_hi;
};

// The ray starts at z = -10 and runs along +z, so a point at depth z is reached at t = z + 10; for
// example, z = 1 gives t = 11.
inline Wml::Ray3f RayAlongZThrough(float x, float y) { return Wml::Ray3f(Wml::Vector3f(x, y, -10.0f), Wml::Vector3f::UNIT_Z); }

}  // namespace sotest
