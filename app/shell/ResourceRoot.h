// Where the program finds its resource folders, and whether it is a developer build.
// Both are read once per process, from files in the working directory.
#pragma once
#include <string>

namespace dravvel {

// The first word of "srcroot.txt", ending in '/'. Without one it is empty (folders relative
// to the working directory) when the working directory holds "icons/"; otherwise the folder
// found beside the executable, if any. Backslashes in the word are taken as separators.
const std::string& GetResourceRoot();
// The root followed by "icons/" and "animations/".
std::string GetIconDirectory();
std::string GetAnimationDirectory();

// True when "devbuild.txt" holds the developer number 58264720.
bool IsDeveloperBuild();
inline constexpr unsigned DEVELOPER_BUILD_NUMBER = 58264720u;

// The readers behind the cached answers: any path, no caching.
std::string ReadResourceRoot(const std::string& path);
// The executable's folder or the one above it, whichever first holds "icons/", ending in '/';
// empty when neither does.
std::string ResourceRootBeside(const std::string& executable);
bool ReadDeveloperBuild(const std::string& path);

// Forgets the cached answers so the next call reads the files again (tests change them).
void ResetResourceLookup();

}  // namespace dravvel
