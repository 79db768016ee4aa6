#pragma once

#include <QDeadlineTimer>

// Milliseconds of a clock that never goes back, whatever the wall clock does: what the
// network layer times its waits, back-offs and allowances by, unless a test sets a
// clock of its own.
inline qint64 monotonicMilliseconds()
{
    return QDeadlineTimer::current().deadline();
}
