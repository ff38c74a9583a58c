// Told by a 3D tool after it moved or rotated its target.
#pragma once

namespace vrkui {

class ITool3DListener {
public:
    virtual ~ITool3DListener() = default;
    virtual void OnTargetsChanged() = 0;
};

}  // namespace vrkui
