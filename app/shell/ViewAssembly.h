// The numbered steps that build, initialise and release a 3D view, in one place and in
// their order. CStandard3DView runs them: Construct from its constructor, Initialise from
// InitGL, Resize from ResizeGL and Release from ReleaseGL (G1 also runs before the view
// dies). The numbers are the view's places: C1..C11 construction, I1..I18 initialisation,
// S1 resize, D1..D8 drawing layers, M1..M3 mouse, K keys, V1 view commands, G1 GL clean-up
// (R1..R6, the command route, is the view's ManagerSlot order).
//
// This base class does the view's own work in its private steps (current view, camera,
// controller, GL state, the 75 ms timer, the developer menu) and leaves every manager step
// empty. The program's assembly, StandardViewAssembly in app/assembly, derives from it and
// fills the manager steps. It is the one target that sees every subsystem, so dependencies
// point one way: each subsystem depends on the shell, the assembly depends on the
// subsystems, and the shell never includes a manager's header.
//
// Plugging a manager into the view:
//  1. Slot: its pointer in ViewManagers (shell/ViewManagers.h), where the shell
//     forward-declares the class.
//  2. Steps: in StandardViewAssembly, override the step that creates it, e.g.
//         void C3_SurfaceManager(CStandard3DView& view, ViewManagers& m) override
//         { m.surface = view.Own(std::make_unique<CSurfaceManager>()); }
//     and the steps that wire it, as each step's comment lists: its command target (I7,
//     view.SetManagerCommandTarget), its listeners (I8, I12, I13 view.AddInputListener,
//     I14, I16 view.AddTimeListener), its drawing (D, view.AddDrawer), its mouse and key
//     actions (M, K), the view commands it serves (V1), the drawing area size (S1) and its
//     GL objects (I4 makes, G1 frees).
//     Where a step wires several managers, keep the order its comment gives; a test pins
//     it (tests/shell/assembly_test.cpp shows how with stand-ins).
//  3. CMake: its library joins the DEPS of dravvel_assembly (app/assembly/CMakeLists.txt).
#pragma once
#include "shell/IViewAssembly.h"

namespace dravvel {

struct ViewManagers;

class ViewAssembly : public IViewAssembly {
public:
    // C1..C11, then the view's tables (D, M, K, V1). The window does not exist yet.
    void Construct(CStandard3DView& view) final;
    // With the context current. I1..I18 on the view's first context; on a later one (the
    // widget moved to another top-level window) only the per-context steps I1 and I4.
    void Initialise(CStandard3DView& view, bool firstContext) final;
    // S1, after the camera took the new viewport and frustum. Sizes are positive.
    void Resize(CStandard3DView& view, int width, int height) final;
    // G1, with the context current, before it goes away or the view dies.
    void Release(CStandard3DView& view) final;

protected:
    // Construction. C1 (view): this view becomes the current view.
    // C2. Scene manager of this view from the per-view registry; the process-wide sketch manager.
    virtual void C2_SceneAndSketchManagers(CStandard3DView& view, ViewManagers& m) {}
    // C3. Surface manager.
    virtual void C3_SurfaceManager(CStandard3DView& view, ViewManagers& m) {}
    // C4. Rendering manager (with its texture manager), given the surface manager.
    virtual void C4_RenderingManager(CStandard3DView& view, ViewManagers& m) {}
    // C5. HUD manager and animation manager; the animation manager becomes the playback
    //     timeline (view.SetAnimationTimeline).
    virtual void C5_HUDAndAnimationManagers(CStandard3DView& view, ViewManagers& m) {}
    // C6. The rendering manager goes to the parameter editor.
    virtual void C6_ParameterEditor(CStandard3DView& view, ViewManagers& m) {}
    // C7 (view): button state cleared, by the view's member initialisers.
    // C8. The sketch manager's window hidden.
    virtual void C8_HideSketchManager(CStandard3DView& view, ViewManagers& m) {}
    // C9. Tool manager with LocalTranslationTool3D, LocalRotationTool3D,
    //     SurfacePatchTransformTool, SurfacePatchDeformTool, SurfaceVectorEditingTool, in
    //     this order; "Translation3D" selected.
    virtual void C9_ToolManager(CStandard3DView& view, ViewManagers& m) {}
    // C10. Gesture engine.
    virtual void C10_GestureEngine(CStandard3DView& view, ViewManagers& m) {}
    // C11 (view): animation flags cleared, show HUD on, by the member initialisers.

    // The view's tables, filled once every manager exists.
    // D. Drawers of the layers D2..D6a (view.AddDrawer); D1, D7 and D8 are the view's.
    virtual void D_DrawLayers(CStandard3DView& view, ViewManagers& m) {}
    // M1. Selection by a left press on a shape (view.SetPickHandler). M2 is the hover
    //     feedback drawer (DrawLayer::HoverFeedback); M3 is the view's.
    virtual void M_MouseActions(CStandard3DView& view, ViewManagers& m) {}
    // K. The managers' keys (view.SetKeyAction): '+' '-' surface, '1' '2' '3' 'a' 'p'
    //    texture, 'i' rendering (redraw), 'r' field image, 't' tools, 'z' ray tracing; the
    //    view's own 'c' (caching) ends with the rendering manager's redraw
    //    (view.SetCachingToggledAction, as "Toggle Caching" does).
    virtual void K_Keys(CStandard3DView& view, ViewManagers& m) {}
    // V1. Commands the view takes for its managers (view.SetViewCommand): "Enable Sketching",
    //     "Caching Control", "Cycle Tool", "Clear Cutting Plane", "Refine Mesh", "Quick
    //     Refine", "Field Image", "RayTrace", the Statistics reports.
    virtual void V1_ViewCommands(CStandard3DView& view, ViewManagers& m) {}

    // Initialisation. I1 (view, every context): base initialisation.
    // I1. The auxiliary windows holder (hidden field-image and ray-traced windows).
    virtual void I1_AuxiliaryWindows(CStandard3DView& view, ViewManagers& m) {}
    // I2 (view): camera. I3 (view): view controller on the camera, with the view as its
    // listener. I4 (view, every context): GL state.
    // I4. The managers' GL state and GL objects, on every context (G1 freed the old ones).
    virtual void I4_ContextObjects(CStandard3DView& view, ViewManagers& m) {}
    // I5. Camera to the tool manager.
    virtual void I5_CameraToToolManager(CStandard3DView& view, ViewManagers& m) {}
    // I6. Scene manager's hidden window ("This Window Should Not Be Visible", id 1234),
    //     given the tool manager; the scene manager listens to the tool manager.
    virtual void I6_SceneManagerWindow(CStandard3DView& view, ViewManagers& m) {}
    // I7. Hidden windows of the sketch (12435), rendering (12436), surface (12437) and
    //     animation (12438) managers; their command targets (view.SetManagerCommandTarget).
    virtual void I7_ManagerWindows(CStandard3DView& view, ViewManagers& m) {}
    // I8. Change listeners of the scene manager, in this order: the view, the parameters
    //     bar, the BlobTree editor bar, the rendering manager, the texture manager, the
    //     sketch manager, the surface manager, the parameter editor.
    virtual void I8_ChangeListeners(CStandard3DView& view, ViewManagers& m) {}
    // I9. The view registers with the sketch manager and the texture manager; the camera
    //     goes to the sketch, rendering and texture managers.
    virtual void I9_ViewAndCamera(CStandard3DView& view, ViewManagers& m) {}
    // I10. View controller to the HUD manager.
    virtual void I10_ViewControllerToHUD(CStandard3DView& view, ViewManagers& m) {}
    // I11. Thread-safe root field to the rendering and texture managers; rendering manager
    //      lights.
    virtual void I11_RootFieldAndLights(CStandard3DView& view, ViewManagers& m) {}
    // I12. Rendering and texture managers listen to the surface manager; the scene's
    //      BlobTree scene object goes to the surface manager.
    virtual void I12_SurfaceListeners(CStandard3DView& view, ViewManagers& m) {}
    // I13. Input listeners, in this order: tool manager, HUD manager, gesture engine,
    //      texture manager (view.AddInputListener).
    virtual void I13_InputListeners(CStandard3DView& view, ViewManagers& m) {}
    // I14. Gesture listeners of the gesture engine, each once: HUD manager, texture manager,
    //      scene manager, sketch manager.
    virtual void I14_GestureListeners(CStandard3DView& view, ViewManagers& m) {}
    // I15. HUD toolbars: the sketch manager's suggestion toolbar, the texture manager's
    //      toolbar, the parameter editor's two toolbars; the sketch manager gets the
    //      texture manager's sketch handler.
    virtual void I15_HUDToolbars(CStandard3DView& view, ViewManagers& m) {}
    // I16. The HUD manager joins the time listeners (view.AddTimeListener); then (view)
    //      the 75 ms timer starts.
    virtual void I16_TimeListeners(CStandard3DView& view, ViewManagers& m) {}
    // I17. Background thread created suspended, then resumed.
    virtual void I17_BackgroundThread(CStandard3DView& view, ViewManagers& m) {}
    // I18 (view): developer menu pruned.

    // S1. The sketch manager gets the new drawing area size.
    virtual void S1_DrawingAreaSize(CStandard3DView& view, ViewManagers& m, int width, int height) {}
    // G1. GL objects of the managers (display lists, textures, quadrics) freed.
    virtual void G1_ReleaseGLObjects(CStandard3DView& view, ViewManagers& m) {}

private:
    static void C1_BecomeCurrentView(CStandard3DView& view);
    static void I1_BaseInitialisation(CStandard3DView& view);
    static void I2_Camera(CStandard3DView& view);
    static void I3_ViewController(CStandard3DView& view);
    static void I4_GLState(CStandard3DView& view);
    static void I16_StartTimeEvents(CStandard3DView& view);
    static void I18_PruneDeveloperMenu(CStandard3DView& view);
};

}  // namespace dravvel
