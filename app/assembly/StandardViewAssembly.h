// The view assembly the program builds its 3D views with: the shell's own steps plus the
// managers' steps (shell/ViewAssembly.h lists the steps and how a manager plugs in).
#pragma once
#include <memory>

#include "shell/ViewAssembly.h"

namespace dravvel {

std::shared_ptr<ViewAssembly> MakeStandardViewAssembly();

}  // namespace dravvel
