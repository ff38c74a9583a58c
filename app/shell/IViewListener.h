// Told whenever the camera of a view changed (moved, zoomed, resized, restored).
#pragma once

class IViewListener {
public:
    virtual ~IViewListener() = default;
    virtual void OnViewChanged() {}
};
