/*
 * A pop-up keeps its items (not owned), a selected index, an open flag, and two arrow buttons it
 * owns whose handlers open and close it. Layout stacks the other items off the selected one with
 * PlaceHUDItem. ComputeBounds sets the box to the selected item's box, or to the union of all
 * items while open, and in vertical orientation puts both arrows just under that box. Presses and
 * crossings go to the current arrow and the visible items. Open and Close notify
 * IHUDPopUpToolbarEventHandler handlers.
 */
#include "hud/HUDPopUpToolbar.h"

#include "hud/HUDIconDirectory.h"
#include "hud/HUDToolbar.h"

namespace vrkui {

HUDPopUpToolbar::HUDPopUpToolbar(const std::string& name, int orientation)
    : HUDItem(name), m_orientation(orientation), m_downHandler(*this), m_upHandler(*this)
{
    // Both arrows are clickable and crossable. Each has a handler bound to this pop-up, and their
    // final position is set by ComputeBounds.
    m_downArrow = new HUDButton("PopUpArrowDownButton", new HUDFileIcon(HUDIconPath("PopUpDownArrow.png")), true, true);
    m_upArrow = new HUDButton("PopUpArrowUpButton", new HUDFileIcon(HUDIconPath("PopUpUpArrow.png")), true, true);
    m_downArrow->SetBox(Wml::AxisAlignedBox2f(0.0f, 0.125f, 0.0f, 0.0625f));
    m_upArrow->SetBox(Wml::AxisAlignedBox2f(0.0f, 0.125f, 0.0f, 0.0625f));
    m_downArrow->AddEventHandler(&m_downHandler);
    m_upArrow->AddEventHandler(&m_upHandler);
}

HUDPopUpToolbar::~HUDPopUpToolbar()
{
    // The arrows are owned and deleted here; the items are not.
    delete m_downArrow;
    delete m_upArrow;
}

void HUDPopUpToolbar::ComputeBounds()
{
    // With no items the box collapses to zero.
    if (m_selected < 0) {
        m_box = Wml::AxisAlignedBox2f(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    m_box = m_items[size_t(m_selected)]->GetBox();
    if (m_open)
        for (HUDItem* item : m_items) m_box = Wml::Union(m_box, item->GetBox());
    if (m_orientation == VERTICAL) {
        // The arrow's top sits half a spacing below the box. For example, with the box bottom at
        // -0.3, spacing 0.025 and an arrow height of 0.0625, y = -0.375 and the top is at -0.3125.
        // Both arrows get the same place, so switching between them needs no move.
        const float y = m_box.Min[1] - (0.5f * m_spacing + m_downArrow->GetHeight());
        m_downArrow->SetPosition(m_box.Min[0], y, false);
        m_upArrow->SetPosition(m_box.Min[0], m_box.Min[1] - (0.5f * m_spacing + m_upArrow->GetHeight()), false);
    }
}

void HUDPopUpToolbar::Layout()
{
    // This first call gives an empty pop-up its zero box before the early return.
    ComputeBounds();
    if (m_selected < 0) return;
    // The box is shrunk to the selected item so that, in vertical orientation, PlaceHUDItem stacks
    // each other item downward below it. The second ComputeBounds then rebuilds the box and moves
    // the arrows.
    m_box = m_items[size_t(m_selected)]->GetBox();
    for (size_t i = 0; i < m_items.size(); ++i)
        if (int(i) != m_selected) PlaceHUDItem(m_box, m_items[i], m_orientation, m_spacing);
    ComputeBounds();
}

void HUDPopUpToolbar::AddItem(HUDItem* item)
{
    if (!item) return;
    m_items.push_back(item);
    // The first item added becomes the selection.
    if (m_selected < 0) m_selected = 0;
    PlaceHUDItem(m_box, item, m_orientation, m_spacing);
    ComputeBounds();
}

void HUDPopUpToolbar::Select(int index)
{
    // An out-of-range index is ignored.
    if (index < 0 || index >= int(m_items.size())) return;
    if (m_selected >= 0 && index != m_selected) {
        // The new selection takes the old selection's corner, so the selected slot stays in place
        // and Layout restacks the rest around it.
        const Wml::Vector2f corner = m_items[size_t(m_selected)]->GetBox().GetMin();
        m_items[size_t(index)]->SetPosition(corner.X(), corner.Y(), false);
    }
    m_selected = index;
    Layout();
}

void HUDPopUpToolbar::Open()
{
    m_open = true;
    Layout();
    // Handlers are told after Layout, so they see the new box.
    Notify<IHUDPopUpToolbarEventHandler>([](IHUDPopUpToolbarEventHandler& h) { h.OnPopUpOpened(); });
}

void HUDPopUpToolbar::Close()
{
    m_open = false;
    Layout();
    Notify<IHUDPopUpToolbarEventHandler>([](IHUDPopUpToolbarEventHandler& h) { h.OnPopUpClosed(); });
}

void HUDPopUpToolbar::Render()
{
    if (m_selected < 0) return;
    if (m_open)
        for (HUDItem* item : m_items) item->Render();
    else
        m_items[size_t(m_selected)]->Render();
    // Only a vertical pop-up has a visible arrow.
    if (m_orientation == VERTICAL) GetCurrentArrow()->Render();
}

HUDItem* HUDPopUpToolbar::MouseDown(const Wml::Vector2f& position)
{
    if (m_selected < 0) return nullptr;
    // The arrow is asked first, so a press on it wins over an item beneath it.
    if (m_orientation == VERTICAL)
        if (HUDItem* taken = GetCurrentArrow()->MouseDown(position)) return taken;
    if (m_open) {
        for (HUDItem* item : m_items)
            if (HUDItem* taken = item->MouseDown(position)) return taken;
        return nullptr;
    }
    // While closed, only the selected item can take the press.
    return m_items[size_t(m_selected)]->MouseDown(position);
}

// The pop-up itself accepts no drags: MouseDown returns the inner button that took the press, so
// that button receives the drag.
HUDItem* HUDPopUpToolbar::MouseDrag(const Wml::Vector2f&) { return nullptr; }

void HUDPopUpToolbar::MouseUp() {}

HUDItem* HUDPopUpToolbar::Cross(const Wml::Vector2f segment[2])
{
    if (m_selected < 0) return nullptr;
    if (m_open) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (HUDItem* hit = m_items[i]->Cross(segment)) {
                // Crossing an item while open selects it and closes the list, which also notifies
                // OnPopUpClosed.
                Select(int(i));
                Close();
                return hit;
            }
        }
    } else if (HUDItem* hit = m_items[size_t(m_selected)]->Cross(segment)) {
        return hit;
    }
    // The arrow is tried last, after the items.
    if (m_orientation == VERTICAL) return GetCurrentArrow()->Cross(segment);
    return nullptr;
}

void HUDPopUpToolbar::SetPosition(float x, float y, bool relative)
{
    if (!relative) {
        // An absolute target is turned into an offset from the current minimum corner. For
        // example, box min (0.2, -0.4) and target (0.5, 0.1) give an offset of (0.3, 0.5), and all
        // items move by that offset.
        x -= m_box.Min[0];
        y -= m_box.Min[1];
    }
    for (HUDItem* item : m_items) item->SetPosition(x, y, true);
    HUDItem::SetPosition(x, y, true);
    // Rebuilds the box from the moved items and places the arrows again.
    ComputeBounds();
}

// The press point is kept to find the direction of the flick on release.
void HUDPopUpOpenCloseButtonHandler::OnMouseDown(const Wml::Vector2f& position) { m_pressPosition = position; }

void HUDPopUpOpenCloseButtonHandler::OnMouseUp(const Wml::Vector2f& position)
{
    if (m_popUp.GetOrientation() != HUDPopUpToolbar::VERTICAL) return;
    Wml::Vector2f d = position - m_pressPosition;
    d.Normalize();
    // Dot product with +y is the cosine of the angle to straight up. For example, d = (0.1, 0.3)
    // normalises to (0.316, 0.949), so up = 0.949, which closes an open list. Anything within 60
    // degrees of up closes, within 60 degrees of down opens, and any other direction does nothing.
    const float up = d.Dot(Wml::Vector2f::UNIT_Y);
    if (m_popUp.IsOpen() && up > 0.5f)
        m_popUp.Close();
    else if (!m_popUp.IsOpen() && up < -0.5f)
        m_popUp.Open();
}

void HUDPopUpOpenCloseButtonHandler::OnActivate()
{
    // A tap or crossing of the arrow toggles the list.
    if (m_popUp.IsOpen())
        m_popUp.Close();
    else
        m_popUp.Open();
}

}  // namespace vrkui
