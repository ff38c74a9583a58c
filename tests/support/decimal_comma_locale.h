// A C locale whose decimal separator is a comma, for tests of locale-independent number text.
// Uses an installed German or French locale, or builds de_DE.UTF-8 with localedef once into
// a folder below the temporary directory (LOCPATH). Null when neither is possible: skip the test.
// ScopedDecimalCommaLocale switches LC_ALL for one scope and restores "C" afterwards.
#pragma once
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline const char* DecimalCommaLocale()
{
    static const std::string name = [] {
        for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, candidate)) {
                std::setlocale(LC_ALL, "C");
                return std::string(candidate);
            }
        // Built once into a shared cache; a fresh build goes to a private folder first and is
        // renamed into place, so parallel test processes never see half a locale.
        namespace fs = std::filesystem;
        const fs::path cache = fs::temp_directory_path() / "dravvel_locale_cache";
        auto usable = [](const fs::path& dir) {
            ::setenv("LOCPATH", dir.c_str(), 1);
            const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
            std::setlocale(LC_ALL, "C");
            return ok;
        };
        if (fs::exists(cache / "de_DE.UTF-8") && usable(cache)) return std::string("de_DE.UTF-8");
        const fs::path dir = fs::temp_directory_path() / ("dravvel_locale_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return std::string();
        std::error_code error;
        fs::rename(dir, cache, error);
        const bool ok = usable(error ? dir : cache);
        return ok ? std::string("de_DE.UTF-8") : std::string();
    }();
    return name.empty() ? nullptr : name.c_str();
}

class ScopedDecimalCommaLocale {
public:
    ScopedDecimalCommaLocale() : m_active(DecimalCommaLocale() && std::setlocale(LC_ALL, DecimalCommaLocale())) {}
    ~ScopedDecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
    ScopedDecimalCommaLocale(const ScopedDecimalCommaLocale&) = delete;
    ScopedDecimalCommaLocale& operator=(const ScopedDecimalCommaLocale&) = delete;
    bool Active() const { return m_active; }

private:
    bool m_active;
};

}  // namespace testsupport
