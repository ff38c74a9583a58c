/*
 * Base behaviour shared by every 3D tool: a copy of the target's frame, the unit direction toward
 * the viewer, and a listener list without duplicates that is told after each frame refresh.
 */
#include "tools/ITool3D.h"

#include <algorithm>

#include "sceneobjects/ITool3DTarget.h"
#include "tools/ITool3DListener.h"

namespace vrkui {

void ITool3D::UpdateFromTarget() { m_frame = m_target ? m_target->GetFrame() : Wml::Frame3<float>(); }

void ITool3D::SetViewDirection(const Wml::Vector3<float>& towardViewer)
{
    Wml::Vector3<float> d = towardViewer;
    // A zero vector is ignored, and an unchanged direction skips OnViewDirectionChanged, so
    // subclasses reorient their camera-facing handles only on a real change.
    if (d.Normalize() == 0.0f || d == m_towardViewer) return;
    m_towardViewer = d;
    OnViewDirectionChanged();
}

void ITool3D::AddListener(ITool3DListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void ITool3D::RemoveListener(ITool3DListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void ITool3D::NotifyTargetsChanged()
{
    UpdateFromTarget();
    // Copy: a listener may add or remove listeners while it is told.
    const std::vector<ITool3DListener*> listeners = m_listeners;
    for (ITool3DListener* listener : listeners) listener->OnTargetsChanged();
}

}  // namespace vrkui
