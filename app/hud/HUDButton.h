// A HUD button showing an icon. Clickable buttons take mouse presses and drags; crossable
// buttons are activated by a stroke segment (or tap) passing through them.
#pragma once
#include "hud/HUDIcon.h"
#include "hud/HUDItem.h"

namespace vrkui {

class HUDButton : public HUDItem {
public:
    // Takes ownership of the icon. The creator sets the box afterwards.
    HUDButton(const std::string& name, HUDIcon* icon, bool clickable, bool crossable);
    ~HUDButton() override;

    void Render() override;
    HUDItem* MouseDown(const Wml::Vector2f& position) override;
    HUDItem* MouseDrag(const Wml::Vector2f& position) override;
    void MouseUp() override;
    HUDItem* Cross(const Wml::Vector2f segment[2]) override;

    bool IsClickable() const { return m_clickable; }
    bool IsCrossable() const { return m_crossable; }
    bool IsPressed() const { return m_pressed; }
    HUDIcon* GetIcon() const { return m_icon; }
    // Replaces (and deletes) the current icon.
    void SetIcon(HUDIcon* icon);

private:
    bool m_clickable;
    bool m_crossable;
    HUDIcon* m_icon;
    bool m_pressed = false;
    Wml::Vector2f m_lastPosition;
};

}  // namespace vrkui
