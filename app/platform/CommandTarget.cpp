/*
 * Walks a route front to back, skipping null entries, both to ask a command's state and to carry
 * it out.
 */
#include "platform/CommandTarget.h"

namespace dravvel {

CommandUIState RouteUpdateCommandUI(const CommandRoute& route, unsigned id)
{
    for (CommandTarget* target : route) {
        if (!target) continue;
        CommandUIState state;
        if (target->OnUpdateCommandUI(id, state)) return state;
    }
    CommandUIState none;
    none.enabled = false;
    return none;
}

bool RouteCommand(const CommandRoute& route, unsigned id)
{
    for (CommandTarget* target : route) {
        if (!target) continue;
        CommandUIState state;
        // A target that claims the id but disables it ends the walk with false. A target that
        // makes no claim may still take the command in OnCommand.
        if (target->OnUpdateCommandUI(id, state) && !state.enabled) return false;
        if (target->OnCommand(id)) return true;
    }
    return false;
}

}  // namespace dravvel
