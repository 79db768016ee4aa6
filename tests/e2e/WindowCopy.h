#pragma once

#include "FileTransfers.h"
#include "IncomingMessages.h"
#include "IncomingMessagesHost.h"
#include "LoopbackCopy.h"
#include "MessageCommands.h"
#include "MessageStoreLink.h"
#include "MessageWindowTestSupport.h"
#include "PresenceExchange.h"

#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace e2etest {

// One copy of the program without its main window: the network layer on a real socket
// bound to its loopback address, presence, the message commands, the message stores
// (which presence asks for the messages held for a peer) and history in a data folder
// of its own, the unread-message queue and the message and announcement windows in
// plain mode. The copy itself is the queue's host: windows,
// history, contacts and status are the real ones; the toast, the contact rows, sounds
// and boxes are recorded.
struct WindowCopy : IncomingMessagesHost {
    networktest::TempSettings settingsFile;
    AppSettings appSettings;
    UdpPeerTransport transport;
    networktest::RecordingMainWindow mainWindow;
    networktest::RecordingPrompts prompts;
    PeerNetwork network{transport, appSettings, settingsFile.store, mainWindow, prompts};
    QTemporaryDir dataFolder;
    messagingtest::RigHistoryHost historyHost{appSettings, network};
    // As in the program: the stores queue through the link, which tells presence when
    // what they queued left.
    MessageStoreLink storeLink{network};
    IncomingMessages incoming{*this};
    // The user's own contacts, which only the user's acts in the windows make.
    KnownSenders known;
    HistoryFile history{historyHost};
    MessageStores stores{historyHost, storeLink, incoming};
    messagingtest::RecordingMessagingMainWindow windowsMain;
    messagingtest::RecordingMessageWindowPrompts windowPrompts;
    MessageWindows windows{network, settingsFile.store, history, stores, windowsMain, incoming};
    MessageCommands commands{network, windows};
    PresenceExchange presence{network, windows, storeLink};
    FileTransfers transfers{network, windows};

    // What the queue asked of the rest of the program.
    QList<NotifierContents> toasts;
    bool toastVisible = false;
    QHash<QString, QString> rowIcons;
    QStringList boxes;

    WindowCopy(const QString &address, const QString &other, const QString &name)
        : WindowCopy(address, QStringList{other}, name)
    {
    }

    // others: the copies it announces itself to.
    WindowCopy(const QString &address, const QStringList &others, const QString &name)
    {
        appSettings.LastKnownLocalIP = address;
        appSettings.MyName = name;
        appSettings.MessageDesign = QStringLiteral(":Standard Text:");
        appSettings.MyPlayMessage = false;
        appSettings.BeepOnRecv = false;
        writeBroadcastAddresses(settingsFile.store, others);
        mainWindow.users = &network.userCollection();
        // As the contact list does for a contact that comes back.
        mainWindow.onComesOnline = [this](const std::shared_ptr<clsUser> &user) {
            presence.PlayOnlineSound();
            presence.ShowUserOnlineChange(true, user->ipAddress);
        };
        historyHost.userPath = dataFolder.path() + u'/';
        known.startRun(QString(), {});
        history.setKnownSenders(&known);
        windowsMain.known = &known;
        windows.setPrompts(&windowPrompts);
        windows.setFileTransfers(&transfers);
        storeLink.setStores(&stores);
        storeLink.setReachability(&presence.reachability());
        QObject::connect(&windows, &MessageWindows::messageHeld, &presence.reachability(),
                         &ContactReachability::messageHeld);
    }

    qint32 statusOf(const QString &address) const
    {
        const colUsers::Pointer user = network.userCollection().Item(address);
        return user ? user->ActiveMode : -1;
    }

    QStringList historyOf(const QString &address) { return messagingtest::historyRows(history, historyHost, address); }

    // The texts of the messages waiting unread, oldest first.
    QStringList waitingTexts() const
    {
        QStringList texts;
        for (const QueuedMessage &m : incoming.waitingMessages())
            texts << m.messageData;
        return texts;
    }

    // IncomingMessagesHost
    const AppSettings &settings() const override { return appSettings; }
    qint32 MyStatus() const override { return network.MyStatus(); }
    void SetMyStatus(qint32 status, bool messageWaiting) override { presence.SetMyStatus(status, messageWaiting); }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
    void AddHistoryEvent(bool incomingEvent, const QString &address, const QString &text) override
    {
        history.AddHistoryEvent(incomingEvent, address, text);
    }
    HistoryRoom::Made makeHistoryRoom(const QString &address, const QString &text) override
    {
        return history.makeRoom(address, text);
    }
    QString GetNameFromIP(const QString &address) const override { return network.GetNameFromIP(address); }
    QString GetImageNameFromIP(const QString &address) const override
    {
        const colUsers::Pointer user = network.userCollection().Item(address);
        return user ? user->IconName : QString();
    }
    QString GetCleanImageName(const QString &key) const override { return key; }
    void setContactRowIcon(const QString &address, const QString &iconKey) override { rowIcons[address] = iconKey; }
    void selectOnlyContactRow(const QString &) override {}
    void RefreshUserIcons(const QString &address, const QString &) override { rowIcons.remove(address); }
    bool FindMessageWindowByIpList(const QString &sessionId, const QString &ipList) override
    {
        return windows.FindMessageWindowByIpList(sessionId, ipList);
    }
    UnreadMessageWindow *GetMessageWindow(const QString &sessionId, const QString &ipList, bool create) override
    {
        return windows.GetMessageWindow(sessionId, ipList, create);
    }
    UnreadMessageWindow *messageWindowOnArrival(const QString &sessionId, const QString &address) override
    {
        return windows.windowOnArrival(sessionId, address, known.alreadyHad(address));
    }
    bool sessionHasWindowOfItsOwn(const QString &sessionId, const QString &address) override
    {
        return windows.sessionHasWindowOfItsOwn(sessionId, address);
    }
    void showCriticalMessage(const QString &text) override { boxes << text; }
    void showRefusedMessagesNotice(const QString &text) override { boxes << text; }
    void showUnreadableMessagesNotice(const QString &text) override { boxes << text; }
    bool IsFullScreenAppRunning() const override { return false; }
    bool isNotifierVisible() const override { return toastVisible; }
    void ShowNotifier(const NotifierContents &contents, bool) override
    {
        toasts << contents;
        toastVisible = true;
    }
    void HideNotifier() override { toastVisible = false; }
    void PlaySoundFile(const QString &) override {}
    void SpeakerBeep(qint16, float) override {}
};

// The copy's open window that carries the session; null when none does.
inline frmMessage *windowOfSession(const WindowCopy &copy, const QString &sessionId)
{
    for (frmMessage *window : copy.windows.openWindows()) {
        if (window->UniqueSessionId() == sessionId)
            return window;
    }
    return nullptr;
}

// The addresses of a recipient list, sorted.
inline QStringList sortedEntries(const QString &list)
{
    QStringList entries = list.split(u',', Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

// What a window in plain mode shows of its conversation.
inline QString shownText(const frmMessage &window)
{
    return window.txtHistory->toPlainText();
}

// The user types text into the message box, key by key (a character beyond the 16-bit
// range is one key, as the keyboard gives it), and presses Enter.
inline void typeAndSend(frmMessage &window, const QString &text)
{
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(window.txtMessage, &focus);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, length));
        QCoreApplication::sendEvent(window.txtMessage, &key);
        i += length - 1;
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window.txtMessage, &enter);
}

// The user pastes text into the message box and presses Enter.
inline void pasteAndSend(frmMessage &window, const QString &text)
{
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(window.txtMessage, &focus);
    window.txtMessage->insertPlainText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window.txtMessage, &enter);
}

// Alice's and Bob's copies in a home of their own.
struct CopyPair {
    CopyPair(const QString &alice, const QString &bob)
        : addressA(alice),
          addressB(bob)
    {
    }

    // Both copies go online; true once each sees the other.
    bool meet(int waitMs)
    {
        b.presence.SetMyStatus(StatusCode::Online, false);
        a.presence.SetMyStatus(StatusCode::Online, false);
        return networktest::waitUntil(
            [&] { return a.statusOf(addressB) == StatusCode::Online && b.statusOf(addressA) == StatusCode::Online; },
            waitMs);
    }

    testsupport::ScopedXdgHome home;
    const QString addressA;
    const QString addressB;
    WindowCopy a{addressA, addressB, QStringLiteral("Alice")};
    WindowCopy b{addressB, addressA, QStringLiteral("Bob")};
};

} // namespace e2etest
