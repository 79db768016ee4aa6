#pragma once

#include "BurstCoalescer.h"
#include "IncomingMessaging.h"
#include "QueuedMessage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class IncomingMessagesHost;
class UnreadMessageFiles;

// Every message received from a peer, and every unread message replayed at start,
// passes through here: it is logged, waits in the unread queue, and is either shown at
// once in its message window or announced (toast, sound, speaker tone, a highlighted
// contact row) while the contact's row and the tray icon blink until it is read.
//
// The queue is a list of slots that never shrinks: a message takes the first free
// slot, and showing it frees the slot again. Slot order is therefore not arrival
// order; each entry also carries its arrival number, and whatever is "first" or "in
// order" here means arrival order. Every change is told to the unread message files at
// once, so that what waits survives a crash.
class IncomingMessages : public QObject, public IncomingMessaging
{
    Q_OBJECT

public:
    static constexpr int kBlinkInterval = 500;        // ms, tmrMessageQueue
    static constexpr int kAnnounceInterval = 250;     // ms, between announcements of a burst
    static constexpr int kNotifierPreviewLength = 60; // characters before "..."
    static constexpr char kMessageSound[] = "message.wav";
    static constexpr char kMessageIcon[] = "message";
    static constexpr char kMessageFlashIcon[] = "messageflash";

    explicit IncomingMessages(IncomingMessagesHost &host, QObject *parent = nullptr);

    // The files that keep the waiting messages on disk; none by default.
    void setMessageFiles(UnreadMessageFiles *files) { m_files = files; }

    // One received message. Empty date and time texts stand for the current ones. A
    // message without text or without sender has nothing to show and is dropped; every
    // other one is taken in. Always true: nothing is left for the caller to keep.
    bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                                const QString &MessageDate, const QString &MessageTime) override;
    // The same for a message kept unread at the last exit: it was written to the
    // history when it first arrived, so it is not written again.
    bool ReplayIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                               const QString &MessageDate, const QString &MessageTime) override;

    // Shows the waiting messages of one sender (ip), or of the sender of the first
    // waiting message (ip ""), in arrival order in one window, and frees them. True
    // when a message was shown.
    bool ShowNextMessage(const QString &ip, bool dontActivateMessageWindow);

    // The toast preview: at most 60 characters and "...".
    static QString TrimMessageForNotifier(const QString &msg);

    // The slot of the first waiting message; 0 when none waits (that slot's sender
    // name is then empty).
    int GetFirstQueuedMessage() const;
    // The sender name of the first waiting message, for the tray tip; "" when none.
    QString FirstWaitingSenderName() const override;
    bool IsIPInMessageQueue(const QString &ip) const;
    bool AnyMessageWaiting() const;

    // The slots as they lie, free ones included.
    const QList<QueuedMessage> &MessageQueue() const { return m_queue; }
    // The waiting messages in arrival order: for the tray menu of waiting senders and
    // for the unread files written at exit; and those of one sender.
    QList<QueuedMessage> waitingMessages() const;
    QList<QueuedMessage> waitingMessagesFrom(const QString &HostName) const override;

    // For the window lookup: whether a message of the session waits from some other
    // address than ipList, and taking the waiting messages of a session (in arrival
    // order, freed here) to hand them to a new conversation window. After handing them
    // over, the lookup calls FlashQueuedMessageIcons.
    bool isSessionSharedWith(const QString &sessionId, const QString &ipList) const override;
    QStringList waitingSendersOfSession(const QString &sessionId) const override;
    QList<QueuedMessage> takeMessagesOfSession(const QString &sessionId, const QStringList &senders) override;

    // One blink step: the rows of waiting senders switch between the two message icons
    // and the tray blinks; with nothing waiting the tray shows the status again and the
    // blinking stops.
    void FlashQueuedMessageIcons() override;

    QTimer tmrMessageQueue;
    void tmrMessageQueue_Timer();

    // Announcing a message that waits (toast, sound, the sender's row, the first blink
    // step) happens at once for the first message of a burst, and once more for the
    // latest of the rest when the interval ends: a flood of messages is kept whole,
    // but the screen and the speaker follow it only a few times a second.
    BurstCoalescer &announcing() { return m_announcing; }

private:
    bool takeIn(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                const QString &MessageDate, const QString &MessageTime, bool writeHistory);
    int GetFreeMessageQueueSlot();
    // The waiting slot that arrived first, of that sender when ip is not ""; -1 when none.
    int firstWaitingSlot(const QString &ip) const;
    // The waiting slots matching the test, in arrival order.
    template <typename Test>
    QList<int> waitingSlots(Test test) const;
    QueuedMessage takeSlot(int slot);
    void announce(const QueuedMessage &entry);
    // The work of m_announcing: the latest arrival, while it still waits, and a blink step.
    void announceLatestArrival();
    void playMessageSound();

    IncomingMessagesHost &m_host;
    UnreadMessageFiles *m_files = nullptr;
    QList<QueuedMessage> m_queue;
    QList<quint64> m_arrival; // per slot; meaningful while the slot waits
    quint64 m_lastArrival = 0;
    QString MessageFlashIcon;
    bool m_trayBlinking = false; // the tray was last told that a message waits
    quint64 m_latestArrival = 0; // the waiting message the next announcement is about
    BurstCoalescer m_announcing{kAnnounceInterval, [this] { announceLatestArrival(); }};
};
