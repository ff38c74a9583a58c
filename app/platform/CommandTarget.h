// Command targets and the routing chain. A command (a menu entry, toolbar button or
// accelerator id from CommandIds.h) is offered to the targets of a route in order; the
// first target that takes it stops the walk. The same route answers, per id, whether the
// command is enabled and checked (shown on menus and toolbars); a command that no target
// claims is disabled.
#pragma once
#include <vector>

namespace dravvel {

// What an update handler says about one command.
struct CommandUIState {
    bool enabled = true;
    bool hasCheck = false;  // SetCheck was called: the entry shows a check mark state
    bool checked = false;

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on) { hasCheck = true; checked = on; }
};

class CommandTarget;
using CommandRoute = std::vector<CommandTarget*>;

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // True when this target carried out the command.
    virtual bool OnCommand(unsigned id) { return false; }
    // True when this target handles the command; it then fills in the state (enabled by
    // default). A target that takes a command must claim it here too.
    virtual bool OnUpdateCommandUI(unsigned id, CommandUIState& state) { return false; }
    // Adds this target to a route. Targets that offer commands to inner targets first
    // (a view to its managers, a manager to a contained manager) append those before
    // themselves.
    virtual void AppendCommandRoute(CommandRoute& route) { route.push_back(this); }
};

// Offers the command along the route; true when a target took it. A command whose update
// handler disables it is not carried out (as when a disabled entry is clicked).
bool RouteCommand(const CommandRoute& route, unsigned id);
// State of the command along the route: the first claiming target decides; unclaimed
// commands come back disabled.
CommandUIState RouteUpdateCommandUI(const CommandRoute& route, unsigned id);

}  // namespace dravvel
