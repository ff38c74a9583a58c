// The main 3D view of a document. It owns the camera and its controller and, as the
// managers arrive, the per-view managers; it routes mouse input to its input listeners,
// offers menu commands to the managers before itself, drives the time and camera timers
// and draws each frame in a fixed layer order.
//
// Managers plug in at the numbered places of the constructor (C1..C11), of InitGL
// (I1..I18), of the resize (S1), of the command route (R1..R6) and the view's own command
// handlers (V1), of the drawing pass (D1..D8), of the mouse handling (M1..M3), of the key
// table (K) and of the GL clean-up (G1); CStandard3DView.cpp marks each place.
#pragma once
#include <QPoint>
#include <memory>
#include <set>

#include "platform/TimerSet.h"
#include "shell/CGLView.h"
#include "shell/IViewListener.h"
#include "shell/InputEventDispatcher.h"
#include "shell/ITimeEventListener.h"
#include "wml/Vector3.h"

class CViewController;
class IAnimationTimeline;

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
    explicit CStandard3DView(CDravvelDoc* document, QWidget* parent = nullptr);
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
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnTimer(unsigned id);
    void OnCharacter(QChar c);
    void AnimationStep();
    bool SaveAnimationFrame();
    void StartPlaying(bool oneFrame);
    void ToggleCaching();
    void TimeTemplateSampling();
    vrkui::InputEvent MakeEvent(const QPoint& windowPos) const;
    int DispatchInput(const vrkui::InputEvent& event);

    // Camera and its controller (created in InitGL, deleted with the view).
    std::unique_ptr<Wml::ExtendedWmlCamera> m_camera;
    std::unique_ptr<CViewController> m_viewController;
    std::unique_ptr<Wml::SmoothCameraInterpolator> m_interpolator;

    vrkui::InputEventDispatcher m_inputDispatcher;
    std::set<vrkui::ITimeEventListener*> m_timeListeners;
    dravvel::TimerSet m_timers;
    dravvel::CommandTarget* m_managerTargets[int(ManagerSlot::Count)] = {};
    IAnimationTimeline* m_timeline = nullptr;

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
