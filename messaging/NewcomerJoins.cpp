/*
 * Implements the join budget as a bucket of milliseconds of credit: take first refills the credit
 * by the time passed since its last call, drops open ids older than kOpenMs, lets an id that is
 * still open pass free, and otherwise spends kIntervalMs of credit per id.
 */
#include "NewcomerJoins.h"

#include "MonotonicClock.h"

#include <QtGlobal>

#include <algorithm>

NewcomerJoins::NewcomerJoins()
    : m_clock(monotonicMilliseconds)
{
}

void NewcomerJoins::closeExpired(qint64 now)
{
    while (!m_open.isEmpty() && now - m_open.first().at >= kOpenMs)
        m_open.removeFirst();
}

bool NewcomerJoins::take(const QString &sessionId)
{
    const qint64 now = m_clock();
    constexpr qint64 kFull = kAtOnce * kIntervalMs;
    if (m_refilledAt >= 0)
        m_credit = qMin(kFull, m_credit + qBound(qint64(0), now - m_refilledAt, kFull));
    m_refilledAt = now;
    closeExpired(now);
    // No id is open while a sweep is under way.
    if (std::any_of(m_open.cbegin(), m_open.cend(), [&](const Open &open) { return open.sessionId == sessionId; }))
        return true;
    // A refusal marks the start of a sweep and closes every open id.
    if (m_credit < kIntervalMs) {
        m_refusedAt = now;
        m_open.clear();
        return false;
    }
    m_credit -= kIntervalMs;
    // Credit is still spent while sweeping or for an over-long id, but the id is not kept open.
    if (!sweepingAt(now) && sessionId.size() <= kMaxIdLength) {
        m_open.append({sessionId, now});
        if (m_open.size() > kMaxOpen)
            m_open.removeFirst();
    }
    return true;
}

bool NewcomerJoins::sweeping() const
{
    return sweepingAt(m_clock());
}

int NewcomerJoins::openCount() const
{
    const qint64 now = m_clock();
    // Expired entries are only removed inside take, so they are filtered out here.
    return int(
        std::count_if(m_open.cbegin(), m_open.cend(), [&](const Open &open) { return now - open.at < kOpenMs; }));
}
