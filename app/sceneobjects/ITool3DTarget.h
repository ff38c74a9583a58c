// What the 3D manipulators move: anything with a frame that can be translated and rotated.
// Rotate turns the target about its own frame origin; Translate moves it by v (relative) or
// puts its frame origin at v (absolute).
#pragma once
#include "wml/Frame3.h"

#include <string>

namespace vrkui {

class ITool3DTarget {
public:
    virtual ~ITool3DTarget() = default;
    virtual Wml::Frame3f GetFrame() = 0;
    virtual void Translate(const Wml::Vector3f& v, bool relative) = 0;
    virtual void Rotate(const Wml::Matrix3f& m) = 0;
    // Whether the tool of this name ("Translation3D", "Rotation3D", ...) may act on the target.
    virtual bool SupportsTool(const std::string& toolName) = 0;
};

}  // namespace vrkui
