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

// Messages the user writes to a contact that cannot take them at once wait in the
// contact's "Outgoing" file, held, until the contact asks for them with "OFFMG?"; a
// probe ("ALIVE?") of this copy makes it ask. Held messages go out only on such a
// request, the sign that the contact is there to take them, so none is sent into the
// void. This class decides when a contact with held messages is probed and whether its
// request is answered, and tells the message windows while held messages wait with
// nobody asking for them:
//  - a message held for a contact shown present (behind others held for it) is
//    followed by a probe at once;
//  - a contact seen to come back is probed, and so is one that probes this copy;
//  - a probe that brings no request within kAnswerWait leaves the messages shown as
//    waiting in the contact's window, as for an offline contact;
//  - every contact with held messages, shown present or not, is probed again
//    kFirstRetry after the last message held for it, and then at doubling intervals of
//    at most kLongestRetry, until it asks: a contact that is there but tells this copy
//    nothing (it deleted this user) gets them within a minute.
// Nothing goes out while the own status is offline. Invisible, this copy shows itself
// only to the contacts the user has written to since going invisible (the messages
// reveal it to them anyway, and the probe carries the invisible status, so they list
// it as invisible): they are probed and their requests answered. Every other request
// stays unanswered, as ever while invisible, and nobody else is probed. A copy that
// starts invisible counts the contacts it holds messages for as written to.
class HeldMessageDelivery : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kAnswerWait = 5000;     // milliseconds for a probed contact to ask
    static constexpr qint64 kFirstRetry = 30000;    // milliseconds
    static constexpr qint64 kLongestRetry = 960000; // milliseconds (16 minutes)

    using Probe = std::function<void(const QString &address)>;

    // probe sends "ALIVE?" to an address (and reports it back through probeSent).
    HeldMessageDelivery(PeerNetwork &network, MessageStoreServices &store, MessageWindowServices &windows, Probe probe,
                        QObject *parent = nullptr);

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

    // The timer's handler: due probes, ended waits for an answer.
    void timerDue();
    const QTimer &timer() const { return m_timer; }

private:
    struct Contact {
        qint64 answerBy = -1;  // a request is awaited until then; -1: none awaited
        qint64 nextProbe = -1; // -1: none planned
        qint64 retry = kFirstRetry;
        bool shownWaiting = false;
    };

    bool mayProbe(const QString &address) const;
    bool isShownPresent(const QString &address) const;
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
    std::function<qint64()> m_clock;
    QHash<QString, Contact> m_contacts; // the addresses messages are held for
    QSet<QString> m_writtenWhileInvisible;
    QTimer m_timer;
};
