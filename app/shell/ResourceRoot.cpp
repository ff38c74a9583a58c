/*
 * Finds the resource root and the developer-build flag, each worked out at most once and kept in a
 * function-local optional until ResetResourceLookup clears it. The root comes from the first word
 * of "srcroot.txt". Failing that, the root stays empty when "icons" exists in the working
 * directory. Otherwise the executable's path, read from /proc/self/exe, is searched for "icons" in
 * its own folder and then one level up.
 */
#include "shell/ResourceRoot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace dravvel {
namespace {

std::optional<std::string>& CachedRoot()
{
    static std::optional<std::string> root;
    return root;
}

std::optional<bool>& CachedDeveloperBuild()
{
    static std::optional<bool> developer;
    return developer;
}

}  // namespace

std::string ReadResourceRoot(const std::string& path)
{
    std::ifstream in(path);
    std::string word;
    // A missing file or a file with no word gives an empty string. Past this point the word is
    // non-empty, so back() below is valid.
    if (!in || !(in >> word)) return std::string();
    std::replace(word.begin(), word.end(), '\\', '/');
    if (word.back() != '/') word += '/';
    return word;
}

bool ReadDeveloperBuild(const std::string& path)
{
    std::ifstream in(path);
    unsigned long long number = 0;
    if (!in || !(in >> number)) return false;
    return number == DEVELOPER_BUILD_NUMBER;
}

std::string ResourceRootBeside(const std::string& executable)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path folder = fs::path(executable).parent_path();
    // Installed beside its folders, or built one level below them (build/Dravvel).
    for (int level = 0; level < 2 && !folder.empty(); ++level, folder = folder.parent_path()) {
        if (fs::is_directory(folder / "icons", error)) {
            std::string root = folder.generic_string();
            if (root.back() != '/') root += '/';
            return root;
        }
    }
    return std::string();
}

const std::string& GetResourceRoot()
{
    std::optional<std::string>& root = CachedRoot();
    // An empty result is cached as well, so the lookup runs once per process unless it is reset.
    if (root) return *root;
    root = ReadResourceRoot("srcroot.txt");
    std::error_code error;
    // Without "srcroot.txt", a program started from another folder (a launcher, a shell
    // elsewhere) would find no icons; it then looks beside its own executable.
    if (root->empty() && !std::filesystem::is_directory("icons", error)) {
        const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
        // When the link cannot be read, the root stays empty.
        if (!error) root = ResourceRootBeside(executable.string());
    }
    return *root;
}

std::string GetIconDirectory() { return GetResourceRoot() + "icons/"; }

std::string GetAnimationDirectory() { return GetResourceRoot() + "animations/"; }

bool IsDeveloperBuild()
{
    std::optional<bool>& developer = CachedDeveloperBuild();
    if (!developer) developer = ReadDeveloperBuild("devbuild.txt");
    return *developer;
}

void ResetResourceLookup()
{
    CachedRoot().reset();
    CachedDeveloperBuild().reset();
}

}  // namespace dravvel
