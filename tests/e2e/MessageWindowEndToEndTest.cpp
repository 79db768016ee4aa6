#include "LoopbackCopy.h"
#include "MessageCommands.h"
#include "MessageWindowTestSupport.h"
#include "PresenceExchange.h"
#include "RegionalTime.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace messagingtest;

namespace {

constexpr int kWaitMs = 10000;

// One copy of the program without its main window: the network layer on a real socket
// bound to its loopback address, presence, the message commands, the message stores
// and history in a data folder of its own, and the message windows in plain mode.
struct WindowCopy {
    networktest::TempSettings settingsFile;
    AppSettings settings;
    UdpPeerTransport transport;
    networktest::RecordingMainWindow mainWindow;
    networktest::RecordingPrompts prompts;
    networktest::RecordingMessageStore storeRequests;
    PeerNetwork network{transport, settings, settingsFile.store, mainWindow, prompts};
    QTemporaryDir dataFolder;
    RigHistoryHost historyHost{settings, network};
    NetworkOutgoingQueue outgoing{network};
    RecordingIncoming incoming;
    HistoryFile history{historyHost};
    MessageStores stores{historyHost, outgoing, incoming};
    RecordingMessagingMainWindow windowsMain;
    RecordingMessageWindowPrompts windowPrompts;
    MessageWindows windows{network, settingsFile.store, history, stores, windowsMain, incoming};
    MessageCommands commands{network, windows};
    PresenceExchange presence{network, windows, storeRequests};

    WindowCopy(const QString &address, const QString &other, const QString &name)
    {
        settings.LastKnownLocalIP = address;
        settings.MyName = name;
        settings.MessageDesign = QStringLiteral(":Standard Text:");
        writeBroadcastAddresses(settingsFile.store, {other});
        mainWindow.users = &network.userCollection();
        historyHost.userPath = dataFolder.path() + u'/';
        windows.setPrompts(&windowPrompts);
        // The incoming-message routine as far as this exchange needs it: the history,
        // then the window of the session (made when needed) shows the message.
        incoming.onReceive = [this](const QString &host, const QString &text, const QString &session) {
            history.AddHistoryEvent(true, host, text);
            frmMessage *window = windows.GetMessageWindow(session, host, true);
            const QDateTime now = QDateTime::currentDateTime();
            window->AddMessage(text, host, network.GetNameFromIP(host), RegionalTime::timeText(now.time()),
                               RegionalTime::dateText(now.date()));
            window->UpdateCaption();
            window->show();
            return true;
        };
    }

    qint32 statusOf(const QString &address) const
    {
        const colUsers::Pointer user = network.userCollection().Item(address);
        return user ? user->ActiveMode : -1;
    }

    QStringList historyOf(const QString &address) { return historyRows(history, historyHost, address); }
};

// The user types text into the message box, key by key, and presses Enter.
void typeAndSend(frmMessage &window, const QString &text)
{
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(window.txtMessage, &focus);
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window.txtMessage, &key);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window.txtMessage, &enter);
}

QString shownText(const frmMessage &window)
{
    return window.txtHistory->toPlainText();
}

TEST(MessageWindowEndToEnd, MessageTypedInOneWindowArrivesInThePeersWindowAndBothHistories)
{
    testsupport::ScopedXdgHome home;
    const QString addressA = QStringLiteral("127.0.0.50");
    const QString addressB = QStringLiteral("127.0.0.51");
    WindowCopy a(addressA, addressB, QStringLiteral("Alice"));
    WindowCopy b(addressB, addressA, QStringLiteral("Bob"));

    b.presence.SetMyStatus(StatusCode::Online, false);
    a.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return a.statusOf(addressB) == StatusCode::Online && b.statusOf(addressA) == StatusCode::Online; },
        kWaitMs));

    frmMessage *windowA = a.windows.SendMessageToUser(addressB, false, QString());
    ASSERT_NE(windowA, nullptr);
    EXPECT_EQ(windowA->windowTitle(), QStringLiteral("Bob - Message"));
    typeAndSend(*windowA, QStringLiteral("Hello Bob, <b>one</b>"));
    EXPECT_TRUE(windowA->txtMessage->toPlainText().isEmpty());

    ASSERT_TRUE(networktest::waitUntil([&] { return !b.windows.openWindows().isEmpty(); }, kWaitMs));
    frmMessage *windowB = b.windows.openWindows().first();
    ASSERT_TRUE(networktest::waitUntil([&] { return shownText(*windowB).contains(QStringLiteral("Hello Bob")); },
                                       kWaitMs));
    EXPECT_TRUE(shownText(*windowB).startsWith(QStringLiteral("Alice <")));
    EXPECT_TRUE(shownText(*windowB).endsWith(QStringLiteral(">: Hello Bob, <b>one</b>")));
    EXPECT_EQ(windowB->Tag(), addressA);
    EXPECT_EQ(windowB->UniqueSessionId(), windowA->UniqueSessionId());
    EXPECT_EQ(windowB->windowTitle(), QStringLiteral("Alice - Message"));

    EXPECT_EQ(a.historyOf(addressB), QStringList{QStringLiteral("out|Hello Bob, <b>one</b>")});
    EXPECT_EQ(b.historyOf(addressA), QStringList{QStringLiteral("in|Hello Bob, <b>one</b>")});

    // Bob types: Alice's window says so; his answer lands in the same window.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(windowB->txtMessage, &focus);
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("H"));
    QCoreApplication::sendEvent(windowB->txtMessage, &key);
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return windowA->lblTyping->text() == QStringLiteral("Bob is typing a message."); }, kWaitMs));
    typeAndSend(*windowB, QStringLiteral("i Alice"));
    ASSERT_TRUE(networktest::waitUntil([&] { return shownText(*windowA).contains(QStringLiteral("Hi Alice")); },
                                       kWaitMs));
    EXPECT_EQ(a.windows.openWindows().size(), 1);
    EXPECT_EQ(b.historyOf(addressA),
              (QStringList{QStringLiteral("in|Hello Bob, <b>one</b>"), QStringLiteral("out|Hi Alice")}));
    EXPECT_EQ(a.historyOf(addressB),
              (QStringList{QStringLiteral("out|Hello Bob, <b>one</b>"), QStringLiteral("in|Hi Alice")}));
    EXPECT_TRUE(a.windowPrompts.notices.isEmpty());
    EXPECT_TRUE(b.windowPrompts.notices.isEmpty());
}

} // namespace
