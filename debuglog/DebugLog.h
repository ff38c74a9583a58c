// The program's debug log: formatted developer texts that never reach the user.
// Silent by default. DRAVVEL_DEBUG_LOG=1 (or "stderr") writes to standard error;
// any other value is taken as a file path to append to. Tests may switch it in code.
#pragma once
#include <cstdarg>
#include <string>

namespace dravvel {

// printf-style; the text is written as given (callers end lines with "\n" themselves).
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugLogV(const char* format, std::va_list args);

bool IsDebugLogEnabled();
// Empty path: standard error. Turning it on from code overrides the environment.
void EnableDebugLog(const std::string& path = std::string());
void DisableDebugLog();

// Collects every text written while alive (for tests that check trace lines).
class DebugLogCapture {
public:
    DebugLogCapture();
    ~DebugLogCapture();
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;
    const std::string& Text() const { return m_text; }
    void Append(const std::string& s) { m_text += s; }

private:
    std::string m_text;
    DebugLogCapture* m_previous;
};

}  // namespace dravvel
