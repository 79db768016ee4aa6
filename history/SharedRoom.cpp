/*
 * Keeps each sender's holding in a hash, two ordered rankings by share, and running totals for the
 * whole room and for senders new to the user. Every change to a holding unfiles it, changes it,
 * then files it again. The rankings are keyed on a share computed from the size and standing, and
 * erase only finds an entry keyed exactly as it was inserted. givingWay walks the rankings from
 * their largest end to choose who yields.
 */
#include "SharedRoom.h"

namespace {

// Shares are in millionths of a limit: 250 bytes of a 1000-byte limit is 250000.
constexpr qint64 kWhole = 1000000;

SharedRoom::Size plus(SharedRoom::Size a, SharedRoom::Size b)
{
    return {a.bytes + b.bytes, a.messages + b.messages};
}

SharedRoom::Size minus(SharedRoom::Size a, SharedRoom::Size b)
{
    return {a.bytes - b.bytes, a.messages - b.messages};
}

} // namespace

SharedRoom::SharedRoom(Size limit, Size newSendersLimit, int freedAtOnce)
    : m_limit(limit),
      m_newLimit(newSendersLimit),
      m_freedAtOnce(freedAtOnce)
{
}

qint64 SharedRoom::share(Size size, Size limit)
{
    // Computed in double, so that size times a million cannot overflow qint64. A limit of zero in
    // one dimension counts nothing there.
    const qint64 ofBytes = limit.bytes > 0 ? qint64(double(size.bytes) * kWhole / double(limit.bytes)) : 0;
    const qint64 ofMessages = limit.messages > 0 ? qint64(double(size.messages) * kWhole / double(limit.messages)) : 0;
    return qMax(ofBytes, ofMessages);
}

bool SharedRoom::fitsIn(Size taken, Size more, Size limit)
{
    // Compared against what is left of the limit; once taken already exceeds the limit, nothing
    // more fits.
    return more.bytes <= limit.bytes - taken.bytes && more.messages <= limit.messages - taken.messages;
}

void SharedRoom::unfile(const QString &sender, const Holding &holding)
{
    // The share must be the one the holding was filed with, so callers unfile before they change
    // its size or standing.
    m_byShare.erase({share(holding.size, m_limit), sender});
    m_taken = minus(m_taken, holding.size);
    if (holding.isNew) {
        m_newByShare.erase({share(holding.size, m_newLimit), sender});
        m_takenByNew = minus(m_takenByNew, holding.size);
    }
}

void SharedRoom::file(const QString &sender, const Holding &holding)
{
    m_byShare.insert({share(holding.size, m_limit), sender});
    m_taken = plus(m_taken, holding.size);
    if (holding.isNew) {
        m_newByShare.insert({share(holding.size, m_newLimit), sender});
        m_takenByNew = plus(m_takenByNew, holding.size);
    }
}

void SharedRoom::add(const QString &sender, Size size)
{
    // An empty size is ignored, so m_held lists only senders that hold something.
    if (size.bytes == 0 && size.messages == 0)
        return;
    auto held = m_held.find(sender);
    if (held == m_held.end())
        held = m_held.insert(sender, {{}, isNewNow(sender)});
    else
        unfile(sender, *held);
    held->size = plus(held->size, size);
    file(sender, *held);
}

void SharedRoom::remove(const QString &sender, Size size)
{
    const auto held = m_held.find(sender);
    if (held == m_held.end())
        return;
    unfile(sender, *held);
    // The amount removed is capped at what is held, so a holding never turns negative.
    held->size = minus(held->size, {qMin(size.bytes, held->size.bytes), qMin(size.messages, held->size.messages)});
    // An emptied holding leaves m_held, so isNew then asks for the sender's standing afresh.
    if (held->size.bytes == 0 && held->size.messages == 0)
        m_held.erase(held);
    else
        file(sender, *held);
}

void SharedRoom::clear()
{
    m_taken = {};
    m_takenByNew = {};
    m_held.clear();
    m_byShare.clear();
    m_newByShare.clear();
}

void SharedRoom::standingChanged(const QString &sender)
{
    const auto held = m_held.find(sender);
    if (held == m_held.end() || held->isNew == isNewNow(sender))
        return;
    unfile(sender, *held);
    held->isNew = !held->isNew;
    file(sender, *held);
}

bool SharedRoom::isNew(const QString &sender) const
{
    const auto held = m_held.constFind(sender);
    return held != m_held.cend() ? held->isNew : isNewNow(sender);
}

SharedRoom::Full SharedRoom::fullFor(const QString &sender, Size more) const
{
    // A sender new to the user must fit both its part and the whole room; a known sender only the
    // whole room.
    if (isNew(sender) && !fitsIn(m_takenByNew, more, m_newLimit))
        return Full::NewSenders;
    return fitsIn(m_taken, more, m_limit) ? Full::None : Full::All;
}

QString SharedRoom::largest(const Ranking &ranking, const QString &sender,
                            const std::function<bool(const QString &)> &passOver, qint64 *held) const
{
    // The sets sort ascending by share and then sender, so reverse order meets the largest share
    // first. Ties go to the later address.
    for (auto it = ranking.crbegin(); it != ranking.crend(); ++it) {
        if (it->second == sender || (passOver && passOver(it->second)))
            continue;
        *held = it->first;
        return it->second;
    }
    return QString();
}

bool SharedRoom::givesWay(qint64 held, qint64 after, qint64 need) const
{
    // With freedAtOnce 4, a holder at 400000 frees at least 100000; with need 10000 it yields only
    // when after is at most 210000. With 0, held must reach after plus need. Any share of 3906 or
    // less never yields.
    const qint64 freed = m_freedAtOnce > 0 ? qMax(need, held / m_freedAtOnce) : need;
    return held > kWhole / kFewPart && held - freed >= after + freed - need;
}

QString SharedRoom::givingWay(const QString &sender, Size size, const std::function<bool(const QString &)> &passOver)
{
    // The asking sender's standing is refreshed first, so it counts in the part it belongs to now.
    standingChanged(sender);
    // This includes what the sender already holds, not only the new message.
    const Size after = plus(of(sender), size);
    qint64 held = 0;
    while (isNew(sender) && !fitsIn(m_takenByNew, size, m_newLimit)) {
        const QString giving = largest(m_newByShare, sender, passOver, &held);
        if (!giving.isEmpty() && !isNewNow(giving)) {
            // The user acted on it meanwhile: it holds of the rest of the room now, and
            // the part may have room without anyone giving way.
            standingChanged(giving);
            continue;
        }
        // The largest holding left decides: every other one holds no more.
        return !giving.isEmpty() && givesWay(held, share(after, m_newLimit), share(size, m_newLimit)) ? giving
                                                                                                      : QString();
    }
    // The whole room is judged only once the part for new senders has room.
    if (fitsIn(m_taken, size, m_limit))
        return QString();
    const QString giving = largest(m_byShare, sender, passOver, &held);
    return !giving.isEmpty() && givesWay(held, share(after, m_limit), share(size, m_limit)) ? giving : QString();
}
