// Told by the tool manager after each drag step of a tool changed the targets (the scene
// manager answers with OnSelectionModified).
#pragma once

namespace vrkui {

class IToolActionEventListener {
public:
    virtual ~IToolActionEventListener() = default;
    virtual void OnToolAction() = 0;
};

}  // namespace vrkui
