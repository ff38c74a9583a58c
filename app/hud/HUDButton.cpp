/*
 * A button keeps an icon it owns and a box in HUD space. A press inside the box of a clickable
 * button starts a drag: each later position is reported to the handlers as a delta from the
 * previous one, and the release reports the last position. A crossable button is activated when a
 * stroke segment or tap meets its box. Every report goes through Notify to the handlers that
 * implement HUDButtonEventHandler.
 */
#include "hud/HUDButton.h"

#include "wml/Box2.h"
#include "wml/IntrSegment2Box2.h"
#include "wml/Segment2.h"

#include <cmath>

namespace vrkui {

namespace {
bool IsFinite(const Wml::Vector2f& p) { return std::isfinite(p.X()) && std::isfinite(p.Y()); }
}  // namespace

HUDButton::HUDButton(const std::string& name, HUDIcon* icon, bool clickable, bool crossable)
    : HUDItem(name), m_clickable(clickable), m_crossable(crossable), m_icon(icon)
{
}

HUDButton::~HUDButton() { delete m_icon; }

void HUDButton::SetIcon(HUDIcon* icon)
{
    // Setting the same icon again must not delete it, or the button would keep a pointer to a
    // freed icon.
    if (icon == m_icon) return;
    delete m_icon;
    m_icon = icon;
}

void HUDButton::Render()
{
    if (m_icon) m_icon->Draw(m_box);
}

HUDItem* HUDButton::MouseDown(const Wml::Vector2f& position)
{
    // A press outside the box, or on a button that is not clickable, returns null so the caller
    // can offer it to the next item.
    if (!m_clickable || !Wml::Contained(m_box, position.X(), position.Y())) return nullptr;
    m_pressed = true;
    // Stored so that the first drag delta is measured from the press point.
    m_lastPosition = position;
    Notify<HUDButtonEventHandler>([&](HUDButtonEventHandler& h) { h.OnMouseDown(position); });
    return this;
}

HUDItem* HUDButton::MouseDrag(const Wml::Vector2f& position)
{
    // Drags are only taken after this button accepted the press.
    if (!m_clickable || !m_pressed) return nullptr;
    // A broken pointer position would move a dragged toolbar out of existence: skip it and
    // keep the drag.
    if (!IsFinite(position)) return this;
    // Example: last position (0.1, 0.2), new position (0.15, 0.1) gives a delta of (0.05, -0.1).
    const Wml::Vector2f delta = position - m_lastPosition;
    Notify<HUDButtonEventHandler>([&](HUDButtonEventHandler& h) { h.OnDrag(delta); });
    // Updated after notifying, and skipped for non-finite positions, so the next good delta spans
    // from the last good position.
    m_lastPosition = position;
    return this;
}

void HUDButton::MouseUp()
{
    // MouseUp has no position of its own, so handlers get the last position seen by the press or
    // drag.
    const Wml::Vector2f position = m_lastPosition;
    Notify<HUDButtonEventHandler>([&](HUDButtonEventHandler& h) { h.OnMouseUp(position); });
    m_pressed = false;
}

HUDItem* HUDButton::Cross(const Wml::Vector2f segment[2])
{
    // The segment test would take a non-finite segment as crossing every button.
    if (!m_crossable || !IsFinite(segment[0]) || !IsFinite(segment[1])) return nullptr;
    // The intersection test needs an oriented box: it is built from the centre, the unit axes and
    // the half extents. For example, the box (0, 0.1) by (0, 0.05) gives centre (0.05, 0.025) and
    // half extents 0.05 and 0.025.
    const Wml::Box2f box(m_box.Center(), Wml::Vector2f::UNIT_X, Wml::Vector2f::UNIT_Y, 0.5f * GetWidth(),
                         0.5f * GetHeight());
    // The segment is given as an origin and a direction. For a tap the two ends are equal, so the
    // direction is zero.
    const Wml::Segment2f crossing(segment[0], segment[1] - segment[0]);
    if (!Wml::TestIntersection(crossing, box)) return nullptr;
    Notify<HUDButtonEventHandler>([](HUDButtonEventHandler& h) { h.OnActivate(); });
    return this;
}

}  // namespace vrkui
