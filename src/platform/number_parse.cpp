#include "platform/number_parse.h"

#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace platform {
namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// strtod follows the process locale (set from the environment at start-up),
// so under a comma locale it would stop at the "." our validated copy uses.
// strtod_l with a C locale of our own keeps the conversion locale-free while
// still accepting the sign and exponent forms the grammar allows (which
// std::from_chars does not: it refuses a leading "+").
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

int hexValue(QChar c)
{
    if (isDigit(c)) return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

}  // namespace

QChar LocaleDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

bool TryStrToFloat(const QString& text, double& value, QChar decimalSeparator)
{
    // Validate by hand, then hand a copy with "." to strtod_l, which does
    // the correctly rounded conversion.
    std::string plain;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) plain += char(text[i++].unicode());

    int mantissaDigits = 0;
    bool seenSeparator = false;
    for (; i < n; ++i) {
        if (isDigit(text[i])) {
            plain += char(text[i].unicode());
            ++mantissaDigits;
        } else if (text[i] == decimalSeparator && !seenSeparator) {
            plain += '.';
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) return false;

    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        plain += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) plain += char(text[i++].unicode());
        int exponentDigits = 0;
        for (; i < n && isDigit(text[i]); ++i, ++exponentDigits) plain += char(text[i].unicode());
        if (exponentDigits == 0) return false;
    }
    while (i < n && isBlank(text[i])) ++i;
    if (i != n) return false;

    errno = 0;
    const double parsed = strtod_l(plain.c_str(), nullptr, CLocale());
    if (errno == ERANGE && std::isinf(parsed)) return false;
    value = parsed;
    return true;
}

bool TryStrToFloat(const QString& text, double& value)
{
    return TryStrToFloat(text, value, LocaleDecimalSeparator());
}

bool TryStrToInt(const QString& text, std::int32_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';

    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }

    // The magnitude may reach 2^31 only for a negative value.
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t magnitude = 0;
    int digits = 0;
    for (; i < n; ++i, ++digits) {
        const int d = base == 16 ? hexValue(text[i]) : (isDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (d < 0) return false;
        magnitude = magnitude * base + d;
        if (magnitude > limit) return false;
    }
    if (digits == 0) return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace platform
