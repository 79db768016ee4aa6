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
// report what arrived; the "Outgoing" store, the windows and the presence display ask
// and follow what this decides: whether a message the user writes goes now or is held,
// whether a contact's request is answered and whether its hand-over introduces the
// sessions of its messages, when a contact is shown gone.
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
// one and the contact answers only by asking: it was not shown visible when probed (an
// invisible copy answers a probe only with that request, queued, possibly seconds late),
// or it has shown that it answers so (below). A visible copy answers "ALIVE!", and its
// request merely follows.
//
// Maybe started again. The contact's own "ALIVE?" (its start, its probe sweep, its
// coming online, or a copy of this program probing for its own messages), an "OFFMG?"
// with no probe of this copy since its previous one (the request at the end of its
// start), its "DYING!", and a whole wait in which a contact that answered "ALIVE!" when
// last heard asked after the probes without answering one (a copy started again
// invisible sends nothing at its start and answers so) may each come from a new run:
// they confirm nothing, and what left unconfirmed is held again, to go once more when
// the contact asks (its request is answered at once; a contact that probes this copy is
// probed back, so that it asks). The run that may be new is one that lost the windows
// its sessions had: the next hand-over of held messages to it introduces each session
// first (a conversation's members), and only such a hand-over does; a contact that
// merely hung gets its held messages alone. A contact that showed it answers only by
// asking is taken so from then on, until it answers "ALIVE!" again: its request after a
// probe is its answer, so a message to it goes at most twice. A status other than
// offline shows that it is there and confirms nothing.
//
// The wait. A probe sent while none awaits an answer starts a wait of kAnswerWait;
// later messages and probes never move it. Within it the contact is probed again every
// kReprobeInterval, so one lost probe or answer causes neither a notice nor a second
// copy. An answer ends it (while messages are held for the contact, once it asked for
// them too: until then the probes go on). When it ends without one, what left
// unconfirmed is held again, and a contact shown present that sent nothing at all
// meanwhile is shown gone, as its "DYING!" would show it (the run that went silent, if it
// comes back, still answers as it was shown). An answer that comes after the wait, before
// this copy probes the contact again and with no sign of a new run between, is the late
// answer to the probes that followed those messages: it confirms what was held again for
// want of it (the store keeps which those are). A contact found to answer only by asking
// is probed at once when the wait ends, so that it asks for what was held again.
//
// Held. Messages written to a contact that cannot take them at once (this copy offline,
// the contact shown offline or gone, or with older messages held for it) wait in its
// "Outgoing" file, held, until it asks for them ("OFFMG?"); they go out only on such a
// request, in order. A message held for a contact probes it at once, whether it is shown
// present or gone; a contact that shows itself (its probe, its status back from offline)
// is probed; one that stays silent is probed again at the latest kFirstRetry after a
// message was held for it (no later message puts that off), then at doubling intervals
// of at most kLongestRetry, each probe with its wait: a contact that is there but tells
// this copy nothing (it deleted this user) gets them within a minute. While held
// messages wait and no probe awaits an answer that would fetch them, the contact's
// window says so.
//
// The own status. Nothing goes out while it is offline, and nothing that left is
// confirmed then: it is held again, to go once more. Invisible, this copy shows itself
// only to the contacts the user has written to since going invisible (the messages
// reveal it to them anyway, and the probe carries the invisible status, so they list
// it as invisible): they are probed and their requests answered. Every other request
// stays unanswered, as ever while invisible, and nobody else is probed. A copy that
// starts invisible counts the contacts it holds messages for as written to. Back from
// invisible, every contact is probed by the sweep, as back from offline.
//
// What the datagrams cannot tell apart: a contact that started again but whose
// "ALIVE?" was lost, or that started invisible while this copy showed it invisible or
// offline (it then sends nothing at start), answers the next probe as a continuing run
// would, so what its earlier run missed since its last answer counts as confirmed and
// its hand-over introduces nothing; a message datagram lost on the way while the probe's
// answer arrives is confirmed too.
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
    // Draws the contact at address gone (the list, the count, the sound, the line in its
    // window) once it is marked offline here; wasInvisible: it was shown invisible.
    using Gone = std::function<void(const QString &address, bool wasInvisible)>;

    // probe sends "ALIVE?" to an address (and reports it back through probeSent).
    ContactReachability(PeerNetwork &network, MessageStoreServices &store, MessageWindowServices &windows, Probe probe,
                        Gone gone, QObject *parent = nullptr);

    // The clock that times the probes and the waits for an answer (monotonic
    // milliseconds); tests drive it and call timerDue themselves.
    void setClock(std::function<qint64()> clock);

    // ---- what the others ask ----
    // Whether the contact at address is there for this copy's datagrams now: this copy
    // is not offline and shows it present (an address that is no contact is not).
    bool isThere(const QString &address) const;
    // Whether a message the user writes to address goes now: the contact is there and
    // nothing is held for it (a new message would overtake what is). Otherwise it is
    // held (messageHeld), to go when the contact asks.
    bool messageGoesNow(const QString &address) const;

    // ---- what the presence handlers report ----
    // What arrived from a contact, after the handler took it in (the contact's shown
    // status is the one it announced).
    enum class Heard {
        Probe,   // its "ALIVE?"
        Answer,  // its "ALIVE!"
        Request, // its "OFFMG?": what is held for it is handed over, when this copy answers it
        Goodbye, // its "DYING!": it is shown gone
    };
    void heard(const QString &address, Heard what);
    // Its "STTUS!" was taken in; previous: the status it was shown with before. Back from
    // offline without a probe, it asks for nothing by itself: it is asked.
    void heardStatus(const QString &address, qint32 previous);

    // The user's message to address was held (messageGoesNow said no, or the queue
    // refused it).
    void messageHeld(const QString &address);
    // A stored message for address left the send queue; moreQueued: others for address
    // still wait in it.
    void messageLeft(const QString &address, bool moreQueued);
    // This copy sent a probe to address (any probe: a probe sweep's too).
    void probeSent(const QString &address);
    // The contact at address showed itself: probed when messages are held for it.
    void askIfHeld(const QString &address);
    // The own status changed from old to status (before anything of the change went
    // out, so that the probes of a sweep count for the messages held).
    void ownStatusChanged(qint32 old, qint32 status);

    // The timer's handler: due probes, ended waits for an answer.
    void timerDue();
    const QTimer &timer() const { return m_timer; }

private:
    // The most probes a contact is taken to ask after (a hung one, for those it missed).
    static constexpr int kMostProbesUnasked = 64;

    struct Contact {
        qint64 waitUntil = -1; // a probe awaits its answer until then; -1: none awaits one
        qint64 lastProbe = -1;
        qint64 nextProbe = -1; // the next probe planned for held messages; -1: none
        qint64 retry = kFirstRetry;
        qint64 leavingSince = -1; // messages have kept leaving for it since; -1: none is leaving
        // Probes it may still ask after: a copy queues one request for each probe it
        // reads (one for several that come together, so some are never asked after),
        // and a hung one asks after each it missed once it goes on. A request follows a
        // probe while this is above zero. Kept only while messages are stored for the
        // contact, and none but a new run's request (which comes with its probe, a sign
        // of its own) is taken for one that answers a probe.
        int probesUnasked = 0;
        // When last probed, the run this copy knew would answer "ALIVE!": it was shown
        // visible, or shown gone for its silence while visible.
        bool expectedAliveWhenProbed = false;
        // Shown gone for its silence while it was shown visible; what it sends next shows
        // its status again.
        bool silentWhileVisible = false;
        // It sent something since the wait began: it is there, whatever else was lost.
        bool heardInWait = false;
        // It answered since the wait began (the wait goes on only for its request).
        bool answeredInWait = false;
        // It asked after a probe since the wait began without that counting as an
        // answer (a visible copy's answer precedes its request).
        bool askedInWait = false;
        // A sign of a new run came since it last took messages or was introduced to
        // their sessions.
        bool mayRunAnew = false;
        bool shownWaiting = false;
    };
    using Contacts = QHash<QString, Contact>;

    // The contact answered a probe: what a probe followed is confirmed, and the wait is
    // over (once it asked for what is held for it, too).
    void answered(const QString &address, Contact &contact);
    void endAnsweredWait(const QString &address, Contact &contact);
    // The contact may run anew: nothing unconfirmed is confirmed by what comes later, and
    // its next hand-over introduces the sessions.
    void mayHaveStartedAgain(const QString &address, Contact &contact);
    // Its request is answered: what is held for it goes to the send queue.
    void handOver(const QString &address);
    // Marks the contact offline and has it drawn gone.
    void showGone(const QString &address);
    // The wait ended without an answer.
    void waitEnded(const QString &address);
    // Ends the wait for address when its time is over and the timer has not said so yet.
    void endOverdueWait(const QString &address);
    // Held messages want the contact to ask: probed at once, unless a wait runs already
    // (its probes follow), and planned again kFirstRetry from now at the latest.
    void probeForHeld(const QString &address, Contact &contact);
    bool mayProbe(const QString &address) const;
    // Whether a request ("OFFMG?") from address is answered.
    bool mayHandOver(const QString &address) const;
    // Whether the contact's request after a probe is its answer.
    bool answersByAsking(const QString &address, const Contact &contact) const;
    bool isShownPresent(const QString &address) const;
    bool isShownVisible(const QString &address) const;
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
    // Contacts shown visible that showed they answer a probe only by asking (only ever
    // contacts messages were stored for), until they answer "ALIVE!" again.
    QSet<QString> m_answerByAsking;
    QTimer m_timer;
};
