/*
 * Drives the view's numbered steps in a fixed sequence. Construct runs the construction steps and
 * then fills the view's tables. Initialise separates the per-context work from the work done only
 * on the first context. Resize and Release forward to S1 and G1. The private static steps do the
 * view's own work here, while the virtual manager steps are hooks for a derived assembly to fill.
 */
#include "shell/ViewAssembly.h"

#include <GL/gl.h>

#include "shell/CStandard3DView.h"
#include "shell/CViewController.h"
#include "wml/ExtendedWmlCamera.h"

namespace dravvel {

void ViewAssembly::Construct(CStandard3DView& view)
{
    ViewManagers& m = view.Managers();
    C1_BecomeCurrentView(view);
    C2_SceneAndSketchManagers(view, m);
    C3_SurfaceManager(view, m);
    C4_RenderingManager(view, m);
    C5_HUDAndAnimationManagers(view, m);
    C6_ParameterEditor(view, m);
    C8_HideSketchManager(view, m);
    C9_ToolManager(view, m);
    C10_GestureEngine(view, m);
    D_DrawLayers(view, m);
    M_MouseActions(view, m);
    K_Keys(view, m);
    V1_ViewCommands(view, m);
}

void ViewAssembly::Initialise(CStandard3DView& view, bool firstContext)
{
    ViewManagers& m = view.Managers();
    I1_BaseInitialisation(view);
    // Auxiliary windows, camera and controller are made only on the first context; a later context
    // reuses them.
    if (firstContext) {
        I1_AuxiliaryWindows(view, m);
        I2_Camera(view);
        I3_ViewController(view);
    }
    // GL state and GL objects belong to a context, so both steps run again on every new context.
    I4_GLState(view);
    I4_ContextObjects(view, m);
    if (!firstContext) return;
    I5_CameraToToolManager(view, m);
    I6_SceneManagerWindow(view, m);
    I7_ManagerWindows(view, m);
    I8_ChangeListeners(view, m);
    I9_ViewAndCamera(view, m);
    I10_ViewControllerToHUD(view, m);
    I11_RootFieldAndLights(view, m);
    I12_SurfaceListeners(view, m);
    I13_InputListeners(view, m);
    I14_GestureListeners(view, m);
    I15_HUDToolbars(view, m);
    I16_TimeListeners(view, m);
    // Runs after I16_TimeListeners, so the HUD manager is already listening when the ticks start.
    I16_StartTimeEvents(view);
    I17_BackgroundThread(view, m);
    I18_PruneDeveloperMenu(view);
}

void ViewAssembly::Resize(CStandard3DView& view, int width, int height)
{
    S1_DrawingAreaSize(view, view.Managers(), width, height);
}

void ViewAssembly::Release(CStandard3DView& view) { G1_ReleaseGLObjects(view, view.Managers()); }

void ViewAssembly::C1_BecomeCurrentView(CStandard3DView& view) { view.BecomeCurrentView(); }

// The qualified call runs CGLView's own InitGL, not an override in the view.
void ViewAssembly::I1_BaseInitialisation(CStandard3DView& view) { view.CGLView::InitGL(); }

// Eye (0, 0, 5), left (-1, 0, 0), up (0, 1, 0), target the origin.
void ViewAssembly::I2_Camera(CStandard3DView& view)
{
    using Wml::Vector3;
    view.m_camera = std::make_unique<Wml::ExtendedWmlCamera>(1, 1);
    view.m_camera->SetTargetFrame(Vector3<float>(0, 0, 5), Vector3<float>(-1, 0, 0), Vector3<float>(0, 1, 0),
                                  Vector3<float>(0, 0, 0));
}

void ViewAssembly::I3_ViewController(CStandard3DView& view)
{
    // The controller takes the camera made in I2, so I3 must follow I2.
    view.m_viewController = std::make_unique<CViewController>(view.m_camera.get());
    view.m_viewController->AddViewListener(&view);
}

// Colour material for front and back ambient and diffuse, depth test, smooth lines.
void ViewAssembly::I4_GLState(CStandard3DView&)
{
    glEnable(GL_COLOR_MATERIAL);
    // With colour material enabled, glColor sets the ambient and diffuse material of both faces.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}

void ViewAssembly::I16_StartTimeEvents(CStandard3DView& view)
{
    view.m_timers.Set(CStandard3DView::TIME_EVENT_TIMER, CStandard3DView::TIME_EVENT_INTERVAL_MS);
}

void ViewAssembly::I18_PruneDeveloperMenu(CStandard3DView& view) { view.PruneDeveloperMenu(); }

}  // namespace dravvel
