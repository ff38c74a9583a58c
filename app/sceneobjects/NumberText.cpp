#include "sceneobjects/NumberText.h"

#include "wml/NumberText.h"

#include <charconv>

namespace vrkui {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Typed text may carry blanks around the number; the strict file parsers take the rest.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool ParseFloatText(std::string_view text, float& value) { return Wml::NumberText::ParseFloat(Trim(text), value); }

bool ParseIntText(std::string_view text, int& value) { return Wml::NumberText::ParseInt(Trim(text), value); }

bool ParseVector3Text(std::string_view text, Wml::Vector3f& value)
{
    float parsed[3];
    if (!Wml::NumberText::ParseFloats(text, parsed, 3)) return false;
    value = Wml::Vector3f(parsed[0], parsed[1], parsed[2]);
    return true;
}

std::string FormatFixed(double value, int decimals)
{
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return std::string();
    std::string text(buffer, end);
    // A tiny negative value rounds to "-0.0000"; users read that as a different number from 0.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string FormatInt(int value)
{
    std::string out;
    Wml::NumberText::AppendInt(out, value);
    return out;
}

std::string FormatVector3(const Wml::Vector3f& value)
{
    return FormatFixed(value[0], 4) + ' ' + FormatFixed(value[1], 4) + ' ' + FormatFixed(value[2], 4);
}

}  // namespace vrkui
