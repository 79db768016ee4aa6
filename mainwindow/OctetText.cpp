/*
 * Reads the number at the start of typed or pasted text and clamps it: normalized to an address
 * part from 0 to 255, rangeCount to the int range. Both go through leadingValue.
 */
#include "OctetText.h"

#include <cmath>
#include <limits>

namespace OctetText {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

double leadingValue(const QString &text)
{
    // Blanks are dropped everywhere first, so "1 2" reads as 12 and " - 5" as -5.
    QString compact;
    for (const QChar c : text) {
        if (!isBlank(c))
            compact.append(c);
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < compact.size() && (compact.at(i) == u'-' || compact.at(i) == u'+'))
        negative = compact.at(i++) == u'-';
    double value = 0;
    bool any = false;
    // QChar::isDigit also accepts digits of other scripts; the check below 128 keeps only 0 to 9.
    for (; i < compact.size() && compact.at(i).isDigit() && compact.at(i).unicode() < 128; ++i) {
        value = value * 10 + (compact.at(i).unicode() - u'0');
        any = true;
    }
    // Reading stops at the first other character: "12abc" gives 12, "1.2.3" gives 1.2, and text
    // with no digit at all, such as "-" or ".", gives 0.
    if (i < compact.size() && compact.at(i) == u'.') {
        double scale = 0.1;
        for (++i; i < compact.size() && compact.at(i).isDigit() && compact.at(i).unicode() < 128; ++i) {
            value += (compact.at(i).unicode() - u'0') * scale;
            scale /= 10;
            any = true;
        }
    }
    if (!any)
        return 0;
    return negative ? -value : value;
}

QString normalized(const QString &text)
{
    // An address part is a whole number: a pasted fraction loses its decimals rather
    // than putting a second "." into the address.
    const double value = std::trunc(leadingValue(text));
    // For example "300" gives "255", "-4.7" truncates to -4 and gives "0", and "12.9" gives "12".
    if (value > 255)
        return QStringLiteral("255");
    if (value < 0)
        return QStringLiteral("0");
    return QString::number(int(value));
}

int rangeCount(const QString &text)
{
    // Rounds in the current rounding mode, by default to the nearest value with halves to even, so
    // "2.5" gives 2; values beyond int are clamped to its limits.
    const double value = std::nearbyint(leadingValue(text));
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace OctetText
