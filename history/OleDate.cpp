#include "OleDate.h"

#include <cmath>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// 1 January 100 and 31 December 9999 as date values.
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958465.0;

qint64 epochJulianDay()
{
    static const qint64 day = QDate(1899, 12, 30).toJulianDay();
    return day;
}

// Digits of value, at least two, written at dst; returns the end.
char *putNumber(char *dst, int value)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (n < 2)
        digits[n++] = '0';
    while (n > 0)
        *dst++ = digits[--n];
    return dst;
}

// The calendar day and the second of the day of a value, rounded to the second.
bool split(double value, QDate *date, int *secondOfDay)
{
    if (!std::isfinite(value) || value < kFirstDay || value >= kLastDay + 1)
        return false;
    const double whole = std::trunc(value);
    qint64 seconds = std::llround(std::fabs(value - whole) * kSecondsPerDay);
    *date = QDate::fromJulianDay(epochJulianDay() + qint64(whole));
    if (seconds >= kSecondsPerDay) {
        *date = date->addDays(1);
        seconds -= kSecondsPerDay;
    }
    *secondOfDay = int(seconds);
    return true;
}

} // namespace

namespace OleDate {

double fromDateTime(const QDateTime &local)
{
    const QDateTime t = local.toLocalTime();
    const double days = double(t.date().toJulianDay() - epochJulianDay());
    const double fraction = double(t.time().msecsSinceStartOfDay()) / (kSecondsPerDay * 1000.0);
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime toDateTime(double value)
{
    QDate date;
    int seconds = 0;
    if (!split(value, &date, &seconds))
        return QDateTime();
    return QDateTime(date, QTime(0, 0).addSecs(seconds));
}

QString historyText(double value)
{
    // Straight from the parts: a wall-clock time that local time skips (a daylight
    // saving gap) is still shown as written.
    QDate d;
    int seconds = 0;
    if (!split(value, &d, &seconds))
        return QString();
    int year = 0;
    int month = 0;
    int day = 0;
    d.getDate(&year, &month, &day);
    char buffer[32];
    char *p = putNumber(buffer, year);
    *p++ = '/';
    p = putNumber(p, month);
    *p++ = '/';
    p = putNumber(p, day);
    *p++ = ' ';
    p = putNumber(p, seconds / 3600);
    *p++ = ':';
    p = putNumber(p, seconds / 60 % 60);
    *p++ = ':';
    p = putNumber(p, seconds % 60);
    return QString::fromLatin1(buffer, p - buffer);
}

} // namespace OleDate
