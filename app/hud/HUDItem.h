// Base of every HUD widget. Positions and boxes are in HUD space: x from minus to plus the
// view's aspect ratio, y from -1 (bottom) to +1 (top).
#pragma once
#include "hud/HUDEventHandler.h"
#include "wml/AxisAlignedBox2.h"
#include "wml/Vector2.h"

#include <string>
#include <vector>

namespace vrkui {

class HUDItem {
public:
    enum Anchor { ANCHOR_NONE = 0, ANCHOR_LEFT = 1, ANCHOR_RIGHT = 2, ANCHOR_BOTTOM = 3 };

    explicit HUDItem(const std::string& name);
    virtual ~HUDItem();
    HUDItem(const HUDItem&) = delete;
    HUDItem& operator=(const HUDItem&) = delete;

    virtual void Render() = 0;
    // The item that takes the press, or null.
    virtual HUDItem* MouseDown(const Wml::Vector2f& position);
    // Non-null while the drag is accepted.
    virtual HUDItem* MouseDrag(const Wml::Vector2f& position);
    virtual void MouseUp();
    // A stroke segment (segment[0] to segment[1]; equal ends for a tap); the activated item or null.
    virtual HUDItem* Cross(const Wml::Vector2f segment[2]);
    // Relative: translate the box by (x, y); absolute: move its minimum corner to (x, y).
    virtual void SetPosition(float x, float y, bool relative);

    // Handlers are not owned and must outlive the item (or be removed first). They are told
    // in the order they were added, each once.
    void AddEventHandler(HUDEventHandler* handler);
    void RemoveEventHandler(HUDEventHandler* handler);

    const std::string& GetName() const { return m_name; }
    const Wml::AxisAlignedBox2f& GetBox() const { return m_box; }
    void SetBox(const Wml::AxisAlignedBox2f& box) { m_box = box; }
    float GetWidth() const { return m_box.Max[0] - m_box.Min[0]; }
    float GetHeight() const { return m_box.Max[1] - m_box.Min[1]; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    int GetAnchor() const { return m_anchor; }
    void SetAnchor(int anchor) { m_anchor = anchor; }

protected:
    // Calls f on every handler implementing Interface, in the order they were added. The list
    // is copied first, so a handler may add or remove handlers while being notified.
    template <class Interface, class F>
    void Notify(F f)
    {
        const std::vector<HUDEventHandler*> handlers = m_handlers;
        for (HUDEventHandler* h : handlers)
            if (auto* target = dynamic_cast<Interface*>(h)) f(*target);
    }

    Wml::AxisAlignedBox2f m_box;

private:
    std::string m_name;
    std::vector<HUDEventHandler*> m_handlers;
    bool m_visible = true;
    int m_anchor = ANCHOR_NONE;
};

}  // namespace vrkui
