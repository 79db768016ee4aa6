#pragma once

#include <QDateTime>
#include <QString>

// The time and date texts that messages carry, in the system's regional formats: the
// long time format (without a time zone) and the short date format.
namespace RegionalTime {

QString timeText(const QTime &time);
QString dateText(const QDate &date);

} // namespace RegionalTime
