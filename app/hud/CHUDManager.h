// The HUD of one 3D view: its top-level items (toolbars), the built-in view toolbar with the
// zoom, pan and orbit buttons and the view-direction pop-up, the mapping from view pixels
// (y from the bottom) to HUD space (x in [-aspect, aspect], y in [-1, 1]), the routing of
// presses and pen gestures to the items, and drawing the HUD over the finished frame.
//
// Items are drawn in insertion order and hit-tested in the reverse order, so the item drawn
// on top answers first. Items added with AddItem belong to their creators; the view toolbar,
// its buttons and the pop-up belong to the manager.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "hud/HUDButton.h"
#include "hud/HUDPopUpToolbar.h"
#include "hud/HUDToolbar.h"
#include "shell/IInputEventListener.h"
#include "shell/ITimeEventListener.h"
#include "shell/IViewListener.h"
#include "sketch/IGestureEventListener.h"

class CViewController;

namespace dravvel {

// Camera buttons: each acts on the drag in HUD units, ten times over.
class HUDZoomButtonListener : public vrkui::HUDButtonEventHandler {
public:
    explicit HUDZoomButtonListener(CViewController* controller) : m_controller(controller) {}
    void OnDrag(const Wml::Vector2f& delta) override;

private:
    CViewController* m_controller;
};

class HUDPanButtonListener : public vrkui::HUDButtonEventHandler {
public:
    explicit HUDPanButtonListener(CViewController* controller) : m_controller(controller) {}
    void OnDrag(const Wml::Vector2f& delta) override;

private:
    CViewController* m_controller;
};

class HUDOrbitButtonListener : public vrkui::HUDButtonEventHandler {
public:
    explicit HUDOrbitButtonListener(CViewController* controller) : m_controller(controller) {}
    void OnDrag(const Wml::Vector2f& delta) override;

private:
    CViewController* m_controller;
};

// A view-direction button: 0 front, 1 back, 2 top, 3 bottom, 4 left, 5 right.
class HUDStoredViewButtonListener : public vrkui::HUDButtonEventHandler {
public:
    HUDStoredViewButtonListener(CViewController* controller, int direction)
        : m_controller(controller), m_direction(direction) {}
    void OnActivate() override;

private:
    CViewController* m_controller;
    int m_direction;
};

// A toolbar moved or closed: the camera's listeners hear of a view change, so the view
// redraws and the HUD re-anchors its items.
class HUDViewToolbarListener : public vrkui::IHUDToolbarEventHandler {
public:
    explicit HUDViewToolbarListener(CViewController* controller) : m_controller(controller) {}
    void OnToolbarMoved() override;
    void OnToolbarClosed() override;

private:
    CViewController* m_controller;
};

class CHUDManager : public vrkui::IInputEventListener,
                    public vrkui::IGestureEventListener,
                    public IViewListener,
                    public vrkui::ITimeEventListener,
                    public vrkui::IHUDPopUpToolbarEventHandler {
public:
    enum ViewDirection { FRONT = 0, BACK, TOP, BOTTOM, LEFT, RIGHT, DIRECTION_COUNT };

    CHUDManager();
    // Detaches its handlers from every item it was given and from the view controller.
    ~CHUDManager() override;
    CHUDManager(const CHUDManager&) = delete;
    CHUDManager& operator=(const CHUDManager&) = delete;

    // Binds the manager to a view's controller (not owned): listens to its view changes and
    // (re)creates the camera-button handlers; handlers of an earlier controller are detached
    // from every item before they are deleted.
    void SetViewController(CViewController* controller);
    CViewController* GetViewController() const { return m_controller; }

    // A top-level item (not owned), appended once; it gets the toolbar listener. An item that
    // dies before the manager must be removed first.
    void AddItem(vrkui::HUDItem* item);
    void RemoveItem(vrkui::HUDItem* item);
    const std::vector<vrkui::HUDItem*>& GetItems() const { return m_items; }

    // The view's "Show HUD" state: a hidden HUD takes no presses or gestures. Either a fixed
    // state, or a source asked at every event.
    void SetShown(bool shown);
    void SetShownSource(std::function<bool()> source) { m_shownSource = std::move(source); }
    bool IsShown() const { return m_shownSource ? m_shownSource() : m_shown; }

    // What the pop-up asks for when it opens or closes (the scene's redraw request).
    void SetRedrawRequest(std::function<void()> request) { m_redrawRequest = std::move(request); }

    // Draws every visible item in insertion order in a HUD-space projection (a GL context must
    // be current). The view calls it last in its frame while the HUD is shown.
    void Render();

    // View pixel (y from the bottom) to HUD space, with the mapping of the last view change.
    Wml::Vector2f PixelToHUD(float px, float py) const;
    float GetHalfWidth() const { return m_halfWidth; }
    float GetHalfHeight() const { return m_halfHeight; }

    vrkui::HUDToolbar* GetViewToolbar() const { return m_viewToolbar.get(); }
    vrkui::HUDButton* GetZoomButton() const { return m_zoomButton.get(); }
    vrkui::HUDButton* GetPanButton() const { return m_panButton.get(); }
    vrkui::HUDButton* GetOrbitButton() const { return m_orbitButton.get(); }
    vrkui::HUDPopUpToolbar* GetViewDirectionPopUp() const { return m_popUp.get(); }
    vrkui::HUDButton* GetViewDirectionButton(int direction) const { return m_viewButtons[direction].get(); }
    vrkui::HUDItem* GetCapturedItem() const { return m_captured; }

    // IInputEventListener: left press, drag and release on the items (capture on a press an
    // item takes); everything else passes.
    int OnInputEvent(const vrkui::InputEvent& event) override;
    // IGestureEventListener: taps and lines cross the items; a V brings the view toolbar
    // back at its first point.
    bool OnTapGesture(const Wml::Vector2<float>& point) override;
    bool OnLineGesture(const Wml::Vector2<float> ends[2]) override;
    bool OnVGesture(const Wml::Vector2<float> ends[2]) override;
    // IViewListener: new mapping from the camera's viewport, then items re-anchored.
    void OnViewChanged() override;
    // ITimeEventListener: nothing to animate.
    bool OnTimeEvent(std::int64_t counter) override { return false; }
    // IHUDPopUpToolbarEventHandler: the view-direction pop-up asks for a redraw.
    void OnPopUpOpened() override;
    void OnPopUpClosed() override;

private:
    bool Cross(const Wml::Vector2<float>& a, const Wml::Vector2<float>& b);
    void DetachHandlers();
    void Reanchor(vrkui::HUDItem* item, float width, float height);

    CViewController* m_controller = nullptr;
    float m_halfWidth = 1.0f;
    float m_halfHeight = 1.0f;
    float m_pixelScaleX = 0.0f;
    float m_pixelScaleY = 0.0f;
    bool m_shown = true;
    std::function<bool()> m_shownSource;
    std::vector<vrkui::HUDItem*> m_items;
    vrkui::HUDItem* m_captured = nullptr;
    std::function<void()> m_redrawRequest;

    // Buttons before the containers that refer to them, so they die after them.
    std::unique_ptr<vrkui::HUDButton> m_zoomButton, m_panButton, m_orbitButton;
    std::unique_ptr<vrkui::HUDButton> m_viewButtons[DIRECTION_COUNT];
    std::unique_ptr<vrkui::HUDPopUpToolbar> m_popUp;
    std::unique_ptr<vrkui::HUDToolbar> m_viewToolbar;

    std::unique_ptr<HUDZoomButtonListener> m_zoomListener;
    std::unique_ptr<HUDPanButtonListener> m_panListener;
    std::unique_ptr<HUDOrbitButtonListener> m_orbitListener;
    std::unique_ptr<HUDStoredViewButtonListener> m_storedViewListeners[DIRECTION_COUNT];
    std::unique_ptr<HUDViewToolbarListener> m_toolbarListener;
};

}  // namespace dravvel
