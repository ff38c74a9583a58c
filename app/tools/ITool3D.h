// A 3D manipulator drawn at its target and dragged with the left button. A tool works in
// its local space: tool units (one unit is half a pixel at the tool), axes parallel to the
// world's, the tool's centre at the origin. It keeps a copy of the target's frame, rebuilt
// by UpdateFromTarget; the target and the listeners are not owned.
#pragma once
#include <string>
#include <vector>

#include "wml/Frame3.h"
#include "wml/Ray3.h"

namespace vrkui {

class ITool3DTarget;
class ITool3DListener;

struct ToolViewport {
    int x = 0, y = 0, width = 0, height = 0;
};

// The pick rays of one drag step: in the world, and in the tool's local space.
struct ToolRays {
    Wml::Ray3<float> scene;
    Wml::Ray3<float> local;
};

// Where the step happened (pixel column, row from the bottom) and what it did.
struct ToolDragState {
    int x = 0;
    int y = 0;
    bool changedTarget = false;  // set by the tool when it moved or turned the target
};

class ITool3D {
public:
    explicit ITool3D(std::string name) : m_name(std::move(name)) {}

    // Draws the tool in its local space (the manager has set up the matrices).
    virtual void Render(const ToolViewport& viewport) = 0;
    // ray in the local space. On a hit the tool remembers the handle for the next drag.
    virtual bool HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) = 0;
    // begin: the press that starts a drag (nothing moves yet); later calls move the target.
    virtual void Drag(const ToolRays& rays, ToolDragState& state, const ToolViewport& viewport, bool begin) = 0;
    // Copies the target's frame; tools rebuild their handles from it.
    virtual void UpdateFromTarget();
    virtual ~ITool3D() = default;

    ITool3D(const ITool3D&) = delete;
    ITool3D& operator=(const ITool3D&) = delete;

    const std::string& GetName() const { return m_name; }
    void SetTarget(ITool3DTarget* target) { m_target = target; }
    ITool3DTarget* GetTarget() const { return m_target; }
    const Wml::Frame3<float>& GetFrame() const { return m_frame; }

    // The unit direction from the tool toward the viewer, in local space; the manager sets it
    // before every draw and pick (camera-facing handles use it).
    void SetViewDirection(const Wml::Vector3<float>& towardViewer);
    const Wml::Vector3<float>& GetViewDirection() const { return m_towardViewer; }

    // Listeners in registration order; adding one twice keeps one entry.
    void AddListener(ITool3DListener* listener);
    void RemoveListener(ITool3DListener* listener);

protected:
    // Refreshes the frame copy, then tells the listeners.
    void NotifyTargetsChanged();
    virtual void OnViewDirectionChanged() {}

    std::string m_name;
    ITool3DTarget* m_target = nullptr;
    Wml::Frame3<float> m_frame;
    Wml::Vector3<float> m_towardViewer = Wml::Vector3<float>::UNIT_Z;
    std::vector<ITool3DListener*> m_listeners;
};

}  // namespace vrkui
