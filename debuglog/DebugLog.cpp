/*
 * Keeps one process-wide log state behind a mutex, built on first use by State(), and every entry
 * point locks it before touching anything. DebugLogV and IsDebugLogEnabled read DRAVVEL_DEBUG_LOG
 * only on the first call, and EnableDebugLog and DisableDebugLog set initialised so that the
 * environment is not read after them. Each message is formatted once, then appended to the current
 * capture and, when enabled, written to the file or standard error and flushed. A capture makes
 * itself current when built and puts back the one that was current before when destroyed.
 */
#include "debuglog/DebugLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace dravvel {
namespace {

struct LogState {
    std::mutex mutex;
    bool initialised = false;
    bool enabled = false;
    FILE* file = nullptr;  // null: stderr
    DebugLogCapture* capture = nullptr;

    void CloseFile()
    {
        if (file) std::fclose(file);
        file = nullptr;
    }
    void Open(const std::string& path)
    {
        CloseFile();
        enabled = true;
        // "1", "stderr" and an empty path leave file null, so output goes to standard error; a
        // failed open also leaves it null, and enabled is already true, so logging falls back to
        // standard error.
        if (!path.empty() && path != "1" && path != "stderr") {
            file = std::fopen(path.c_str(), "a");
            if (!file) std::fprintf(stderr, "Dravvel: cannot open debug log '%s'; using standard error\n", path.c_str());
        }
    }
    void InitFromEnvironment()
    {
        if (initialised) return;
        initialised = true;
        const char* env = std::getenv("DRAVVEL_DEBUG_LOG");
        // An unset, empty or "0" variable leaves logging off; any other value goes to Open as a
        // path or keyword.
        if (env && *env && std::string(env) != "0") Open(env);
    }
};

LogState& State()
{
    // A function-local static is built on the first call, and that construction is thread-safe in
    // C++11.
    static LogState state;
    return state;
}

}  // namespace

void DebugLogV(const char* format, std::va_list args)
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.InitFromEnvironment();
    // Nothing is formatted when no output wants the text.
    if (!s.enabled && !s.capture) return;

    std::va_list copy;
    // The first vsnprintf only measures and uses up its va_list, so it gets a copy; args stays
    // fresh for the second pass. For "x=%d\n" with 42, n is 5 and the buffer holds 6 bytes with
    // the terminator.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count means a formatting error, and the message is dropped.
    if (n < 0) return;
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);

    if (s.capture) s.capture->Append(buffer.data());
    if (s.enabled) {
        FILE* out = s.file ? s.file : stderr;
        std::fputs(buffer.data(), out);
        std::fflush(out);
    }
}

void DebugLog(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    DebugLogV(format, args);
    va_end(args);
}

bool IsDebugLogEnabled()
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.InitFromEnvironment();
    return s.enabled;
}

void EnableDebugLog(const std::string& path)
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Marks the state initialised so a later first DebugLog does not reopen from the environment
    // over this choice.
    s.initialised = true;
    s.Open(path);
}

void DisableDebugLog()
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.initialised = true;
    s.enabled = false;
    s.CloseFile();
}

DebugLogCapture::DebugLogCapture()
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    m_previous = s.capture;
    s.capture = this;
}

DebugLogCapture::~DebugLogCapture()
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capture = m_previous;
}

}  // namespace dravvel
