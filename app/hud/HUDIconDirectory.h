// Folder of the HUD icon images. The application points it at the resource root's "icons"
// folder at start-up; until then icons are looked up in "icons/" below the working directory.
#pragma once
#include <string>

namespace vrkui {

// Always ends in a path separator.
const std::string& GetHUDIconDirectory();
void SetHUDIconDirectory(const std::string& directory);
std::string HUDIconPath(const std::string& fileName);

}  // namespace vrkui
