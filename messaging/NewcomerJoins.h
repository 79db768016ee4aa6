#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Joins ("MLTCT!") from copies that are no member yet of the conversation they name, as
// far as this copy knows it: a newcomer's own word that a member invited it, or a join
// into a conversation unknown here. A conversation that a copy following the common form
// started has an id of at most 7 hexadecimal digits from a generator seeded with the
// time of day, and a stranger that sweeps such ids naming a member as its inviter would
// find it and get every reply. So these joins are taken at a bounded rate in total, from
// all addresses together (an address costs a stranger nothing): at most kAtOnce at once
// and one more every kIntervalMs. The budget is asked before anything tells whether the
// id named is known, so a sweep learns nothing from what is refused.
//
// A conversation known here under an id of the form this program makes (64 random
// bits) needs no budget: no sweep finds it, and its newcomers join whatever a sweep of
// other ids costs.
class NewcomerJoins
{
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    static constexpr int kAtOnce = 5;
    static constexpr qint64 kIntervalMs = 5000;

    NewcomerJoins();

    // The clock the budget refills by; a monotonic one unless set (tests drive it).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Whether one more join may be taken now; it is spent when it may.
    bool take();

private:
    Clock m_clock;
    qint64 m_credit = kAtOnce * kIntervalMs; // milliseconds of joins left to take
    qint64 m_refilledAt = -1;
};
