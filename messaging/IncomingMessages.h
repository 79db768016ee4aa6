#pragma once

#include "BurstCoalescer.h"
#include "HistoryRoom.h"
#include "IncomingMessaging.h"
#include "QueuedMessage.h"
#include "UnreadMessageFiles.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <set>

class IncomingMessagesHost;

// Every message received from a peer, and every unread message replayed at start,
// passes through here: it is logged, waits in the unread queue, and is either shown at
// once in its message window or announced (toast, sound, speaker tone, a highlighted
// contact row) while the contact's row and the tray icon blink until it is read. Shown
// at once it is only in a window the host gives for it (messageWindowOnArrival): a sender
// the user has not acted on opens few, and what no window takes is announced and waits.
//
// The queue is a list of slots that never shrinks: a message takes the first free
// slot, and showing it frees the slot again. Slot order is therefore not arrival
// order; each entry also carries its arrival number, and whatever is "first" or "in
// order" here means arrival order. Messages put back from an earlier run come before
// those of this run, which are held back unseen until those are all back. Every change
// is told to the unread message files at once, so that
// what waits survives a crash; the files keep the texts, and a slot only what lists
// its message. A sender whose waiting messages fill their room in the files gets no
// more taken in until they are read, nor do new senders once the room they share is
// full (unless one holding far more gives way: its latest waiting messages leave the
// queue unshown), nor anyone once all waiting messages fill theirs; and a message the
// history has no room for (see HistoryRoom) is refused whether it would be shown at
// once or wait. The user is told so once, in one notice.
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
    // Senders named in the notice of refused messages, at most.
    static constexpr int kRefusedSendersNamed = 5;

    explicit IncomingMessages(IncomingMessagesHost &host, QObject *parent = nullptr);

    // The files that keep the waiting messages; none by default (the slots then hold
    // the texts).
    void setMessageFiles(UnreadMessageFiles *files) { m_files = files; }

    // One received message. Empty date and time texts stand for the current ones. A
    // message without text or without sender has nothing to show and is dropped, and
    // one the history or the files refuse for want of room is neither shown, queued
    // nor logged; every other one is taken in. Always true: nothing is left for the
    // caller to keep.
    bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                                const QString &MessageDate, const QString &MessageTime) override;
    // The same for a message kept unread at the last exit, whose text the files keep
    // under record: it was written to the history when it first arrived, so it is not
    // written again.
    bool ReplayIncomingMessage(const QString &HostName, quint64 record, const QString &UniqueSessionId,
                               const QString &MessageDate, const QString &MessageTime) override;

    // While messages an earlier run left are to be put back, a message that arrives is
    // taken in (its file, the history) but waits unseen, neither shown nor listed, until
    // they are all back; then it follows them.
    void leftOverMessagesPending(bool pending) override;

    // Shows the waiting messages of one sender (ip), or of the sender of the first
    // waiting message (ip ""), in arrival order in the window of the first, and frees
    // them. A message of a conversation that has a window of its own goes to that
    // window instead; one request opens at most kMaxWindowsShownAtOnce windows, and what
    // is left waits for the next. True when a message was shown. A message whose text
    // cannot be read back stays waiting, and in its file; the user is told once of each
    // such message, and of any sender one is not tried first again.
    static constexpr int kMaxWindowsShownAtOnce = 10;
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

    // The slots as they lie, free ones included; a text the files keep is not in them.
    const QList<QueuedMessage> &MessageQueue() const { return m_queue; }
    // The waiting messages in arrival order, every field but the text: what lists
    // them, as the tray menu of waiting senders does.
    QList<QueuedMessage> waitingEntries() const;
    // The same with their texts, read back from the files; one that cannot be read
    // back is left out.
    QList<QueuedMessage> waitingMessages() const;

    // For the window lookup: whether a message of the session waits from some other
    // address than ipList, and taking the waiting messages of a session (in arrival
    // order, with their texts, freed here) to hand them to a new conversation window.
    // After handing them over, the lookup calls FlashQueuedMessageIcons.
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
    QueuedMessage newEntry(const QString &HostName, const QString &UniqueSessionId, const QString &MessageDate,
                           const QString &MessageTime);
    // The one copy of a text that entries share.
    QString shared(const QString &text);
    // Puts the entry into a free slot; its text is in the files under record, or in
    // the entry when record is 0.
    int place(const QueuedMessage &entry, quint64 record, quint64 arrival);
    // Shows the message of the slot at once, or announces it.
    void deliver(int slot);
    // ShowNextMessage, opening at most windowsLeft windows; onArrival: for a message
    // shown as it arrives, in the windows messageWindowOnArrival gives (none: it waits).
    bool showNextMessage(const QString &ip, bool dontActivateMessageWindow, int windowsLeft, bool onArrival);
    int GetFreeMessageQueueSlot();
    // The waiting slot that arrived first, of that sender when ip is not ""; -1 when none.
    int firstWaitingSlot(const QString &ip) const;
    bool isWaiting(int slot) const { return m_arrival.at(slot) != 0; }
    // The waiting slots matching the test, in arrival order.
    template <typename Test>
    QList<int> waitingSlots(Test test) const;
    // The text of a waiting slot; none when the files cannot give it back.
    std::optional<QString> textOf(int slot) const;
    // The same, and when it cannot be read for the first time, the user is told.
    std::optional<QString> readText(int slot);
    void tellUnreadable();
    // "Bob (10.0.0.2), 10.0.0.9 and 3 more": the first few senders named.
    QString senderNames(const QStringList &addresses) const;
    // What left the queue of one sender: the files' numbers of the texts, and whether
    // any of them had waited, not only the message shown as it arrived.
    struct Taken {
        QList<quint64> records;
        bool waited = false;
    };
    // Frees the slot and adds it to taken.
    QueuedMessage takeSlot(int slot, Taken *taken);
    // The files and the refusal notice learn that these messages of HostName left.
    void messagesTaken(const QString &HostName, const Taken &taken);
    void announce(int slot);
    // The work of m_announcing: the latest arrival, while it still waits, and a blink step.
    void announceLatestArrival();
    void playMessageSound();
    // The sender's messages are refused for want of room in full: the user hears of it
    // once, until messages are read.
    void refuse(const QString &HostName, UnreadMessageFiles::Room full);
    // What the history made of the room for a message of HostName's; false when it has
    // none. The user hears once of a room that is full and of whoever gave way.
    bool takeHistoryRoom(const QString &HostName, const HistoryRoom::Made &room);
    // Waiting messages that gave way leave the queue unshown; the user hears of it.
    void letGo(const QList<UnreadMessageFiles::GaveWay> &gaveWay);
    // The notice of every room that is full, and of who gave way.
    void tellRooms();

    IncomingMessagesHost &m_host;
    UnreadMessageFiles *m_files = nullptr;
    QList<QueuedMessage> m_queue;
    QList<quint64> m_arrival; // per slot; 0 while the slot is free
    QList<quint64> m_record;  // per slot; the files' number of its text, 0 when the slot holds it
    std::set<int> m_freeSlots;
    // Arrival numbers: messages put back from an earlier run count from 1, those of
    // this run from kFirstLiveArrival, so the older ones always come first.
    static constexpr quint64 kFirstLiveArrival = quint64(1) << 48;
    quint64 m_lastArrival = kFirstLiveArrival;
    quint64 m_lastReplayArrival = 0;
    // Messages of this run held back while older ones are put back, in arrival order.
    struct HeldBack {
        QueuedMessage entry;
        quint64 record = 0;
        quint64 arrival = 0;
    };
    bool m_leftOverPending = false;
    QList<HeldBack> m_heldBack;
    QSet<QString> m_sharedTexts;
    static constexpr qsizetype kSharedTextsAtLeast = 256;
    QString MessageFlashIcon;
    bool m_trayBlinking = false;       // the tray was last told that a message waits
    quint64 m_latestArrival = 0;       // the waiting message the next announcement is about
    QStringList m_refused;             // senders told of, in order, whose messages are refused
    bool m_newSendersRoomFull = false; // told that the room new senders share is full
    bool m_allRoomFull = false;        // told that the room of all senders is full
    QStringList m_historyRefused;      // senders told of, whose room in the history is full
    bool m_historyRoomFull = false;    // told that the history's room of such senders is full
    QStringList m_gaveWay;             // senders told of, whose waiting messages gave way
    QStringList m_historyGaveWay;      // senders told of, whose oldest history gave way
    QSet<quint64> m_unreadable;        // arrivals whose text could not be read back; told of
    quint64 m_showingOnArrival = 0;    // the arrival being shown as it comes; 0 when none
    BurstCoalescer m_announcing{kAnnounceInterval, [this] { announceLatestArrival(); }};
};
