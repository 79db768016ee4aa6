#include "HeldMessageDelivery.h"

#include "MessageStoreServices.h"
#include "MessageWindowServices.h"
#include "MonotonicClock.h"
#include "PeerNetwork.h"
#include "mdlGlobals.h"

#include <algorithm>
#include <utility>

HeldMessageDelivery::HeldMessageDelivery(PeerNetwork &network, MessageStoreServices &store,
                                         MessageWindowServices &windows, Probe probe, Gone gone, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_store(store),
      m_windows(windows),
      m_probe(std::move(probe)),
      m_gone(std::move(gone)),
      m_clock(monotonicMilliseconds)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HeldMessageDelivery::timerDue);
}

void HeldMessageDelivery::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void HeldMessageDelivery::messageHeld(const QString &address)
{
    const qint32 own = m_network.MyStatus();
    if (own == StatusCode::Invisible)
        m_writtenWhileInvisible.insert(address);
    Contact &held = m_contacts[address];
    startOver(held);
    // A contact shown present should have taken the message: it is asked at once,
    // each time, so a lost probe is made good by the next message.
    if (isShownPresent(address) && mayProbe(address))
        m_probe(address); // comes back through probeSent
    else
        showWaiting(address, held);
    schedule();
}

void HeldMessageDelivery::askIfHeld(const QString &address)
{
    if (m_network.MyStatus() == StatusCode::Offline || !m_store.HoldsOfflineMessages(address))
        return;
    Contact &held = m_contacts[address];
    startOver(held);
    // One probe per wait for its answer, however often the contact shows itself (or
    // others show it, under its address).
    if (mayProbe(address) && !(held.answerBy > m_clock()))
        m_probe(address);
    else
        showWaiting(address, held);
    schedule();
}

void HeldMessageDelivery::probeSent(const QString &address)
{
    const auto found = m_contacts.find(address);
    if (found == m_contacts.end())
        return;
    Contact &held = found.value();
    const qint64 now = m_clock();
    // Probes a moment apart (a sweep's two rounds, a message right after a sweep) are
    // one for the back-off. A probe at or past the planned one plans the next, whatever
    // else awaits an answer: probes that keep coming a moment apart would otherwise
    // leave the planned probe due for good, and the timer send it again at once, and
    // again.
    if (held.answerBy <= now || (held.nextProbe >= 0 && held.nextProbe <= now)) {
        held.nextProbe = now + held.retry;
        held.retry = std::min(2 * held.retry, kLongestRetry);
    }
    held.answerBy = now + kAnswerWait;
    held.lastProbe = now;
    // An answer from now on may answer this probe, which followed no message.
    held.answerLate = false;
    showWaiting(address, held);
    schedule();
}

bool HeldMessageDelivery::mayHandOver(const QString &address) const
{
    return m_network.MyStatus() != StatusCode::Invisible || m_writtenWhileInvisible.contains(address);
}

void HeldMessageDelivery::handedOver(const QString &address)
{
    const auto found = m_contacts.find(address);
    if (found == m_contacts.end())
        return;
    // What the queue took is on its way (its leaving is followed up); what it refused
    // stays held, and planned.
    if (isStored(address))
        showWaiting(address, found.value());
    else
        forget(found);
    schedule();
}

void HeldMessageDelivery::messageLeft(const QString &address, bool moreQueued)
{
    if (m_network.MyStatus() == StatusCode::Offline) {
        // Nothing can confirm it now: it is held, as everything is while offline.
        m_store.ReturnOfflineMessages(address);
        return;
    }
    if (!m_store.OfflineMessagesAwaitSign(address)) {
        // The socket took none of them: they wait to be asked for.
        if (!moreQueued)
            askIfHeld(address);
        return;
    }
    // What leaves for a contact reveals this copy to it anyway.
    if (m_network.MyStatus() == StatusCode::Invisible)
        m_writtenWhileInvisible.insert(address);
    Contact &flight = m_contacts[address];
    const qint64 now = m_clock();
    if (moreQueued) {
        if (flight.leavingSince < 0)
            flight.leavingSince = now;
        if (now - std::max(flight.leavingSince, flight.lastProbe) < kConfirmInterval) {
            schedule();
            return;
        }
    } else {
        flight.leavingSince = -1;
    }
    m_probe(address); // comes back through probeSent, which awaits the answer
    schedule();
}

void HeldMessageDelivery::signFrom(const QString &address, Sign sign)
{
    const auto found = m_contacts.find(address);
    if (found == m_contacts.end())
        return; // nothing was on its way to it
    if (m_store.OfflineMessagesAwaitSign(address))
        m_store.OfflineMessagesConfirmed(address);
    // Only an answer tells that the probe came through, and with it what left before.
    if (sign == Sign::Answer && std::exchange(found->answerLate, false))
        m_store.ConfirmReturnedOfflineMessages(address);
    if (!isStored(address)) {
        forget(found);
        schedule();
    }
}

void HeldMessageDelivery::ownStatusChanged(qint32 old, qint32 status)
{
    // Going invisible starts afresh: nobody was written to in this spell yet.
    if (status == StatusCode::Invisible || status == StatusCode::Offline)
        m_writtenWhileInvisible.clear();
    if (status == StatusCode::Offline) {
        // Every contact is offline now; nothing is probed until this copy is back, and
        // nothing that left is confirmed: it is held again.
        for (auto it = m_contacts.cbegin(); it != m_contacts.cend(); ++it)
            m_store.ReturnOfflineMessages(it.key());
        while (!m_contacts.isEmpty())
            forget(m_contacts.begin());
    } else if (old == StatusCode::Offline) {
        // What an earlier run (or this one, before going offline) held is planned anew;
        // the start's probe sweep, which follows, is the first probe. Invisible, there is
        // no sweep and no record of whom the user wrote to before: the contacts messages
        // are held for count as written to, or those messages would wait for ever.
        for (const QString &address : m_store.HeldMessageAddresses()) {
            startOver(m_contacts[address]);
            if (status == StatusCode::Invisible)
                m_writtenWhileInvisible.insert(address);
        }
    } else if (old == StatusCode::Invisible) {
        // Visible again: the contacts not written to while invisible are asked again.
        for (Contact &held : m_contacts)
            startOver(held);
    }
    schedule();
}

void HeldMessageDelivery::timerDue()
{
    const qint64 now = m_clock();
    // Walks a copy: a probe may change the plans.
    const QStringList addresses = m_contacts.keys();
    for (const QString &address : addresses) {
        auto found = m_contacts.find(address);
        if (found == m_contacts.end())
            continue;
        const bool answerDue = found->answerBy >= 0 && found->answerBy <= now;
        const bool probeDue = found->nextProbe >= 0 && found->nextProbe <= now && mayProbe(address);
        if (!answerDue && !probeDue)
            continue;
        if (!isStored(address)) {
            // Gone from the store otherwise.
            forget(found);
            continue;
        }
        if (answerDue) {
            found->answerBy = -1;
            // What left got no sign in time (the last of it left before the probe): the
            // contact is not there. Shown gone, and the messages wait for it, held.
            if (!m_store.OfflineMessagesQueued(address) && m_store.ReturnOfflineMessages(address)) {
                if (isShownPresent(address))
                    m_gone(address);
                found = m_contacts.find(address);
                if (found == m_contacts.end())
                    continue;
                startOver(*found);
                found->answerLate = true;
            }
            showWaiting(address, *found);
        }
        if (found->nextProbe >= 0 && found->nextProbe <= now && mayProbe(address))
            m_probe(address);
    }
    schedule();
}

bool HeldMessageDelivery::mayProbe(const QString &address) const
{
    switch (m_network.MyStatus()) {
    case StatusCode::Offline: return false;
    case StatusCode::Invisible: return m_writtenWhileInvisible.contains(address);
    default: return true;
    }
}

bool HeldMessageDelivery::isStored(const QString &address) const
{
    return m_store.HoldsOfflineMessages(address) || m_store.OfflineMessagesQueued(address)
        || m_store.OfflineMessagesAwaitSign(address);
}

bool HeldMessageDelivery::isShownPresent(const QString &address) const
{
    const colUsers::Pointer user = m_network.userCollection().Item(address);
    return user && user->ActiveMode != StatusCode::Offline;
}

void HeldMessageDelivery::forget(QHash<QString, Contact>::iterator found)
{
    if (found->shownWaiting)
        m_windows.ShowHeldMessagesWaiting(found.key(), false);
    m_contacts.erase(found);
}

void HeldMessageDelivery::startOver(Contact &held)
{
    held.retry = kFirstRetry;
    held.nextProbe = m_clock() + kFirstRetry;
}

void HeldMessageDelivery::showWaiting(const QString &address, Contact &held)
{
    // Nothing is awaited: no probe is out, or its time for an answer is over.
    const bool waiting = held.answerBy < 0 && m_store.HoldsOfflineMessages(address);
    if (waiting == held.shownWaiting)
        return;
    held.shownWaiting = waiting;
    m_windows.ShowHeldMessagesWaiting(address, waiting);
}

void HeldMessageDelivery::schedule()
{
    qint64 next = -1;
    const auto earlier = [&next](qint64 at) {
        if (at >= 0 && (next < 0 || at < next))
            next = at;
    };
    for (auto it = m_contacts.cbegin(); it != m_contacts.cend(); ++it) {
        earlier(it->answerBy);
        if (mayProbe(it.key()))
            earlier(it->nextProbe);
    }
    if (next < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(std::clamp<qint64>(next - m_clock(), 0, kLongestRetry)));
}
