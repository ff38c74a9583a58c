// The menus, toolbars and tool tips of the main frame, as data.
#pragma once
#include <QString>
#include <vector>

namespace dravvel {

// One menu entry: a command (id and text), a separator (id 0, no text) or a sub-menu
// (id 0, text and entries). ID_FILE_MRU_FILE1 stands for the block of recent files.
struct MenuEntry {
    MenuEntry() = default;
    MenuEntry(unsigned commandId, const char* label) : id(commandId), text(label) {}
    MenuEntry(unsigned commandId, const char* label, std::vector<MenuEntry> items)
        : id(commandId), text(label), entries(std::move(items)) {}

    unsigned id = 0;
    const char* text = nullptr;
    std::vector<MenuEntry> entries;
};

// Top-level menus: 128 while no document is open, 129 (the document menu) otherwise.
const std::vector<MenuEntry>& FrameMenu128();
const std::vector<MenuEntry>& DocumentMenu129();

// Toolbars 128, 150 and 152: command ids in order, 0 for a separator.
const std::vector<unsigned>& MainToolbar128();
const std::vector<unsigned>& AnimationToolbar150();
const std::vector<unsigned>& TextureLayerToolbar152();

// Tool tip of a toolbar command (the string table's text, else the entry's label).
QString ToolTipFor(unsigned id);
// The menu label of a command without '&' and shortcut ("Show Gradients"), or empty.
QString CommandLabel(unsigned id);

}  // namespace dravvel
