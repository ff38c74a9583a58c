// Observer of one scene's changes. The scene manager sends these synchronously on the
// user-interface thread; every notification has an empty default, so a listener overrides
// only what it needs. The selection argument is the scene object manager's selection list,
// valid only during the call.
#pragma once
#include "wml/Frame3.h"

#include <vector>

namespace vrkui {
class SceneObject;
}

class IChangeListener {
public:
    using Selection = std::vector<vrkui::SceneObject*>;

    virtual ~IChangeListener() = default;

    // The content of the tree changed (node created, removed, re-parented).
    virtual void OnSceneChanged() {}
    // Strokes or suggestions changed.
    virtual void OnSketchChanged() {}
    // A command replaced the selection.
    virtual void OnSelectionChanged(const Selection& selection) {}
    // The selection changed by picking with the mouse or a tap.
    virtual void OnSelectionPicked(const Selection& selection) {}
    // Selected objects were moved, rotated or re-parameterised, or the cutting plane changed.
    virtual void OnSelectionModified(const Selection& selection) {}
    // Nodes were added to or removed from the tree.
    virtual void OnTreeStructureChanged() {}
    virtual void OnRedrawRequested() {}
    virtual void OnCuttingPlaneSet(const Wml::Frame3f& frame) {}
    virtual void OnCuttingPlaneCleared() {}
};
