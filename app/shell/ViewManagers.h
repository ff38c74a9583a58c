// The typed manager slots of one 3D view. The view assembly fills them at the construction
// steps (C2..C10) and the auxiliary/background steps (I1, I17); the rest of the assembly
// wires the managers to each other through them. The shell only names the classes: it never
// includes their headers, so the subsystems that define them depend on the shell and not
// the other way round.
//
// Ownership: a slot never owns. Managers the view creates are handed to
// CStandard3DView::Own, which deletes them (last made, first deleted) when the view dies,
// after G1 and before the camera and its controller. The scene manager and the sketch
// manager belong to their registries.
#pragma once

namespace dravvel {
class AuxiliaryWindows;
class CAnimationManager;
class CBackgroundProcessManager;
class CHUDManager;
class CRenderingManager;
class CSceneManager;
class SceneViewLink;
class CSketchManager;
class CSurfaceManager;
class CTextureManager;
class SketchViewLink;
}  // namespace dravvel

namespace vrkui {
class GestureEngine;
class Tool3DManager;
}  // namespace vrkui

namespace dravvel {

struct ViewManagers {
    CSceneManager* scene = nullptr;                  // C2, this view's entry of the per-view registry
    SceneViewLink* sceneLink = nullptr;              // I6, the view's tie to its scene manager
    CSketchManager* sketch = nullptr;                // C2, the one sketch manager of the process
    SketchViewLink* sketchLink = nullptr;            // C2, this view's tie to the sketch manager
    CSurfaceManager* surface = nullptr;              // C3
    CRenderingManager* rendering = nullptr;          // C4
    CTextureManager* texture = nullptr;              // C4, held by the rendering manager
    CHUDManager* hud = nullptr;                      // C5
    CAnimationManager* animation = nullptr;          // C5
    vrkui::Tool3DManager* tools = nullptr;           // C9, with its five tools
    vrkui::GestureEngine* gestures = nullptr;        // C10
    AuxiliaryWindows* auxiliaryWindows = nullptr;    // I1, field-image and ray-traced windows
    CBackgroundProcessManager* background = nullptr; // I17, the view's worker thread
};

}  // namespace dravvel
