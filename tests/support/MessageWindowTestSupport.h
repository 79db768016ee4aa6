#pragma once

#include "ConversationTestSupport.h"
#include "HistoryFile.h"
#include "HistoryHost.h"
#include "HistoryViewer.h"
#include "IncomingMessaging.h"
#include "KnownSenders.h"
#include "MessageStores.h"
#include "MessageWindowPrompts.h"
#include "MessageWindows.h"
#include "MessagingMainWindow.h"
#include "NetworkFakes.h"
#include "OutgoingQueue.h"
#include "ProgramFolders.h"
#include "RecordingHtmlView.h"
#include "ScopedXdgHome.h"
#include "mdlCipher.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>

namespace messagingtest {

// The history and message files' view of the program, from the rig's settings.
class RigHistoryHost : public HistoryHost
{
public:
    RigHistoryHost(const AppSettings &settings, const PeerNetwork &network)
        : m_settings(settings),
          m_network(network)
    {
    }
    QString UserPath() const override { return userPath.isEmpty() ? PersonalPath() : userPath; }
    const AppSettings &settings() const override { return m_settings; }
    QString GetNameFromIP(const QString &address) const override { return m_network.GetNameFromIP(address); }

    QString userPath; // the data folder; PersonalPath() when empty

private:
    const AppSettings &m_settings;
    const PeerNetwork &m_network;
};

// The offline message store hands its datagrams to the network's send queue.
class NetworkOutgoingQueue : public OutgoingQueue
{
public:
    explicit NetworkOutgoingQueue(PeerNetwork &network)
        : m_network(network)
    {
    }
    QString LocalIP() const override { return m_network.LocalIP(); }
    bool AddDelayedWinsockMsg(const QString &destination, const QString &datagram, SendReport report) override
    {
        return m_network.AddDelayedWinsockMsg(destination, datagram, std::move(report));
    }
    // As the program's reachability decides for a contact nothing unusual happened to:
    // there while this copy is not offline and shows it present; a message goes now to
    // a contact that is there and has none held.
    bool contactThere(const QString &address) const override
    {
        const colUsers::Pointer user = m_network.userCollection().Item(address);
        return m_network.MyStatus() != StatusCode::Offline && user && user->ActiveMode != StatusCode::Offline;
    }
    bool messageGoesNow(const QString &address) const override
    {
        return contactThere(address) && !(stores && stores->HoldsOfflineMessages(address));
    }
    void OfflineMessageLeft(const QString &address, bool moreQueued) override
    {
        left << address + (moreQueued ? QLatin1String(" more") : QLatin1String(" last"));
    }

    const OutgoingMessages *stores = nullptr; // what is held, once the stores exist

    QStringList left; // "<address> more" or "<address> last", one per OfflineMessageLeft

private:
    PeerNetwork &m_network;
};

// The unread queue as a recording; it holds what the test puts into waiting.
class RecordingIncoming : public IncomingMessaging
{
public:
    QStringList calls;
    QList<QueuedMessage> waiting;

    bool ReceiveIncomingMessage(const QString &HostName, const QString &messageData, const QString &UniqueSessionId,
                                const QString &, const QString &) override;
    bool ReplayIncomingMessage(const QString &HostName, quint64 record, const QString &UniqueSessionId, const QString &,
                               const QString &) override;
    void leftOverMessagesPending(bool) override {}
    QString FirstWaitingSenderName() const override { return QString(); }
    bool isSessionSharedWith(const QString &sessionId, const QString &ipList) const override;
    QStringList waitingSendersOfSession(const QString &sessionId) const override;
    QList<QueuedMessage> takeMessagesOfSession(const QString &sessionId, const QStringList &senders) override;
    void FlashQueuedMessageIcons() override { calls << QStringLiteral("flash"); }
};

class RecordingMessagingMainWindow : public MessagingMainWindow
{
public:
    QStringList calls;
    QString sendDir = QStringLiteral("/start");
    bool mustQuit = false;

    bool MustQuit() const override { return mustQuit; }
    QIcon PictureIcon(const QString &) const override { return QIcon(); }
    void ShowHistory(const QString &address) override { calls << QStringLiteral("history ") + address; }
    // Runs, when set, as the program's own picker would open.
    std::function<void(frmMessage &)> openContactPicker;
    void ShowContactPicker(frmMessage &window) override;
    QString LastImageSendDir() const override { return sendDir; }
    void setLastImageSendDir(const QString &folder) override { sendDir = folder; }
    // The user's own contacts, as the program keeps them; none kept when null.
    KnownSenders *known = nullptr;
    void actedOn(const QString &address) override
    {
        if (known)
            known->actedOn(address);
    }
    QWidget *contactList = nullptr;
    QWidget *ContactListWindow() const override { return contactList; }
};

// The user's answers to the window's boxes and dialogs.
class RecordingMessageWindowPrompts : public MessageWindowPrompts
{
public:
    QStringList notices; // "notice: <text>" or "critical: <text>"
    QString fileDialogTitle;
    QString fileDialogFolder;
    QString fileToOpen;      // "" cancels
    bool fontChosen = false; // false cancels
    QString fontName = QStringLiteral("Courier");
    qint16 fontSize = 14;
    qint32 fontColour = 0x0000FF;
    bool answerYes = false;
    QStringList questions;

    void ShowNotice(QWidget *, const QString &text, bool critical) override;
    void ChooseFileToOpen(QWidget *, const QString &title, const QString &, const QString &folder,
                          FileChosen chosen) override;
    void ChooseFont(QWidget *, const QString &, qint16, qint32, FontChosen chosen) override;
    void AskYesNo(QWidget *, const QString &text, std::function<void()> yes) override;
};

// The rows of a contact's history: "in|<text>" or "out|<text>".
QStringList historyRows(HistoryFile &history, const HistoryHost &host, const QString &address);

// One copy's message windows on a recording transport: the real network layer, send
// queue, offline store and history file, a driven clock and recording HTML views.
struct MessageWindowRig {
    // withDesigns: the data folder holds the program's designs and emoticons.
    explicit MessageWindowRig(bool withDesigns = false);

    AppSettings &settings() { return net.settings; }
    QString own() const { return net.network.LocalIP(); }

    std::shared_ptr<clsUser> addContact(const QString &address, qint32 mode, const QString &name);

    QStringList historyOf(const QString &address);

    // The send queue's datagrams for one address.
    QStringList queuedFor(const QString &address) const;

    // The datagrams sent at once (not through the queue).
    QStringList sentAtOnce() const { return net.transport.sentTexts(); }

    std::unique_ptr<testsupport::ScopedXdgHome> home;
    std::unique_ptr<testsupport::UnpackedDataFolder> designs;
    networktest::NetworkRig net;
    RigHistoryHost historyHost{net.settings, net.network};
    NetworkOutgoingQueue outgoing{net.network};
    RecordingIncoming incoming;
    // Whom the user acted on, asked as the program asks it.
    KnownSenders known;
    HistoryFile history{historyHost};
    MessageStores stores{historyHost, outgoing, incoming};
    RecordingMessagingMainWindow mainWindow;
    RecordingMessageWindowPrompts prompts;
    QDateTime clock{QDate(2026, 1, 2), QTime(10, 15, 0)};
    QList<QPointer<RecordingHtmlView>> views;
    MessageWindows windows{net.network, net.settingsFile.store, history, stores, mainWindow, incoming};
};

// The fields of a "MESSG!" datagram, its text unscrambled with the recipient field.
struct MessageFields {
    QString sender;
    QString text;
    QString sessionId;
    QString recipient;
    QString scrambled;
};

MessageFields readMessage(const QString &datagram);

} // namespace messagingtest
