// Which modifier keys are held right now (asked of the window system, not of an event).
#pragma once

namespace dravvel {

bool IsAltKeyDown();
bool IsControlKeyDown();
bool IsShiftKeyDown();

}  // namespace dravvel
