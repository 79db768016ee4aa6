#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <functional>

// The bytes this copy answers requests with, so that requests sent under another
// machine's address cannot turn the copy into a flood aimed at it: each requester has
// an allowance of at most kBurstBytes that refills at kBytesPerSecond, and all of them
// together draw on one total allowance of at most kTotalBurstBytes that refills at
// kTotalBytesPerSecond (one forged announcement makes any address a contact, so the
// number of requesters is no bound). An answer that does not fit what is left of both
// is not sent; the requester asks again later, as every transfer does when an answer
// stays away.
//
// Sized for what a contact fetches without the user's say, pictures and helper files:
// a whole picture of the largest size taken (1 MiB) fits at once, for a few contacts
// at a time.
class AnswerBudget
{
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    static constexpr qint64 kBytesPerSecond = 1024 * 1024;
    static constexpr qint64 kBurstBytes = 1024 * 1024;
    static constexpr qint64 kTotalBytesPerSecond = 4 * 1024 * 1024;
    static constexpr qint64 kTotalBurstBytes = 4 * 1024 * 1024;

    AnswerBudget();

    // The clock the allowances refill by; a monotonic one unless set (tests drive it).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Takes bytes from requester's allowance and from the total: true when they fit
    // both (they are spent then), false when not (nothing is spent).
    bool spend(const QString &requester, qint64 bytes);

private:
    struct Allowance {
        qint64 bytes = kBurstBytes;
        qint64 refilledAt = 0;
    };
    // Brings an allowance of at most burst bytes, refilling at perSecond, up to now.
    static void refill(Allowance &allowance, qint64 now, qint64 burst, qint64 perSecond);
    // Once allowances are kept for this many requesters, those that are whole again
    // are dropped before another is added.
    static constexpr qsizetype kMaxRequesters = 4096;

    Clock m_clock;
    QHash<QString, Allowance> m_allowances;
    Allowance m_total{kTotalBurstBytes, 0};
};
