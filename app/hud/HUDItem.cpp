/*
 * By default an item takes no presses, drags or crossings. Its position is its box. It keeps a
 * list of handlers without duplicates.
 */
#include "hud/HUDItem.h"

#include <algorithm>

namespace vrkui {

HUDItem::HUDItem(const std::string& name) : m_box(0.0f, 0.0f, 0.0f, 0.0f), m_name(name) {}

HUDItem::~HUDItem() = default;

HUDItem* HUDItem::MouseDown(const Wml::Vector2f&) { return nullptr; }

HUDItem* HUDItem::MouseDrag(const Wml::Vector2f&) { return nullptr; }

void HUDItem::MouseUp() {}

HUDItem* HUDItem::Cross(const Wml::Vector2f[2]) { return nullptr; }

// A relative move only translates the box.
void HUDItem::SetPosition(float x, float y, bool relative)
{
    if (relative) {
        Wml::Translate(m_box, x, y);
        return;
    }
    // Width and height are read before the box is replaced, so an absolute move keeps the item's
    // size.
    const float width = GetWidth(), height = GetHeight();
    m_box = Wml::AxisAlignedBox2f(x, x + width, y, y + height);
}

void HUDItem::AddEventHandler(HUDEventHandler* handler)
{
    // Null and duplicate handlers are ignored, so each handler is notified only once per event.
    if (handler && std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
        m_handlers.push_back(handler);
}

void HUDItem::RemoveEventHandler(HUDEventHandler* handler) { std::erase(m_handlers, handler); }

}  // namespace vrkui
