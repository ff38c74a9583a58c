#include "sceneobjects/ToolTargetGroup.h"

namespace vrkui {

Wml::Frame3f ToolTargetGroup::GetFrame()
{
    if (m_targets.empty()) return Wml::Frame3f();
    if (m_targets.size() == 1) return m_targets.front()->GetFrame();
    Wml::Vector3f sum = Wml::Vector3f::ZERO;
    for (ITool3DTarget* target : m_targets) sum += target->GetFrame().Origin();
    return Wml::Frame3f(sum / float(m_targets.size()));
}

void ToolTargetGroup::Translate(const Wml::Vector3f& v, bool relative)
{
    // An absolute move places the group's origin, so the targets keep their spacing instead of
    // all landing on the same point.
    const Wml::Vector3f delta = relative || m_targets.size() < 2 ? v : v - GetFrame().Origin();
    const bool each = relative || m_targets.size() >= 2;
    for (ITool3DTarget* target : m_targets) target->Translate(delta, each);
}

void ToolTargetGroup::Rotate(const Wml::Matrix3f& m)
{
    for (ITool3DTarget* target : m_targets) target->Rotate(m);
}

bool ToolTargetGroup::SupportsTool(const std::string& toolName)
{
    for (ITool3DTarget* target : m_targets)
        if (!target->SupportsTool(toolName)) return false;
    return true;
}

}  // namespace vrkui
