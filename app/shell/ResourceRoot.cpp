#include "shell/ResourceRoot.h"

#include <algorithm>
#include <fstream>
#include <optional>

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

const std::string& GetResourceRoot()
{
    std::optional<std::string>& root = CachedRoot();
    if (!root) root = ReadResourceRoot("srcroot.txt");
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
