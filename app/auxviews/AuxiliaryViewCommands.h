// What a 3D view does with its auxiliary windows: key "r" samples the scene's field into the
// field-image window, key "z" (after a question) ray-traces it into the ray-traced window, and
// the Window menu's "Field Image" and "RayTrace" show them (checked while visible). The windows
// are the view's AuxiliaryWindows slot, read when a key or command comes.
#pragma once
#include <functional>

class CStandard3DView;

namespace vrkimplicit {
class ScalarField;
}

namespace dravvel {

// The scene's root field (null without a scene).
using RootFieldSource = std::function<vrkimplicit::ScalarField*()>;

// "r" and "z" in the view's key table.
void InstallAuxiliaryViewKeys(CStandard3DView& view, RootFieldSource rootField);
// "Field Image" and "RayTrace" among the view's commands.
void InstallAuxiliaryViewCommands(CStandard3DView& view);

// The actions behind the keys, for the view's keys and for tests.
void ComputeFieldImage(CStandard3DView& view, vrkimplicit::ScalarField* field);
// Asks "Are you sure?"; on Yes traces. True when an image was made.
bool AskAndRayTrace(CStandard3DView& view, vrkimplicit::ScalarField* field);

}  // namespace dravvel
