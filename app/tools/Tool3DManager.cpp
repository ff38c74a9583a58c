/*
 * Places, draws and drags the active 3D tool of a view. ToolSpace::Compute turns the camera and
 * the target's origin into a pixel-scaled space where the tool lands on the target's pixel;
 * LoadMatrices loads that space for drawing, and PickRay with ToLocal turn a mouse position into a
 * ray in the tool's local axes. Tool3DManager keeps the tools by id, the active tool and the
 * target group, and Activate repoints the active tool at the current target. OnInputEvent runs
 * drags: a press that hits the tool captures, each drag step goes to the tool and then to the
 * action listeners, and an early-ended drag swallows its events until a release or a new press.
 */
#include "tools/Tool3DManager.h"

#include <GL/gl.h>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "tools/IToolActionEventListener.h"
#include "tools/ShapeDisplayLists.h"
#include "wml/ExtendedWmlCamera.h"

namespace vrkui {

namespace {

// Shared by every manager in the process; pre-increment in AddTool makes the first id 1, and
// rising ids keep the map in the order tools were added.
std::atomic<int> g_nextToolId{0};

// Column-major 4x4 product m * (x, y, z, 1).
Wml::Vector3<float> Transform(const float m[16], const Wml::Vector3<float>& p, float& w)
{
    // The bottom row gives the homogeneous w that the caller divides by.
    w = m[3] * p.X() + m[7] * p.Y() + m[11] * p.Z() + m[15];
    return {m[0] * p.X() + m[4] * p.Y() + m[8] * p.Z() + m[12], m[1] * p.X() + m[5] * p.Y() + m[9] * p.Z() + m[13],
            m[2] * p.X() + m[6] * p.Y() + m[10] * p.Z() + m[14]};
}

}  // namespace

bool ToolSpace::Compute(const Wml::ExtendedWmlCamera& camera, const Wml::Vector3<float>& targetOrigin)
{
    valid = false;
    camera.GetViewPort(viewport.x, viewport.y, viewport.width, viewport.height);
    if (viewport.width <= 0 || viewport.height <= 0) return false;
    perspective = camera.GetUsePerspective();
    // The distance at which one unit spans one pixel: with a height of 600 and a field of view of
    // 90, c = 300 / tan(45°) = 300.
    depth = 0.5f * float(viewport.height) / std::tan(0.5f * camera.GetFieldOfView() * Wml::Math<float>::DEG_TO_RAD);
    // The rows are -left, up and -direction, so this maps a world vector to its right, up and
    // backward components.
    orientation = Wml::Matrix3<float>(-camera.GetLeft(), camera.GetUp(), -camera.GetDirection(), false);

    float view[16], projection[16], w = 1.0f;
    camera.GetViewMatrix(view);
    camera.GetProjectionMatrix(projection);
    const Wml::Vector3<float> eye = Transform(view, targetOrigin, w);
    // A target at or behind the eye would project mirrored: no tool.
    if (!(eye.Z() < 0.0f)) return false;
    const Wml::Vector3<float> clip = Transform(projection, eye, w);
    // Written as !(w > 0) so that a NaN w is rejected too.
    if (!(w > 0.0f)) return false;
    // Pixel offsets of the projected origin from the viewport's centre.
    const float sx = clip.X() / w * 0.5f * float(viewport.width);
    const float sy = clip.Y() / w * 0.5f * float(viewport.height);
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    Wml::Vector3<float> eyeToward;
    if (perspective) {
        const Wml::Vector3<float> nearPoint(sx, sy, -depth);
        Wml::Vector3<float> d = nearPoint;
        d.Normalize();
        // Pushed one more depth along the same eye ray, so the tool still projects onto the
        // target's pixel.
        position = nearPoint + d * depth;
        eyeToward = -d;
    } else {
        // The orthographic volume spans twice the viewport (see LoadMatrices), so one unit is half
        // a pixel and offsets are doubled; z = -1.5c lies between the near plane c and the far
        // plane 20c.
        position = Wml::Vector3<float>(2.0f * sx, 2.0f * sy, -depth) + Wml::Vector3<float>(0.0f, 0.0f, -0.5f * depth);
        eyeToward = Wml::Vector3<float>::UNIT_Z;
    }
    // The transpose undoes orientation, so the eye-space direction comes back in the axes that
    // orientation maps from.
    towardViewer = orientation.TransposeTimesVector(eyeToward);
    valid = true;
    return true;
}

Wml::Ray3<float> ToolSpace::PickRay(int x, int yFromBottom) const
{
    // The camera's pick ray maps pixel column x to x - w/2 and row y (from the bottom) to
    // y + 1 - h/2 from the centre; the tool ray goes through the same spot.
    const float sx = float(x) - 0.5f * float(viewport.width);
    const float sy = float(yFromBottom + 1) - 0.5f * float(viewport.height);
    if (perspective) {
        Wml::Vector3<float> d(sx, sy, -depth);
        d.Normalize();
        return {Wml::Vector3<float>::ZERO, d};
    }
    // Offsets are doubled to match the orthographic scale used in Compute.
    return {Wml::Vector3<float>(2.0f * sx, 2.0f * sy, 0.0f), -Wml::Vector3<float>::UNIT_Z};
}

Wml::Ray3<float> ToolSpace::ToLocal(const Wml::Ray3<float>& ray) const
{
    // Undoes LoadMatrices' model-view: first the translation, then the rotation, through its
    // transpose.
    return {orientation.TransposeTimesVector(ray.Origin - position), orientation.TransposeTimesVector(ray.Direction)};
}

void ToolSpace::LoadMatrices() const
{
    const double a = 0.5 * viewport.width, b = 0.5 * viewport.height, c = depth;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // At the near plane c the half-extents are a and b, so one unit there is one pixel.
    if (perspective) glFrustum(-a, a, -b, b, c, 20.0 * c);
    else glOrtho(-2.0 * a, 2.0 * a, -2.0 * b, 2.0 * b, c, 20.0 * c);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(position.X(), position.Y(), position.Z());
    const Wml::Matrix3<float>& m = orientation;
    // Filled column by column, so GL receives orientation itself; the model-view is
    // translate(position) times orientation.
    const float g[16] = {m(0, 0), m(1, 0), m(2, 0), 0.0f, m(0, 1), m(1, 1), m(2, 1), 0.0f,
                         m(0, 2), m(1, 2), m(2, 2), 0.0f, 0.0f,    0.0f,    0.0f,    1.0f};
    glMultMatrixf(g);
}

Tool3DManager::Tool3DManager() = default;
Tool3DManager::~Tool3DManager() = default;

void Tool3DManager::AddTool(ITool3D* tool)
{
    // Null and already-added tools are ignored.
    if (!tool) return;
    for (const auto& [id, existing] : m_tools)
        if (existing == tool) return;
    m_tools.emplace(++g_nextToolId, tool);
    tool->SetTarget(&m_group);
    tool->UpdateFromTarget();
    tool->AddListener(this);
}

void Tool3DManager::RemoveTool(ITool3D* tool)
{
    for (auto it = m_tools.begin(); it != m_tools.end(); ++it) {
        if (it->second != tool) continue;
        // Removing the active tool mid-drag ends the drag first, so the rest of that gesture is
        // swallowed.
        if (m_active == tool) {
            if (m_dragging) EndDragForChange();
            m_active = nullptr;
        }
        tool->RemoveListener(this);
        m_tools.erase(it);
        return;
    }
}

ITool3DTarget* Tool3DManager::GetCurrentTarget()
{
    const auto& targets = m_group.GetTargets();
    // An empty group and one with several targets both give the group.
    return targets.size() == 1 ? targets.front() : &m_group;
}

bool Tool3DManager::Supported(const ITool3D* tool) { return m_group.SupportsTool(tool->GetName()); }

void Tool3DManager::EndDragForChange()
{
    m_dragging = false;
    // Keeps the remaining drag events of this gesture away from other listeners.
    m_ignoreUntilRelease = true;
}

void Tool3DManager::Activate(ITool3D* tool)
{
    if (!tool) return;
    ITool3DTarget* target = GetCurrentTarget();
    // A drag survives only if both the tool and its target stay the same.
    if (m_dragging && (tool != m_active || tool->GetTarget() != target)) EndDragForChange();
    m_active = tool;
    tool->SetTarget(target);
    tool->UpdateFromTarget();
}

void Tool3DManager::SelectTool(const std::string& name)
{
    if (m_tools.empty()) return;
    // Falls back to the lowest id when no tool has the name.
    ITool3D* chosen = m_tools.begin()->second;
    for (const auto& [id, tool] : m_tools)
        if (tool->GetName() == name) {
            chosen = tool;
            break;
        }
    Activate(chosen);
}

// Without an active tool the first one. Otherwise the tools after the active one in id order,
// wrapping around; with targets, only a tool that every target supports. When no other tool
// fits, the active one stays if it is supported, else the first tool is taken.
void Tool3DManager::CycleTool()
{
    if (m_tools.empty()) return;
    ITool3D* first = m_tools.begin()->second;
    if (!m_active) {
        Activate(first);
        return;
    }
    std::vector<ITool3D*> order;
    for (const auto& [id, tool] : m_tools) order.push_back(tool);
    const size_t at = size_t(std::find(order.begin(), order.end(), m_active) - order.begin());
    const bool haveTargets = !m_group.GetTargets().empty();
    ITool3D* next = nullptr;
    for (size_t step = 1; step < order.size() && !next; ++step) {
        ITool3D* candidate = order[(at + step) % order.size()];
        // With tools A, B, C and B active, C is tried first, then A.
        if (!haveTargets || Supported(candidate)) next = candidate;
    }
    // Reached when no other tool fits, or when there is only one tool.
    if (!next) next = Supported(m_active) ? m_active : first;
    Activate(next);
}

void Tool3DManager::Show(bool shown)
{
    if (!shown && m_dragging) EndDragForChange();
    m_shown = shown;
    if (!m_active) return;
    // A tool that the new targets do not support is replaced by the next one that fits.
    if (!Supported(m_active)) CycleTool();
    else Activate(m_active);
}

void Tool3DManager::RefreshTarget()
{
    if (m_dragging) {
        // The drag goes on only while its targets stay the same.
        const auto& targets = m_group.GetTargets();
        // Compares the vectors element by element, so the same targets in a different order also
        // end the drag.
        if (m_dragTargets != targets) EndDragForChange();
    }
    if (m_active) Activate(m_active);
}

void Tool3DManager::ClearTargets()
{
    m_group.ClearTargets();
    RefreshTarget();
}

void Tool3DManager::OnTargetsChanged() { RefreshTarget(); }

void Tool3DManager::AddToolActionListener(IToolActionEventListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void Tool3DManager::RemoveToolActionListener(IToolActionEventListener* listener)
{
    // Erase-remove; a listener that is not present changes nothing.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool Tool3DManager::UpdateSpace()
{
    if (!m_active || !m_camera) return false;
    // The frame's origin is read only after the tool has updated from its target.
    m_active->UpdateFromTarget();
    // The view direction is left unchanged when the target is behind the eye or the viewport is
    // empty.
    if (!m_space.Compute(*m_camera, m_active->GetFrame().Origin())) return false;
    m_active->SetViewDirection(m_space.towardViewer);
    return true;
}

void Tool3DManager::Render()
{
    if (!m_active || !m_shown || !UpdateSpace()) return;
    glMatrixMode(GL_PROJECTION);
    // Both stacks are pushed so the scene's matrices come back after the tool is drawn.
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    m_space.LoadMatrices();
    m_active->Render(m_space.viewport);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void Tool3DManager::ReleaseGL() { ShapeDisplayLists::ReleaseCurrent(); }

bool Tool3DManager::MakeRays(const InputEvent& event, ToolRays& rays)
{
    if (!UpdateSpace()) return false;
    // The event row counts from the bottom here; the camera gets the row flipped to count from the
    // top.
    rays.local = m_space.ToLocal(m_space.PickRay(event.x, event.y));
    const ToolViewport& v = m_space.viewport;
    return m_camera->GetPickRay(event.x, v.height - 1 - event.y, v.width, v.height, rays.scene.Origin,
                                rays.scene.Direction);
}

int Tool3DManager::OnInputEvent(const InputEvent& event)
{
    // A new press means the release of the ended drag went elsewhere.
    if (m_ignoreUntilRelease && event.IsLeftPress()) m_ignoreUntilRelease = false;
    if (m_ignoreUntilRelease) {
        if (event.IsLeftRelease()) {
            m_ignoreUntilRelease = false;
            // The swallowed release is still reported as a release, so the capture taken on the
            // press is let go.
            return INPUT_RELEASE;
        }
        return event.IsLeftDrag() ? INPUT_CONSUME : INPUT_PASS;
    }
    if (event.IsLeftPress()) {
        if (!m_active || !m_shown) return INPUT_PASS;
        ToolRays rays;
        if (!MakeRays(event, rays)) return INPUT_PASS;
        Wml::Vector3<float> point;
        float t = 0.0f;
        // Hit-testing happens in local space only; a miss lets the press go to other listeners.
        if (!m_active->HitTest(rays.local, point, t)) return INPUT_PASS;
        ToolDragState state{event.x, event.y, false};
        // true marks the first step of the drag.
        m_active->Drag(rays, state, m_space.viewport, true);
        m_dragging = true;
        // This snapshot is what RefreshTarget compares against.
        m_dragTargets = m_group.GetTargets();
        return INPUT_CAPTURE;
    }
    if (event.IsLeftDrag() && m_dragging) {
        ToolRays rays;
        if (MakeRays(event, rays)) {
            ToolDragState state{event.x, event.y, false};
            m_active->Drag(rays, state, m_space.viewport, false);
            // Copy: a listener may add or remove listeners while it is told.
            const std::vector<IToolActionEventListener*> listeners = m_listeners;
            for (IToolActionEventListener* listener : listeners) listener->OnToolAction();
        }
        // Drag steps are consumed even when the rays cannot be built.
        return INPUT_CONSUME;
    }
    if (event.IsLeftRelease() && m_dragging) {
        m_dragging = false;
        return INPUT_RELEASE;
    }
    return INPUT_PASS;
}

}  // namespace vrkui
