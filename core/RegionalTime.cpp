/*
 * Formats times and dates with the system locale's own patterns, so the texts follow the user's
 * regional settings.
 */
#include "RegionalTime.h"

#include <QLocale>

namespace RegionalTime {

QString timeText(const QTime &time)
{
    const QLocale locale = QLocale::system();
    // The long format can carry "t", the time-zone field; removing it and trimming the leftover
    // space keeps the zone out of the text.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

QString dateText(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

} // namespace RegionalTime
