/*
 * Hosts the managers an assembly plugs into the view and runs them. Construction hands the view to
 * the assembly, which fills the slots (managers, drawers, key and command tables, pick handler,
 * command targets); InitGL and ReleaseGL hand it back for the per-context steps, and the
 * destructor tears everything down in a fixed order. Each frame, RenderGL runs the drawers layer
 * by layer, then advances animation playback, which keeps itself going by asking for another
 * frame. Mouse presses are either picks, camera navigation or input events sent to the dispatcher.
 * Menu commands and character keys go to the built-in handlers first and to the tables after them.
 */
#include "shell/CStandard3DView.h"

#include <GL/gl.h>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <vector>

#include "debuglog/DebugLog.h"
#include "platform/CommandIds.h"
#include "platform/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/PerformanceCounter.h"
#include "platform/StatusText.h"
#include "shell/CViewController.h"
#include "shell/IAnimationTimeline.h"
#include "shell/ResourceRoot.h"
#include "shell/IViewAssembly.h"
#include "wml/ExtendedWmlCamera.h"
#include "wml/SmoothCameraInterpolator.h"
#include "vrkblobtree/FieldCache.h"
#include "vrkimplicit/DiscreteScalarField2D.h"

using dravvel::CommandUIState;
using Wml::Vector3;

namespace {

// Set by BecomeCurrentView and by every focus-in, and cleared only by the destructor of the view
// it points at; GetCurrentInputDispatcher reads it.
CStandard3DView* g_currentView = nullptr;

// "Shapes" entries that only developer builds keep.
constexpr unsigned kDeveloperShapeCommands[] = {
    ID_SHAPES_INTERPOLATING_LINEAR_SWEEP, ID_SHAPES_VESTREL_UNION,         ID_SHAPES_VARIATIONAL_WARP,
    ID_SHAPES_VARIATIONAL_DISPLACEMENT_MAP, ID_SHAPES_TEST_LINEAR_SWEEP_WARP, ID_SHAPES_PARAMETRIC_TO_IMPLICIT_SWEEP,
};
// Sub-menu titles under "Shapes", compared with the action text exactly.
const char* const kDeveloperShapeMenus[] = {"VRK Medusa", "Contour Stack"};

// Every id in the closed range counts, so OnUpdateCommandUI enables the whole range together
// whenever a controller exists.
bool IsViewDirectionCommand(unsigned id) { return id >= ID_VIEW_LEFT && id <= ID_VIEW_THREE_QUARTER; }

// The five playback commands whose menu entries are enabled only while a timeline is set.
bool IsAnimationPlaybackCommand(unsigned id)
{
    return id == ID_ANIMATION_PLAY || id == ID_ANIMATION_STOP || id == ID_ANIMATION_REWIND ||
           id == ID_ANIMATION_PLAY_ONE_FRAME || id == ID_ANIMATION_SAVE_FRAMES;
}

}  // namespace

// Construction. The assembly creates the managers here, before the window and its GL
// context exist (C1..C11).
CStandard3DView::CStandard3DView(CDravvelDoc* document, std::shared_ptr<dravvel::IViewAssembly> assembly,
                                 QWidget* parent)
    : CGLView(document, parent),
      m_assembly(std::move(assembly)),
      m_timers([this](unsigned id) { OnTimer(id); }, this)
{
    // Strong focus lets key presses and focus-in (current view, menu pruning) reach the view;
    // mouse tracking delivers moves with no button held, which the hover feedback redraw needs.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(1, 1);
    // Camera and controller are still null here; anything the assembly does now must not rely on
    // them.
    m_assembly->Construct(*this);
}

CStandard3DView::~CStandard3DView()
{
    // Managers free their GL objects (G1) while the context still exists.
    ReleaseGLResources();
    // Both timers are stopped before the interpolator and controller go, so OnTimer cannot run
    // against half-destroyed members.
    m_timers.Kill(TIME_EVENT_TIMER);
    m_timers.Kill(CAMERA_INTERPOLATION_TIMER);
    m_interpolator.reset();
    // Unregisters before the controller is destroyed, so it stops calling OnViewChanged on this
    // view.
    if (m_viewController) m_viewController->RemoveViewListener(this);
    // The managers go before the camera and controller they were given, last made first.
    for (dravvel::CommandTarget*& target : m_managerTargets) target = nullptr;
    m_managers = dravvel::ViewManagers();
    m_pickHandler = nullptr;
    m_keyActions.clear();
    m_viewCommands.clear();
    for (auto& drawers : m_drawers) drawers.clear();
    // Popping from the back destroys owned objects in reverse order of Own, so an object made
    // later, which may hold one made earlier, goes first.
    while (!m_owned.empty()) {
        const Owned owned = m_owned.back();
        m_owned.pop_back();
        owned.destroy(owned.object);
    }
    // Camera and controller go last, after every manager that was given them.
    m_viewController.reset();
    m_camera.reset();
    if (g_currentView == this) g_currentView = nullptr;
}

void CStandard3DView::BecomeCurrentView() { g_currentView = this; }

CStandard3DView* CStandard3DView::GetCurrentView() { return g_currentView; }

// Null when no view has been made current yet or the current one was destroyed.
vrkui::InputEventDispatcher* vrkui::GetCurrentInputDispatcher()
{
    return g_currentView ? &g_currentView->GetInputDispatcher() : nullptr;
}

// Qt positions are logical pixels; scaling by the device pixel ratio gives framebuffer pixels,
// e.g. (10, 20) at ratio 2 becomes (20, 40). Here y stays counted from the top.
bool CStandard3DView::GetPickRay(const QPoint& windowPos, Vector3<float>& origin, Vector3<float>& direction) const
{
    if (!m_camera) return false;
    const qreal ratio = devicePixelRatioF();
    return m_camera->GetPickRay(int(std::floor(windowPos.x() * ratio)), int(std::floor(windowPos.y() * ratio)),
                                GetViewportWidth(), GetViewportHeight(), origin, direction);
}

// Converts to a y counted from the top: with a height of 600, yFromBottom 0 becomes 599.
bool CStandard3DView::GetPickRayAtPixel(int x, int yFromBottom, Vector3<float>& origin, Vector3<float>& direction) const
{
    if (!m_camera) return false;
    const int h = GetViewportHeight();
    return m_camera->GetPickRay(x, h - yFromBottom - 1, GetViewportWidth(), h, origin, direction);
}

// Initialisation with the context current (I1..I18). A context can be recreated (the
// widget moved to another top-level window); only the per-context steps run again then.
void CStandard3DView::InitGL()
{
    // m_initialised stays true across context recreations, so only the first call passes true.
    const bool firstContext = !m_initialised;
    m_initialised = true;
    m_assembly->Initialise(*this, firstContext);
}

// G1. GL objects of the managers are freed before the view dies, and whenever its context
// is replaced.
void CStandard3DView::ReleaseGL() { m_assembly->Release(*this); }

void CStandard3DView::ResizeGL(int width, int height)
{
    // The early return on a zero size keeps the aspect ratio free of a division by zero; e.g. 800
    // x 600 gives a 30 degree frustum with aspect 1.333 and clip planes at 0.1 and 100.
    if (width <= 0 || height <= 0 || !m_camera) return;
    m_camera->SetViewPort(0, 0, width, height);
    m_camera->SetFrustum(30.0f, float(width) / float(height), 0.1f, 100.0f);
    m_viewController->Update();
    m_assembly->Resize(*this, width, height);
    if (QWidget* frame = parentWidget()) frame->setWindowTitle(QString::asprintf("Model View : %d x %d", width, height));
}

void CStandard3DView::RenderGL()
{
    // D1. Frame timer; model-view identity.
    m_frameStart = dravvel::QueryPerformanceCounter();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // D2..D6a. The managers' layers (DrawLayer).
    for (int layer = 0; layer < int(DrawLayer::Count); ++layer) DrawLayerNow(DrawLayer(layer));

    // D7. Animation step.
    if (m_playing) AnimationStep();

    // D8. Frame rate.
    const double seconds = dravvel::PerformanceCounterSeconds(m_frameStart, dravvel::QueryPerformanceCounter());
    // The guard keeps the rate finite; 0.02 s shows "50.00 FPS". The time covers the layers and
    // the animation step only.
    if (seconds > 0.0) dravvel::SetStatusText(QString::asprintf("%.2f FPS\n", 1.0 / seconds));
}

// Scene draws the bare scene only when it has no drawers. Tool returns after its own loop so its
// drawers don't run twice. HUD is skipped while the HUD is hidden. All other layers just run their
// drawers.
void CStandard3DView::DrawLayerNow(DrawLayer layer)
{
    const std::vector<std::function<void()>>& drawers = m_drawers[int(layer)];
    switch (layer) {
    case DrawLayer::Scene:
        if (drawers.empty()) DrawBareScene();
        break;
    case DrawLayer::Tool:
        if (drawers.empty()) return;
        glEnable(GL_NORMALIZE);
        for (const auto& draw : drawers) draw();
        glDisable(GL_NORMALIZE);
        return;
    case DrawLayer::HUD:
        if (!m_showHUD) return;
        break;
    default:
        break;
    }
    for (const auto& draw : drawers) draw();
}

// The scene without a rendering manager: white background, camera, coordinate axes. (The
// clear keeps alpha 1: Qt composes the widget with its alpha, so alpha 0 shows the window
// behind.)
void CStandard3DView::DrawBareScene()
{
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_camera) m_camera->Update();
    // Saving the line attributes means the width of 2 does not leak into the later layers.
    glPushAttrib(GL_LINE_BIT);
    glLineWidth(2.0f);
    DrawCoordinateAxes();
    glPopAttrib();
}

void CStandard3DView::AddDrawer(DrawLayer layer, std::function<void()> draw)
{
    // Count and empty functions are dropped, so every stored drawer is callable and its index is
    // in range.
    if (layer != DrawLayer::Count && draw) m_drawers[int(layer)].push_back(std::move(draw));
}

void CStandard3DView::SetKeyAction(char key, std::function<void()> action)
{
    // An empty action erases the key's entry.
    if (action) m_keyActions[key] = std::move(action);
    else m_keyActions.erase(key);
}

// Playback is driven by repaints: each RenderGL calls this while playing, and the update() at the
// end asks for the next frame. With no timeline, playback just stops.
void CStandard3DView::AnimationStep()
{
    if (!m_timeline) {
        m_playing = false;
        return;
    }
    // The frame saved is the one just drawn, named by the counter before it advances.
    if (m_saveFrames && !SaveAnimationFrame()) {
        m_playing = false;
        m_saveFrames = false;
        dravvel::ShowMessageBox("Error Saving File", "Error", dravvel::MessageButtons::Ok, dravvel::MessageIcon::Error,
                                this);
        return;
    }
    m_frameCounter += 1.0f;
    m_timeline->SetFrame(unsigned(m_frameCounter));
    const unsigned count = m_timeline->GetFrameCount();
    dravvel::SetStatusText(QString::asprintf("Frame %d of %d\n", int(m_timeline->GetCurrentFrame()), int(count)));
    // With 3 frames starting at 0, the steps set frames 1, 2 and 3, and reaching 3 stops playback;
    // in one-frame mode it stops after the first step.
    if (m_frameCounter >= float(count)) m_playing = false;
    else if (m_playOneFrame) m_playing = false;
    // Cleared on every step so the next Play starts out continuous.
    m_playOneFrame = false;
    if (m_playing) update();
}

bool CStandard3DView::SaveAnimationFrame()
{
    const int w = GetViewportWidth(), h = GetViewportHeight();
    if (w <= 0 || h <= 0) return false;
    QImage image(w, h, QImage::Format_RGB888);
    // An alignment of 1 packs the RGB rows with no padding, matching the buffer size of w * h * 3.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows of a QImage may be padded; read row by row so any width works.
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 3);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom-up and QImage rows top-down, so image row 0 takes GL row h - 1.
    for (int row = 0; row < h; ++row)
        std::copy_n(&pixels[size_t(h - 1 - row) * size_t(w) * 3], size_t(w) * 3, image.scanLine(row));
    const QString folder = QString::fromStdString(dravvel::GetAnimationDirectory());
    if (!folder.isEmpty()) QDir().mkpath(folder);
    // The name is appended to the folder string as it stands; counter 7 gives "frame0007.png".
    const QString path = folder + QString::asprintf("frame%.4d.png", int(m_frameCounter));
    if (!image.save(path, "PNG")) {
        dravvel::DebugLog("Could not write animation frame %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

void CStandard3DView::ToggleCaching()
{
    vrkbt::FieldCacheManager& caches = vrkbt::FieldCacheManager::Get();
    // The caching flag belongs to the global cache manager, so the flip affects every view.
    caches.EnableCaching(!caches.IsCachingEnabled());
    // The hook, when set, takes the place of the plain update.
    if (m_cachingToggled)
        m_cachingToggled();
    else
        update();
}

// Developer timing test: biquadratic samples of a 2D template field.
void CStandard3DView::TimeTemplateSampling()
{
    const std::string path = dravvel::GetResourceRoot() + "images/point.bsvalue2d";
    vrkimplicit::DiscreteScalarField2D field;
    if (!field.LoadFromFile(path)) {
        dravvel::DebugLog("Error loading file %s\n", path.c_str());
        return;
    }
    // Maps the field onto the square from -1 to 1, so the sample at (0, 0) is its centre.
    field.SetFieldBounds(Wml::AxisAlignedBox2f(-1.0f, 1.0f, -1.0f, 1.0f));
    const std::int64_t start = dravvel::QueryPerformanceCounter();
    float sum = 0.0f;
    // Ten million samples of the same point; the sum is printed only in the test below.
    for (int i = 0; i < 10000000; ++i) sum += field.SampleBiQuadratic(0.0f, 0.0f);
    const double seconds = dravvel::PerformanceCounterSeconds(start, dravvel::QueryPerformanceCounter());
    dravvel::DebugLog("Time was %f\n", seconds);
    if (sum < 0.0f) dravvel::DebugLog("%f\n", double(sum));  // keeps the loop
}

void CStandard3DView::StartPlaying(bool oneFrame)
{
    if (!m_timeline) return;
    // A timeline at its last frame is rewound, so Play restarts from 0 instead of stopping at
    // once.
    if (m_timeline->GetCurrentFrame() == m_timeline->GetFrameCount()) m_timeline->SetFrame(0);
    // The counter follows the timeline's current frame, so playback resumes where the timeline
    // stands.
    m_frameCounter = float(m_timeline->GetCurrentFrame());
    m_playing = true;
    m_playOneFrame = oneFrame;
    update();
}

void CStandard3DView::StartCameraMove(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                                      int steps)
{
    if (!m_camera) return;
    // A new move replaces any running one; the timer is simply started again.
    m_interpolator = std::make_unique<Wml::SmoothCameraInterpolator>(
        m_camera.get(), Vector3<float>(eyeX, eyeY, eyeZ), Vector3<float>(targetX, targetY, targetZ), steps);
    m_timers.Set(CAMERA_INTERPOLATION_TIMER, CAMERA_INTERPOLATION_INTERVAL_MS);
}

// The timer runs until the interpolator reports its last step, so this is also false once the move
// has finished.
bool CStandard3DView::IsCameraMoving() const { return m_timers.IsRunning(CAMERA_INTERPOLATION_TIMER); }

void CStandard3DView::OnTimer(unsigned id)
{
    if (id == CAMERA_INTERPOLATION_TIMER) {
        // The timer stops when no interpolator exists or RunSlerpStep returns false, but that tick
        // still notifies the controller and redraws.
        if (!m_interpolator || !m_interpolator->RunSlerpStep()) m_timers.Kill(CAMERA_INTERPOLATION_TIMER);
        if (m_viewController) m_viewController->NotifyViewChanged();
        update();
    } else if (id == TIME_EVENT_TIMER) {
        const std::int64_t counter = dravvel::QueryPerformanceCounter();
        // Iterating over a copy lets callbacks add or remove listeners. The count check skips any
        // listener removed earlier in this tick, and after the first redraw request the rest wait
        // for the next tick.
        const std::set<vrkui::ITimeEventListener*> listeners = m_timeListeners;
        for (vrkui::ITimeEventListener* listener : listeners) {
            if (m_timeListeners.count(listener) && listener->OnTimeEvent(counter)) {
                update();
                break;
            }
        }
    }
}

void CStandard3DView::AddTimeListener(vrkui::ITimeEventListener* listener)
{
    // Null is ignored; adding the same listener twice keeps a single entry.
    if (listener) m_timeListeners.insert(listener);
}

void CStandard3DView::RemoveTimeListener(vrkui::ITimeEventListener* listener) { m_timeListeners.erase(listener); }

void CStandard3DView::OnViewChanged() { update(); }

// Command routing: the managers first, then the view (the frame adds document, child
// frame, main frame and application after it).
void CStandard3DView::SetManagerCommandTarget(ManagerSlot slot, dravvel::CommandTarget* target)
{
    // A null target clears the slot; Count is ignored.
    if (slot != ManagerSlot::Count) m_managerTargets[int(slot)] = target;
}

void CStandard3DView::AppendCommandRoute(dravvel::CommandRoute& route)
{
    // R1 sketch manager, R2 scene manager, R3 rendering manager (its own route puts the
    // texture manager first), R4 surface manager, R5 animation manager, R6 the view.
    for (dravvel::CommandTarget* target : m_managerTargets)
        if (target) target->AppendCommandRoute(route);
    route.push_back(this);
}

// True means the view decides the entry's state; false leaves it to the targets later in the
// route.
bool CStandard3DView::OnUpdateCommandUI(unsigned id, CommandUIState& state)
{
    if (id == ID_VIEW_SHOW_HUD) {
        state.SetCheck(m_showHUD);
        return true;
    }
    if (id == ID_VIEW_PERSPECTIVE_CAMERA) {
        state.Enable(m_camera != nullptr);
        // Unchecked when no camera exists.
        state.SetCheck(m_camera && m_camera->GetUsePerspective());
        return true;
    }
    if (IsViewDirectionCommand(id)) {
        state.Enable(m_viewController != nullptr);
        return true;
    }
    if (IsAnimationPlaybackCommand(id)) {
        state.Enable(m_timeline != nullptr);
        if (id == ID_ANIMATION_SAVE_FRAMES) state.SetCheck(m_saveFrames);
        return true;
    }
    if (id == ID_EDIT_TOGGLE_CACHING) {
        state.SetCheck(vrkbt::FieldCacheManager::Get().IsCachingEnabled());
        return true;
    }
    // V1. Commands the view takes for its managers.
    auto command = m_viewCommands.find(id);
    if (command == m_viewCommands.end()) return false;
    if (command->second.update) command->second.update(state);
    return true;
}

// False passes the command on along the route. Stop clears playback even without a timeline, yet
// still reports false.
bool CStandard3DView::OnCommand(unsigned id)
{
    switch (id) {
    case ID_VIEW_SHOW_HUD:
        m_showHUD = !m_showHUD;
        update();
        return true;
    case ID_VIEW_PERSPECTIVE_CAMERA:
        if (!m_camera) return false;
        m_camera->SetUsePerspective(!m_camera->GetUsePerspective());
        update();
        return true;
    // Without a controller the view-direction commands report false, so a later target may take
    // them.
    case ID_VIEW_LEFT: if (m_viewController) m_viewController->SetLeftView(); return m_viewController != nullptr;
    case ID_VIEW_RIGHT: if (m_viewController) m_viewController->SetRightView(); return m_viewController != nullptr;
    case ID_VIEW_TOP: if (m_viewController) m_viewController->SetTopView(); return m_viewController != nullptr;
    case ID_VIEW_BOTTOM: if (m_viewController) m_viewController->SetBottomView(); return m_viewController != nullptr;
    case ID_VIEW_FRONT: if (m_viewController) m_viewController->SetFrontView(); return m_viewController != nullptr;
    case ID_VIEW_BACK: if (m_viewController) m_viewController->SetBackView(); return m_viewController != nullptr;
    case ID_VIEW_THREE_QUARTER:
        if (m_viewController) m_viewController->SetThreeQuarterView();
        return m_viewController != nullptr;
    case ID_EDIT_TOGGLE_CACHING:
        ToggleCaching();
        return true;
    case ID_ANIMATION_PLAY:
        StartPlaying(false);
        return m_timeline != nullptr;
    case ID_ANIMATION_PLAY_ONE_FRAME:
        StartPlaying(true);
        return m_timeline != nullptr;
    case ID_ANIMATION_STOP:
        m_playing = false;
        return m_timeline != nullptr;
    case ID_ANIMATION_REWIND:
        if (!m_timeline) return false;
        m_playing = false;
        m_frameCounter = 0.0f;
        m_timeline->SetFrame(0);
        update();
        return true;
    case ID_ANIMATION_SAVE_FRAMES:
        if (!m_timeline) return false;
        m_saveFrames = !m_saveFrames;
        return true;
    default:
        break;
    }
    auto command = m_viewCommands.find(id);
    if (command == m_viewCommands.end()) return false;
    // The copy keeps the callable alive even if running it erases or replaces its own entry.
    const std::function<bool()> run = command->second.run;  // the command may change the table
    return run();
}

void CStandard3DView::SetViewCommand(unsigned id, ViewCommand command)
{
    // An empty run erases the id's entry.
    if (command.run) m_viewCommands[id] = std::move(command);
    else m_viewCommands.erase(id);
}

void CStandard3DView::PruneDeveloperMenu()
{
    // A developer build only marks the menu as pruned. The early returns below leave the flag
    // unset, so a later focus-in tries again.
    if (m_developerMenuPruned) return;
    if (dravvel::IsDeveloperBuild()) {
        m_developerMenuPruned = true;
        return;
    }
    auto* frame = qobject_cast<QMainWindow*>(window());
    if (!frame || !frame->menuBar()) return;
    QMenu* shapes = nullptr;
    for (QAction* action : frame->menuBar()->actions())
        if (action->menu() && action->text() == "Shapes") shapes = action->menu();
    if (!shapes) return;
    // Entries by command, sub-menus by title: a second view pruning the shared menu again
    // finds nothing more to remove.
    for (QAction* action : shapes->actions()) {
        bool ok = false;
        // Only actions whose data converts to an unsigned id are compared with the command list.
        const unsigned id = action->data().toUInt(&ok);
        if (ok && std::find(std::begin(kDeveloperShapeCommands), std::end(kDeveloperShapeCommands), id) !=
                      std::end(kDeveloperShapeCommands))
            shapes->removeAction(action);
    }
    // Reads the actions again, since the first pass may have removed some.
    for (QAction* action : shapes->actions()) {
        if (!action->menu()) continue;
        for (const char* title : kDeveloperShapeMenus)
            if (action->text() == title) shapes->removeAction(action);
    }
    m_developerMenuPruned = true;
}

// Mouse input.
vrkui::InputEvent CStandard3DView::MakeEvent(const QPoint& windowPos) const
{
    vrkui::InputEvent event;
    const qreal ratio = devicePixelRatioF();
    // The y flip counts from the bottom: with height 600 and ratio 1, window y 0 becomes 599.
    event.kind = 0;
    event.x = int(std::floor(windowPos.x() * ratio));
    event.y = GetViewportHeight() - int(std::floor(windowPos.y() * ratio)) - 1;
    return event;
}

int CStandard3DView::DispatchInput(const vrkui::InputEvent& event) { return m_inputDispatcher.Dispatch(event); }

void CStandard3DView::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Camera mode is taken again from Alt at every press, besides the Alt key events.
    m_cameraMode = e->modifiers() & Qt::AltModifier;
    switch (e->button()) {
    case Qt::LeftButton: {
        // One button at a time: a press while another is held is ignored completely, including the
        // last mouse position.
        if (m_middleDown || m_rightDown) return;
        if (!m_cameraMode) {
            // M1. A press on a shape selects it (the pick handler) instead of going to the
            //     input listeners.
            Vector3<float> origin, direction;
            // Short-circuit: with no handler or no ray the press counts as not picked and goes to
            // the listeners.
            const bool picked = m_pickHandler && GetPickRay(pos, origin, direction) &&
                                m_pickHandler(origin, direction, e->modifiers() & Qt::ControlModifier);
            if (!picked) {
                vrkui::InputEvent event = MakeEvent(pos);
                event.leftDown = true;
                DispatchInput(event);
            }
        }
        // A left press in camera mode is not dispatched but still marks the button held, so moves
        // orbit.
        update();
        m_leftDown = true;
        break;
    }
    case Qt::MiddleButton:
        if (m_leftDown || m_rightDown) return;
        // A middle press only records the button; navigation happens in mouseMoveEvent.
        m_middleDown = true;
        break;
    case Qt::RightButton: {
        if (m_leftDown || m_middleDown) return;
        update();
        m_rightDown = true;
        // Right presses reach the listeners even in camera mode.
        vrkui::InputEvent event = MakeEvent(pos);
        event.rightDown = true;
        DispatchInput(event);
        break;
    }
    default:
        return;
    }
    // Qt keeps sending this widget the mouse while a button is held (the capture).
    m_lastMouse = pos;
}

void CStandard3DView::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    switch (e->button()) {
    case Qt::LeftButton: {
        // A release is ignored unless its press was recorded and no other button is held.
        if (m_middleDown || m_rightDown || !m_leftDown) return;
        vrkui::InputEvent event = MakeEvent(pos);
        event.leftWasDown = true;
        DispatchInput(event);
        update();
        m_leftDown = false;
        break;
    }
    case Qt::MiddleButton:
        if (m_leftDown || m_rightDown) return;
        m_middleDown = false;
        break;
    case Qt::RightButton: {
        if (m_leftDown || m_middleDown || !m_rightDown) return;
        update();
        m_rightDown = false;
        vrkui::InputEvent event = MakeEvent(pos);
        event.rightWasDown = true;
        DispatchInput(event);
        break;
    }
    default:
        return;
    }
    m_lastMouse = pos;
}

void CStandard3DView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Deltas are in logical window pixels, measured from the last recorded position.
    const int dx = pos.x() - m_lastMouse.x(), dy = pos.y() - m_lastMouse.y();
    if (m_cameraMode && m_viewController) {
        if (m_leftDown)
            m_viewController->Orbit(CViewController::ORBIT_PER_PIXEL * dx, -CViewController::ORBIT_PER_PIXEL * dy);
        else if (m_middleDown)
            m_viewController->Pan(CViewController::PAN_PER_PIXEL * dx, CViewController::PAN_PER_PIXEL * dy);
        else if (m_rightDown)
            m_viewController->Zoom(CViewController::ZOOM_PER_PIXEL_X * dx, -CViewController::ZOOM_PER_PIXEL_Y * dy);
    } else if (m_middleDown && m_viewController) {
        // Navigation without Alt (many desktops move windows on Alt + drag): the middle
        // button orbits, with Shift pans, with Ctrl zooms, by the Alt drags' amounts.
        if (e->modifiers() & Qt::ShiftModifier)
            m_viewController->Pan(CViewController::PAN_PER_PIXEL * dx, CViewController::PAN_PER_PIXEL * dy);
        else if (e->modifiers() & Qt::ControlModifier)
            m_viewController->Zoom(CViewController::ZOOM_PER_PIXEL_X * dx, -CViewController::ZOOM_PER_PIXEL_Y * dy);
        else
            m_viewController->Orbit(CViewController::ORBIT_PER_PIXEL * dx, -CViewController::ORBIT_PER_PIXEL * dy);
    } else {
        if (m_leftDown) {
            vrkui::InputEvent event = MakeEvent(pos);
            // Both flags set mark a drag with the button still held.
            event.leftDown = event.leftWasDown = true;
            DispatchInput(event);
        } else if (m_rightDown) {
            vrkui::InputEvent event = MakeEvent(pos);
            event.rightDown = event.rightWasDown = true;
            DispatchInput(event);
            update();
        }
        // M2. The gesture engine's hover feedback follows the mouse (drawn at D6a).
        if (!m_drawers[int(DrawLayer::HoverFeedback)].empty()) update();
    }
    m_lastMouse = pos;
}

// The wheel zooms: one notch (120 eighths of a degree) is Zoom(0, 1), toward the target when
// turned away from the user; smooth wheels send parts of a notch and zoom in proportion.
void CStandard3DView::wheelEvent(QWheelEvent* e)
{
    // One notch (120) zooms by 1, half a notch by 0.5, and -240 by -2. A zero vertical delta, such
    // as a purely horizontal scroll, goes to the base class.
    const int delta = e->angleDelta().y();
    if (!m_viewController || delta == 0) {
        CGLView::wheelEvent(e);
        return;
    }
    m_viewController->Zoom(0.0f, float(delta) / 120.0f);
    e->accept();
}

// The view's window takes no double clicks: the second press of a quick pair is an
// ordinary press (two quick strokes or taps must both arrive).
void CStandard3DView::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CStandard3DView::focusInEvent(QFocusEvent* e)
{
    CGLView::focusInEvent(e);
    g_currentView = this;
    // Alt may have been pressed while another window had the focus, so the key state is read
    // directly.
    m_cameraMode = dravvel::IsAltKeyDown();
    // Each focus-in retries pruning until it has succeeded once.
    PruneDeveloperMenu();
}

// M3. Losing the focus ends a held button's action where the mouse was last seen.
void CStandard3DView::focusOutEvent(QFocusEvent* e)
{
    CGLView::focusOutEvent(e);
    // The flags are cleared before the synthetic releases are sent, so listeners already see the
    // buttons up. A held middle button is just forgotten.
    if (m_leftDown) {
        vrkui::InputEvent event = MakeEvent(m_lastMouse);
        event.leftWasDown = true;
        m_leftDown = false;
        DispatchInput(event);
        update();
    }
    if (m_rightDown) {
        vrkui::InputEvent event = MakeEvent(m_lastMouse);
        event.rightWasDown = true;
        m_rightDown = false;
        DispatchInput(event);
        update();
    }
    m_middleDown = false;
}

// Keyboard.
void CStandard3DView::keyPressEvent(QKeyEvent* e)
{
    // Alt and Escape are consumed here and never reach the base class.
    if (e->key() == Qt::Key_Alt) {
        m_cameraMode = true;
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        m_playing = false;
        return;
    }
    const QString text = e->text();
    // Only single-character text without Ctrl or Alt becomes a character; everything else, such as
    // shortcuts, goes to the base class.
    if (text.size() != 1 || e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        CGLView::keyPressEvent(e);
        return;
    }
    const bool hasContext = context() != nullptr;
    // Makes the context current so the built-in and table key actions may call GL; the redraw
    // follows either way.
    if (hasContext) makeCurrent();
    OnCharacter(text.at(0));
    if (hasContext) doneCurrent();
    update();
}

void CStandard3DView::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Alt) {
        m_cameraMode = false;
        return;
    }
    CGLView::keyReleaseEvent(e);
}

// K. The view's own keys; the managers' keys come from the key table (SetKeyAction).
void CStandard3DView::OnCharacter(QChar c)
{
    // toLatin1 gives 0 for characters outside Latin-1, so those match no case here.
    switch (c.toLatin1()) {
    case 'e': {
        if (!m_camera) return;
        // With d = 5, along is about (0.707, 0.707, 0), the eye is about (-7.07, -7.07, 0) and the
        // target moves 0.5 along x; 20 steps take about 200 ms.
        const float d = m_camera->GetTargetDistance();
        Vector3<float> along(1.0f, 1.0f, 0.0f);
        along.Normalize();
        const Vector3<float> eye = along * (-2.0f * d);
        const Vector3<float> target = m_camera->GetTarget() + Vector3<float>(0.5f, 0.0f, 0.0f);
        StartCameraMove(eye.X(), eye.Y(), eye.Z(), target.X(), target.Y(), target.Z(), 20);
        break;
    }
    case 'c':
        ToggleCaching();
        dravvel::DebugLog("Caching is %d\n", int(vrkbt::FieldCacheManager::Get().IsCachingEnabled()));
        break;
    case '\\':
        TimeTemplateSampling();
        break;
    case 's':
        // Restores the parent frame to a fixed 652 x 511 size.
        if (QWidget* frame = parentWidget()) {
            frame->showNormal();
            frame->resize(652, 511);
        }
        break;
    default:
        break;
    }
    // A table action runs after the built-in one, even for a key that has a built-in action.
    auto action = m_keyActions.find(c.toLatin1());
    if (action == m_keyActions.end()) return;
    const std::function<void()> run = action->second;  // the action may change the table
    run();
}
