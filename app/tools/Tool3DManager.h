// The 3D tools of one view: the tools by id (in the order they were added), the active tool
// and whether it is shown, the group of current targets, and the drag in progress. The active
// tool is drawn after the scene at a constant size on screen: in "tool space" one unit is one
// pixel at depth c, and the tool sits where its target's origin projects. Left presses on a
// handle capture the mouse; each drag step moves the targets and tells the action listeners.
//
// The manager neither owns its tools nor the camera; the view owns both.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "sceneobjects/ToolTargetGroup.h"
#include "shell/IInputEventListener.h"
#include "tools/ITool3D.h"
#include "tools/ITool3DListener.h"
#include "wml/Matrix3.h"

namespace Wml {
class ExtendedWmlCamera;
}

namespace vrkui {

class IToolActionEventListener;

// Tool space for one camera and target origin.
struct ToolSpace {
    bool valid = false;             // false when the target is not in front of the camera
    bool perspective = true;
    ToolViewport viewport;
    float depth = 1.0f;             // c: one tool unit is one pixel at this depth
    Wml::Vector3<float> position;   // the tool's centre in tool space
    Wml::Matrix3<float> orientation = Wml::Matrix3<float>::IDENTITY;  // world axes to tool-space axes
    Wml::Vector3<float> towardViewer = Wml::Vector3<float>::UNIT_Z;   // local space

    // From the camera's viewport, frustum and view; false (valid stays false) without a
    // usable viewport or with the target at or behind the eye.
    bool Compute(const Wml::ExtendedWmlCamera& camera, const Wml::Vector3<float>& targetOrigin);
    // The tool-space ray through a pixel (row from the bottom), as the camera's pick ray goes
    // through the same pixel.
    Wml::Ray3<float> PickRay(int x, int yFromBottom) const;
    // Tool space to the tool's local space.
    Wml::Ray3<float> ToLocal(const Wml::Ray3<float>& ray) const;
    // Loads the tool-space projection and the tool's model-view (translation, then orientation).
    void LoadMatrices() const;
};

class Tool3DManager : public IInputEventListener, public ITool3DListener {
public:
    Tool3DManager();
    ~Tool3DManager() override;
    Tool3DManager(const Tool3DManager&) = delete;
    Tool3DManager& operator=(const Tool3DManager&) = delete;

    void SetCamera(Wml::ExtendedWmlCamera* camera) { m_camera = camera; }
    Wml::ExtendedWmlCamera* GetCamera() const { return m_camera; }

    // Gives the tool the next process-wide id, points it at the target group, updates it and
    // listens to it. The tool must outlive the manager or be removed first.
    void AddTool(ITool3D* tool);
    void RemoveTool(ITool3D* tool);
    // Makes the tool with that name active (the first tool when none has it).
    void SelectTool(const std::string& name);
    // The next tool in id order that every target supports (see the .cpp for the details).
    void CycleTool();
    void Show(bool shown);
    // The active tool's target becomes the single selected object, or the group; then it
    // updates from it.
    void RefreshTarget();
    // Empties the group and refreshes.
    void ClearTargets();
    // The group the scene object manager fills from the selection.
    ToolTargetGroup& GetTargetGroup() { return m_group; }
    ITool3DTarget* GetCurrentTarget();

    ITool3D* GetActiveTool() const { return m_active; }
    bool IsShown() const { return m_shown; }
    bool IsDragging() const { return m_dragging; }
    const std::map<int, ITool3D*>& GetTools() const { return m_tools; }

    void AddToolActionListener(IToolActionEventListener* listener);
    void RemoveToolActionListener(IToolActionEventListener* listener);

    // The drawing-pass step: the active, shown tool at its target (nothing when the target is
    // behind the camera).
    void Render();
    // Frees the handle models of the current GL context (the view calls this before its
    // context goes).
    void ReleaseGL();
    // The tool space of the last Render or input event.
    const ToolSpace& GetToolSpace() const { return m_space; }

    int OnInputEvent(const InputEvent& event) override;
    void OnTargetsChanged() override;

private:
    // Points the active tool at the current target and updates it; a change of tool or
    // target during a drag ends the drag.
    void Activate(ITool3D* tool);
    void EndDragForChange();
    bool UpdateSpace();
    bool MakeRays(const InputEvent& event, ToolRays& rays);
    bool Supported(const ITool3D* tool);

    std::map<int, ITool3D*> m_tools;
    ITool3D* m_active = nullptr;
    bool m_shown = false;
    ToolTargetGroup m_group;
    bool m_dragging = false;
    bool m_ignoreUntilRelease = false;  // a drag ended early: swallow its events until release
    std::vector<ITool3DTarget*> m_dragTargets;  // the group's targets when the drag began
    std::vector<IToolActionEventListener*> m_listeners;
    Wml::ExtendedWmlCamera* m_camera = nullptr;
    ToolSpace m_space;
    ToolRays m_rays;
};

}  // namespace vrkui
