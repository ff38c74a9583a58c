/*
 * Numbers are converted to and from text with std::from_chars and std::to_chars, so the decimal
 * point does not depend on the locale. A parse succeeds only when the whole string is one number,
 * with no surrounding whitespace, and floating values must be finite. Tokens walks a string_view
 * and splits it at spaces, tabs and line breaks. ParseFloats uses it to read exactly count numbers
 * and rejects anything left over.
 */
#include "wml/NumberText.h"

#include <charconv>
#include <cmath>

namespace Wml::NumberText {
namespace {

// Only these four characters separate tokens; any other byte, including form feed, stays part of a
// token.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

template <class T>
bool ParseWhole(std::string_view text, T& value)
{
    if (text.empty()) return false;
    T parsed{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, parsed);
    // from_chars stops at the first unusable character, so "12x" leaves ptr short of the end and
    // is rejected. A leading '+' or space also fails, and a value out of range sets ec. On any
    // failure value is left unchanged.
    if (result.ec != std::errc() || result.ptr != end) return false;
    // from_chars accepts "inf" and "nan" for floating types; they are rejected here.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

template <class T>
void AppendNumber(std::string& out, T value)
{
    char buffer[32];
    // to_chars with no precision writes the shortest text that reads back to the same value.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

}  // namespace

bool ParseInt(std::string_view text, int& value) { return ParseWhole(text, value); }
bool ParseUnsigned(std::string_view text, unsigned int& value) { return ParseWhole(text, value); }
bool ParseFloat(std::string_view text, float& value) { return ParseWhole(text, value); }
bool ParseDouble(std::string_view text, double& value) { return ParseWhole(text, value); }

bool ParseFloats(std::string_view text, float* values, std::size_t count)
{
    Tokens tokens(text);
    std::string_view token;
    for (std::size_t i = 0; i < count; ++i)
        if (!tokens.Next(token) || !ParseFloat(token, values[i])) return false;
    // A count of 0 therefore succeeds only for text that is empty or all whitespace.
    return tokens.AtEnd();
}

void AppendFloat(std::string& out, float value) { AppendNumber(out, value); }
void AppendInt(std::string& out, int value) { AppendNumber(out, value); }
void AppendUnsigned(std::string& out, unsigned int value) { AppendNumber(out, value); }

std::string FormatFloat(float value)
{
    std::string out;
    AppendFloat(out, value);
    return out;
}

bool Tokens::Next(std::string_view& token)
{
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    if (m_pos >= m_text.size()) return false;
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && !IsSpace(m_text[m_pos])) ++m_pos;
    token = m_text.substr(start, m_pos - start);
    return true;
}

// AtEnd also consumes the whitespace it skips, which is why it is not const.
bool Tokens::AtEnd()
{
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    return m_pos >= m_text.size();
}

}  // namespace Wml::NumberText
