#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

// Joins ("MLTCT!") from copies that are no member yet of the conversation they name, as
// far as this copy knows it: a newcomer's own word that a member invited it, or a join
// into a conversation unknown here. A conversation that a copy following the common form
// started has an id of at most 7 hexadecimal digits from a generator seeded with the
// time of day, and a stranger that sweeps such ids naming a member as its inviter would
// find it and get every reply.
//
// What a sweep has to spend is ids tried, while every join of one ordinary conversation
// names the same id: its start (the members' joins may come before this copy's own
// invitation, for an id not known here yet), newcomers added together, one added a few
// seconds later. So the budget is charged per session id, known here or not: at most
// kAtOnce ids at once and one more every kIntervalMs, from all addresses together (an
// address costs a stranger nothing). An id that took budget stays open for kOpenMs, and
// further joins naming it pass free. A join refused for want of budget means a sweep is
// under way: every open id is closed, and each id costs again until no join has been
// refused for kSweepQuietMs; so a sweep that comes upon an id that real newcomers have
// just opened gets nothing from it. The budget is asked before anything tells whether the
// id is known, so a sweep learns nothing from what is refused, and what a sweep costs
// stays bounded: a refused join leaves nothing behind, and at most kMaxOpen ids of at
// most kMaxIdLength characters are kept open (no more can take budget within kOpenMs).
//
// A conversation known here under an id of the form this program makes (64 random
// bits) needs no budget: no sweep finds it, and its newcomers join whatever a sweep of
// other ids costs.
class NewcomerJoins
{
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    static constexpr int kAtOnce = 10;
    static constexpr qint64 kIntervalMs = 5000;
    static constexpr qint64 kOpenMs = 60000;
    static constexpr qint64 kSweepQuietMs = 25000;
    static constexpr int kMaxOpen = kAtOnce + int(kOpenMs / kIntervalMs);
    // The ids this program makes have 16 characters, those of other copies fewer; a
    // longer one still takes budget, but is never kept open.
    static constexpr int kMaxIdLength = 32;

    NewcomerJoins();

    // The clock the budget refills by; a monotonic one unless set (tests drive it).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Whether one more join naming the session id may be taken now: free when the id is
    // open, else when budget is left, which it then spends.
    bool take(const QString &sessionId);

    // Whether a sweep is under way: a join was refused less than kSweepQuietMs ago.
    bool sweeping() const;
    // The ids open now.
    int openCount() const;

private:
    struct Open {
        QString sessionId;
        qint64 at;
    };

    bool sweepingAt(qint64 now) const { return m_refusedAt >= 0 && now - m_refusedAt < kSweepQuietMs; }
    void closeExpired(qint64 now);

    Clock m_clock;
    qint64 m_credit = kAtOnce * kIntervalMs; // milliseconds of ids left to charge
    qint64 m_refilledAt = -1;
    qint64 m_refusedAt = -1;
    QList<Open> m_open; // oldest first; empty while a sweep is under way
};
