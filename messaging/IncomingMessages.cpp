#include "IncomingMessages.h"

#include "AppSettings.h"
#include "BidiText.h"
#include "EmoteFolder.h"
#include "IncomingMessagesHost.h"
#include "RegionalTime.h"
#include "SubMessage.h"
#include "UnreadMessageFiles.h"
#include "UnreadMessageWindow.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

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
      m_arrival{0},
      m_record{0},
      m_freeSlots{0}
{
    tmrMessageQueue.setInterval(kBlinkInterval);
    connect(&tmrMessageQueue, &QTimer::timeout, this, &IncomingMessages::tmrMessageQueue_Timer);
}

QueuedMessage IncomingMessages::newEntry(const QString &HostName, const QString &UniqueSessionId,
                                         const QString &MessageDate, const QString &MessageTime)
{
    // Many entries have the same sender, name, picture, date and time texts: they share
    // one copy of each, so what an entry costs is little more than its slot.
    QueuedMessage entry;
    // A sender that is no contact has no name here: its address names it.
    const QString name = m_host.GetNameFromIP(HostName);
    entry.FromName = shared(name.isEmpty() ? HostName : name);
    entry.HostName = shared(HostName);
    entry.IconName = shared(m_host.GetCleanImageName(m_host.GetImageNameFromIP(HostName)));
    entry.UniqueSessionId = UniqueSessionId;
    const QDateTime now = m_host.currentDateTime();
    entry.MessageTime = shared(MessageTime.isEmpty() ? RegionalTime::timeText(now.time()) : MessageTime);
    entry.MessageDate = shared(MessageDate.isEmpty() ? RegionalTime::dateText(now.date()) : MessageDate);
    return entry;
}

QString IncomingMessages::shared(const QString &text)
{
    if (text.isEmpty())
        return text;
    const auto known = m_sharedTexts.constFind(text);
    if (known != m_sharedTexts.cend())
        return *known;
    // Texts no waiting entry uses any more go now and then: the set stays within a
    // few times what waits.
    const qsizetype waiting = m_queue.size() - qsizetype(m_freeSlots.size()) + m_heldBack.size();
    if (m_sharedTexts.size() >= kSharedTextsAtLeast + 4 * waiting) {
        m_sharedTexts.clear();
        const auto keep = [this](const QueuedMessage &entry) {
            for (const QString *field :
                 {&entry.FromName, &entry.HostName, &entry.IconName, &entry.MessageTime, &entry.MessageDate}) {
                if (!field->isEmpty())
                    m_sharedTexts.insert(*field);
            }
        };
        for (int slot = 0; slot < m_queue.size(); ++slot) {
            if (isWaiting(slot))
                keep(m_queue.at(slot));
        }
        for (const HeldBack &message : std::as_const(m_heldBack))
            keep(message.entry);
    }
    m_sharedTexts.insert(text);
    return text;
}

bool IncomingMessages::ReceiveIncomingMessage(const QString &HostName, const QString &messageData,
                                              const QString &UniqueSessionId, const QString &MessageDate,
                                              const QString &MessageTime)
{
    // An empty text would read as nothing to show, and a message without sender has no
    // window to go to; keeping either for a later replay would not change that.
    if (HostName.isEmpty() || messageData.isEmpty())
        return true;
    // A message the history has no room for is neither shown nor waits: shown at once,
    // it would be kept there all the same.
    if (!takeHistoryRoom(HostName, m_host.makeHistoryRoom(HostName, messageData)))
        return true;

    QueuedMessage entry = newEntry(HostName, UniqueSessionId, MessageDate, MessageTime);
    entry.messageData = messageData;
    quint64 record = 0;
    if (m_files) {
        const UnreadMessageFiles::Kept kept = m_files->unreadMessageAdded(entry);
        if (kept.refused) {
            refuse(HostName, kept.full);
            return true;
        }
        letGo(kept.gaveWay);
        record = kept.record;
        if (record != 0)
            entry.messageData.clear();
    }
    // The history comes after the unread file: a program killed in between keeps the
    // message unread rather than only in the history.
    if (m_leftOverPending) {
        // Older messages are still to be put back: this one waits behind them, unseen.
        m_heldBack.append({entry, record, ++m_lastArrival});
        m_host.AddHistoryEvent(true, HostName, messageData);
        return true;
    }
    const int slot = place(entry, record, ++m_lastArrival);
    m_host.AddHistoryEvent(true, HostName, messageData);
    // Shown at once, it frees no room that was missing before it came.
    const quint64 showingBefore = std::exchange(m_showingOnArrival, m_arrival.at(slot));
    deliver(slot);
    m_showingOnArrival = showingBefore;
    return true;
}

void IncomingMessages::leftOverMessagesPending(bool pending)
{
    m_leftOverPending = pending;
    if (pending)
        return;
    // Every older one is back: what came meanwhile follows, in the order it came.
    const QList<HeldBack> heldBack = std::exchange(m_heldBack, {});
    for (const HeldBack &message : heldBack)
        deliver(place(message.entry, message.record, message.arrival));
}

bool IncomingMessages::ReplayIncomingMessage(const QString &HostName, quint64 record, const QString &UniqueSessionId,
                                             const QString &MessageDate, const QString &MessageTime)
{
    if (HostName.isEmpty() || record == 0)
        return true;
    deliver(place(newEntry(HostName, UniqueSessionId, MessageDate, MessageTime), record, ++m_lastReplayArrival));
    return true;
}

int IncomingMessages::place(const QueuedMessage &entry, quint64 record, quint64 arrival)
{
    const int slot = GetFreeMessageQueueSlot();
    m_queue[slot] = entry;
    m_arrival[slot] = arrival;
    m_record[slot] = record;
    return slot;
}

void IncomingMessages::deliver(int slot)
{
    const QString HostName = m_queue.at(slot).HostName;
    const QString UniqueSessionId = m_queue.at(slot).UniqueSessionId;
    const quint64 arrival = m_arrival.at(slot);
    if (m_host.FindMessageWindowByIpList(UniqueSessionId, HostName) || m_host.settings().ShowMsgOnRecv) {
        showNextMessage(HostName, true, kMaxWindowsShownAtOnce, true);
        // Shown, unless no window took it: a sender the user has not acted on opens few
        // windows, and what they do not take waits as any message does.
        if (m_arrival.at(slot) != arrival) {
            const UnreadMessageWindow *window = m_host.GetMessageWindow(UniqueSessionId, HostName, false);
            if (!m_host.settings().SoundOnlyWhenNoFocus || !window || !window->isInFront())
                playMessageSound();
            FlashQueuedMessageIcons();
            return;
        }
    }
    m_latestArrival = arrival;
    m_announcing.request();
}

QString IncomingMessages::senderNames(const QStringList &addresses) const
{
    QStringList senders;
    for (const QString &address : addresses.first(qMin<qsizetype>(addresses.size(), kRefusedSendersNamed))) {
        const QString name = m_host.GetNameFromIP(address);
        senders << (name.isEmpty() ? address : name + QLatin1String(" (") + address + u')');
    }
    if (addresses.size() > kRefusedSendersNamed)
        senders << QString::number(addresses.size() - kRefusedSendersNamed) + QLatin1String(" more");
    return senders.size() > 1
        ? senders.first(senders.size() - 1).join(QLatin1String(", ")) + QLatin1String(" and ") + senders.last()
        : senders.value(0);
}

void IncomingMessages::refuse(const QString &HostName, UnreadMessageFiles::Room full)
{
    using Room = UnreadMessageFiles::Room;
    bool &told = full == Room::NewSenders ? m_newSendersRoomFull : m_allRoomFull;
    if (full == Room::Sender ? m_refused.contains(HostName) : told)
        return;
    if (full == Room::Sender)
        m_refused.append(HostName);
    else
        told = true;
    tellRooms();
}

bool IncomingMessages::takeHistoryRoom(const QString &HostName, const HistoryRoom::Made &room)
{
    bool tell = false;
    if (room.full == HistoryRoom::Full::Sender && !m_historyRefused.contains(HostName)) {
        m_historyRefused.append(HostName);
        tell = true;
    } else if (room.full == HistoryRoom::Full::All && !m_historyRoomFull) {
        m_historyRoomFull = true;
        tell = true;
    } else if (!room.refused()) {
        // A refusal after this is told anew; the shared room is full no more once a
        // sender takes of it without anyone giving way.
        m_historyRefused.removeAll(HostName);
        if (room.bounded && room.gaveWay.isEmpty())
            m_historyRoomFull = false;
    }
    for (const QString &sender : room.gaveWay) {
        if (!m_historyGaveWay.contains(sender)) {
            m_historyGaveWay.append(sender);
            tell = true;
        }
    }
    if (tell)
        tellRooms();
    return !room.refused();
}

void IncomingMessages::letGo(const QList<UnreadMessageFiles::GaveWay> &gaveWay)
{
    bool tell = false;
    for (const UnreadMessageFiles::GaveWay &sender : gaveWay) {
        const auto gone = [&](const QString &host, quint64 record) {
            return host == sender.HostName && sender.records.contains(record);
        };
        Taken left; // the files let go of them already
        for (int slot = 0; slot < m_queue.size(); ++slot) {
            if (isWaiting(slot) && gone(m_queue.at(slot).HostName, m_record.at(slot)))
                takeSlot(slot, &left);
        }
        m_heldBack.removeIf([&](const HeldBack &held) { return gone(held.entry.HostName, held.record); });
        if (firstWaitingSlot(sender.HostName) < 0)
            m_host.RefreshUserIcons(sender.HostName, QString());
        if (!m_gaveWay.contains(sender.HostName)) {
            m_gaveWay.append(sender.HostName);
            tell = true;
        }
    }
    if (tell)
        tellRooms();
}

void IncomingMessages::tellRooms()
{
    const auto these = [](const QStringList &senders) {
        return QLatin1String(senders.size() == 1 ? "this sender" : "these senders");
    };
    // One notice of every room that is full, and of who gave way.
    QStringList notice;
    if (!m_refused.isEmpty()) {
        notice << QLatin1String("Too many unread messages from ") + senderNames(m_refused)
                + QLatin1String(". New messages from ") + these(m_refused)
                + QLatin1String(" are refused until you read the ones that wait.");
    }
    if (!m_historyRefused.isEmpty()) {
        notice << QLatin1String("Too many messages kept from ") + senderNames(m_historyRefused)
                + QLatin1String(", whom you have not written to or added. New messages from ") + these(m_historyRefused)
                + QLatin1String(" are refused until you write to them, add them or delete some of their history.");
    }
    if (m_newSendersRoomFull)
        notice << QStringLiteral("Too many unread messages from senders you have not written to or added. New "
                                 "messages from such senders are refused until you read the ones that wait; "
                                 "messages from your contacts still come in.");
    if (m_historyRoomFull)
        notice << QStringLiteral("Too many messages kept from senders you have not written to or added. New messages "
                                 "from such senders are refused until you delete some of their history; messages "
                                 "from your contacts still come in.");
    if (m_allRoomFull)
        notice << QStringLiteral(
            "Too many unread messages in all. New messages are refused until you read the ones that wait.");
    if (!m_gaveWay.isEmpty()) {
        notice << QLatin1String("Waiting messages from ") + senderNames(m_gaveWay)
                + QLatin1String(" were dropped to make room for senders with fewer.")
                + QLatin1String(m_host.settings().KeepHistory ? " The history keeps them." : "");
    }
    if (!m_historyGaveWay.isEmpty()) {
        notice << QLatin1String("The oldest messages from ") + senderNames(m_historyGaveWay)
                + QLatin1String(" were dropped from the history to make room for senders with fewer.");
    }
    m_host.showRefusedMessagesNotice(notice.join(QLatin1String("\n\n")));
}

std::optional<QString> IncomingMessages::readText(int slot)
{
    const quint64 arrival = m_arrival.at(slot);
    std::optional<QString> text = textOf(slot);
    if (text) {
        m_unreadable.remove(arrival);
        return text;
    }
    // It stays waiting and on disk; the user hears of each such message once.
    if (!m_unreadable.contains(arrival)) {
        m_unreadable.insert(arrival);
        tellUnreadable();
    }
    return std::nullopt;
}

void IncomingMessages::tellUnreadable()
{
    QStringList senders;
    int count = 0;
    for (const int slot : waitingSlots([](const QueuedMessage &) { return true; })) {
        if (!m_unreadable.contains(m_arrival.at(slot)))
            continue;
        ++count;
        if (!senders.contains(m_queue.at(slot).HostName))
            senders << m_queue.at(slot).HostName;
    }
    if (count == 0)
        return;
    const bool one = count == 1;
    m_host.showUnreadableMessagesNotice(
        (one ? QLatin1String("A waiting message") : QString::number(count) + QLatin1String(" waiting messages"))
        + QLatin1String(" from ") + senderNames(senders) + QLatin1String(" could not be read from the disk, so ")
        + QLatin1String(one ? "it cannot" : "they cannot") + QLatin1String(" be shown. ")
        + QLatin1String(one ? "It is" : "They are") + QLatin1String(" kept and stay") + QLatin1String(one ? "s" : "")
        + QLatin1String(" with the waiting messages."));
}

void IncomingMessages::announceLatestArrival()
{
    // Shown meanwhile: there is nothing to announce about it, but others may still wait.
    const qsizetype slot = m_latestArrival == 0 ? -1 : m_arrival.indexOf(m_latestArrival);
    if (slot >= 0)
        announce(int(slot));
    FlashQueuedMessageIcons();
}

void IncomingMessages::announce(int slot)
{
    const QueuedMessage entry = m_queue.at(slot);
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
                EmoteFolder::TypedEmoteText(SubMessage::readableText(textOf(slot).value_or(QString()), entry.FromName)))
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
    return showNextMessage(ip, dontActivateMessageWindow, kMaxWindowsShownAtOnce, false);
}

bool IncomingMessages::showNextMessage(const QString &ip, bool dontActivateMessageWindow, int windowsLeft,
                                       bool onArrival)
{
    // The blinking goes on while this works: when nothing can be shown the messages
    // still wait, and the blink step at the end decides once something was shown.
    // The first waiting message whose text reads, of that sender; of any sender a
    // message found unreadable before is not tried first again.
    int first = -1;
    std::optional<QString> firstText;
    for (const int slot : waitingSlots([&](const QueuedMessage &m) { return ip.isEmpty() || m.HostName == ip; })) {
        if (ip.isEmpty() && m_unreadable.contains(m_arrival.at(slot)))
            continue;
        firstText = readText(slot);
        if (firstText) {
            first = slot;
            break;
        }
    }
    if (first < 0)
        return false;
    const QString address = m_queue.at(first).HostName;
    const QString sessionId = m_queue.at(first).UniqueSessionId;
    const quint64 firstArrival = m_arrival.at(first);

    if (m_host.settings().HighlightOnRecv)
        m_host.selectOnlyContactRow(address);

    UnreadMessageWindow *window = onArrival ? m_host.messageWindowOnArrival(sessionId, address)
                                            : m_host.GetMessageWindow(sessionId, address, true);
    if (!window) {
        if (!onArrival)
            m_host.showCriticalMessage(QStringLiteral("Error occured while trying to create a message window!"));
        return false;
    }
    m_host.RefreshUserIcons(address, QString());

    // Looking the window up may already have handed the messages of a shared session to
    // it; what still waits of this sender follows, oldest first, whatever its session,
    // but for a message of a conversation with a window of its own: shown here, a reply
    // would reach its sender only. Each text is read back before its entry is freed, and
    // the entry freed before it is handed over, so none is shown twice; one that cannot
    // be read stays waiting. The files let go of them at the end.
    const auto belongsHere = [&](const QueuedMessage &m) {
        return m.HostName == address
            && (m.UniqueSessionId == sessionId || !m_host.sessionHasWindowOfItsOwn(m.UniqueSessionId, address));
    };
    Taken taken;
    bool any = false;
    for (const int slot : waitingSlots(belongsHere)) {
        const std::optional<QString> text = m_arrival.at(slot) == firstArrival ? firstText : readText(slot);
        if (!text)
            continue;
        const QueuedMessage entry = takeSlot(slot, &taken);
        any = true;
        if (!text->isEmpty())
            window->AddMessage(*text, entry.HostName, entry.FromName, entry.MessageTime, entry.MessageDate, false,
                               false, false);
    }
    if (any)
        messagesTaken(address, taken);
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
    // The sender's messages of other conversations go to their windows, a few at a time.
    if (windowsLeft > 1 && firstWaitingSlot(address) >= 0)
        showNextMessage(address, true, windowsLeft - 1, onArrival);
    return true;
}

QString IncomingMessages::TrimMessageForNotifier(const QString &msg)
{
    // Characters, not 16-bit units: a character beyond that range is never cut in two.
    qsizetype end = 0;
    for (int kept = 0; end < msg.size() && kept < kNotifierPreviewLength; ++kept)
        end += msg.at(end).isHighSurrogate() && end + 1 < msg.size() && msg.at(end + 1).isLowSurrogate() ? 2 : 1;
    // The part shown is isolated from the dots after it, which it could turn around.
    if (end < msg.size())
        return BidiText::isolated(msg.left(end), BidiText::Direction::LeftToRight) + QLatin1String("...");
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

QList<QueuedMessage> IncomingMessages::waitingEntries() const
{
    QList<QueuedMessage> waiting;
    for (const int slot : waitingSlots([](const QueuedMessage &) { return true; })) {
        waiting.append(m_queue.at(slot));
        waiting.last().messageData.clear();
    }
    return waiting;
}

QList<QueuedMessage> IncomingMessages::waitingMessages() const
{
    QList<QueuedMessage> waiting;
    for (const int slot : waitingSlots([](const QueuedMessage &) { return true; })) {
        if (const std::optional<QString> text = textOf(slot)) {
            waiting.append(m_queue.at(slot));
            waiting.last().messageData = *text;
        }
    }
    return waiting;
}

bool IncomingMessages::isSessionSharedWith(const QString &sessionId, const QString &ipList) const
{
    if (sessionId.isEmpty())
        return false;
    for (int slot = 0; slot < m_queue.size(); ++slot) {
        const QueuedMessage &entry = m_queue.at(slot);
        if (isWaiting(slot) && entry.UniqueSessionId == sessionId && entry.HostName != ipList)
            return true;
    }
    return false;
}

QStringList IncomingMessages::waitingSendersOfSession(const QString &sessionId) const
{
    QStringList senders;
    if (sessionId.isEmpty())
        return senders;
    for (const int slot : waitingSlots([&](const QueuedMessage &m) { return m.UniqueSessionId == sessionId; })) {
        const QString &sender = m_queue.at(slot).HostName;
        if (!senders.contains(sender))
            senders.append(sender);
    }
    return senders;
}

QList<QueuedMessage> IncomingMessages::takeMessagesOfSession(const QString &sessionId, const QStringList &senders)
{
    QList<QueuedMessage> taken;
    if (sessionId.isEmpty())
        return taken;
    QStringList takenFrom;
    QHash<QString, Taken> takenOf;
    for (const int slot : waitingSlots([&](const QueuedMessage &m) {
             return m.UniqueSessionId == sessionId && (senders.isEmpty() || senders.contains(m.HostName));
         })) {
        const QString sender = m_queue.at(slot).HostName;
        // One that cannot be read back stays waiting.
        const std::optional<QString> text = readText(slot);
        if (!text)
            continue;
        QueuedMessage entry = takeSlot(slot, &takenOf[sender]);
        if (!takenFrom.contains(sender))
            takenFrom.append(sender);
        entry.messageData = *text;
        taken.append(entry);
    }
    // The window the lookup makes takes them next, without the event loop turning in
    // between.
    for (const QString &sender : std::as_const(takenFrom))
        messagesTaken(sender, takenOf.value(sender));
    return taken;
}

void IncomingMessages::messagesTaken(const QString &HostName, const Taken &taken)
{
    // Read, or on their way to a window: the sender has room again; a refusal after this
    // is told anew. The rooms senders share have room again only when messages that
    // waited in them left: a message shown as it arrived took none that was missing when
    // the user was told, and a contact's messages take none of the new senders' room.
    m_refused.removeAll(HostName);
    m_gaveWay.removeAll(HostName);
    if (taken.waited) {
        m_allRoomFull = false;
        if (!m_files || m_files->takesNewSendersRoom(HostName))
            m_newSendersRoomFull = false;
    }
    if (m_files && !taken.records.isEmpty())
        m_files->unreadMessagesTaken(HostName, taken.records);
}

void IncomingMessages::FlashQueuedMessageIcons()
{
    if (MessageFlashIcon.isEmpty())
        MessageFlashIcon = QLatin1String(kMessageIcon);
    // The host may not change what is walked.
    const QList<QueuedMessage> queue = m_queue;
    const QList<quint64> arrival = m_arrival;
    bool anyWaiting = false;
    // Each sender's row once, however many of its messages wait: this runs at every
    // arrival and blink, and a flood of messages must not make each of them cost more.
    QSet<QString> senders;
    for (qsizetype slot = 0; slot < queue.size(); ++slot) {
        if (arrival.at(slot) == 0)
            continue;
        anyWaiting = true;
        const QString &sender = queue.at(slot).HostName;
        if (senders.contains(sender))
            continue;
        senders.insert(sender);
        m_host.setContactRowIcon(sender, MessageFlashIcon);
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
    // The lowest free slot; when there is none, the queue grows by one.
    if (m_freeSlots.empty()) {
        m_queue.append(QueuedMessage());
        m_arrival.append(0);
        m_record.append(0);
        return int(m_queue.size()) - 1;
    }
    const int slot = *m_freeSlots.begin();
    m_freeSlots.erase(m_freeSlots.begin());
    return slot;
}

int IncomingMessages::firstWaitingSlot(const QString &ip) const
{
    int first = -1;
    for (int slot = 0; slot < m_queue.size(); ++slot) {
        if (!isWaiting(slot) || (!ip.isEmpty() && m_queue.at(slot).HostName != ip))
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
        if (isWaiting(slot) && test(m_queue.at(slot)))
            found.append(slot);
    }
    std::sort(found.begin(), found.end(), [&](int a, int b) { return m_arrival.at(a) < m_arrival.at(b); });
    return found;
}

std::optional<QString> IncomingMessages::textOf(int slot) const
{
    if (m_record.at(slot) == 0)
        return m_queue.at(slot).messageData;
    if (!m_files)
        return std::nullopt;
    return m_files->unreadMessageText(m_queue.at(slot).HostName, m_record.at(slot));
}

QueuedMessage IncomingMessages::takeSlot(int slot, Taken *taken)
{
    QueuedMessage &entry = m_queue[slot];
    const QueuedMessage left = entry;
    if (m_record.at(slot) != 0)
        taken->records.append(m_record.at(slot));
    if (m_arrival.at(slot) != m_showingOnArrival)
        taken->waited = true;
    m_unreadable.remove(m_arrival.at(slot));
    // The time and date texts stay until the slot is reused.
    entry.FromName.clear();
    entry.messageData.clear();
    entry.IconName.clear();
    entry.HostName.clear();
    entry.UniqueSessionId.clear();
    m_arrival[slot] = 0;
    m_record[slot] = 0;
    m_freeSlots.insert(slot);
    return left;
}
