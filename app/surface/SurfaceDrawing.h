// The surfaces drawn plainly: one white light at the eye, smooth shading, the selection
// colouring where the manager keeps it and a constant colour otherwise. The rendering
// manager's modes replace this; it draws into the current GL context and camera.
#pragma once

namespace dravvel {

class CSurfaceManager;

// Brings the surfaces up to date and draws them. Call with the model-view matrix holding
// the camera; the light is placed in eye space and follows the camera.
void DrawSurfacesPlainlyLit(CSurfaceManager& manager);

}  // namespace dravvel
