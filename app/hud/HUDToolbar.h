// A row or column of HUD items with a close button that doubles as the drag handle.
#pragma once
#include "hud/HUDButton.h"

#include <vector>

namespace vrkui {

class HUDToolbar : public HUDItem {
public:
    enum Orientation { HORIZONTAL = 0, VERTICAL = 1 };

    HUDToolbar(const std::string& name, bool closable, int orientation);
    ~HUDToolbar() override;

    // Items are not owned.
    void AddItem(HUDItem* item);
    void ClearItems();
    // Lays the close button and items out again for the current orientation and minimum
    // extent, keeping the toolbar's minimum corner.
    void Relayout();

    void Render() override;
    HUDItem* MouseDown(const Wml::Vector2f& position) override;
    HUDItem* MouseDrag(const Wml::Vector2f& position) override;
    void MouseUp() override;
    HUDItem* Cross(const Wml::Vector2f segment[2]) override;
    void SetPosition(float x, float y, bool relative) override;

    HUDButton* GetCloseButton() const { return m_closeButton; }
    const std::vector<HUDItem*>& GetItems() const { return m_items; }
    bool IsClosable() const { return m_closable; }
    void SetClosable(bool closable) { m_closable = closable; }
    int GetOrientation() const { return m_orientation; }
    void SetOrientation(int orientation) { m_orientation = orientation; }
    float GetMinimumExtent() const { return m_minimumExtent; }
    void SetMinimumExtent(float extent) { m_minimumExtent = extent; }
    float GetSpacing() const { return m_spacing; }

    // Drags of the close button move the toolbar; activating it closes a closable toolbar.
    class CloseButtonEventHandler : public HUDButtonEventHandler {
    public:
        explicit CloseButtonEventHandler(HUDToolbar& toolbar) : m_toolbar(toolbar) {}
        void OnDrag(const Wml::Vector2f& delta) override;
        void OnActivate() override;

    private:
        HUDToolbar& m_toolbar;
    };

private:
    void PlaceCloseButton();
    void PlaceItem(HUDItem* item);
    void ComputeBounds();

    HUDButton* m_closeButton;
    bool m_closable;
    std::vector<HUDItem*> m_items;
    float m_spacing = 0.025f;
    int m_orientation;
    float m_minimumExtent = 0.0f;
    CloseButtonEventHandler m_closeHandler;
};

// Placement of a new item in a toolbar or pop-up with the given box. Horizontal: right of the
// box, top edges aligned, box unchanged. Vertical: the box grows downward by the item's height
// plus the spacing (and widens to the item), and the item goes to its new minimum corner.
void PlaceHUDItem(Wml::AxisAlignedBox2f& box, HUDItem* item, int orientation, float spacing);

}  // namespace vrkui
