// Strict, locale-independent number text: whole text or nothing, no narrowing, finite floats.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>

#include "support/decimal_comma_locale.h"
#include "wml/NumberText.h"

using namespace Wml::NumberText;

TEST(NumberText, ParsesWholeInRangeTextAndLeavesTheOutputOtherwise)
{
    // Each row says whether the text is accepted as int, unsigned and float. For example,
    // "2147483648" is one past INT_MAX and is accepted only as unsigned and float; "-1" is refused
    // as unsigned rather than wrapped; "+1", hex, a comma, surrounding spaces and trailing letters
    // are refused by all three parsers.
    const struct {
        const char* text;
        bool asInt, asUnsigned, asFloat;
    } cases[] = {
        {"0", true, true, true},
        {"-2147483648", true, false, true},
        {"2147483647", true, true, true},
        {"2147483648", false, true, true},
        {"4294967295", false, true, true},
        {"4294967297", false, false, true},
        {"-1", true, false, true},
        {"+1", false, false, false},
        {"1.5", false, false, true},
        {"1e5", false, false, true},
        {"0x10", false, false, false},
        {"1,5", false, false, false},
        {" 1", false, false, false},
        {"1 ", false, false, false},
        {"12abc", false, false, false},
        {"", false, false, false},
        {"1e39", false, false, false},
        {"-1e39", false, false, false},
        {"3.4028235e38", false, false, true},
        {"1e-45", false, false, true},
        {"nan", false, false, false},
        {"inf", false, false, false},
        {"-infinity", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every output starts at 42 so the test can see that a refused text leaves it untouched.
        int i = 42;
        unsigned int u = 42;
        float f = 42.0f;
        EXPECT_EQ(c.asInt, ParseInt(c.text, i));
        EXPECT_EQ(c.asUnsigned, ParseUnsigned(c.text, u));
        EXPECT_EQ(c.asFloat, ParseFloat(c.text, f));
        EXPECT_TRUE(c.asInt || i == 42);
        EXPECT_TRUE(c.asUnsigned || u == 42u);
        EXPECT_TRUE(c.asFloat || f == 42.0f);
    }
}

// Under a locale whose decimal separator is ',', FormatFloat must still write '.', and ParseFloat
// must return exactly the same bits, including the sign of -0.0 and the denormal 1e-45.
TEST(NumberText, FloatsReadBackToTheSameBitsUnderADecimalCommaLocale)
{
    testsupport::ScopedDecimalCommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no decimal-comma locale available";
    const float values[] = {0.1f, -FLT_MAX, FLT_MIN, 1e-45f, -0.0f, 1.0f / 3.0f, 123456.789f};
    for (float v : values) {
        const std::string text = FormatFloat(v);
        EXPECT_EQ(std::string::npos, text.find(',')) << text;
        float back = 0.0f;
        ASSERT_TRUE(ParseFloat(text, back)) << text;
        // memcmp is used instead of == because == treats -0.0 and 0.0 as equal.
        EXPECT_EQ(0, std::memcmp(&v, &back, sizeof(float))) << text;
    }
    float three[3];
    // Exactly three values separated by whitespace are needed, and leading or trailing whitespace
    // is allowed; two values, four values or a comma decimal all fail.
    EXPECT_TRUE(ParseFloats(" 1.5\t2\n-3 ", three, 3));
    EXPECT_EQ(-3.0f, three[2]);
    EXPECT_FALSE(ParseFloats("1.5 2", three, 3));
    EXPECT_FALSE(ParseFloats("1.5 2 3 4", three, 3));
    EXPECT_FALSE(ParseFloats("1,5 2 3", three, 3));
}
