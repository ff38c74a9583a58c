// The 3D tools of surface patches. Each acts on its target when that is a surface patch
// object and does its dragging on the surface: the mouse's pick ray is cast against the
// scene's field (iso-value 0.5, 10 search steps) and the hit point is used.
// - "SurfacePatchTransform": move handle (part 0), rotation ring (part 1), resize handle (part 2).
// - "SurfacePatchDeform": a sphere per deformation handle; dragging one deforms the texture.
// - "SurfaceVectorEditing": a sphere per control point of a surface line.
// Handles are placed in tool units (one unit is about a pixel); positions on the surface are
// brought into the tool's local space with the camera's scale at the target.
#pragma once
#include <vector>

#include "tools/ITool3D.h"
#include "tools/Shapes.h"

namespace Wml {
class ExtendedWmlCamera;
}
namespace vrkimplicit {
class ScalarField;
}

namespace vrkui_tex {

class SurfacePatchSceneObject;

// What all three share: the field, the camera, the target as a patch, surface hits and the
// world-to-local scale.
class SurfaceToolBase : public vrkui::ITool3D {
public:
    static constexpr float kHandleRadius = 15.0f;

    explicit SurfaceToolBase(std::string name) : ITool3D(std::move(name)) {}
    void SetField(vrkimplicit::ScalarField* field) { m_field = field; }
    void SetCamera(const Wml::ExtendedWmlCamera* camera) { m_camera = camera; }

protected:
    SurfacePatchSceneObject* Patch() const;
    // The field's surface along a world ray.
    bool SurfaceHit(const Wml::Ray3<float>& ray, Wml::Vector3<float>& hit) const;
    // Tool units per world unit at the target (0 when the camera cannot tell).
    float LocalScale() const;
    Wml::Vector3<float> ToLocal(const Wml::Vector3<float>& world) const;
    // Picks the closest of the spheres; -1 for none.
    static int PickSphere(const std::vector<vrkui::Sphere>& spheres, const Wml::Ray3<float>& ray,
                          Wml::Vector3<float>& point, float& t);

    vrkimplicit::ScalarField* m_field = nullptr;
    const Wml::ExtendedWmlCamera* m_camera = nullptr;
};

class SurfacePatchTransformTool : public SurfaceToolBase {
public:
    static constexpr const char* kName = "SurfacePatchTransform";
    static constexpr float kRingRadius = 75.0f;
    static constexpr int kMovePart = 0, kRingPart = 1, kResizePart = 2;

    SurfacePatchTransformTool();

    void Render(const vrkui::ToolViewport& viewport) override;
    bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) override;
    void Drag(const vrkui::ToolRays& rays, vrkui::ToolDragState& state, const vrkui::ToolViewport& viewport,
              bool begin) override;
    void UpdateFromTarget() override;

    int GetPickedPart() const { return m_part; }
    // The resize handle's direction in the patch plane: normalised (second axis - first axis) / 2.
    Wml::Vector3<float> ResizeDirection() const;

private:
    vrkui::Sphere m_move;
    vrkui::Circle m_ring;
    vrkui::Sphere m_resize;
    vrkui::Chevron m_chevron;
    int m_part = -1;
    bool m_haveLast = false;
    Wml::Vector3<float> m_lastPoint = Wml::Vector3<float>::ZERO;
    float m_lastAlong = 0.0f;
};

class SurfacePatchDeformTool : public SurfaceToolBase {
public:
    static constexpr const char* kName = "SurfacePatchDeform";

    SurfacePatchDeformTool() : SurfaceToolBase(kName) {}

    void Render(const vrkui::ToolViewport& viewport) override;
    bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) override;
    void Drag(const vrkui::ToolRays& rays, vrkui::ToolDragState& state, const vrkui::ToolViewport& viewport,
              bool begin) override;

    int GetSelectedHandle() const { return m_selected; }

private:
    std::vector<vrkui::Sphere> HandleSpheres() const;
    int m_selected = -1;
};

class SurfaceVectorEditingTool : public SurfaceToolBase {
public:
    static constexpr const char* kName = "SurfaceVectorEditing";

    SurfaceVectorEditingTool() : SurfaceToolBase(kName) {}

    void Render(const vrkui::ToolViewport& viewport) override;
    bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) override;
    void Drag(const vrkui::ToolRays& rays, vrkui::ToolDragState& state, const vrkui::ToolViewport& viewport,
              bool begin) override;

    int GetSelectedPoint() const { return m_selected; }

private:
    std::vector<vrkui::Sphere> PointSpheres() const;
    int m_selected = -1;
};

}  // namespace vrkui_tex
