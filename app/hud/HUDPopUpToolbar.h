// A HUD list that shows its selected item while closed and every item while open, with an
// arrow button under it that opens and closes it (tap, or a flick down to open, up to close).
#pragma once
#include "hud/HUDButton.h"

#include <vector>

namespace vrkui {

class HUDPopUpToolbar;

// Handler of one arrow button of a pop-up.
class HUDPopUpOpenCloseButtonHandler : public HUDButtonEventHandler {
public:
    explicit HUDPopUpOpenCloseButtonHandler(HUDPopUpToolbar& popUp) : m_popUp(popUp) {}
    void OnMouseDown(const Wml::Vector2f& position) override;
    void OnMouseUp(const Wml::Vector2f& position) override;
    void OnActivate() override;

private:
    Wml::Vector2f m_pressPosition;
    HUDPopUpToolbar& m_popUp;
};

class HUDPopUpToolbar : public HUDItem {
public:
    enum Orientation { HORIZONTAL = 0, VERTICAL = 1 };

    HUDPopUpToolbar(const std::string& name, int orientation);
    ~HUDPopUpToolbar() override;

    // Items are not owned. The first item added becomes the selected one.
    void AddItem(HUDItem* item);
    void Select(int index);
    void Open();
    void Close();

    void Render() override;
    HUDItem* MouseDown(const Wml::Vector2f& position) override;
    HUDItem* MouseDrag(const Wml::Vector2f& position) override;
    void MouseUp() override;
    HUDItem* Cross(const Wml::Vector2f segment[2]) override;
    void SetPosition(float x, float y, bool relative) override;

    bool IsOpen() const { return m_open; }
    int GetSelected() const { return m_selected; }
    const std::vector<HUDItem*>& GetItems() const { return m_items; }
    int GetOrientation() const { return m_orientation; }
    float GetSpacing() const { return m_spacing; }
    HUDButton* GetDownArrow() const { return m_downArrow; }
    HUDButton* GetUpArrow() const { return m_upArrow; }
    // The arrow shown now: up while open, down while closed.
    HUDButton* GetCurrentArrow() const { return m_open ? m_upArrow : m_downArrow; }

private:
    void ComputeBounds();
    void Layout();

    bool m_open = false;
    int m_selected = -1;
    std::vector<HUDItem*> m_items;
    float m_spacing = 0.025f;
    int m_orientation;
    HUDButton* m_downArrow;
    HUDButton* m_upArrow;
    HUDPopUpOpenCloseButtonHandler m_downHandler;
    HUDPopUpOpenCloseButtonHandler m_upHandler;
};

}  // namespace vrkui
