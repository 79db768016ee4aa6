#include "IncomingMessages.h"

#include "AppSettings.h"
#include "EmoteFolder.h"
#include "IncomingMessagesHost.h"
#include "RegionalTime.h"
#include "SubMessage.h"
#include "UnreadMessageFiles.h"
#include "UnreadMessageWindow.h"

#include <QSet>

#include <algorithm>

namespace {

QString plural(int count)
{
    return count > 1 ? QStringLiteral("s") : QString();
}

} // namespace

IncomingMessages::IncomingMessages(IncomingMessagesHost &host, QObject *parent)
    : QObject(parent),
      m_host(host),
      m_queue{QueuedMessage()},
      m_arrival{0}
{
    tmrMessageQueue.setInterval(kBlinkInterval);
    connect(&tmrMessageQueue, &QTimer::timeout, this, &IncomingMessages::tmrMessageQueue_Timer);
}

bool IncomingMessages::ReceiveIncomingMessage(const QString &HostName, const QString &messageData,
                                              const QString &UniqueSessionId, const QString &MessageDate,
                                              const QString &MessageTime)
{
    return takeIn(HostName, messageData, UniqueSessionId, MessageDate, MessageTime, true);
}

bool IncomingMessages::ReplayIncomingMessage(const QString &HostName, const QString &messageData,
                                             const QString &UniqueSessionId, const QString &MessageDate,
                                             const QString &MessageTime)
{
    return takeIn(HostName, messageData, UniqueSessionId, MessageDate, MessageTime, false);
}

bool IncomingMessages::takeIn(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                              const QString &MessageDate, const QString &MessageTime, bool writeHistory)
{
    // An empty text would read as a free slot, and a message without sender has no
    // window to go to; keeping either for a later replay would not change that.
    if (HostName.isEmpty() || messageData.isEmpty())
        return true;

    QueuedMessage entry;
    entry.messageData = messageData;
    entry.FromName = m_host.GetNameFromIP(HostName);
    entry.HostName = HostName;
    entry.IconName = m_host.GetCleanImageName(m_host.GetImageNameFromIP(HostName));
    entry.UniqueSessionId = UniqueSessionId;
    const QDateTime now = m_host.currentDateTime();
    entry.MessageTime = MessageTime.isEmpty() ? RegionalTime::timeText(now.time()) : MessageTime;
    entry.MessageDate = MessageDate.isEmpty() ? RegionalTime::dateText(now.date()) : MessageDate;
    const int slot = GetFreeMessageQueueSlot();
    m_queue[slot] = entry;
    m_arrival[slot] = ++m_lastArrival;
    if (m_files)
        m_files->unreadMessageAdded(entry);
    // The history comes after the unread file: a program killed in between keeps the
    // message unread rather than only in the history.
    if (writeHistory)
        m_host.AddHistoryEvent(true, HostName, messageData);

    if (m_host.FindMessageWindowByIpList(UniqueSessionId, HostName) || m_host.settings().ShowMsgOnRecv) {
        ShowNextMessage(HostName, true);
        const UnreadMessageWindow *window = m_host.GetMessageWindow(UniqueSessionId, HostName, false);
        // A window that could not be opened is not in front either.
        if (!m_host.settings().SoundOnlyWhenNoFocus || !window || !window->isInFront())
            playMessageSound();
        FlashQueuedMessageIcons();
    } else {
        m_latestArrival = m_lastArrival;
        m_announcing.request();
    }
    return true;
}

void IncomingMessages::announceLatestArrival()
{
    // Shown meanwhile: there is nothing to announce about it, but others may still wait.
    const qsizetype slot = m_arrival.indexOf(m_latestArrival);
    if (m_latestArrival != 0 && slot >= 0 && !m_queue.at(slot).messageData.isEmpty()) {
        const QueuedMessage entry = m_queue.at(slot);
        announce(entry);
    }
    FlashQueuedMessageIcons();
}

void IncomingMessages::announce(const QueuedMessage &entry)
{
    const AppSettings &settings = m_host.settings();
    if (settings.ShowNotifierOnRecv && !m_host.IsFullScreenAppRunning()) {
        int total = 0;
        int fromSender = 0;
        for (const QueuedMessage &waiting : std::as_const(m_queue)) {
            if (!waiting.HostName.isEmpty())
                ++total;
            if (waiting.HostName == entry.HostName)
                ++fromSender;
        }
        NotifierContents contents;
        contents.senderName = entry.FromName;
        contents.pictureKey = entry.IconName;
        contents.messageText = settings.PreviewMessageInNotifer
            ? TrimMessageForNotifier(
                EmoteFolder::TypedEmoteText(SubMessage::readableText(entry.messageData, entry.FromName)))
            : QLatin1String("You have ") + QString::number(fromSender) + QLatin1String(" new message")
                + plural(fromSender) + QLatin1String(" from ") + entry.FromName;
        contents.queueCountText =
            QLatin1String("You have a total of ") + QString::number(total) + QLatin1String(" message") + plural(total);
        contents.senderAddress = entry.HostName;
        m_host.ShowNotifier(contents, m_host.isNotifierVisible());
    }
    // The sound does not depend on the toast: a full-screen program keeps it.
    playMessageSound();
    if (!m_host.GetImageNameFromIP(entry.HostName).isEmpty()) {
        m_host.setContactRowIcon(entry.HostName, QLatin1String(kMessageIcon));
        if (settings.HighlightOnRecv)
            m_host.selectOnlyContactRow(entry.HostName);
    }
}

void IncomingMessages::playMessageSound()
{
    const AppSettings &settings = m_host.settings();
    if (settings.MyPlayMessage)
        m_host.PlaySoundFile(QLatin1String(kMessageSound));
    if (settings.BeepOnRecv)
        m_host.SpeakerBeep(settings.BeepFreq, settings.BeepLength);
}

bool IncomingMessages::ShowNextMessage(const QString &ip, bool dontActivateMessageWindow)
{
    // The blinking goes on while this works: when nothing can be shown the messages
    // still wait, and the blink step at the end decides once something was shown.
    const int first = firstWaitingSlot(ip);
    if (first < 0)
        return false;
    const QString address = m_queue.at(first).HostName;
    const QString sessionId = m_queue.at(first).UniqueSessionId;

    if (m_host.settings().HighlightOnRecv)
        m_host.selectOnlyContactRow(address);

    UnreadMessageWindow *window = m_host.GetMessageWindow(sessionId, address, true);
    if (!window) {
        m_host.showCriticalMessage(QStringLiteral("Error occured while trying to create a message window!"));
        return false;
    }
    m_host.RefreshUserIcons(address, QString());

    // Looking the window up may already have handed the messages of a shared session to
    // it; what still waits of this sender follows, oldest first, whatever its session.
    // Each entry is freed before it is handed over, so no entry is shown twice.
    QList<QPair<int, quint64>> toShow;
    for (const int slot : waitingSlots([&](const QueuedMessage &m) { return m.HostName == address; }))
        toShow.append({slot, m_arrival.at(slot)});
    for (const auto &[slot, arrival] : std::as_const(toShow)) {
        if (m_queue.at(slot).messageData.isEmpty() || m_arrival.at(slot) != arrival)
            continue;
        const QueuedMessage entry = takeSlot(slot);
        window->AddMessage(entry.messageData, entry.HostName, entry.FromName, entry.MessageTime, entry.MessageDate,
                           false, false, false);
    }
    if (m_files && !toShow.isEmpty())
        m_files->unreadMessagesTaken(address);
    window->UpdateCaption();
    window->setUnloadWhenDone(true);

    // A window already on the screen is left where it is unless every message is to
    // be shown on arrival.
    const bool shown = window->isShownOnScreen();
    if (!shown || m_host.settings().ShowMsgOnRecv) {
        if (!dontActivateMessageWindow && !shown)
            window->bringToFront();
        window->showWithoutActivating();
    }
    if (!window->isInFront())
        window->requestAttention();

    if (m_host.isNotifierVisible())
        m_host.HideNotifier();
    FlashQueuedMessageIcons();
    return true;
}

QString IncomingMessages::TrimMessageForNotifier(const QString &msg)
{
    // Characters, not 16-bit units: a character beyond that range is never cut in two.
    qsizetype end = 0;
    for (int kept = 0; end < msg.size() && kept < kNotifierPreviewLength; ++kept)
        end += msg.at(end).isHighSurrogate() && end + 1 < msg.size() && msg.at(end + 1).isLowSurrogate() ? 2 : 1;
    if (end < msg.size())
        return msg.left(end) + QLatin1String("...");
    return msg;
}

int IncomingMessages::GetFirstQueuedMessage() const
{
    return std::max(firstWaitingSlot(QString()), 0);
}

QString IncomingMessages::FirstWaitingSenderName() const
{
    return m_queue.at(GetFirstQueuedMessage()).FromName;
}

bool IncomingMessages::IsIPInMessageQueue(const QString &ip) const
{
    return std::any_of(m_queue.cbegin(), m_queue.cend(),
                       [&](const QueuedMessage &entry) { return entry.HostName == ip; });
}

bool IncomingMessages::AnyMessageWaiting() const
{
    return firstWaitingSlot(QString()) >= 0;
}

QList<QueuedMessage> IncomingMessages::waitingMessages() const
{
    QList<QueuedMessage> waiting;
    for (const int slot : waitingSlots([](const QueuedMessage &) { return true; }))
        waiting.append(m_queue.at(slot));
    return waiting;
}

QList<QueuedMessage> IncomingMessages::waitingMessagesFrom(const QString &HostName) const
{
    QList<QueuedMessage> waiting;
    for (const int slot : waitingSlots([&](const QueuedMessage &m) { return m.HostName == HostName; }))
        waiting.append(m_queue.at(slot));
    return waiting;
}

bool IncomingMessages::isSessionSharedWith(const QString &sessionId, const QString &ipList) const
{
    if (sessionId.isEmpty())
        return false;
    return std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const QueuedMessage &entry) {
        return !entry.messageData.isEmpty() && entry.UniqueSessionId == sessionId && entry.HostName != ipList;
    });
}

QStringList IncomingMessages::waitingSendersOfSession(const QString &sessionId) const
{
    QStringList senders;
    if (sessionId.isEmpty())
        return senders;
    for (const QueuedMessage &entry : m_queue) {
        if (!entry.messageData.isEmpty() && entry.UniqueSessionId == sessionId && !senders.contains(entry.HostName))
            senders.append(entry.HostName);
    }
    return senders;
}

QList<QueuedMessage> IncomingMessages::takeMessagesOfSession(const QString &sessionId, const QStringList &senders)
{
    QList<QueuedMessage> taken;
    if (sessionId.isEmpty())
        return taken;
    QStringList takenFrom;
    for (const int slot : waitingSlots([&](const QueuedMessage &m) {
             return m.UniqueSessionId == sessionId && (senders.isEmpty() || senders.contains(m.HostName));
         })) {
        taken.append(takeSlot(slot));
        if (!takenFrom.contains(taken.last().HostName))
            takenFrom.append(taken.last().HostName);
    }
    // The window the lookup makes takes them next, without the event loop turning in
    // between.
    for (const QString &sender : std::as_const(takenFrom)) {
        if (m_files)
            m_files->unreadMessagesTaken(sender);
    }
    return taken;
}

void IncomingMessages::FlashQueuedMessageIcons()
{
    if (MessageFlashIcon.isEmpty())
        MessageFlashIcon = QLatin1String(kMessageIcon);
    const QList<QueuedMessage> queue = m_queue; // the host may not change what is walked
    bool anyWaiting = false;
    // Each sender's row once, however many of its messages wait: this runs at every
    // arrival and blink, and a flood of messages must not make each of them cost more.
    QSet<QString> senders;
    for (const QueuedMessage &entry : queue) {
        if (entry.messageData.isEmpty())
            continue;
        anyWaiting = true;
        if (senders.contains(entry.HostName))
            continue;
        senders.insert(entry.HostName);
        m_host.setContactRowIcon(entry.HostName, MessageFlashIcon);
    }
    MessageFlashIcon =
        QLatin1String(MessageFlashIcon == QLatin1String(kMessageIcon) ? kMessageFlashIcon : kMessageIcon);

    if (anyWaiting) {
        m_trayBlinking = true;
        m_host.SetMyStatus(m_host.MyStatus(), true);
        if (!tmrMessageQueue.isActive())
            tmrMessageQueue.start();
        return;
    }
    tmrMessageQueue.stop();
    // The tray gets its status icon back once, when the last waiting message is gone.
    if (m_trayBlinking) {
        m_trayBlinking = false;
        m_host.SetMyStatus(m_host.MyStatus(), false);
    }
}

void IncomingMessages::tmrMessageQueue_Timer()
{
    FlashQueuedMessageIcons();
}

int IncomingMessages::GetFreeMessageQueueSlot()
{
    for (int slot = 0; slot < m_queue.size(); ++slot) {
        if (m_queue.at(slot).messageData.isEmpty())
            return slot;
    }
    m_queue.append(QueuedMessage());
    m_arrival.append(0);
    return int(m_queue.size()) - 1;
}

int IncomingMessages::firstWaitingSlot(const QString &ip) const
{
    int first = -1;
    for (int slot = 0; slot < m_queue.size(); ++slot) {
        const QueuedMessage &entry = m_queue.at(slot);
        if (entry.messageData.isEmpty() || (!ip.isEmpty() && entry.HostName != ip))
            continue;
        if (first < 0 || m_arrival.at(slot) < m_arrival.at(first))
            first = slot;
    }
    return first;
}

template <typename Test>
QList<int> IncomingMessages::waitingSlots(Test test) const
{
    QList<int> found;
    for (int slot = 0; slot < m_queue.size(); ++slot) {
        if (!m_queue.at(slot).messageData.isEmpty() && test(m_queue.at(slot)))
            found.append(slot);
    }
    std::sort(found.begin(), found.end(), [&](int a, int b) { return m_arrival.at(a) < m_arrival.at(b); });
    return found;
}

QueuedMessage IncomingMessages::takeSlot(int slot)
{
    QueuedMessage &entry = m_queue[slot];
    const QueuedMessage taken = entry;
    // The time and date texts stay until the slot is reused.
    entry.FromName.clear();
    entry.messageData.clear();
    entry.IconName.clear();
    entry.HostName.clear();
    entry.UniqueSessionId.clear();
    m_arrival[slot] = 0;
    return taken;
}
