#pragma once

#include <QDateTime>
#include <QString>

// The 8-byte date of the history file: days since 30 December 1899, 00:00, plus the
// time of day as a fraction of a day, in local time. Before that day the whole part
// counts backwards while the fraction still counts forwards from midnight.
namespace OleDate {

// Local date and time as a date value; milliseconds are kept.
double fromDateTime(const QDateTime &local);

// Date and time of a value, rounded to the nearest second; invalid for a value
// outside the years 100 to 9999 (damaged files hold any bits).
QDateTime toDateTime(double value);

// "yyyy/MM/dd hh:mm:ss" of a value, each part at least two digits; "" for a value
// toDateTime refuses.
QString historyText(double value);

} // namespace OleDate
