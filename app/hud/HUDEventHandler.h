// Observers of HUD items. An item keeps one list of HUDEventHandler pointers and delivers each
// notification to the handlers whose run-time type implements the interface concerned, so one
// object may implement several of these (the base is virtual for that reason).
#pragma once
#include "wml/Vector2.h"

namespace vrkui {

class HUDEventHandler {
public:
    virtual ~HUDEventHandler() = default;
};

class HUDButtonEventHandler : public virtual HUDEventHandler {
public:
    virtual void OnActivate() {}
    virtual void OnMouseDown(const Wml::Vector2f& position) {}
    virtual void OnDrag(const Wml::Vector2f& delta) {}
    virtual void OnMouseUp(const Wml::Vector2f& position) {}
};

class IHUDToolbarEventHandler : public virtual HUDEventHandler {
public:
    virtual void OnToolbarMoved() {}
    virtual void OnToolbarClosed() {}
};

class IHUDPopUpToolbarEventHandler : public virtual HUDEventHandler {
public:
    virtual void OnPopUpOpened() {}
    virtual void OnPopUpClosed() {}
};

}  // namespace vrkui
