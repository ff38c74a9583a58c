// Number text for parameters, independent of the process locale: "." is the decimal point
// whatever the user interface language. Parsing is that of the scene files (Wml::NumberText)
// with blanks allowed around the text: anything else, values outside the type's range,
// infinities and NaN are refused, and the output is then unchanged. Writing uses fixed
// decimals as C's "%f" does.
#pragma once
#include "wml/Vector3.h"

#include <string>
#include <string_view>

namespace vrkui {

[[nodiscard]] bool ParseFloatText(std::string_view text, float& value);
[[nodiscard]] bool ParseIntText(std::string_view text, int& value);
// Exactly three floats separated by blanks.
[[nodiscard]] bool ParseVector3Text(std::string_view text, Wml::Vector3f& value);

// Fixed notation with the given number of decimals ("%.*f").
std::string FormatFixed(double value, int decimals);
std::string FormatInt(int value);
// "%.4f %.4f %.4f"
std::string FormatVector3(const Wml::Vector3f& value);

}  // namespace vrkui
