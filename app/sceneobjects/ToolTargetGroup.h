// Several tool targets moved as one. The group's frame is computed from its targets on every
// call: identity axes at the origin for none, the target's own frame for one, identity axes at
// the average origin for several. Moves and rotations go to every target in order, and each
// target rotates about its own origin; an absolute move of several targets shifts them all so
// that their average origin lands on the point. Targets are not owned.
#pragma once
#include "sceneobjects/ITool3DTarget.h"

#include <vector>

namespace vrkui {

class ToolTargetGroup : public ITool3DTarget {
public:
    Wml::Frame3f GetFrame() override;
    void Translate(const Wml::Vector3f& v, bool relative) override;
    void Rotate(const Wml::Matrix3f& m) override;
    // True when every target supports the tool (also for an empty group).
    bool SupportsTool(const std::string& toolName) override;

    void AddTarget(ITool3DTarget* target) { m_targets.push_back(target); }
    void ClearTargets() { m_targets.clear(); }
    const std::vector<ITool3DTarget*>& GetTargets() const { return m_targets; }
    bool IsEmpty() const { return m_targets.empty(); }

private:
    std::vector<ITool3DTarget*> m_targets;
};

}  // namespace vrkui
