#pragma once

#include <map>

namespace KorvaneShell {

// What the enabling of the main frame's commands depends on. The counts are over the rules selected in
// the list; while not connected every count and the pending changes count as none.
struct CommandInputs
{
    bool connected = false;
    bool started = false;          // by the last polled service state
    unsigned selected = 0;         // selected rows
    unsigned rules = 0;            // rules of the model, marks not considered
    bool hasChanges = false;       // any change mark
    bool clipboardFilled = false;  // the frame's own rule clipboard
    unsigned selectedNotDeleted = 0;
    unsigned selectedChanged = 0;
    unsigned selectedDisabled = 0; // in the model, disabled, not marked added
    unsigned selectedEnabled = 0;  // in the model, enabled, not marked added
};

// Every command of the menus and the toolbar, by id, and whether it is enabled. Before the service has
// answered (all inputs at their defaults) only Exit, Select All, the sort commands and the Help menu are.
std::map<int, bool> EnableCommands(const CommandInputs& inputs);

} // namespace KorvaneShell
