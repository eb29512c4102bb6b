/*
 * Table-driven checks of TryStrToFloat, given the separator each row names, and of TryStrToInt. A
 * row without an expected value must make the parser return false. A row with one must return true
 * and store that value. What a failed call leaves in the output is not checked.
 */
#include "platform/number_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

struct FloatCase {
    const char* text;
    std::optional<double> expected;  // nullopt: a parse failure
    char16_t separator = u'.';
};

// Lets gtest name a failing row by its text rather than by the struct's bytes.
void PrintTo(const FloatCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class TryStrToFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(TryStrToFloatTest, FollowsTheDecimalGrammar)
{
    const FloatCase& c = GetParam();
    // A start value no row expects, so a success that never writes the output fails the
    // comparison.
    double value = -12345.0;
    const bool ok = platform::TryStrToFloat(QString::fromUtf8(c.text), value, QChar(c.separator));
    ASSERT_EQ(ok, c.expected.has_value()) << '"' << c.text << '"';
    if (c.expected) {
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so "1E-3" need not land exactly
        // on the literal 0.001.
        EXPECT_DOUBLE_EQ(value, *c.expected) << c.text;
    }
}

// Whitespace may surround the number, and either side of the separator may be empty but not both.
// An exponent needs digits. Hex, inf, nan, out-of-range magnitudes and the full-width digit are
// refused, while the subnormal 1e-310 is kept. "1,5" passes only when ',' is the separator, and
// then "1.5" fails.
INSTANTIATE_TEST_SUITE_P(
    Table, TryStrToFloatTest,
    ::testing::Values(
        FloatCase{"2", 2.0}, FloatCase{"0.5", 0.5}, FloatCase{".5", 0.5}, FloatCase{"5.", 5.0},
        FloatCase{"-1", -1.0}, FloatCase{"+3.25", 3.25}, FloatCase{"  7", 7.0}, FloatCase{"7  ", 7.0},
        FloatCase{"\t7\t", 7.0}, FloatCase{"1e3", 1000.0}, FloatCase{"1E-3", 0.001},
        FloatCase{"2.5e+2", 250.0}, FloatCase{"1e-310", 1e-310}, FloatCase{"0", 0.0},
        FloatCase{"1,5", 1.5, u','}, FloatCase{"1.5", std::nullopt, u','},
        FloatCase{"1,5", std::nullopt}, FloatCase{"", std::nullopt}, FloatCase{"   ", std::nullopt},
        FloatCase{".", std::nullopt}, FloatCase{"-", std::nullopt}, FloatCase{"e5", std::nullopt},
        FloatCase{"1e", std::nullopt}, FloatCase{"1e+", std::nullopt}, FloatCase{"1..2", std::nullopt},
        FloatCase{"1.2.3", std::nullopt}, FloatCase{"abc", std::nullopt}, FloatCase{"1 2", std::nullopt},
        FloatCase{"1x", std::nullopt}, FloatCase{"--1", std::nullopt}, FloatCase{"1e400", std::nullopt},
        FloatCase{"-1e400", std::nullopt}, FloatCase{"inf", std::nullopt},
        FloatCase{"nan", std::nullopt}, FloatCase{"0x10", std::nullopt}, FloatCase{"１", std::nullopt}));

struct IntCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class TryStrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(TryStrToIntTest, FollowsTheIntegerGrammar)
{
    const IntCase& c = GetParam();
    std::int32_t value = -777;
    const bool ok = platform::TryStrToInt(QString::fromUtf8(c.text), value);
    ASSERT_EQ(ok, c.expected.has_value()) << '"' << c.text << '"';
    if (c.expected) {
        EXPECT_EQ(value, *c.expected) << c.text;
    }
}

// Leading whitespace is skipped but trailing whitespace is refused. "$", "x", "X", "0x" and "0X"
// start hexadecimal, and "007" reads as decimal 7. The bound is the int32 range: "-$80000000"
// gives the minimum, while "$80000000", one past the maximum, fails. The minimum is written
// -2147483647 - 1 so the literal stays an int.
INSTANTIATE_TEST_SUITE_P(
    Table, TryStrToIntTest,
    ::testing::Values(IntCase{"128", 128}, IntCase{"0", 0}, IntCase{"255", 255}, IntCase{"-5", -5},
                      IntCase{"+12", 12}, IntCase{" 12", 12}, IntCase{"\t12", 12},
                      IntCase{"12 ", std::nullopt}, IntCase{"$FF", 255}, IntCase{"xff", 255},
                      IntCase{"X1A", 26}, IntCase{"0x10", 16}, IntCase{"0X7fffffff", 2147483647},
                      IntCase{"-$80000000", -2147483647 - 1}, IntCase{"$80000000", std::nullopt},
                      IntCase{"2147483647", 2147483647}, IntCase{"2147483648", std::nullopt},
                      IntCase{"-2147483648", -2147483647 - 1}, IntCase{"-2147483649", std::nullopt},
                      IntCase{"99999999999999999999", std::nullopt}, IntCase{"", std::nullopt},
                      IntCase{" ", std::nullopt}, IntCase{"-", std::nullopt}, IntCase{"$", std::nullopt},
                      IntCase{"0x", std::nullopt}, IntCase{"12.0", std::nullopt},
                      IntCase{"1e2", std::nullopt}, IntCase{"abc", std::nullopt},
                      IntCase{"$G", std::nullopt}, IntCase{"0b101", std::nullopt},
                      IntCase{"--1", std::nullopt}, IntCase{"007", 7}));

}  // namespace
