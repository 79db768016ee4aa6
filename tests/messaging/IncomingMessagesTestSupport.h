#pragma once

#include "AppSettings.h"
#include "IncomingMessages.h"
#include "IncomingMessagesHost.h"
#include "UnreadMessageWindow.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A message window that records what it is asked to do into a log shared with the
// host, each line starting with the window's name ("W1", "W2", ...).
struct RecordingUnreadWindow : UnreadMessageWindow {
    struct Shown {
        QString text, from, name, time, date;
        bool removeHTMLcode = false;
    };

    RecordingUnreadWindow(QStringList &log, QString name, QString tag, QString sessionId)
        : log(log),
          name(std::move(name)),
          tag(std::move(tag)),
          sessionId(std::move(sessionId))
    {
    }

    QString Tag() const override { return tag; }
    QString UniqueSessionId() const override { return sessionId; }
    void HostIsTyping(const QString &) override {}
    void HostStoppedTyping(const QString &, const QString &) override {}
    void HostClosedTheirWindow(const QString &) override {}
    void AddMessage(const QString &theMessage, const QString &FromIP, const QString &FromName, const QString &theTime,
                    const QString &theDate, bool removeHTMLcode, bool, bool) override
    {
        shown.append({theMessage, FromIP, FromName, theTime, theDate, removeHTMLcode});
        log << name + QLatin1String(" add ") + theMessage;
    }
    void BeginSendMessage(const QString &, const QString &, const QString &, const QString &, bool, bool, bool,
                          bool) override
    {
    }
    void UpdateFileTransferPercentage(const QString &, int) override {}
    void StopFileTransferProgress(const QString &) override {}
    void RefreshTextWithMissingEmotes() override {}

    void UpdateCaption() override { log << name + QLatin1String(" caption"); }
    void setUnloadWhenDone(bool unload) override { unloadWhenDone = unload; }
    bool isShownOnScreen() const override { return onScreen; }
    bool isInFront() const override { return inFront; }
    void bringToFront() override { log << name + QLatin1String(" front"); }
    void showWithoutActivating() override
    {
        onScreen = true;
        log << name + QLatin1String(" show");
    }
    void requestAttention() override { log << name + QLatin1String(" attention"); }

    QStringList texts() const
    {
        QStringList all;
        for (const Shown &s : shown)
            all << s.text;
        return all;
    }

    QStringList &log;
    QString name;
    QString tag;
    QString sessionId;
    bool onScreen = false;
    bool inFront = false;
    bool unloadWhenDone = false;
    QList<Shown> shown;
};

// Unread files that keep the texts in memory, with a room of `room` messages per
// sender, one of `newSendersRoom` for the new senders together and one of `allRoom` for
// all; each message kept is logged ("unread <sender> <text>") when a log is given.
struct MemoryUnreadFiles : UnreadMessageFiles {
    Kept unreadMessageAdded(const QueuedMessage &entry) override
    {
        const auto ofSender = [&](const Text &t) { return t.sender == entry.HostName; };
        const auto ofNewSender = [&](const Text &t) { return newSenders.contains(t.sender); };
        if (std::count_if(kept.cbegin(), kept.cend(), ofSender) >= room)
            return Kept::refusedFor(Room::Sender);
        QList<GaveWay> gaveWay;
        if (newSenders.contains(entry.HostName)
            && std::count_if(kept.cbegin(), kept.cend(), ofNewSender) >= newSendersRoom) {
            // The first sender listed in givingWay that has messages kept gives its latest.
            for (const QString &giving : std::as_const(givingWay)) {
                for (auto it = kept.end(); it != kept.begin();) {
                    if ((--it)->sender == giving) {
                        gaveWay.append({giving, {it.key()}});
                        kept.erase(it);
                        break;
                    }
                }
                if (!gaveWay.isEmpty())
                    break;
            }
            if (gaveWay.isEmpty())
                return Kept::refusedFor(Room::NewSenders);
        }
        if (kept.size() >= allRoom)
            return Kept::refusedFor(Room::All);
        kept.insert(++last, {entry.HostName, entry.messageData});
        if (log)
            *log << QLatin1String("unread ") + entry.HostName + u' ' + entry.messageData;
        Kept k = Kept::as(last);
        k.gaveWay = gaveWay;
        return k;
    }
    std::optional<QString> unreadMessageText(const QString &HostName, quint64 record) override
    {
        const auto found = kept.constFind(record);
        if (found == kept.cend() || found->sender != HostName || unreadable.contains(found->text))
            return std::nullopt;
        return found->text;
    }
    void unreadMessagesTaken(const QString &, const QList<quint64> &records) override
    {
        for (const quint64 record : records) {
            if (log)
                *log << QLatin1String("taken ") + kept.value(record).text;
            kept.remove(record);
        }
    }
    bool takesNewSendersRoom(const QString &HostName) const override { return newSenders.contains(HostName); }

    struct Text {
        QString sender, text;
    };
    QMap<quint64, Text> kept;
    QSet<QString> unreadable; // texts that cannot be read back
    qsizetype room = 1000;    // per sender
    QSet<QString> newSenders; // senders new to the user, who share a room of
    qsizetype newSendersRoom = 1000;
    QStringList givingWay;    // who gives way, in turn, when the new senders' room is full
    qsizetype allRoom = 1000; // all senders together
    quint64 last = 0;
    QStringList *log = nullptr;
};

// The program around the unread queue: settings, contacts, windows and toast are set
// by the test; every call that changes something is logged in order.
struct RecordingIncomingHost : IncomingMessagesHost {
    RecordingIncomingHost()
    {
        // Quiet by default; tests switch on what they look at.
        appSettings.MyPlayMessage = false;
        appSettings.BeepOnRecv = false;
        appSettings.ShowNotifierOnRecv = false;
        appSettings.SoundOnlyWhenNoFocus = false;
    }

    const AppSettings &settings() const override { return appSettings; }
    qint32 MyStatus() const override { return status; }
    void SetMyStatus(qint32 newStatus, bool messageWaiting) override
    {
        status = newStatus;
        statusCalls.append(messageWaiting);
        log << QLatin1String(messageWaiting ? "status blink" : "status steady");
    }
    QDateTime currentDateTime() const override { return now; }
    void AddHistoryEvent(bool incoming, const QString &address, const QString &text) override
    {
        log << QLatin1String(incoming ? "history in " : "history out ") + address + u' ' + text;
    }
    HistoryRoom::Made makeHistoryRoom(const QString &address, const QString &text) override
    {
        return historyRoom ? historyRoom(address, text) : HistoryRoom::Made();
    }
    QString GetNameFromIP(const QString &address) const override { return names.value(address); }
    QString GetImageNameFromIP(const QString &address) const override { return pictures.value(address); }
    QString GetCleanImageName(const QString &key) const override
    {
        QString clean = key;
        return clean.remove(QLatin1String("_offline"));
    }
    void setContactRowIcon(const QString &address, const QString &iconKey) override
    {
        if (pictures.contains(address))
            rowIcons[address] = iconKey;
        log << QLatin1String("row ") + address + u' ' + iconKey;
    }
    void selectOnlyContactRow(const QString &address) override { log << QLatin1String("select ") + address; }
    void RefreshUserIcons(const QString &address, const QString &pictureName) override
    {
        rowIcons.remove(address);
        log << QLatin1String("refresh ") + address + u' ' + pictureName;
    }

    bool FindMessageWindowByIpList(const QString &sessionId, const QString &ipList) override
    {
        for (const auto &w : windows) {
            if (w->sessionId == sessionId || (!ipList.isEmpty() && w->tag == ipList))
                return true;
        }
        return false;
    }
    bool sessionHasWindowOfItsOwn(const QString &sessionId, const QString &address) override
    {
        if (sessionId.isEmpty())
            return false;
        const bool open =
            std::any_of(windows.cbegin(), windows.cend(), [&](const auto &w) { return w->sessionId == sessionId; });
        return open || (queue && queue->isSessionSharedWith(sessionId, address));
    }
    // The lookup as the window manager does it, shared sessions included.
    UnreadMessageWindow *GetMessageWindow(const QString &sessionId, const QString &ipList, bool create) override
    {
        log << QLatin1String("lookup ") + sessionId + u' ' + ipList + QLatin1String(create ? " create" : "");
        RecordingUnreadWindow *found = nullptr;
        for (const auto &w : windows) {
            if (!sessionId.isEmpty() && w->sessionId == sessionId) {
                found = w.get();
                break;
            }
        }
        const bool shared = !found && queue && queue->isSessionSharedWith(sessionId, ipList);
        if (!found && !ipList.contains(u',') && !shared) {
            for (const auto &w : windows) {
                if (w->tag == ipList) {
                    found = w.get();
                    break;
                }
            }
        }
        if (!found && create && windowsCanBeCreated) {
            windows.push_back(std::make_unique<RecordingUnreadWindow>(
                log, QStringLiteral("W%1").arg(windows.size() + 1), ipList, sessionId));
            found = windows.back().get();
            log << found->name + QLatin1String(" created");
            if (shared) {
                for (const QueuedMessage &m : queue->takeMessagesOfSession(sessionId, {})) {
                    found->AddMessage(m.messageData, m.HostName, m.FromName, m.MessageTime, m.MessageDate, true, false,
                                      false);
                    RefreshUserIcons(m.HostName, QString());
                    found->tag += u',' + m.HostName;
                }
                queue->FlashQueuedMessageIcons();
            }
        }
        // A window found gets the session asked for, or a new one.
        if (found)
            found->sessionId = sessionId.isEmpty() ? QStringLiteral("N%1").arg(++newSessions) : sessionId;
        return found;
    }
    // The lookup as above; it makes no window for the senders of noWindowOnArrival, as
    // the program makes none beyond the windows peers may open.
    UnreadMessageWindow *messageWindowOnArrival(const QString &sessionId, const QString &address) override
    {
        return GetMessageWindow(sessionId, address, !noWindowOnArrival.contains(address));
    }
    void showCriticalMessage(const QString &text) override { log << QLatin1String("error ") + text; }
    void showRefusedMessagesNotice(const QString &text) override
    {
        notices.append(text);
        log << QLatin1String("notice ") + text;
    }
    void showUnreadableMessagesNotice(const QString &text) override
    {
        unreadableNotices.append(text);
        log << QLatin1String("unreadable ") + text;
    }

    bool IsFullScreenAppRunning() const override { return fullScreen; }
    bool isNotifierVisible() const override { return notifierVisible; }
    void ShowNotifier(const NotifierContents &contents, bool keepPosition) override
    {
        toasts.append(contents);
        keptPositions.append(keepPosition);
        notifierVisible = true;
        log << QLatin1String("toast ") + contents.senderAddress;
    }
    void HideNotifier() override { log << QLatin1String("toast hide"); }
    void PlaySoundFile(const QString &fileName) override { log << QLatin1String("sound ") + fileName; }
    void SpeakerBeep(qint16 frequency, float lengthMs) override
    {
        log << QStringLiteral("beep %1 %2").arg(frequency).arg(lengthMs);
    }

    // The window opened for that recipient list or session, or null.
    RecordingUnreadWindow *window(const QString &tagOrSession) const
    {
        for (const auto &w : windows) {
            if (w->tag == tagOrSession || w->sessionId == tagOrSession)
                return w.get();
        }
        return nullptr;
    }
    // What that window showed; nothing when there is no such window.
    QStringList textsOf(const QString &tagOrSession) const
    {
        const RecordingUnreadWindow *w = window(tagOrSession);
        return w ? w->texts() : QStringList();
    }
    RecordingUnreadWindow *openWindow(const QString &tag, const QString &sessionId, bool inFront)
    {
        windows.push_back(std::make_unique<RecordingUnreadWindow>(log, QStringLiteral("W%1").arg(windows.size() + 1),
                                                                  tag, sessionId));
        windows.back()->onScreen = true;
        windows.back()->inFront = inFront;
        return windows.back().get();
    }
    // The log lines that start with prefix.
    QStringList lines(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : log) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }

    AppSettings appSettings;
    // What the history makes of the room a message asks for; room for every one when unset.
    std::function<HistoryRoom::Made(const QString &address, const QString &text)> historyRoom;
    qint32 status = 0;
    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    QHash<QString, QString> names;
    QHash<QString, QString> pictures;
    QHash<QString, QString> rowIcons;
    IncomingMessages *queue = nullptr;
    std::vector<std::unique_ptr<RecordingUnreadWindow>> windows;
    bool windowsCanBeCreated = true;
    QSet<QString> noWindowOnArrival;
    int newSessions = 0;
    bool fullScreen = false;
    bool notifierVisible = false;
    QList<NotifierContents> toasts;
    QList<bool> keptPositions;
    QList<bool> statusCalls;
    QStringList notices;
    QStringList unreadableNotices;
    QStringList log;
};
