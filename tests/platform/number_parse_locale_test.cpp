// Typed decimals under the locale the program runs in: the separator is the
// user's, and the value must not depend on the C library's idea of it. Run
// by CTest once under a comma locale and once under a dot locale; the
// expected separator comes from DIPBENCH_EXPECTED_SEPARATOR.
#include "platform/number_parse.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

class LocaleParse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As QApplication does at start-up: every category from the environment.
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr)
            << "the locale of the environment is not installed";
    }
};

QChar ExpectedSeparator()
{
    const char* expected = std::getenv("DIPBENCH_EXPECTED_SEPARATOR");
    return expected && *expected ? QChar(QLatin1Char(*expected)) : QChar();
}

// The run really is under the locale it claims: both Qt and the C library
// use the expected separator, so the table below meets a strtod that would
// read "0.5" as 0 under a comma locale.
TEST_F(LocaleParse, QtAndTheCLibraryAgreeOnTheExpectedSeparator)
{
    const QChar expected = ExpectedSeparator();
    ASSERT_FALSE(expected.isNull()) << "DIPBENCH_EXPECTED_SEPARATOR is not set";
    EXPECT_EQ(platform::LocaleDecimalSeparator(), expected);
    EXPECT_EQ(QChar(QLatin1Char(*std::localeconv()->decimal_point)), expected);
}

struct Case {
    const char* text;  // '#' stands for the locale's separator, '~' for the other one
    std::optional<double> expected;
};

TEST_F(LocaleParse, TypedDecimalsUseTheLocaleSeparatorAndReadTheSameValue)
{
    const QChar own = platform::LocaleDecimalSeparator();
    const QChar other = own == u',' ? QChar(u'.') : QChar(u',');
    const Case cases[] = {
        {"0#5", 0.5},    // gamma
        {"1#5", 1.5},    // rescale factor
        {"45#5", 45.5},  // rotation angle
        {"-45#5", -45.5},      {"+2#25e1", 22.5},       {" 1#5e-1 ", 0.15},      {"#125", 0.125},
        {"3#", 3.0},           {"1e-310", 1e-310},      {"0#5e-400", 0.0},       {"0~5", std::nullopt},
        {"1~5", std::nullopt}, {"1#5~0", std::nullopt}, {"1#5#0", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.text);
        text.replace(u'#', own).replace(u'~', other);
        double value = -99.0;
        const bool ok = platform::TryStrToFloat(text, value);
        ASSERT_EQ(ok, c.expected.has_value()) << text.toStdString();
        if (c.expected) {
            EXPECT_EQ(value, *c.expected) << text.toStdString();
        }
    }
}

}  // namespace
