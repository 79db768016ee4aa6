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

// Every message the user writes is stored in the contact's "Outgoing" file before it
// leaves, and stays there until the contact has shown, after its datagram left, that it
// is there: datagrams carry no acknowledgement, and a contact whose program was killed
// or whose computer went off says no goodbye. Messages to a contact shown present go at
// once; once the last of them left the send queue the contact is probed ("ALIVE?"),
// and while many leave one after the other, every kConfirmInterval too. A sign of the
// contact (an "ALIVE?", "ALIVE!" or "OFFMG?" from its address, or a status other than
// offline) confirms what left before it. When none comes within kAnswerWait, the
// contact is shown gone, as its "DYING!" would show it, and the messages are held
// again: they go when it asks, once.
//
// Messages the user writes to a contact that cannot take them at once wait in the
// contact's "Outgoing" file, held, until the contact asks for them with "OFFMG?"; a
// probe ("ALIVE?") of this copy makes it ask. Held messages go out only on such a
// request, so none is sent into the void, and they too stay stored until a sign after
// they left. This class decides when a contact is probed and whether its request is
// answered, and tells the message windows while held messages wait with nobody asking
// for them:
//  - a message held for a contact shown present (behind others held for it) is
//    followed by a probe at once;
//  - a contact seen to come back is probed, and so is one that probes this copy;
//  - a probe that brings no request within kAnswerWait leaves the messages shown as
//    waiting in the contact's window, as for an offline contact;
//  - every contact with held messages, shown present or not, is probed again
//    kFirstRetry after the last message held for it, and then at doubling intervals of
//    at most kLongestRetry, until it asks: a contact that is there but tells this copy
//    nothing (it deleted this user) gets them within a minute.
// Nothing goes out while the own status is offline, and nothing that left is confirmed
// then: it is held again. Invisible, this copy shows itself only to the contacts the
// user has written to since going invisible (the messages reveal it to them anyway,
// and the probe carries the invisible status, so they list it as invisible): they are
// probed and their requests answered. Every other request stays unanswered, as ever
// while invisible, and nobody else is probed. A copy that starts invisible counts the
// contacts it holds messages for as written to.
class HeldMessageDelivery : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kAnswerWait = 5000;     // milliseconds for a probed contact to ask
    static constexpr qint64 kFirstRetry = 30000;    // milliseconds
    static constexpr qint64 kLongestRetry = 960000; // milliseconds (16 minutes)
    // While messages keep leaving for a contact, it is asked this often whether it is
    // there, so what it took is confirmed along the way (milliseconds).
    static constexpr qint64 kConfirmInterval = 1000;

    using Probe = std::function<void(const QString &address)>;
    // Shows the contact at address gone, as its "DYING!" would.
    using Gone = std::function<void(const QString &address)>;

    // probe sends "ALIVE?" to an address (and reports it back through probeSent).
    HeldMessageDelivery(PeerNetwork &network, MessageStoreServices &store, MessageWindowServices &windows, Probe probe,
                        Gone gone, QObject *parent = nullptr);

    // The clock that times the probes and the waits for an answer (monotonic
    // milliseconds); tests drive it and call timerDue themselves.
    void setClock(std::function<qint64()> clock);

    // The user's message to address was held (the contact is offline or unknown, or
    // messages are held for it already).
    void messageHeld(const QString &address);
    // The contact at address came back, or probed this copy: probed when messages are
    // held for it.
    void askIfHeld(const QString &address);
    // This copy sent a probe to address (any probe: a probe sweep's too).
    void probeSent(const QString &address);
    // Whether a request ("OFFMG?") from address is answered.
    bool mayHandOver(const QString &address) const;
    // The request of address was answered: what the send queue took is no longer held.
    void handedOver(const QString &address);
    // The own status changed from old to status.
    void ownStatusChanged(qint32 old, qint32 status);
    // A stored message for address left the send queue; moreQueued: others for address
    // still wait in it.
    void messageLeft(const QString &address, bool moreQueued);
    // What a sign of a contact is.
    enum class Sign {
        Other,  // a probe, a request, a status
        Answer, // an answer to a probe ("ALIVE!")
    };
    // The contact at address showed that it is there: what left for it is confirmed.
    // An answer that comes after the wait for it ended, before another probe went, is the
    // late answer to the probe that followed the messages then held again: they reached
    // the contact, and are confirmed too.
    void signFrom(const QString &address, Sign sign = Sign::Other);

    // The timer's handler: due probes, ended waits for an answer.
    void timerDue();
    const QTimer &timer() const { return m_timer; }

private:
    struct Contact {
        qint64 answerBy = -1;  // a request is awaited until then; -1: none awaited
        qint64 nextProbe = -1; // -1: none planned
        qint64 retry = kFirstRetry;
        qint64 lastProbe = -1;    // when it was last probed
        qint64 leavingSince = -1; // messages have kept leaving for it since; -1: none is leaving
        bool shownWaiting = false;
        // Messages were held again for want of an answer to the last probe.
        bool answerLate = false;
    };

    bool mayProbe(const QString &address) const;
    bool isShownPresent(const QString &address) const;
    // Whether messages to address are stored, held or on their way.
    bool isStored(const QString &address) const;
    // Drops the plans for an address nothing is held for any more.
    void forget(QHash<QString, Contact>::iterator found);
    // Plans the next probe of contact kFirstRetry from now, the back-off started over.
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
    QHash<QString, Contact> m_contacts; // the addresses messages are stored for
    QSet<QString> m_writtenWhileInvisible;
    QTimer m_timer;
};
