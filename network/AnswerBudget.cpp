/*
 * Draws an answer's bytes first from the shared total and then from the requester's own allowance.
 * Each allowance is refilled up to the clock's current time just before it is checked. Bytes are
 * taken from both only after both checks pass.
 */
#include "AnswerBudget.h"

#include "MonotonicClock.h"

AnswerBudget::AnswerBudget()
    : m_clock(monotonicMilliseconds)
{
}

void AnswerBudget::refill(Allowance &allowance, qint64 now, qint64 burst, qint64 perSecond)
{
    // A minute refills any allowance; the bound keeps the product in range.
    const qint64 elapsed = qBound(qint64(0), now - allowance.refilledAt, qint64(60000));
    // For example, 500 ms at 1 MiB per second adds 524288 bytes, and the result is capped at the
    // burst.
    allowance.bytes = qMin(burst, allowance.bytes + elapsed * perSecond / 1000);
    allowance.refilledAt = now;
}

bool AnswerBudget::spend(const QString &requester, qint64 bytes)
{
    const qint64 now = m_clock();
    refill(m_total, now, kTotalBurstBytes, kTotalBytesPerSecond);
    if (bytes > m_total.bytes)
        return false;
    auto it = m_allowances.find(requester);
    if (it == m_allowances.end()) {
        // Requesters whose allowance is whole again need no entry of their own.
        if (m_allowances.size() >= kMaxRequesters) {
            // Every entry is refilled before the test, so only requesters whose allowance is back
            // at the full burst are dropped.
            m_allowances.removeIf([&](QHash<QString, Allowance>::iterator entry) {
                refill(entry.value(), now, kBurstBytes, kBytesPerSecond);
                return entry.value().bytes == kBurstBytes;
            });
        }
        // A new requester starts with a full allowance, refilled as of now.
        it = m_allowances.insert(requester, Allowance{kBurstBytes, now});
    }
    refill(it.value(), now, kBurstBytes, kBytesPerSecond);
    if (bytes > it->bytes)
        return false;
    it->bytes -= bytes;
    m_total.bytes -= bytes;
    return true;
}
