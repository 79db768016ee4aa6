#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <functional>

// The bytes this copy answers one requester with, so that requests sent under another
// machine's address cannot turn the copy into a flood aimed at it: each requester has
// an allowance of at most kBurstBytes that refills at kBytesPerSecond. An answer that
// does not fit what is left is not sent; the requester asks again later, as every
// transfer does when an answer stays away.
//
// Sized for what a contact fetches without the user's say, pictures and helper files:
// a whole picture of the largest size taken (1 MiB) fits at once.
class AnswerBudget
{
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    static constexpr qint64 kBytesPerSecond = 1024 * 1024;
    static constexpr qint64 kBurstBytes = 1024 * 1024;

    AnswerBudget();

    // The clock the allowances refill by; a monotonic one unless set (tests drive it).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Takes bytes from requester's allowance: true when they fit (they are spent then),
    // false when not (nothing is spent).
    bool spend(const QString &requester, qint64 bytes);

private:
    struct Allowance {
        qint64 bytes = kBurstBytes;
        qint64 refilledAt = 0;
    };
    // Once allowances are kept for this many requesters, those that are whole again
    // are dropped before another is added.
    static constexpr qsizetype kMaxRequesters = 4096;

    Clock m_clock;
    QHash<QString, Allowance> m_allowances;
};
