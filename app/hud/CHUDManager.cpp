/*
 * Builds the view toolbar (zoom, pan and orbit drag buttons plus a pop-up of six view-direction
 * buttons) and connects it to a view controller. SetViewController makes a fresh set of listeners
 * for that controller and hangs them on the buttons and items; DetachHandlers takes them off
 * again, and it must run before the listeners are destroyed. OnViewChanged rebuilds the
 * pixel-to-HUD mapping from the camera viewport and re-anchors the items. Input, gestures and
 * rendering all go through the same m_items list: later items are drawn on top and are tested
 * first.
 */
#include "hud/CHUDManager.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "hud/HUDIconDirectory.h"
#include "shell/CViewController.h"
#include "wml/ExtendedWmlCamera.h"

using Wml::Vector2f;
using vrkui::HUDButton;
using vrkui::HUDItem;

namespace dravvel {

namespace {

// Side of each square button in HUD units. The HUD is 2 units high, so a button is 1/16 of the
// view height.
constexpr float kButtonSize = 0.125f;
// Drag deltas in HUD units are multiplied by this before they reach the controller, so a drag of
// 0.1 units becomes 1.0.
constexpr float kHandlerScale = 10.0f;

// Makes a square button at the HUD origin. The constructor and SetViewController then place it in
// a toolbar or pop-up.
std::unique_ptr<HUDButton> MakeButton(const char* name, const char* icon, bool clickable, bool crossable)
{
    auto button = std::make_unique<HUDButton>(name, new vrkui::HUDFileIcon(vrkui::HUDIconPath(icon)), clickable,
                                              crossable);
    button->SetBox(Wml::AxisAlignedBox2f(0.0f, kButtonSize, 0.0f, kButtonSize));
    return button;
}

struct ViewButtonLayout {
    const char* name;
    const char* icon;
};
// Entry i becomes view button i, and button i gets a listener with direction i. The entries must
// therefore follow the order of the direction values that OnActivate switches on.
constexpr ViewButtonLayout kViewButtons[CHUDManager::DIRECTION_COUNT] = {
    {"ViewFrontButton", "viewFront.png"}, {"ViewBackButton", "viewBack.png"},
    {"ViewTopButton", "viewTop.png"},     {"ViewBottomButton", "viewBottom.png"},
    {"ViewLeftButton", "viewLeft.png"},   {"ViewRightButton", "viewRight.png"},
};

}  // namespace

void HUDZoomButtonListener::OnDrag(const Vector2f& d)
{
    m_controller->Zoom(kHandlerScale * d.X(), kHandlerScale * d.Y());
}

void HUDPanButtonListener::OnDrag(const Vector2f& d)
{
    // The Y delta is negated for panning only; zoom and orbit pass both deltas with the same sign.
    m_controller->Pan(kHandlerScale * d.X(), -kHandlerScale * d.Y());
}

void HUDOrbitButtonListener::OnDrag(const Vector2f& d)
{
    m_controller->Orbit(kHandlerScale * d.X(), kHandlerScale * d.Y());
}

void HUDStoredViewButtonListener::OnActivate()
{
    switch (m_direction) {
    case CHUDManager::FRONT: m_controller->SetFrontView(); break;
    case CHUDManager::BACK: m_controller->SetBackView(); break;
    case CHUDManager::TOP: m_controller->SetTopView(); break;
    case CHUDManager::BOTTOM: m_controller->SetBottomView(); break;
    case CHUDManager::LEFT: m_controller->SetLeftView(); break;
    case CHUDManager::RIGHT: m_controller->SetRightView(); break;
    default: break;
    }
}

void HUDViewToolbarListener::OnToolbarMoved() { m_controller->NotifyViewChanged(); }
void HUDViewToolbarListener::OnToolbarClosed() { m_controller->NotifyViewChanged(); }

CHUDManager::CHUDManager()
{
    // The drag buttons are clickable and not crossable. The view-direction buttons below are the
    // reverse, so they answer crossing gestures rather than presses.
    m_zoomButton = MakeButton("ZoomButton", "zoom.png", true, false);
    m_panButton = MakeButton("PanButton", "pan.png", true, false);
    m_orbitButton = MakeButton("OrbitButton", "orbit.png", true, false);
    m_viewToolbar = std::make_unique<vrkui::HUDToolbar>("ViewToolbar", true, vrkui::HUDToolbar::HORIZONTAL);
    m_viewToolbar->AddItem(m_zoomButton.get());
    m_viewToolbar->AddItem(m_panButton.get());
    m_viewToolbar->AddItem(m_orbitButton.get());

    m_popUp = std::make_unique<vrkui::HUDPopUpToolbar>("ViewDirectionPopUp", vrkui::HUDPopUpToolbar::VERTICAL);
    for (int i = 0; i < DIRECTION_COUNT; ++i) {
        m_viewButtons[i] = MakeButton(kViewButtons[i].name, kViewButtons[i].icon, false, true);
        m_popUp->AddItem(m_viewButtons[i].get());
    }
    m_viewToolbar->AddItem(m_popUp.get());
    // It hangs from the top edge of the view.
    m_viewToolbar->SetPosition(-0.2f, 0.875f, false);
    // Only the toolbar goes into m_items. Its buttons and pop-up are reached through it for input,
    // crossing and rendering.
    m_items.push_back(m_viewToolbar.get());
}

CHUDManager::~CHUDManager()
{
    // The handlers are taken off before the member listeners are destroyed, so no item is left
    // holding a dangling handler.
    DetachHandlers();
    if (m_controller) m_controller->RemoveViewListener(this);
    m_items.clear();
}

// Every handler the manager made is taken off whatever it hangs on: the items it was given
// (the process-wide suggestion toolbar among them) outlive this manager.
void CHUDManager::DetachHandlers()
{
    if (m_toolbarListener)
        for (HUDItem* item : m_items) item->RemoveEventHandler(m_toolbarListener.get());
    if (m_zoomListener) m_zoomButton->RemoveEventHandler(m_zoomListener.get());
    if (m_panListener) m_panButton->RemoveEventHandler(m_panListener.get());
    if (m_orbitListener) m_orbitButton->RemoveEventHandler(m_orbitListener.get());
    for (int i = 0; i < DIRECTION_COUNT; ++i)
        if (m_storedViewListeners[i]) m_viewButtons[i]->RemoveEventHandler(m_storedViewListeners[i].get());
    // The manager itself handles the pop-up's open and close events. Removing it is harmless when
    // it was never added.
    m_popUp->RemoveEventHandler(this);
}

void CHUDManager::SetViewController(CViewController* controller)
{
    // Detaching has to come before the resets below, because the items still point at the old
    // listeners.
    DetachHandlers();
    if (m_controller && m_controller != controller) m_controller->RemoveViewListener(this);
    m_controller = controller;
    m_zoomListener.reset();
    m_panListener.reset();
    m_orbitListener.reset();
    for (auto& listener : m_storedViewListeners) listener.reset();
    m_toolbarListener.reset();
    // With no controller the items keep no handlers, and OnInputEvent and the gestures pass
    // everything through.
    if (!controller) return;

    controller->AddViewListener(this);
    m_zoomListener = std::make_unique<HUDZoomButtonListener>(controller);
    m_panListener = std::make_unique<HUDPanButtonListener>(controller);
    m_orbitListener = std::make_unique<HUDOrbitButtonListener>(controller);
    m_zoomButton->AddEventHandler(m_zoomListener.get());
    m_panButton->AddEventHandler(m_panListener.get());
    m_orbitButton->AddEventHandler(m_orbitListener.get());
    for (int i = 0; i < DIRECTION_COUNT; ++i) {
        m_storedViewListeners[i] = std::make_unique<HUDStoredViewButtonListener>(controller, i);
        m_viewButtons[i]->AddEventHandler(m_storedViewListeners[i].get());
    }
    m_toolbarListener = std::make_unique<HUDViewToolbarListener>(controller);
    for (HUDItem* item : m_items) item->AddEventHandler(m_toolbarListener.get());
    m_popUp->AddEventHandler(this);
    // A controller whose camera already has a viewport gives the mapping at once.
    OnViewChanged();
}

void CHUDManager::AddItem(HUDItem* item)
{
    // Null and already-listed items are ignored, so each item holds the toolbar listener at most
    // once.
    if (!item || std::find(m_items.begin(), m_items.end(), item) != m_items.end()) return;
    m_items.push_back(item);
    // Without a controller the listener is added later, when SetViewController walks m_items.
    if (m_toolbarListener) item->AddEventHandler(m_toolbarListener.get());
}

void CHUDManager::RemoveItem(HUDItem* item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    // The manager's own toolbar can never be removed.
    if (it == m_items.end() || item == m_viewToolbar.get()) return;
    if (m_toolbarListener) item->RemoveEventHandler(m_toolbarListener.get());
    m_items.erase(it);
    // Clearing the capture stops later drags and releases from reaching an item that is no longer
    // listed.
    if (m_captured == item) m_captured = nullptr;
}

void CHUDManager::SetShown(bool shown)
{
    m_shownSource = nullptr;
    m_shown = shown;
    // Hiding drops any capture, so a drag already under way stops reaching its item.
    if (!shown) m_captured = nullptr;
}

Vector2f CHUDManager::PixelToHUD(float px, float py) const
{
    // Pixels map to x in [-aspect, aspect] and y in [-1, 1]. For an 800x600 view (aspect 1.333),
    // px 400 gives 2*400*1.333/800 - 1.333 = 0, and py 0 gives -1.
    return Vector2f(2.0f * px * m_pixelScaleX - m_halfWidth, 2.0f * py * m_pixelScaleY - m_halfHeight);
}

void CHUDManager::OnViewChanged()
{
    if (!m_controller || !m_controller->GetCamera()) return;
    int x = 0, y = 0, width = 0, height = 0;
    m_controller->GetCamera()->GetViewPort(x, y, width, height);
    // A zero viewport (a minimised view) keeps the last mapping.
    if (width <= 0 || height <= 0) return;
    const float aspect = float(width) / float(height);
    // The HUD is 2 units high whatever the pixel size, so buttons keep their size relative to the
    // view height.
    m_halfWidth = aspect;
    m_halfHeight = 1.0f;
    m_pixelScaleX = aspect / float(width);
    m_pixelScaleY = 1.0f / float(height);
    // Copy: moving an item notifies its handlers, which may reach back here.
    const std::vector<HUDItem*> items = m_items;
    for (HUDItem* item : items) Reanchor(item, float(width), float(height));
}

void CHUDManager::Reanchor(HUDItem* item, float width, float height)
{
    const Wml::AxisAlignedBox2f& box = item->GetBox();
    switch (item->GetAnchor()) {
    case HUDItem::ANCHOR_LEFT:
        // Left-anchored items sit one pixel inside the left edge and keep their vertical position.
        item->SetPosition(PixelToHUD(1.0f, 0.0f).X(), box.Min[1], false);
        break;
    case HUDItem::ANCHOR_RIGHT:
        // Right-anchored items end exactly at the right edge: pixel `width` maps to +aspect, minus
        // the item's width.
        item->SetPosition(PixelToHUD(width, 0.0f).X() - item->GetWidth(), box.Min[1], false);
        break;
    case HUDItem::ANCHOR_BOTTOM:
        // Bottom-anchored items sit one pixel above y = -1 and keep their horizontal position.
        item->SetPosition(box.Min[0], PixelToHUD(0.0f, 1.0f).Y(), false);
        break;
    default:
        break;
    }
}

int CHUDManager::OnInputEvent(const vrkui::InputEvent& event)
{
    if (!m_controller) return vrkui::INPUT_PASS;
    const Vector2f p = PixelToHUD(float(event.x), float(event.y));
    if (event.IsLeftPress()) {
        if (!IsShown()) return vrkui::INPUT_PASS;
        const std::vector<HUDItem*> items = m_items;
        // Items are searched from last to first, matching Render, where later items are drawn over
        // earlier ones. The topmost visible item that takes the press wins.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (!(*it)->IsVisible()) continue;
            if (HUDItem* taken = (*it)->MouseDown(p)) {
                // MouseDown may return a sub-item (such as a button inside the toolbar); that
                // item, not the list entry, receives the drag and release.
                m_captured = taken;
                return vrkui::INPUT_CAPTURE;
            }
        }
        return vrkui::INPUT_PASS;
    }
    if (event.IsLeftDrag()) {
        if (!m_captured) return vrkui::INPUT_PASS;
        // The drag is forwarded while the item wants it. Once MouseDrag returns false, the capture
        // ends and the event is reported as a release.
        if (m_captured->MouseDrag(p)) return vrkui::INPUT_CONSUME;
        m_captured = nullptr;
        return vrkui::INPUT_RELEASE;
    }
    if (event.IsLeftRelease()) {
        if (!m_captured) return vrkui::INPUT_PASS;
        HUDItem* item = m_captured;
        // The capture is cleared before MouseUp, so nothing MouseUp sets off still finds the item
        // captured.
        m_captured = nullptr;
        item->MouseUp();
        return vrkui::INPUT_RELEASE;
    }
    return vrkui::INPUT_PASS;
}

bool CHUDManager::Cross(const Wml::Vector2<float>& a, const Wml::Vector2<float>& b)
{
    if (!IsShown() || !m_controller) return false;
    const Vector2f segment[2] = {PixelToHUD(a.X(), a.Y()), PixelToHUD(b.X(), b.Y())};
    const std::vector<HUDItem*> items = m_items;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if ((*it)->IsVisible() && (*it)->Cross(segment)) return true;
    return false;
}

// A tap is a crossing segment of zero length, with both ends at the tapped point.
bool CHUDManager::OnTapGesture(const Wml::Vector2<float>& point) { return Cross(point, point); }

bool CHUDManager::OnLineGesture(const Wml::Vector2<float> ends[2]) { return Cross(ends[0], ends[1]); }

bool CHUDManager::OnVGesture(const Wml::Vector2<float> ends[2])
{
    if (!IsShown() || !m_controller) return false;
    const Vector2f corner = PixelToHUD(ends[0].X(), ends[0].Y());
    // The toolbar's position is set to the HUD point of the gesture's first end, and the toolbar
    // is shown.
    m_viewToolbar->SetPosition(corner.X(), corner.Y(), false);
    m_viewToolbar->SetVisible(true);
    return true;
}

void CHUDManager::OnPopUpOpened()
{
    // The pop-up changes the HUD's look by itself, so a redraw is asked for when one is
    // registered.
    if (m_redrawRequest) m_redrawRequest();
}

void CHUDManager::OnPopUpClosed()
{
    if (m_redrawRequest) m_redrawRequest();
}

void CHUDManager::Render()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The orthographic extent equals the PixelToHUD range, so items are drawn in the same units
    // they are hit-tested in.
    gluOrtho2D(-m_halfWidth, m_halfWidth, -m_halfHeight, m_halfHeight);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    // With lighting and depth testing off, the HUD draws over the scene regardless of depth. Alpha
    // blending lets icons be partly transparent.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (HUDItem* item : m_items)
        if (item->IsVisible()) item->Render();
    // The attributes and both matrices are restored in reverse order of pushing, leaving the
    // scene's GL state as it was.
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

}  // namespace dravvel
