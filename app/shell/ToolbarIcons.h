// Toolbar button images and the program icon, drawn in code so they scale and need no files.
#pragma once
#include <QIcon>

namespace dravvel {

QIcon ToolbarIcon(unsigned id);
QIcon ApplicationIcon();

}  // namespace dravvel
