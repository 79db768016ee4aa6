// Messages of a conversation held for a member whose program was killed, handed over
// when it starts again, on the real socket: three copies, or one copy and two peers
// that speak only the datagrams every copy speaks. Addresses 127.0.48.x.

#include "ProgramHome.h"
#include "WindowCopy.h"
#include "mdlCipher.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>
#include <utility>

using e2etest::sortedEntries;
using e2etest::typeAndSend;
using e2etest::WindowCopy;
using e2etest::windowOfSession;
using networktest::waitUntil;

namespace {

constexpr int kWaitMs = 20000;

// The texts of one sender's lines in what a plain-mode window shows ("Name <time>: text"),
// in the order shown.
QStringList linesOf(const frmMessage &window, const QString &name)
{
    QStringList texts;
    const QString start = name + QLatin1String(" <");
    for (const QString &line : e2etest::shownText(window).split(u'\n')) {
        if (line.startsWith(start))
            texts << line.mid(line.indexOf(QLatin1String(">: ")) + 3);
    }
    return texts;
}

// Alice, Bob and Carol hold a conversation; Carol's program is killed (no goodbye), and
// while it is gone Alice and Bob write in turn, so that each holds messages for her.
// Carol's program starts again on the same data folder: the held messages open one
// window, the conversation's, with Alice and Bob as members, each sender's messages in
// the order written, and Carol's reply reaches both. So whether Carol's copy shows
// messages on arrival or lets them wait.
class HeldConversationEndToEnd : public ::testing::TestWithParam<bool>
{};

TEST_P(HeldConversationEndToEnd, AMemberStartedAgainGetsTheHeldMessagesInTheConversationsWindow)
{
    const bool showOnArrival = GetParam();
    testsupport::ScopedXdgHome home;
    const int base = showOnArrival ? 10 : 20;
    const QString alice = QStringLiteral("127.0.48.%1").arg(base + 1);
    const QString bob = QStringLiteral("127.0.48.%1").arg(base + 2);
    const QString carol = QStringLiteral("127.0.48.%1").arg(base + 3);
    QTemporaryDir carolData;
    WindowCopy a(alice, {bob, carol}, QStringLiteral("Alice"));
    WindowCopy b(bob, {alice, carol}, QStringLiteral("Bob"));
    const auto startCarol = [&] {
        auto copy = std::make_unique<WindowCopy>(carol, QStringList{alice, bob}, QStringLiteral("Carol"));
        copy->historyHost.userPath = carolData.path() + u'/';
        copy->appSettings.ShowMsgOnRecv = showOnArrival;
        copy->presence.SetMyStatus(StatusCode::Online, false);
        return copy;
    };
    a.presence.SetMyStatus(StatusCode::Online, false);
    b.presence.SetMyStatus(StatusCode::Online, false);
    std::unique_ptr<WindowCopy> c = startCarol();
    const auto everyoneMet = [&] {
        return a.statusOf(bob) == StatusCode::Online && a.statusOf(carol) == StatusCode::Online
            && b.statusOf(alice) == StatusCode::Online && b.statusOf(carol) == StatusCode::Online
            && c->statusOf(alice) == StatusCode::Online && c->statusOf(bob) == StatusCode::Online;
    };
    ASSERT_TRUE(waitUntil(everyoneMet, kWaitMs));

    frmMessage *aliceWindow = a.windows.SendMessageToUser(bob + u',' + carol, true, QString());
    ASSERT_NE(aliceWindow, nullptr);
    const QString session = aliceWindow->UniqueSessionId();
    typeAndSend(*aliceWindow, QStringLiteral("hello all"));
    frmMessage *bobWindow = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            bobWindow = windowOfSession(b, session);
            const frmMessage *carolWindow = windowOfSession(*c, session);
            return bobWindow && carolWindow && !linesOf(*carolWindow, QStringLiteral("Alice")).isEmpty()
                && !a.stores.OfflineMessagesAwaitSign(carol) && !b.stores.OfflineMessagesAwaitSign(carol);
        },
        kWaitMs));

    c.reset();
    const QStringList fromAlice{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")};
    const QStringList fromBob{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")};
    for (int i = 0; i < 3; ++i) {
        typeAndSend(*aliceWindow, fromAlice.at(i));
        waitUntil([] { return false; }, 200);
        typeAndSend(*bobWindow, fromBob.at(i));
        waitUntil([] { return false; }, 200);
    }
    ASSERT_TRUE(waitUntil([&] { return a.stores.HoldsOfflineMessages(carol) && b.stores.HoldsOfflineMessages(carol); },
                          kWaitMs));

    c = startCarol();
    frmMessage *window = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            window = windowOfSession(*c, session);
            return window && linesOf(*window, QStringLiteral("Alice")).size() == 3
                && linesOf(*window, QStringLiteral("Bob")).size() == 3;
        },
        kWaitMs))
        << (window ? qPrintable(e2etest::shownText(*window)) : "no window of the session");
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(linesOf(*window, QStringLiteral("Alice")), fromAlice);
    EXPECT_EQ(linesOf(*window, QStringLiteral("Bob")), fromBob);
    EXPECT_EQ(c->windows.openWindows().size(), 1);
    EXPECT_TRUE(c->waitingTexts().isEmpty());
    EXPECT_TRUE(window->IsConversationWindow());
    EXPECT_EQ(sortedEntries(window->Tag()), sortedEntries(alice + u',' + bob));
    EXPECT_TRUE(window->windowTitle() == QStringLiteral("Alice,Bob - Conversation")
                || window->windowTitle() == QStringLiteral("Bob,Alice - Conversation"))
        << qPrintable(window->windowTitle());

    typeAndSend(*window, QStringLiteral("back again"));
    EXPECT_TRUE(waitUntil(
        [&] {
            return linesOf(*aliceWindow, QStringLiteral("Carol")).contains(QStringLiteral("back again"))
                && linesOf(*bobWindow, QStringLiteral("Carol")).contains(QStringLiteral("back again"));
        },
        kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(ShownOnArrivalOrWaiting, HeldConversationEndToEnd, ::testing::Bool());

// A member played by a socket that does what every copy does with what concerns it: a
// probe is answered at once and followed by a request for what the prober holds; a
// start probes and asks. It keeps every invitation and message that reaches it while
// it runs, in order ("MLTCT?<session>~!@~<list>", or the message's text); killed, it
// neither reads nor sends.
struct PlainMember {
    PlainMember(const QString &own, const QString &copy, const QString &memberName)
        : address(own),
          to(copy),
          name(memberName)
    {
        bound = socket.bind(QHostAddress(address), PeerProtocol::kDatagramPort);
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] { read(); });
    }

    void send(const QByteArray &datagram)
    {
        socket.writeDatagram(datagram, QHostAddress(to), PeerProtocol::kDatagramPort);
    }
    void send(const QString &datagram) { send(datagram.toLatin1()); }

    QByteArray request() const { return QByteArray("OFFMG?") + address.toLatin1() + "~!@~"; }
    void answer()
    {
        send(programrun::presenceDatagram("ALIVE!", address, name));
        send(request());
    }
    void start()
    {
        killed = false;
        send(programrun::presenceDatagram("ALIVE?", address, name));
        send(request());
    }

    // Stopped (as by SIGSTOP), it reads nothing until it goes on, and then takes what
    // came meanwhile, in order.
    void goOn()
    {
        stopped = false;
        for (const QString &datagram : std::exchange(backlog, {}))
            handle(datagram);
    }

    void read()
    {
        while (socket.hasPendingDatagrams()) {
            const QString datagram = QString::fromLatin1(socket.receiveDatagram().data());
            if (killed)
                continue;
            if (stopped)
                backlog << datagram;
            else
                handle(datagram);
        }
    }

    void handle(const QString &datagram)
    {
        if (datagram.startsWith(QLatin1String("ALIVE?"))) {
            answer();
        } else if (datagram.startsWith(QLatin1String("MLTCT?"))) {
            received << datagram;
        } else if (datagram.startsWith(QLatin1String("MESSG!"))) {
            const QStringList fields = datagram.mid(6).split(QStringLiteral("~!@~"));
            received << mdlCipher::DecryptText(fields.value(3), fields.value(1));
        }
    }

    QString address;
    QString to;
    QString name;
    QUdpSocket socket;
    bool bound = false;
    bool killed = false;
    bool stopped = false;
    QStringList backlog;
    QStringList received;
};

// Bob's copy in Alice's conversation with Carol, both plain members on 127.0.48.<host>
// and the next two addresses: Alice invites Bob (the session id as a copy that follows
// the common form makes it), and started() is true once Bob's window of it is open.
struct PlainConversation {
    PlainConversation(int host, const QString &sessionId)
        : bob(QStringLiteral("127.0.48.%1").arg(host)),
          b(bob, {QStringLiteral("127.0.48.%1").arg(host + 1), QStringLiteral("127.0.48.%1").arg(host + 2)},
            QStringLiteral("Bob")),
          alice(QStringLiteral("127.0.48.%1").arg(host + 1), bob, QStringLiteral("Alice")),
          carol(QStringLiteral("127.0.48.%1").arg(host + 2), bob, QStringLiteral("Carol")),
          session(sessionId)
    {
    }

    bool started()
    {
        if (!alice.bound || !carol.bound)
            return false;
        b.presence.SetMyStatus(StatusCode::Online, false);
        if (!waitUntil(
                [&] {
                    return b.statusOf(alice.address) == StatusCode::Online
                        && b.statusOf(carol.address) == StatusCode::Online;
                },
                kWaitMs))
            return false;
        alice.send(QStringLiteral("MLTCT?%1~!@~%2,%3").arg(session, bob, carol.address));
        return waitUntil([&] { return (window = windowOfSession(b, session)) != nullptr; }, kWaitMs);
    }

    testsupport::ScopedXdgHome home;
    const QString bob;
    WindowCopy b;
    PlainMember alice;
    PlainMember carol;
    const QString session;
    frmMessage *window = nullptr;
};

// Bob's copy is in Alice's conversation with Carol, both copies that speak only the
// common datagrams. Carol's program is killed, Bob writes twice, and his copy holds the
// messages for her. When she starts again, the first thing of the conversation that
// reaches her is the invitation into it, listing its members, and the messages follow in
// the order written: a copy that does what the common datagrams say opens the
// conversation's window with Alice and Bob before the messages come.
TEST(HeldConversationForAPlainMember, TheHandOverInvitesTheMemberBeforeTheMessages)
{
    PlainConversation c(31, QStringLiteral("3A7F1"));
    ASSERT_TRUE(c.started());
    WindowCopy &b = c.b;
    PlainMember &alice = c.alice;
    PlainMember &carol = c.carol;
    const QString &session = c.session;
    frmMessage *const window = c.window;
    typeAndSend(*window, QStringLiteral("one"));
    ASSERT_TRUE(waitUntil([&] { return carol.received.contains(QStringLiteral("one")); }, kWaitMs));

    carol.killed = true;
    typeAndSend(*window, QStringLiteral("two"));
    typeAndSend(*window, QStringLiteral("three"));
    ASSERT_TRUE(waitUntil([&] { return b.stores.HoldsOfflineMessages(carol.address); }, kWaitMs));
    carol.received.clear();

    carol.start();
    ASSERT_TRUE(waitUntil([&] { return carol.received.size() >= 3; }, kWaitMs));
    waitUntil([] { return false; }, 1000);
    ASSERT_EQ(carol.received.size(), 3) << qPrintable(carol.received.join(u'|'));
    const QString invitation = carol.received.first();
    EXPECT_TRUE(invitation.startsWith(QStringLiteral("MLTCT?") + session + QStringLiteral("~!@~")))
        << qPrintable(invitation);
    EXPECT_EQ(sortedEntries(invitation.section(QStringLiteral("~!@~"), 1)),
              sortedEntries(alice.address + u',' + carol.address));
    EXPECT_EQ(carol.received.mid(1), (QStringList{QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(alice.received, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

// Bob's copy is in Alice's conversation with Carol, both copies that speak only the
// common datagrams. Carol's program hangs from just before Bob's message until 8 s
// after it, and Bob writes a second message 6.5 s after the first: his copy shows her
// gone and holds them. When she goes on she gets them, in order, without an invitation
// into the conversation: her copy still has its window, which an invitation would
// minimize and flash.
TEST(HeldConversationForAPlainMember, AMemberThatOnlyHungGetsTheHeldMessagesWithoutAnInvitation)
{
    PlainConversation c(41, QStringLiteral("3A7F2"));
    ASSERT_TRUE(c.started());
    WindowCopy &b = c.b;
    PlainMember &carol = c.carol;
    frmMessage *const window = c.window;
    typeAndSend(*window, QStringLiteral("one"));
    ASSERT_TRUE(waitUntil([&] { return carol.received.contains(QStringLiteral("one")); }, kWaitMs));
    waitUntil([] { return false; }, 1000);

    carol.stopped = true;
    typeAndSend(*window, QStringLiteral("two"));
    waitUntil([] { return false; }, 6500);
    typeAndSend(*window, QStringLiteral("three"));
    ASSERT_TRUE(b.stores.HoldsOfflineMessages(carol.address));
    waitUntil([] { return false; }, 1500);
    carol.goOn();
    ASSERT_TRUE(waitUntil(
        [&] {
            return carol.received.contains(QStringLiteral("three")) && !b.stores.HoldsOfflineMessages(carol.address)
                && !b.stores.OfflineMessagesQueued(carol.address) && !b.stores.OfflineMessagesAwaitSign(carol.address);
        },
        kWaitMs))
        << qPrintable(carol.received.join(u'|'));
    waitUntil([] { return false; }, 1000);
    EXPECT_TRUE(carol.received.filter(QStringLiteral("MLTCT?")).isEmpty()) << qPrintable(carol.received.join(u'|'));
    QStringList once;
    for (const QString &text : std::as_const(carol.received)) {
        if (!once.contains(text))
            once << text;
    }
    EXPECT_EQ(once, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

} // namespace
