// Numbers as text, the same under every locale (no decimal commas), strict: a parse takes
// the whole text or fails, refuses values outside the target type (no narrowing: "4294967297"
// is no unsigned, "1e39" no float, "-1" no unsigned), refuses non-finite floats ("nan", "inf"),
// and leaves its output unchanged on failure. Floats are written in the shortest form that
// reads back to the same bits.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace Wml::NumberText {

// No leading or trailing whitespace and no '+' sign accepted.
bool ParseInt(std::string_view text, int& value);
bool ParseUnsigned(std::string_view text, unsigned int& value);
bool ParseFloat(std::string_view text, float& value);
bool ParseDouble(std::string_view text, double& value);
// Exactly count floats separated by ASCII whitespace (leading and trailing whitespace allowed).
// On failure the values are partly written.
bool ParseFloats(std::string_view text, float* values, std::size_t count);

// Appends the shortest round-trip text of value.
void AppendFloat(std::string& out, float value);
void AppendInt(std::string& out, int value);
void AppendUnsigned(std::string& out, unsigned int value);
std::string FormatFloat(float value);

// Whitespace-separated tokens, one after another.
class Tokens {
public:
    explicit Tokens(std::string_view text) : m_text(text) {}
    // The next token; false at the end.
    bool Next(std::string_view& token);
    // True when only whitespace is left.
    bool AtEnd();

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace Wml::NumberText
