#include "ContactReachability.h"

#include "MessageStoreServices.h"
#include "MessageWindowServices.h"
#include "MonotonicClock.h"
#include "PeerNetwork.h"
#include "mdlGlobals.h"

#include <algorithm>
#include <utility>

ContactReachability::ContactReachability(PeerNetwork &network, MessageStoreServices &store,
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
    connect(&m_timer, &QTimer::timeout, this, &ContactReachability::timerDue);
}

void ContactReachability::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

// ---- what the others ask ------------------------------------------------------------------

bool ContactReachability::isThere(const QString &address) const
{
    // Nothing leaves while the user is offline.
    return m_network.MyStatus() != StatusCode::Offline && isShownPresent(address);
}

bool ContactReachability::messageGoesNow(const QString &address) const
{
    // While messages are held for the contact, a new one goes behind them: sent at once
    // it would overtake them.
    return isThere(address) && !m_store.HoldsOfflineMessages(address);
}

// ---- what arrived -------------------------------------------------------------------------

void ContactReachability::heard(const QString &address, Heard what)
{
    // Whatever it sent shows it there: the wait's end does not show it gone. What comes
    // once the wait is over is late, even before the timer said so.
    if (const auto known = m_contacts.find(address); known != m_contacts.end()) {
        known->heardInWait = true;
        // Its probe and its answer carry its status; its goodbye shows it gone.
        if (what != Heard::Request)
            known->silentWhileVisible = false;
    }
    endOverdueWait(address);
    if (what == Heard::Answer)
        m_answerByAsking.remove(address); // a copy that answers "ALIVE!" again
    if (what == Heard::Goodbye)
        showGone(address);
    const auto found = m_contacts.find(address);
    if (found != m_contacts.end()) {
        Contact &contact = found.value();
        switch (what) {
        case Heard::Answer: answered(address, contact); break;
        case Heard::Request:
            if (contact.probesUnasked == 0) {
                mayHaveStartedAgain(address, contact); // no probe of this copy made it ask
                break;
            }
            --contact.probesUnasked;
            if (answersByAsking(address, contact))
                answered(address, contact);
            else
                contact.askedInWait = true; // its answer should have come first
            break;
        case Heard::Probe: mayHaveStartedAgain(address, contact); break;
        case Heard::Goodbye:
            mayHaveStartedAgain(address, contact);
            // Shown gone by its goodbye already; nothing more is awaited of it.
            contact.waitUntil = -1;
            showWaiting(address, contact);
            break;
        }
    }
    // A contact that probes this copy on its own (it started again, added this user
    // again, came back from sleep) asks for nothing by itself: it is asked to, for the
    // messages this copy holds for it, those of an earlier run included.
    if (what == Heard::Probe && isShownPresent(address))
        askIfHeld(address);
    // While invisible the messages stay stored, unless the user wrote to the contact
    // since going invisible.
    if (what == Heard::Request && mayHandOver(address))
        handOver(address);
    forgetIfDone(address);
    schedule();
}

void ContactReachability::heardStatus(const QString &address, qint32 previous)
{
    // An offline status (or a sender that is no contact) tells nothing here.
    if (!isShownPresent(address))
        return;
    if (const auto known = m_contacts.find(address); known != m_contacts.end()) {
        known->heardInWait = true;
        known->silentWhileVisible = false;
    }
    endOverdueWait(address);
    // Back without a probe (it was invisible since before): it asks for nothing.
    if (previous == StatusCode::Offline)
        askIfHeld(address);
    forgetIfDone(address);
    schedule();
}

void ContactReachability::answered(const QString &address, Contact &contact)
{
    // What a probe followed reached the run that answered; so did what was held again
    // for want of this answer, when nothing came between that it may answer instead.
    bool took = m_store.OfflineMessagesAwaitSign(address) && m_store.OfflineMessagesConfirmed(address);
    took = m_store.ConfirmReturnedOfflineMessages(address) || took;
    // A run that took messages since its sign has what it needs of them.
    if (took)
        contact.mayRunAnew = false;
    contact.answeredInWait = true;
    endAnsweredWait(address, contact);
}

void ContactReachability::endAnsweredWait(const QString &address, Contact &contact)
{
    // The request that follows an answer is awaited as well while messages are held
    // for the contact: it is probed again when that is lost.
    if (contact.answeredInWait && !(m_store.HoldsOfflineMessages(address) && mayHandOver(address)))
        contact.waitUntil = -1;
    showWaiting(address, contact);
}

void ContactReachability::mayHaveStartedAgain(const QString &address, Contact &contact)
{
    // Held again, and no late answer confirms any of it: it goes once more on request.
    if (m_store.ResendOfflineMessages(address) && contact.nextProbe < 0)
        startOver(contact);
    contact.mayRunAnew = true;
    showWaiting(address, contact);
}

void ContactReachability::handOver(const QString &address)
{
    auto found = m_contacts.find(address);
    const bool anew = found != m_contacts.end() && found->mayRunAnew;
    const bool introduced = anew && m_store.HoldsOfflineMessages(address);
    m_store.SendUserTheirOfflineMessages(address, anew);
    found = m_contacts.find(address);
    if (found == m_contacts.end())
        return;
    if (introduced)
        found->mayRunAnew = false;
    // What the queue took is on its way (its leaving is followed up); what it refused
    // stays held, and planned. Nothing stored: the contact is forgotten by the caller.
    if (isStored(address))
        endAnsweredWait(address, found.value());
}

void ContactReachability::showGone(const QString &address)
{
    bool wasInvisible = false;
    if (const colUsers::Pointer user = m_network.userCollection().Item(address)) {
        wasInvisible = user->ActiveMode == StatusCode::Invisible;
        user->LastActiveMode = user->ActiveMode;
        user->ActiveMode = StatusCode::Offline;
    }
    m_gone(address, wasInvisible);
}

// ---- what this copy did -------------------------------------------------------------------

void ContactReachability::messageHeld(const QString &address)
{
    if (m_network.MyStatus() == StatusCode::Invisible)
        m_writtenWhileInvisible.insert(address);
    probeForHeld(address, m_contacts[address]);
    schedule();
}

void ContactReachability::askIfHeld(const QString &address)
{
    if (m_network.MyStatus() == StatusCode::Offline || !m_store.HoldsOfflineMessages(address))
        return;
    probeForHeld(address, m_contacts[address]);
    schedule();
}

void ContactReachability::probeForHeld(const QString &address, Contact &contact)
{
    endOverdueWait(address);
    // A message held or a contact seen never puts the planned probe off: the back-off
    // starts over, and the next planned probe comes no later than it would have.
    const qint64 planned = contact.nextProbe;
    startOver(contact);
    if (planned >= 0)
        contact.nextProbe = std::min(planned, contact.nextProbe);
    // However often the contact shows itself (or others show it, under its address),
    // it is probed at the pace of the wait.
    if (mayProbe(address) && contact.waitUntil < 0)
        m_probe(address); // comes back through probeSent
    else
        showWaiting(address, contact);
}

void ContactReachability::probeSent(const QString &address)
{
    const auto found = m_contacts.find(address);
    if (found == m_contacts.end())
        return;
    endOverdueWait(address);
    Contact &contact = found.value();
    const qint64 now = m_clock();
    // What left so far is followed by this probe: the answer to it confirms them. An
    // answer from now on may answer this probe, so none confirms what was held again
    // for want of an answer before.
    m_store.OfflineMessagesProbed(address);
    contact.expectedAliveWhenProbed =
        isShownVisible(address) || (contact.silentWhileVisible && !isShownPresent(address));
    if (contact.waitUntil < 0) {
        contact.waitUntil = now + kAnswerWait;
        contact.heardInWait = false;
        contact.answeredInWait = false;
        contact.askedInWait = false;
    }
    contact.probesUnasked = std::min(contact.probesUnasked + 1, kMostProbesUnasked);
    contact.lastProbe = now;
    showWaiting(address, contact);
    schedule();
}

void ContactReachability::messageLeft(const QString &address, bool moreQueued)
{
    if (m_network.MyStatus() == StatusCode::Offline) {
        // Nothing can confirm it now: it is held, as everything is while offline.
        m_store.ResendOfflineMessages(address);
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

void ContactReachability::ownStatusChanged(qint32 old, qint32 status)
{
    // Going invisible starts afresh: nobody was written to in this spell yet.
    if (status == StatusCode::Invisible || status == StatusCode::Offline)
        m_writtenWhileInvisible.clear();
    if (status == StatusCode::Offline) {
        // Every contact is offline now; nothing is probed until this copy is back, and
        // nothing that left is confirmed: it is held again, to go once more.
        for (auto it = m_contacts.cbegin(); it != m_contacts.cend(); ++it)
            m_store.ResendOfflineMessages(it.key());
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
        // Visible again: the contacts not written to while invisible are asked again;
        // the probe sweep that follows, as from offline, is the first probe.
        for (Contact &contact : m_contacts)
            startOver(contact);
    }
    // Invisible, the requests of contacts not written to since stay unanswered.
    for (auto it = m_contacts.begin(); it != m_contacts.end(); ++it)
        showWaiting(it.key(), it.value());
    schedule();
}

// ---- time -----------------------------------------------------------------------------------

void ContactReachability::timerDue()
{
    const qint64 now = m_clock();
    // Walks a copy, in one order whatever the hash's: a probe or a contact shown gone may
    // change the plans.
    QStringList addresses = m_contacts.keys();
    addresses.sort();
    for (const QString &address : addresses) {
        auto found = m_contacts.find(address);
        if (found == m_contacts.end())
            continue;
        const bool waitOver = found->waitUntil >= 0 && found->waitUntil <= now;
        const bool reprobeDue = found->waitUntil > now && found->lastProbe + kReprobeInterval <= now;
        const bool plannedDue = found->nextProbe >= 0 && found->nextProbe <= now;
        if (!waitOver && !reprobeDue && !plannedDue)
            continue;
        if (!isStored(address)) {
            forget(found);
            continue;
        }
        if (waitOver) {
            waitEnded(address);
            found = m_contacts.find(address);
            if (found == m_contacts.end())
                continue;
        }
        if (plannedDue) {
            found->nextProbe = -1;
            if (!m_store.HoldsOfflineMessages(address) || !mayProbe(address))
                continue;
            // The next one waits twice as long, up to the longest.
            found->nextProbe = now + found->retry;
            found->retry = std::min(2 * found->retry, kLongestRetry);
            m_probe(address);
        } else if (reprobeDue && mayProbe(address)) {
            m_probe(address);
        }
    }
    schedule();
}

void ContactReachability::endOverdueWait(const QString &address)
{
    const auto found = m_contacts.find(address);
    if (found != m_contacts.end() && found->waitUntil >= 0 && found->waitUntil <= m_clock())
        waitEnded(address);
}

void ContactReachability::waitEnded(const QString &address)
{
    Contact &contact = m_contacts[address];
    contact.waitUntil = -1;
    // It asked after the probes and answered none: a copy that answers only by asking, as
    // an invisible one does. The run this copy knew answered "ALIVE!", so this may be a
    // new one, started invisible after what left: that is held again, to go once more,
    // and from now on the contact's request after a probe is its answer.
    const bool answersByAskingNow = contact.askedInWait && !contact.answeredInWait;
    if (answersByAskingNow) {
        m_answerByAsking.insert(address);
        mayHaveStartedAgain(address, contact);
    }
    // What left got no answer in time: held again, until the contact asks; its answer
    // may still come late (the store marks what that answer confirms).
    m_store.ReturnOfflineMessages(address);
    if (contact.nextProbe < 0 && m_store.HoldsOfflineMessages(address))
        startOver(contact);
    const bool silent = !contact.heardInWait && !contact.answeredInWait;
    if (silent && isShownPresent(address)) {
        // A contact killed, or whose computer went off, says no goodbye.
        contact.silentWhileVisible = isShownVisible(address);
        showGone(address);
    }
    const auto found = m_contacts.find(address);
    if (found == m_contacts.end())
        return;
    // It is there and asks when probed: it is, at the timer's next turn, for what was
    // held again (the back-off starts over from there).
    if (answersByAskingNow && m_store.HoldsOfflineMessages(address)) {
        found->retry = kFirstRetry;
        found->nextProbe = m_clock();
    }
    showWaiting(address, found.value());
}

// ---- state ----------------------------------------------------------------------------------

bool ContactReachability::mayProbe(const QString &address) const
{
    switch (m_network.MyStatus()) {
    case StatusCode::Offline: return false;
    case StatusCode::Invisible: return m_writtenWhileInvisible.contains(address);
    default: return true;
    }
}

bool ContactReachability::mayHandOver(const QString &address) const
{
    return m_network.MyStatus() != StatusCode::Invisible || m_writtenWhileInvisible.contains(address);
}

bool ContactReachability::answersByAsking(const QString &address, const Contact &contact) const
{
    return !contact.expectedAliveWhenProbed || m_answerByAsking.contains(address);
}

bool ContactReachability::isStored(const QString &address) const
{
    return m_store.HoldsOfflineMessages(address) || m_store.OfflineMessagesQueued(address)
        || m_store.OfflineMessagesAwaitSign(address);
}

bool ContactReachability::isShownPresent(const QString &address) const
{
    const colUsers::Pointer user = m_network.userCollection().Item(address);
    return user && user->ActiveMode != StatusCode::Offline;
}

bool ContactReachability::isShownVisible(const QString &address) const
{
    const colUsers::Pointer user = m_network.userCollection().Item(address);
    return user && user->ActiveMode != StatusCode::Offline && user->ActiveMode != StatusCode::Invisible;
}

void ContactReachability::forgetIfDone(const QString &address)
{
    const auto found = m_contacts.find(address);
    if (found != m_contacts.end() && !isStored(address))
        forget(found);
}

void ContactReachability::forget(Contacts::iterator found)
{
    if (found->shownWaiting)
        m_windows.ShowHeldMessagesWaiting(found.key(), false);
    m_contacts.erase(found);
}

void ContactReachability::startOver(Contact &contact)
{
    contact.retry = kFirstRetry;
    contact.nextProbe = m_clock() + kFirstRetry;
}

void ContactReachability::showWaiting(const QString &address, Contact &contact)
{
    // Nobody asks for them: no probe awaits an answer, or a request would stay
    // unanswered (invisible, towards a contact not written to since).
    const bool waiting = m_store.HoldsOfflineMessages(address) && (contact.waitUntil < 0 || !mayHandOver(address));
    if (waiting == contact.shownWaiting)
        return;
    contact.shownWaiting = waiting;
    m_windows.ShowHeldMessagesWaiting(address, waiting);
}

void ContactReachability::schedule()
{
    qint64 next = -1;
    const auto earlier = [&next](qint64 at) {
        if (at >= 0 && (next < 0 || at < next))
            next = at;
    };
    for (auto it = m_contacts.cbegin(); it != m_contacts.cend(); ++it) {
        earlier(it->waitUntil);
        if (!mayProbe(it.key()))
            continue;
        earlier(it->nextProbe);
        if (it->waitUntil >= 0 && it->lastProbe + kReprobeInterval < it->waitUntil)
            earlier(it->lastProbe + kReprobeInterval);
    }
    if (next < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(std::clamp<qint64>(next - m_clock(), 0, kLongestRetry)));
}
