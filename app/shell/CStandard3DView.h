// The main 3D view of a document. It owns the camera and its controller and the per-view
// managers; it routes mouse input to its input listeners, offers menu commands to the
// managers before itself, drives the time and camera timers and draws each frame in a
// fixed layer order.
//
// The view is slots: typed manager slots (ViewManagers), the command route (ManagerSlot,
// R1..R6), the input listeners, the time listeners, the drawing layers (DrawLayer,
// D1..D8), the pick handler (M1), the key table (K) and the command table (V1). Its
// assembly fills them, step by numbered step (shell/ViewAssembly.h says how a manager
// plugs in).
#pragma once
#include <QPoint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/TimerSet.h"
#include "shell/CGLView.h"
#include "shell/IViewListener.h"
#include "shell/InputEventDispatcher.h"
#include "shell/ITimeEventListener.h"
#include "shell/ViewManagers.h"
#include "wml/Vector3.h"

class CViewController;
class IAnimationTimeline;

namespace dravvel {
class IViewAssembly;
class ViewAssembly;
}  // namespace dravvel

namespace Wml {
class ExtendedWmlCamera;
class SmoothCameraInterpolator;
}  // namespace Wml

class CStandard3DView;

namespace vrkui {
// The input dispatcher of the current view (null without one).
InputEventDispatcher* GetCurrentInputDispatcher();
}  // namespace vrkui

class CStandard3DView : public CGLView, public IViewListener {
    Q_OBJECT
public:
    // The assembly (never null) runs the construction steps here and the other steps
    // later; the shell's own ViewAssembly gives a view without managers.
    CStandard3DView(CDravvelDoc* document, std::shared_ptr<dravvel::IViewAssembly> assembly,
                    QWidget* parent = nullptr);
    ~CStandard3DView() override;

    // The view that was constructed or focused last (null when it is gone). Per-view
    // objects found "through the current view" key on this.
    static CStandard3DView* GetCurrentView();

    // Null until InitGL has run.
    Wml::ExtendedWmlCamera* GetCamera() const { return m_camera.get(); }
    CViewController* GetViewController() const { return m_viewController.get(); }
    vrkui::InputEventDispatcher& GetInputDispatcher() { return m_inputDispatcher; }
    void AddInputListener(vrkui::IInputEventListener* listener) { m_inputDispatcher.AddInputListener(listener); }

    // Pick ray through a mouse position (window pixels, y from the top), or through a pixel
    // counted from the bottom as InputEvent has it. False before the camera exists.
    bool GetPickRay(const QPoint& windowPos, Wml::Vector3<float>& origin, Wml::Vector3<float>& direction) const;
    bool GetPickRayAtPixel(int x, int yFromBottom, Wml::Vector3<float>& origin, Wml::Vector3<float>& direction) const;

    // The managers of this view; the assembly fills the slots.
    dravvel::ViewManagers& Managers() { return m_managers; }
    const dravvel::ViewManagers& Managers() const { return m_managers; }
    // Takes a manager made for this view and returns it. Owned objects are deleted in the
    // reverse order of Own when the view dies: after G1, before the camera and controller.
    template <class T>
    T* Own(std::unique_ptr<T> object)
    {
        T* raw = object.release();
        if (raw) m_owned.push_back(Owned{raw, [](void* p) { delete static_cast<T*>(p); }});
        return raw;
    }

    // The drawing layers between the view's frame start (D1) and its animation step (D7)
    // and frame rate (D8). Each frame runs them in this order, and within a layer the
    // drawers in the order they were added, with the context current.
    enum class DrawLayer {
        Scene,          // D2 background, lights, camera, surfaces and their decorations;
                        //    without a drawer the view draws the bare scene
        SceneObjects,   // D3 scene objects (their drawer skips itself while sketching)
        Sketch,         // D4 strokes and suggestions
        Tool,           // D5 the active 3D tool, with normal rescaling on
        HUD,            // D6 on-screen toolbars, only while "Show HUD" is on
        HoverFeedback,  // D6a the gesture engine's hover feedback; mouse moves ask for a frame
        Count
    };
    void AddDrawer(DrawLayer layer, std::function<void()> draw);

    // M1. A left press (not in camera mode) first goes to the pick handler with the pick
    // ray and whether Ctrl is held; when it answers true (a shape was hit) the press is
    // not dispatched to the input listeners.
    using PickHandler = std::function<bool(const Wml::Vector3<float>& origin, const Wml::Vector3<float>& direction,
                                           bool additive)>;
    void SetPickHandler(PickHandler handler) { m_pickHandler = std::move(handler); }
    // K. A character key's action, run with the context current after the view's own
    // action for that key (if any); the view redraws afterwards. An empty action clears it.
    void SetKeyAction(char key, std::function<void()> action);
    // What follows a flip of field caching ("Toggle Caching", key 'c'): the rendering
    // manager's redraw; without one the view invalidates itself.
    void SetCachingToggledAction(std::function<void()> action) { m_cachingToggled = std::move(action); }

    // V1. A command the view takes for a manager ("Enable Sketching", "Cycle Tool", "Field
    // Image", "RayTrace", "Refine Mesh", "Quick Refine", the Statistics reports), after the
    // view's own commands. update sets the menu state (may be empty: enabled); run answers
    // whether the command was taken. An empty run removes the command.
    struct ViewCommand {
        std::function<bool()> run;
        std::function<void(dravvel::CommandUIState&)> update;
    };
    void SetViewCommand(unsigned id, ViewCommand command);

    // Time listeners get the performance counter every 75 ms, in pointer order, until one
    // asks for a redraw.
    void AddTimeListener(vrkui::ITimeEventListener* listener);
    void RemoveTimeListener(vrkui::ITimeEventListener* listener);

    // The managers' command targets, offered commands in this order before the view
    // itself: sketch, scene, rendering (which offers its texture manager first), surface,
    // animation. Not owned.
    enum class ManagerSlot { Sketch, Scene, Rendering, Surface, Animation, Count };
    void SetManagerCommandTarget(ManagerSlot slot, dravvel::CommandTarget* target);
    void AppendCommandRoute(dravvel::CommandRoute& route) override;
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, dravvel::CommandUIState& state) override;

    // Removes the developer-only "Shapes" entries from the frame's menu unless this is a
    // developer build; at most once per view.
    void PruneDeveloperMenu();
    bool IsDeveloperMenuPruned() const { return m_developerMenuPruned; }

    // Asked before the user closes the view: false keeps it open. Closing by code never asks.
    void SetCloseQuestion(std::function<bool()> question) { m_closeQuestion = std::move(question); }
    bool AskToClose() { return !m_closeQuestion || m_closeQuestion(); }

    // Animation playback over the animation manager's timeline (not owned).
    void SetAnimationTimeline(IAnimationTimeline* timeline) { m_timeline = timeline; }
    bool IsPlaying() const { return m_playing; }
    bool IsSavingFrames() const { return m_saveFrames; }
    float GetFrameCounter() const { return m_frameCounter; }

    bool IsShowHUD() const { return m_showHUD; }
    bool IsCameraMode() const { return m_cameraMode; }
    bool IsLeftButtonHeld() const { return m_leftDown; }
    bool IsRightButtonHeld() const { return m_rightDown; }
    bool IsMiddleButtonHeld() const { return m_middleDown; }

    // Animated camera move to eye and target; one step per 10 ms tick.
    void StartCameraMove(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, int steps);
    bool IsCameraMoving() const;

    // IViewListener
    void OnViewChanged() override;

    static constexpr unsigned TIME_EVENT_TIMER = 1020;
    static constexpr int TIME_EVENT_INTERVAL_MS = 75;
    static constexpr unsigned CAMERA_INTERPOLATION_TIMER = 1010;
    static constexpr int CAMERA_INTERPOLATION_INTERVAL_MS = 10;

protected:
    void InitGL() override;
    void ResizeGL(int width, int height) override;
    void RenderGL() override;
    void ReleaseGL() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class dravvel::ViewAssembly;
    struct Owned {
        void* object;
        void (*destroy)(void*);
    };

    void BecomeCurrentView();
    void DrawLayerNow(DrawLayer layer);
    void DrawBareScene();
    void OnTimer(unsigned id);
    void OnCharacter(QChar c);
    void AnimationStep();
    bool SaveAnimationFrame();
    void StartPlaying(bool oneFrame);
    void ToggleCaching();
    void TimeTemplateSampling();
    vrkui::InputEvent MakeEvent(const QPoint& windowPos) const;
    int DispatchInput(const vrkui::InputEvent& event);

    std::shared_ptr<dravvel::IViewAssembly> m_assembly;
    dravvel::ViewManagers m_managers;
    std::vector<Owned> m_owned;
    std::vector<std::function<void()>> m_drawers[int(DrawLayer::Count)];
    PickHandler m_pickHandler;
    std::map<char, std::function<void()>> m_keyActions;
    std::function<void()> m_cachingToggled;
    std::map<unsigned, ViewCommand> m_viewCommands;

    // Camera and its controller (created in InitGL, deleted with the view).
    std::unique_ptr<Wml::ExtendedWmlCamera> m_camera;
    std::unique_ptr<CViewController> m_viewController;
    std::unique_ptr<Wml::SmoothCameraInterpolator> m_interpolator;

    vrkui::InputEventDispatcher m_inputDispatcher;
    std::set<vrkui::ITimeEventListener*> m_timeListeners;
    dravvel::TimerSet m_timers;
    dravvel::CommandTarget* m_managerTargets[int(ManagerSlot::Count)] = {};
    IAnimationTimeline* m_timeline = nullptr;
    std::function<bool()> m_closeQuestion;

    // Button state and the last mouse position (window pixels).
    bool m_leftDown = false;
    bool m_middleDown = false;
    bool m_rightDown = false;
    bool m_cameraMode = false;
    QPoint m_lastMouse;

    // Animation state.
    bool m_playing = false;
    bool m_playOneFrame = false;
    bool m_saveFrames = false;
    float m_frameCounter = 0.0f;

    bool m_developerMenuPruned = false;
    bool m_showHUD = true;
    bool m_initialised = false;
    std::int64_t m_frameStart = 0;
};
