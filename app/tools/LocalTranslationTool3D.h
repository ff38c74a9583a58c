// "Translation3D": moves its target along one of the target frame's axes (drag an axis
// sphere) or in the plane facing the viewer (drag the centre). Handles in tool units: axis
// spheres of radius 15 at 75 along each axis, a picking-only centre sphere of radius 15 and
// a drawn-only camera-facing ring of radius 15.
#pragma once
#include "tools/ITool3D.h"
#include "tools/Shapes.h"

namespace vrkui {

class LocalTranslationTool3D : public ITool3D {
public:
    static constexpr const char* kName = "Translation3D";
    static constexpr float kAxisLength = 75.0f;
    static constexpr float kHandleRadius = 15.0f;
    static constexpr int kCentreHandle = 4;
    // Below this sine of the angle between the pick ray and an axis, the axis has no usable
    // closest point and the drag step is skipped.
    static constexpr float kMinAxisSine = 0.01f;

    LocalTranslationTool3D();

    void Render(const ToolViewport& viewport) override;
    bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) override;
    void Drag(const ToolRays& rays, ToolDragState& state, const ToolViewport& viewport, bool begin) override;
    void UpdateFromTarget() override;

    // 0..2 for an axis, kCentreHandle for the centre, -1 before any hit.
    int GetHitHandle() const { return m_hitHandle; }
    const Sphere& GetAxisSphere(int axis) const { return m_axisSpheres[axis]; }

    // The drag point the ray gives for a handle (world space): false when there is none.
    bool DragPoint(int handle, const Wml::Ray3<float>& sceneRay, Wml::Vector3<float>& point) const;

private:
    void OnViewDirectionChanged() override;

    Sphere m_axisSpheres[3];
    Sphere m_centreSphere;
    Circle m_facingCircle;
    int m_hitHandle = -1;
    Wml::Vector3<float> m_lastPoint = Wml::Vector3<float>::ZERO;
    bool m_haveLastPoint = false;  // false until a step of this drag found a point
};

}  // namespace vrkui
