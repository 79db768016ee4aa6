#include "NewcomerJoins.h"

#include "MonotonicClock.h"

#include <QtGlobal>

NewcomerJoins::NewcomerJoins()
    : m_clock(monotonicMilliseconds)
{
}

bool NewcomerJoins::take()
{
    const qint64 now = m_clock();
    constexpr qint64 kFull = kAtOnce * kIntervalMs;
    if (m_refilledAt >= 0)
        m_credit = qMin(kFull, m_credit + qBound(qint64(0), now - m_refilledAt, kFull));
    m_refilledAt = now;
    if (m_credit < kIntervalMs)
        return false;
    m_credit -= kIntervalMs;
    return true;
}
