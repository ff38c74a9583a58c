// Each 3D view has its own parameter editor, made on first request and deleted when the view
// is destroyed (after the view's own managers, so its HUD manager never lists a dead toolbar).
// One view's toolbar therefore never edits another view's scene.
#pragma once
#include "sceneobjects/ParameterEditor.h"
#include "shell/PerViewRegistry.h"

namespace vrkui {

PerViewRegistry<ParameterEditor>& GetParameterEditors();
// The view's editor; null for a null view.
inline ParameterEditor* GetParameterEditor(CStandard3DView* view) { return GetParameterEditors().Get(view); }

}  // namespace vrkui
