/*
 * Keeps the icon folder in a function-local static, so it is initialised on first use. Setting it
 * turns backslashes into slashes and adds a trailing slash, so "res\icons" becomes "res/icons/".
 */
#include "hud/HUDIconDirectory.h"

namespace vrkui {

namespace {
std::string& Directory()
{
    static std::string directory = "icons/";
    return directory;
}
}  // namespace

const std::string& GetHUDIconDirectory() { return Directory(); }

void SetHUDIconDirectory(const std::string& directory)
{
    // Resource roots may be written with Windows separators.
    std::string d = directory;
    for (char& c : d)
        if (c == '\\') c = '/';
    // An empty directory stays empty, so HUDIconPath then returns the bare file name.
    if (!d.empty() && d.back() != '/') d += '/';
    Directory() = d;
}

std::string HUDIconPath(const std::string& fileName) { return Directory() + fileName; }

}  // namespace vrkui
