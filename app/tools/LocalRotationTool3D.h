// "Rotation3D": turns its target about its own origin. Three rings of radius 200 (tool units),
// each normal to one axis of the target frame, turn about that axis; the camera-facing ring
// turns freely like a trackball. An occluding sphere of radius 200 hides the rings' far halves.
#pragma once
#include "tools/ITool3D.h"
#include "tools/Shapes.h"

namespace vrkui {

class LocalRotationTool3D : public ITool3D {
public:
    static constexpr const char* kName = "Rotation3D";
    static constexpr float kRadius = 200.0f;
    static constexpr int kFacingHandle = 4;
    // The camera-facing ring wins a pick only when it is this much nearer than the best axis ring.
    static constexpr float kFacingPreference = 40.0f;
    // Steps that turn by less than this (radians) are skipped.
    static constexpr float kMinStepAngle = 1e-6f;

    LocalRotationTool3D();

    void Render(const ToolViewport& viewport) override;
    bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) override;
    void Drag(const ToolRays& rays, ToolDragState& state, const ToolViewport& viewport, bool begin) override;
    void UpdateFromTarget() override;

    // 0..2 for an axis ring, kFacingHandle for the camera-facing ring (also the start value).
    int GetHitHandle() const { return m_hitHandle; }
    const Circle& GetAxisCircle(int axis) const { return m_axisCircles[axis]; }
    const Circle& GetFacingCircle() const { return m_facingCircle; }

private:
    void OnViewDirectionChanged() override;
    // The point of the sphere the local ray meets, or the sphere point nearest the ray.
    Wml::Vector3<float> SpherePoint(const Wml::Ray3<float>& ray) const;
    // The sphere point projected onto ring `axis` at the same angle; false at the ring's poles.
    bool RingPoint(int axis, const Wml::Vector3<float>& onSphere, Wml::Vector3<float>& point) const;
    void TurnTarget(const Wml::Vector3<float>& axis, float angle, ToolDragState& state);

    Circle m_axisCircles[3];
    Sphere m_occluder;
    Circle m_facingCircle;
    int m_hitHandle = kFacingHandle;
    Wml::Vector3<float> m_lastPoint = Wml::Vector3<float>::ZERO;
    bool m_haveLastPoint = false;
};

}  // namespace vrkui
