// The user's writable data folder (the program's application-data location), where reports
// and other files the user did not name are written.
#pragma once
#include <string>

namespace dravvel {

// The folder, made when missing, with a trailing '/'; empty when there is none or it cannot be made.
std::string GetWritableDataFolder();

}  // namespace dravvel
