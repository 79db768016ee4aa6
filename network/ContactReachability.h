#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class MessageStoreServices;
class MessageWindowServices;
class PeerNetwork;

// Whether a contact that messages are stored for is there: the probes, the wait for an
// answer, gone, back and started again, decided in one place. The presence handlers
// report what arrived; the "Outgoing" store and the windows follow what this decides.
//
// Datagrams carry no acknowledgement, and what a contact sends proves only that a copy
// runs at its address now: a restart, a probe sweep, a late answer and a lost datagram
// send the same datagrams. Hence:
//
// Confirmed. Every message the user sends stays in the contact's "Outgoing" file until
// it is confirmed. Once the last message for a contact has left the send queue, the
// contact is probed ("ALIVE?"), and every kConfirmInterval during a long hand-over. A
// message is confirmed only by an answer to a probe that went after it left: the probe
// follows the message on the wire, so the answer shows that the run which answered
// received both. What left after the last probe waits for the next one's answer. An
// answer is the contact's "ALIVE!", or its "OFFMG?" when a probe went since its previous
// one and the contact was not shown visible when probed (an invisible copy answers a
// probe only with that request, queued, possibly seconds late; a visible one answers
// "ALIVE!", and its request merely follows).
//
// Maybe started again. The contact's own "ALIVE?" (its start, its probe sweep, its
// coming online, or a copy of this program probing for its own messages), an "OFFMG?"
// with no probe of this copy since its previous one (the request at the end of its
// start) and its "DYING!" may each come from a new run: they confirm nothing, and what
// left unconfirmed is held again, to go once more when the contact asks (its request
// is answered at once; a contact that probes this copy is probed back, so that it
// asks). A status other than offline shows that it is there and confirms nothing.
//
// The wait. A probe sent while none awaits an answer starts a wait of kAnswerWait;
// later messages and probes never move it. Within it the contact is probed again every
// kReprobeInterval, so one lost probe or answer causes neither a notice nor a second
// copy. An answer ends it (while messages are held for the contact, once it asked for
// them too: until then the probes go on). When it ends without one, what left
// unconfirmed is held again, and a contact shown present that sent nothing at all
// meanwhile is shown gone, as its "DYING!" would show it. An answer that comes after
// the wait, before this copy probes the contact again and with no sign of a new run
// between, is the late answer to the probes that followed those messages: it confirms
// what was held again for want of it (a lone late "OFFMG?" does so only for a contact
// that was not shown visible, since a visible one would have answered "ALIVE!").
//
// Held. Messages written to a contact that cannot take them at once (shown offline or
// gone, or with older messages held for it) wait in its "Outgoing" file, held, until it
// asks for them ("OFFMG?"); they go out only on such a request, in order. A message held
// for a contact probes it at once, whether it is shown present or gone; a contact that
// shows itself (its probe, its status back from offline) is probed; one that stays
// silent is probed again at the latest kFirstRetry after a message was held for it (no
// later message puts that off), then at doubling intervals of at most kLongestRetry,
// each probe with its wait: a contact that is there but tells this copy nothing (it
// deleted this user) gets them within a minute. While held messages wait and no probe
// awaits an answer that would fetch them, the contact's window says so.
//
// The own status. Nothing goes out while it is offline, and nothing that left is
// confirmed then: it is held again, to go once more. Invisible, this copy shows itself
// only to the contacts the user has written to since going invisible (the messages
// reveal it to them anyway, and the probe carries the invisible status, so they list
// it as invisible): they are probed and their requests answered. Every other request
// stays unanswered, as ever while invisible, and nobody else is probed. A copy that
// starts invisible counts the contacts it holds messages for as written to.
//
// What the datagrams cannot tell apart: a contact that started again but whose
// "ALIVE?" was lost, or that started invisible (it then sends nothing at start),
// answers the next probe as a continuing run would, so what its earlier run missed
// since its last answer counts as confirmed; and a message datagram lost on the way
// while the probe's answer arrives is confirmed too.
class ContactReachability : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kAnswerWait = 5000;      // milliseconds for a probed contact to answer
    static constexpr qint64 kReprobeInterval = 1500; // milliseconds between the probes of one wait
    static constexpr qint64 kFirstRetry = 30000;     // milliseconds
    static constexpr qint64 kLongestRetry = 960000;  // milliseconds (16 minutes)
    // While messages keep leaving for a contact, it is asked this often whether it is
    // there, so what it took is confirmed along the way (milliseconds).
    static constexpr qint64 kConfirmInterval = 1000;

    using Probe = std::function<void(const QString &address)>;
    // Shows the contact at address gone, as its "DYING!" would.
    using Gone = std::function<void(const QString &address)>;

    // probe sends "ALIVE?" to an address (and reports it back through probeSent).
    ContactReachability(PeerNetwork &network, MessageStoreServices &store, MessageWindowServices &windows, Probe probe,
                        Gone gone, QObject *parent = nullptr);

    // The clock that times the probes and the waits for an answer (monotonic
    // milliseconds); tests drive it and call timerDue themselves.
    void setClock(std::function<qint64()> clock);

    // What arrived from a contact, as the presence handlers report it (after they took
    // it in: the contact's shown status is the new one).
    enum class Heard {
        Probe,   // its "ALIVE?"
        Answer,  // its "ALIVE!"
        Request, // its "OFFMG?"
        Status,  // its "STTUS!" with a status other than offline
        Back,    // the same, from a contact shown offline until then
        Goodbye, // its "DYING!"
    };
    void heard(const QString &address, Heard what);

    // The user's message to address was held (the contact is offline or unknown, or
    // messages are held for it already).
    void messageHeld(const QString &address);
    // A stored message for address left the send queue; moreQueued: others for address
    // still wait in it.
    void messageLeft(const QString &address, bool moreQueued);
    // This copy sent a probe to address (any probe: a probe sweep's too).
    void probeSent(const QString &address);
    // The contact at address showed itself: probed when messages are held for it.
    void askIfHeld(const QString &address);
    // Whether a request ("OFFMG?") from address is answered.
    bool mayHandOver(const QString &address) const;
    // The request of address was answered: what the send queue took is no longer held.
    void handedOver(const QString &address);
    // The own status changed from old to status.
    void ownStatusChanged(qint32 old, qint32 status);

    // The timer's handler: due probes, ended waits for an answer.
    void timerDue();
    const QTimer &timer() const { return m_timer; }

private:
    struct Contact {
        qint64 waitUntil = -1; // a probe awaits its answer until then; -1: none awaits one
        qint64 lastProbe = -1;
        qint64 nextProbe = -1; // the next probe planned for held messages; -1: none
        qint64 retry = kFirstRetry;
        qint64 leavingSince = -1; // messages have kept leaving for it since; -1: none is leaving
        // A probe went since its last request: its next request follows one.
        bool probedSinceRequest = false;
        // It was shown with a visible status when last probed: it answers "ALIVE!".
        bool visibleWhenProbed = false;
        // It sent something since the wait began: it is there, whatever else was lost.
        bool heardInWait = false;
        // It answered since the wait began (the wait goes on only for its request).
        bool answeredInWait = false;
        // What was held again at the end of the last wait may still be confirmed by a
        // late answer: no probe and no sign of a new run came since.
        bool lateAnswerConfirms = false;
        bool shownWaiting = false;
    };
    using Contacts = QHash<QString, Contact>;

    // The contact answered a probe: what a probe followed is confirmed, and the wait is
    // over (once it asked for what is held for it, too).
    void answered(const QString &address, Contact &contact);
    void endAnsweredWait(const QString &address, Contact &contact);
    // The contact may run anew: nothing unconfirmed is confirmed by what comes later.
    void mayHaveStartedAgain(const QString &address, Contact &contact);
    // The wait ended without an answer.
    void waitEnded(const QString &address);
    // Ends the wait for address when its time is over and the timer has not said so yet.
    void endOverdueWait(const QString &address);
    // Held messages want the contact to ask: probed at once, unless a wait runs already
    // (its probes follow), and planned again kFirstRetry from now at the latest.
    void probeForHeld(const QString &address, Contact &contact);
    bool mayProbe(const QString &address) const;
    bool isShownPresent(const QString &address) const;
    // Whether messages to address are stored, held or on their way.
    bool isStored(const QString &address) const;
    // Drops the plans for an address nothing is stored for any more.
    void forgetIfDone(const QString &address);
    void forget(Contacts::iterator found);
    // Plans the next probe for held messages kFirstRetry from now, the back-off started over.
    void startOver(Contact &contact);
    // Tells the windows whether the messages of address wait with nobody asking.
    void showWaiting(const QString &address, Contact &contact);
    void schedule();

    PeerNetwork &m_network;
    MessageStoreServices &m_store;
    MessageWindowServices &m_windows;
    Probe m_probe;
    Gone m_gone;
    std::function<qint64()> m_clock;
    Contacts m_contacts; // the addresses messages are stored for
    QSet<QString> m_writtenWhileInvisible;
    QTimer m_timer;
};
