/*
 * A toolbar owns a close button that moves the whole toolbar when dragged and hides it when
 * activated. It holds items it does not own, placed one after another by PlaceHUDItem. Its box is
 * the union of the close button's box and the items' boxes. SetPosition moves everything by one
 * offset. Moves and closes are reported to IHUDToolbarEventHandler handlers.
 */
#include "hud/HUDToolbar.h"

#include "hud/HUDIconDirectory.h"

namespace vrkui {

void PlaceHUDItem(Wml::AxisAlignedBox2f& box, HUDItem* item, int orientation, float spacing)
{
    const float width = item->GetWidth(), height = item->GetHeight();
    if (orientation == HUDToolbar::HORIZONTAL) {
        // Horizontal: the item goes to the right of the box with its top aligned to the box top.
        // The box itself is left for the caller to recompute.
        item->SetPosition(box.Max[0] + spacing, box.Max[1] - height, false);
        return;
    }
    // Vertical: the box is widened to the item's width and lowered by the item's height plus the
    // spacing, and the item fills the new bottom. For example, with the bottom at -0.05, height
    // 0.1 and spacing 0.025, the new bottom is -0.175.
    if (box.Max[0] - box.Min[0] < width) box.Max[0] = box.Min[0] + width;
    box.Min[1] -= height + spacing;
    item->SetPosition(box.Min[0], box.Min[1], false);
}

HUDToolbar::HUDToolbar(const std::string& name, bool closable, int orientation)
    : HUDItem(name), m_closable(closable), m_orientation(orientation), m_closeHandler(*this)
{
    // The close button is clickable for drags and crossable for closing.
    m_closeButton = new HUDButton(name + "CloseButton", new HUDFileIcon(HUDIconPath("closeX.png")), true, true);
    PlaceCloseButton();
    ComputeBounds();
    m_closeButton->AddEventHandler(&m_closeHandler);
}

HUDToolbar::~HUDToolbar() { delete m_closeButton; }

void HUDToolbar::PlaceCloseButton()
{
    // The close button is 0.05 square near the origin: centred on x = 0 and hanging below y = 0
    // when horizontal, centred on y = 0 when vertical.
    if (m_orientation == HORIZONTAL)
        m_closeButton->SetBox(Wml::AxisAlignedBox2f(-0.025f, 0.025f, -0.05f, 0.0f));
    else
        m_closeButton->SetBox(Wml::AxisAlignedBox2f(0.0f, 0.05f, -0.025f, 0.025f));
}

void HUDToolbar::ComputeBounds()
{
    m_box = m_closeButton->GetBox();
    const float closeWidth = m_closeButton->GetWidth();
    // When horizontal, the bottom is lowered by the shortfall. For example, a minimum of 0.1 and a
    // close width of 0.05 move the bottom 0.05 further down.
    if (m_orientation == HORIZONTAL && closeWidth < m_minimumExtent) m_box.Min[1] -= m_minimumExtent - closeWidth;
    for (HUDItem* item : m_items) m_box = Wml::Union(m_box, item->GetBox());
}

void HUDToolbar::PlaceItem(HUDItem* item) { PlaceHUDItem(m_box, item, m_orientation, m_spacing); }

void HUDToolbar::AddItem(HUDItem* item)
{
    if (!item) return;
    m_items.push_back(item);
    PlaceItem(item);
    ComputeBounds();
}

void HUDToolbar::ClearItems()
{
    // The items are only forgotten, not deleted.
    m_items.clear();
    ComputeBounds();
}

void HUDToolbar::Relayout()
{
    // The corner is kept so that the toolbar, rebuilt around the origin, returns to where it was.
    const Wml::Vector2f corner = m_box.GetMin();
    std::vector<HUDItem*> items;
    // Swapping empties the list, so AddItem places every item again from the bare close-button
    // box.
    items.swap(m_items);
    ComputeBounds();
    // Resets the close button to its origin-based box before the bounds are recomputed.
    PlaceCloseButton();
    ComputeBounds();
    for (HUDItem* item : items) AddItem(item);
    SetPosition(corner.X(), corner.Y(), false);
}

void HUDToolbar::Render()
{
    m_closeButton->Render();
    for (HUDItem* item : m_items) item->Render();
}

HUDItem* HUDToolbar::MouseDown(const Wml::Vector2f& position)
{
    // The close button is asked first, then the items in order.
    if (HUDItem* taken = m_closeButton->MouseDown(position)) return taken;
    for (HUDItem* item : m_items)
        if (HUDItem* taken = item->MouseDown(position)) return taken;
    return nullptr;
}

// The toolbar takes no drags itself; the close button that took the press receives them.
HUDItem* HUDToolbar::MouseDrag(const Wml::Vector2f&) { return nullptr; }

void HUDToolbar::MouseUp() {}

HUDItem* HUDToolbar::Cross(const Wml::Vector2f segment[2])
{
    if (HUDItem* hit = m_closeButton->Cross(segment)) return hit;
    for (HUDItem* item : m_items)
        if (HUDItem* hit = item->Cross(segment)) return hit;
    return nullptr;
}

void HUDToolbar::SetPosition(float x, float y, bool relative)
{
    if (!relative) {
        x -= m_box.Min[0];
        y -= m_box.Min[1];
    }
    for (HUDItem* item : m_items) item->SetPosition(x, y, true);
    // The close button is not in the item list, so it is moved separately.
    m_closeButton->SetPosition(x, y, true);
    HUDItem::SetPosition(x, y, true);
}

void HUDToolbar::CloseButtonEventHandler::OnDrag(const Wml::Vector2f& delta)
{
    // Dragging the close button carries the whole toolbar by the same delta; listeners are told
    // after the move.
    m_toolbar.SetPosition(delta.X(), delta.Y(), true);
    m_toolbar.Notify<IHUDToolbarEventHandler>([](IHUDToolbarEventHandler& h) { h.OnToolbarMoved(); });
}

void HUDToolbar::CloseButtonEventHandler::OnActivate()
{
    // A toolbar that cannot be closed ignores activation, but its close button still takes drags.
    if (!m_toolbar.m_closable) return;
    // The toolbar is only hidden, not removed or deleted.
    m_toolbar.SetVisible(false);
    m_toolbar.Notify<IHUDToolbarEventHandler>([](IHUDToolbarEventHandler& h) { h.OnToolbarClosed(); });
}

}  // namespace vrkui
