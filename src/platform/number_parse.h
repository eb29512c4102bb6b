#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

namespace platform {

// Parsers for numbers typed into prompts. Both accept exactly the grammar the
// program documents to its users and nothing else; no exception is thrown.
//
// Decimal: [blanks] [+|-] digits with at most one decimal separator
//          [(E|e) [+|-] digits] [blanks]. At least one mantissa digit.
//          A value beyond the double range is a failure; one too small to
//          represent becomes zero or a subnormal and is accepted.
// Integer: [blanks] [+|-] (decimal digits | ("$"|"x"|"X"|"0x"|"0X") hex digits),
//          nothing after the digits, value within a signed 32-bit integer.
//
// "Blanks" are spaces and tabs. Digits are ASCII only.
bool TryStrToFloat(const QString& text, double& value, QChar decimalSeparator);
bool TryStrToFloat(const QString& text, double& value);  // the user's locale separator
bool TryStrToInt(const QString& text, std::int32_t& value);

// The decimal separator of the user's locale settings.
QChar LocaleDecimalSeparator();

}  // namespace platform
