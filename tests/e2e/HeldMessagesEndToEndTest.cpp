#include "ProgramHome.h"
#include "WindowCopy.h"
#include "mdlCipher.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <ostream>
#include <utility>

using e2etest::typeAndSend;
using e2etest::WindowCopy;

namespace {

constexpr int kWaitMs = 10000;

const QString kBobWaits =
    QStringLiteral("Bob appears to be offline. Messages you send will be delivered when they are next online.");

// The ways Bob's copy goes away from Alice's list and comes back without a restart.
struct Return {
    const char *name;
    const char *alice; // the copies' addresses: a pair of its own for each case
    const char *bob;
    // Bob's copy leaves Alice's list (Alice then shows him offline).
    std::function<void(e2etest::CopyPair &)> leave;
    // Bob's copy comes back; Alice sees him online.
    std::function<void(e2etest::CopyPair &)> comeBack;
};

// What the copies queued for each other (the requests for held messages that answer a
// probe) has been sent and handled.
void settle(e2etest::CopyPair &pair)
{
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return pair.a.network.sendQueue().Count() == 0 && pair.b.network.sendQueue().Count() == 0; }, kWaitMs));
    networktest::waitUntil([] { return false; }, 300);
}

void bobDeletesAlice(e2etest::CopyPair &pair)
{
    // As the delete command does: Alice is told that Bob goes, and he forgets her.
    pair.b.network.SendWinsockData(pair.addressA, QStringLiteral("DYING!%1~!@~bobhost").arg(pair.addressB));
    pair.b.network.userCollection().Remove(pair.addressA);
}

// The copies meet; then Bob goes offline (as when his machine sleeps).
void meetThenBobGoesOffline(e2etest::CopyPair &pair)
{
    ASSERT_TRUE(pair.meet(kWaitMs));
    settle(pair);
    pair.b.presence.SetMyStatus(StatusCode::Offline, false);
}

// Once her list shows Bob offline, Alice writes "held one" to him: the message is held.
// window: her window to Bob.
void aliceHoldsOneForBob(e2etest::CopyPair &pair, frmMessage *&window)
{
    ASSERT_TRUE(networktest::waitUntil([&] { return pair.a.statusOf(pair.addressB) == StatusCode::Offline; }, kWaitMs));
    window = pair.a.windows.SendMessageToUser(pair.addressB, false, QString());
    ASSERT_NE(window, nullptr);
    typeAndSend(*window, QStringLiteral("held one"));
}

// Bob's copy holds these texts unread, in this order, once as many have come and a
// second more has passed: nothing arrives twice, however the two copies' requests
// cross.
void bobWaitsWith(const WindowCopy &b, const QStringList &texts)
{
    ASSERT_TRUE(networktest::waitUntil([&] { return b.waitingTexts().size() >= texts.size(); }, kWaitMs))
        << qPrintable(b.waitingTexts().join(u'|'));
    networktest::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(b.waitingTexts(), texts);
}

void PrintTo(const Return &r, std::ostream *os)
{
    *os << r.name;
}

class HeldMessagesEndToEnd : public ::testing::TestWithParam<Return>
{};

// Alice writes to Bob while her list shows him offline: the message is held. Bob comes
// back without restarting, and Alice writes again the moment she sees him. Bob gets the
// held message once, and before the newer one.
TEST_P(HeldMessagesEndToEnd, AMessageHeldForAContactReachesItOnceAndFirstWhenItComesBack)
{
    const Return &r = GetParam();
    e2etest::CopyPair pair(QString::fromLatin1(r.alice), QString::fromLatin1(r.bob));
    WindowCopy &a = pair.a;
    WindowCopy &b = pair.b;
    r.leave(pair);
    frmMessage *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(aliceHoldsOneForBob(pair, window)) << r.name;

    r.comeBack(pair);
    ASSERT_TRUE(networktest::waitUntil(
        [&] {
            const qint32 mode = a.statusOf(pair.addressB);
            return mode != StatusCode::Offline && mode != -1;
        },
        kWaitMs))
        << r.name;
    typeAndSend(*window, QStringLiteral("newer"));

    ASSERT_NO_FATAL_FAILURE(bobWaitsWith(b, {QStringLiteral("held one"), QStringLiteral("newer")})) << r.name;
    EXPECT_TRUE(a.windowPrompts.notices.isEmpty()) << r.name;
}

const Return kReturns[] = {
    // Bob was invisible since before Alice started; then he goes online.
    {"InvisibleSinceBeforeThenOnline", "127.0.0.80", "127.0.0.81",
     [](e2etest::CopyPair &pair) {
         // Alice knows Bob from her contact list; Bob is invisible, so her start-up probe
         // brings no answer.
         auto bob = pair.a.network.userCollection().Add(pair.addressB);
         bob->Username = QStringLiteral("Bob");
         bob->ActiveMode = bob->LastActiveMode = StatusCode::Offline;
         pair.b.presence.SetMyStatus(StatusCode::Invisible, false);
         pair.a.presence.SetMyStatus(StatusCode::Online, false);
         ASSERT_TRUE(
             networktest::waitUntil([&] { return pair.b.statusOf(pair.addressA) == StatusCode::Online; }, kWaitMs));
         settle(pair);
     },
     [](e2etest::CopyPair &pair) { pair.b.presence.SetMyStatus(StatusCode::Online, false); }},
    {"DeletedByBobAndAddedAgain", "127.0.0.82", "127.0.0.83",
     [](e2etest::CopyPair &pair) {
         ASSERT_TRUE(pair.meet(kWaitMs));
         settle(pair);
         bobDeletesAlice(pair);
     },
     // As the add command does: a presence request to the address.
     [](e2etest::CopyPair &pair) { pair.b.presence.ProtocolSendRequestAlive(pair.addressA); }},
    // Offline while the machine sleeps, then back (no start-up exchange).
    {"OfflineWhileAsleepThenBack", "127.0.0.84", "127.0.0.85", meetThenBobGoesOffline,
     [](e2etest::CopyPair &pair) { pair.b.presence.SetMyStatus(StatusCode::Online, false); }},
};

INSTANTIATE_TEST_SUITE_P(Returns, HeldMessagesEndToEnd, ::testing::ValuesIn(kReturns));

// Alice writes to Bob while her list shows him offline, then changes her status; Bob
// comes back (his copy probes hers), and Alice writes again. Bob gets both, in order,
// in every status Alice can write in. Invisible, Alice ignores Bob's requests and shows
// herself to nobody: until she writes again her window says the message waits; her
// new message then fetches both, and Bob still lists her as invisible.
class HeldMessagesInEachOwnStatus : public ::testing::TestWithParam<qint32>
{};

TEST_P(HeldMessagesInEachOwnStatus, AMessageToAContactShownPresentReachesItWithTheHeldOnesInOrder)
{
    const qint32 status = GetParam();
    const QString alice = QStringLiteral("127.0.15.%1").arg(10 + 2 * status);
    const QString bob = QStringLiteral("127.0.15.%1").arg(11 + 2 * status);
    e2etest::CopyPair pair(alice, bob);
    WindowCopy &a = pair.a;
    WindowCopy &b = pair.b;
    ASSERT_NO_FATAL_FAILURE(meetThenBobGoesOffline(pair));
    frmMessage *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(aliceHoldsOneForBob(pair, window));
    a.presence.SetMyStatus(status, false);
    settle(pair);

    b.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(networktest::waitUntil([&] { return a.statusOf(bob) == StatusCode::Online; }, kWaitMs));
    settle(pair);
    if (status == StatusCode::Invisible) {
        EXPECT_TRUE(b.waitingTexts().isEmpty());
        EXPECT_FALSE(window->txtInfo->isHidden());
        EXPECT_EQ(window->txtInfo->text(), kBobWaits);
    }
    typeAndSend(*window, QStringLiteral("newer"));

    ASSERT_NO_FATAL_FAILURE(bobWaitsWith(b, {QStringLiteral("held one"), QStringLiteral("newer")}));
    EXPECT_FALSE(a.stores.HoldsOfflineMessages(bob));
    EXPECT_TRUE(window->txtInfo->isHidden()) << qPrintable(window->txtInfo->text());
    EXPECT_EQ(a.network.MyStatus(), status);
    if (status == StatusCode::Invisible) {
        EXPECT_EQ(b.statusOf(alice), StatusCode::Invisible) << "Bob lists Alice as invisible, not online";
    }
}

INSTANTIATE_TEST_SUITE_P(OwnStatus, HeldMessagesInEachOwnStatus,
                         ::testing::Values(StatusCode::Online, StatusCode::Away, StatusCode::DoNotDisturb,
                                           StatusCode::Invisible));

// Bob tells Alice he is back and his copy is gone the next moment, without a word:
// Alice's list shows him present, but her probe goes nowhere. Her window says the
// messages wait, and they stay held; when Bob's copy starts again, he gets them all,
// in order.
TEST(HeldMessagesEndToEnd, MessagesForAContactGoneWithoutAWordWaitUntilItIsBack)
{
    e2etest::CopyPair pair(QStringLiteral("127.0.15.30"), QStringLiteral("127.0.15.31"));
    WindowCopy &a = pair.a;
    WindowCopy &b = pair.b;
    const QString &bob = pair.addressB;
    ASSERT_NO_FATAL_FAILURE(meetThenBobGoesOffline(pair));
    frmMessage *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(aliceHoldsOneForBob(pair, window));

    // Bob's status reaches Alice, then his copy is gone.
    b.network.StartWinsockControls();
    b.network.SendWinsockData(pair.addressA, QStringLiteral("STTUS!%1~!@~0").arg(bob));
    b.network.StopWinsockControls();
    ASSERT_TRUE(networktest::waitUntil([&] { return a.statusOf(bob) == StatusCode::Online; }, kWaitMs));
    typeAndSend(*window, QStringLiteral("second"));
    ASSERT_TRUE(networktest::waitUntil([&] { return !window->txtInfo->isHidden(); }, kWaitMs));
    EXPECT_EQ(window->txtInfo->text(), kBobWaits);
    EXPECT_TRUE(a.stores.HoldsOfflineMessages(bob));

    // Bob's copy starts again.
    b.network.setMyStatusValue(StatusCode::Offline);
    b.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_NO_FATAL_FAILURE(bobWaitsWith(b, {QStringLiteral("held one"), QStringLiteral("second")}));
    EXPECT_TRUE(window->txtInfo->isHidden()) << qPrintable(window->txtInfo->text());
    EXPECT_TRUE(a.windowPrompts.notices.isEmpty());
}

// Alice's copy ends with a message held for Bob and starts again invisible, in the
// same data folder. Bob comes back: the held one reaches him without Alice writing
// again, and her next message follows it.
TEST(HeldMessagesEndToEnd, AfterARestartInvisibleTheHeldOnesReachAContactThatComesBack)
{
    const QString alice = QStringLiteral("127.0.15.32");
    const QString bob = QStringLiteral("127.0.15.33");
    testsupport::ScopedXdgHome home;
    QTemporaryDir aliceData;
    const auto startAlice = [&] {
        auto copy = std::make_unique<WindowCopy>(alice, bob, QStringLiteral("Alice"));
        copy->historyHost.userPath = aliceData.path() + u'/';
        return copy;
    };
    std::unique_ptr<WindowCopy> a = startAlice();
    WindowCopy b(bob, alice, QStringLiteral("Bob"));
    b.presence.SetMyStatus(StatusCode::Online, false);
    a->presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(networktest::waitUntil([&] { return a->statusOf(bob) == StatusCode::Online; }, kWaitMs));
    b.presence.SetMyStatus(StatusCode::Offline, false);
    ASSERT_TRUE(networktest::waitUntil([&] { return a->statusOf(bob) == StatusCode::Offline; }, kWaitMs));
    typeAndSend(*a->windows.SendMessageToUser(bob, false, QString()), QStringLiteral("held one"));
    a->presence.SetMyStatus(StatusCode::Offline, false);
    a.reset();

    // Her contact list names Bob; a start shows every contact offline.
    a = startAlice();
    const colUsers::Pointer known = a->network.userCollection().Add(bob);
    known->Username = QStringLiteral("Bob");
    known->ActiveMode = known->LastActiveMode = StatusCode::Offline;
    a->presence.SetMyStatus(StatusCode::Invisible, false);
    b.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(networktest::waitUntil([&] { return a->statusOf(bob) == StatusCode::Online; }, kWaitMs));
    ASSERT_TRUE(networktest::waitUntil([&] { return !b.waitingTexts().isEmpty(); }, kWaitMs));
    EXPECT_FALSE(a->stores.HoldsOfflineMessages(bob));
    frmMessage *window = a->windows.SendMessageToUser(bob, false, QString());
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->txtInfo->text(), kBobWaits);
    typeAndSend(*window, QStringLiteral("newer"));

    ASSERT_NO_FATAL_FAILURE(bobWaitsWith(b, {QStringLiteral("held one"), QStringLiteral("newer")}));
    EXPECT_EQ(b.statusOf(alice), StatusCode::Invisible);
}

// ---- a contact that speaks only the datagrams every copy knows ----------------------------

const QString kYouAreOffline =
    QStringLiteral("You are offline. Messages you send will be delivered when you are back online.");

// Bob, played by a socket on his own address that does what every copy does with the
// datagrams that concern it: a probe ("ALIVE?") is answered at once ("ALIVE!") and
// followed by a request for what the prober holds for him ("OFFMG?"); a message is
// taken. Killed, he neither reads nor sends anything (the datagrams sent to him are
// lost); started again, he probes and asks, as a copy's start does. Stopped (as by
// SIGSTOP), he reads nothing until he goes on, and then takes what came meanwhile, in
// order. Invisible, he answers a probe only with the request, and keeps one request
// waiting at a time, as a copy's send queue does.
struct PlainPeer {
    PlainPeer(const QString &own, const QString &copy)
        : address(own),
          to(copy)
    {
        bound = socket.bind(QHostAddress(address), PeerProtocol::kDatagramPort);
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] { read(); });
    }

    void send(const QByteArray &datagram)
    {
        socket.writeDatagram(datagram, QHostAddress(to), PeerProtocol::kDatagramPort);
    }

    void kill() { killed = true; }
    void start()
    {
        killed = false;
        send(programrun::presenceDatagram("ALIVE?", address, QStringLiteral("Bob")));
        send(request());
    }
    void stop() { stopped = true; }
    void goOn()
    {
        stopped = false;
        for (const QByteArray &data : std::exchange(backlog, {}))
            handle(data);
    }
    // As a copy going invisible tells the contacts that list it present.
    void goInvisible()
    {
        invisible = true;
        send(QByteArray("DYING!") + address.toLatin1() + "~!@~bobhost");
        send(QByteArray("STTUS!") + address.toLatin1() + "~!@~4");
    }
    QByteArray request() const { return QByteArray("OFFMG?") + address.toLatin1() + "~!@~"; }

    void read()
    {
        while (socket.hasPendingDatagrams()) {
            const QByteArray data = socket.receiveDatagram().data();
            if (killed)
                continue;
            if (stopped)
                backlog << data;
            else
                handle(data);
        }
    }

    void handle(const QByteArray &data)
    {
        if (data.startsWith("ALIVE?")) {
            if (probesLost > 0) {
                --probesLost;
                return;
            }
            if (invisible) {
                if (std::exchange(requestWaiting, true))
                    return;
                QTimer::singleShot(answerDelayMs, &socket, [this] {
                    requestWaiting = false;
                    if (!killed)
                        send(request());
                });
                return;
            }
            // Busy, he answers late; what he answers is the same.
            QTimer::singleShot(answerDelayMs, &socket, [this] {
                if (killed)
                    return;
                send(programrun::presenceDatagram("ALIVE!", address, QStringLiteral("Bob")));
                send(request());
            });
        } else if (data.startsWith("MESSG!")) {
            const QStringList fields = QString::fromLatin1(data.mid(6)).split(QStringLiteral("~!@~"));
            received << mdlCipher::DecryptText(fields.value(3), fields.value(1));
        }
    }

    QString address;
    QString to;
    QUdpSocket socket;
    bool bound = false;
    bool killed = false;
    bool stopped = false;
    bool invisible = false;
    bool requestWaiting = false;
    QList<QByteArray> backlog; // what came while he was stopped
    int probesLost = 0;        // the next probes that never reach him
    int answerDelayMs = 0;
    QStringList received; // the texts of the messages that reached him, in order
};

// Nothing is stored for bob in Alice's copy any more: every message reached him and he
// showed it.
bool nothingStoredFor(const WindowCopy &a, const QString &bob)
{
    return !a.stores.HoldsOfflineMessages(bob) && !a.stores.OfflineMessagesQueued(bob)
        && !a.stores.OfflineMessagesAwaitSign(bob);
}

// Alice's copy and Bob, who meet: Alice's start probes Bob, who answers.
struct AliceAndBob {
    AliceAndBob(const QString &alice, const QString &bobAddress)
        : a(alice, bobAddress, QStringLiteral("Alice")),
          bob(bobAddress, alice)
    {
    }

    bool meet()
    {
        a.presence.SetMyStatus(StatusCode::Online, false);
        return bob.bound
            && networktest::waitUntil([&] { return a.statusOf(bob.address) == StatusCode::Online; }, kWaitMs);
    }

    // They meet, and Alice opens her window to Bob; null when they did not meet.
    frmMessage *meetAndOpenWindow()
    {
        return meet() ? a.windows.SendMessageToUser(bob.address, false, QString()) : nullptr;
    }

    testsupport::ScopedXdgHome home;
    WindowCopy a;
    PlainPeer bob;
};

// Bob's program is killed: no goodbye, so Alice's list still shows him present and
// her next messages go at once. Bob never shows that he got them, so within a few
// seconds his row turns offline, his window says "has gone offline" and that the
// messages wait, and they stay stored. When Bob starts again they reach him, each
// once, and nothing stays stored. Before the kill, Bob answers: a message reaches him
// once and nothing waits.
TEST(HeldMessagesEndToEnd, MessagesToAContactKilledWithoutAGoodbyeWaitAndReachItOnceWhenItIsBack)
{
    AliceAndBob pair(QStringLiteral("127.0.21.1"), QStringLiteral("127.0.21.2"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);

    typeAndSend(*window, QStringLiteral("one"));
    ASSERT_TRUE(networktest::waitUntil([&] { return nothingStoredFor(a, bob.address); }, kWaitMs));
    EXPECT_EQ(bob.received, QStringList{QStringLiteral("one")});
    EXPECT_TRUE(window->txtInfo->isHidden());

    bob.kill();
    typeAndSend(*window, QStringLiteral("two"));
    typeAndSend(*window, QStringLiteral("three"));
    ASSERT_TRUE(networktest::waitUntil([&] { return a.statusOf(bob.address) == StatusCode::Offline; }, kWaitMs));
    EXPECT_FALSE(window->txtInfo->isHidden());
    EXPECT_EQ(window->txtInfo->text(), kBobWaits);
    EXPECT_TRUE(e2etest::shownText(*window).contains(QStringLiteral("Bob has gone offline")));
    EXPECT_TRUE(a.stores.HoldsOfflineMessages(bob.address));

    bob.start();
    ASSERT_TRUE(
        networktest::waitUntil([&] { return bob.received.size() >= 3 && nothingStoredFor(a, bob.address); }, kWaitMs))
        << qPrintable(bob.received.join(u'|'));
    networktest::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(bob.received, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(a.statusOf(bob.address), StatusCode::Online);
    EXPECT_TRUE(window->txtInfo->isHidden()) << qPrintable(window->txtInfo->text());
    EXPECT_TRUE(a.windowPrompts.notices.isEmpty());
}

// A request for the held messages that names Bob while he is gone (forged, or his last
// datagram before the kill) makes them leave, but they are not given up: with no sign
// of Bob after they left they are held again, and reach him once when he is back.
TEST(HeldMessagesEndToEnd, ARequestInTheNameOfAGoneContactReleasesNothingForGood)
{
    AliceAndBob pair(QStringLiteral("127.0.21.3"), QStringLiteral("127.0.21.4"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);
    bob.kill();
    typeAndSend(*window, QStringLiteral("held"));
    ASSERT_TRUE(networktest::waitUntil([&] { return a.stores.HoldsOfflineMessages(bob.address); }, kWaitMs));

    bob.send(bob.request());
    ASSERT_TRUE(networktest::waitUntil([&] { return a.stores.OfflineMessagesAwaitSign(bob.address); }, kWaitMs));
    ASSERT_TRUE(networktest::waitUntil([&] { return a.stores.HoldsOfflineMessages(bob.address); }, kWaitMs));
    EXPECT_EQ(a.statusOf(bob.address), StatusCode::Offline);
    EXPECT_EQ(window->txtInfo->text(), kBobWaits);

    bob.start();
    ASSERT_TRUE(
        networktest::waitUntil([&] { return !bob.received.isEmpty() && nothingStoredFor(a, bob.address); }, kWaitMs));
    networktest::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(bob.received, QStringList{QStringLiteral("held")});
}

// Alice goes offline while the messages she just typed to Bob still wait in the send
// queue, and comes back: they did not leave while she was offline, and reach Bob once.
TEST(HeldMessagesEndToEnd, MessagesQueuedWhenTheUserGoesOfflineReachTheContactOnce)
{
    AliceAndBob pair(QStringLiteral("127.0.21.7"), QStringLiteral("127.0.21.8"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);
    typeAndSend(*window, QStringLiteral("one"));
    typeAndSend(*window, QStringLiteral("two"));
    a.presence.SetMyStatus(StatusCode::Offline, false);
    networktest::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(bob.received.isEmpty());
    EXPECT_TRUE(a.stores.HoldsOfflineMessages(bob.address));

    a.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(
        networktest::waitUntil([&] { return bob.received.size() >= 2 && nothingStoredFor(a, bob.address); }, kWaitMs))
        << qPrintable(bob.received.join(u'|'));
    networktest::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(bob.received, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

// Bob got the message, but his answer to the probe that followed it comes after the
// wait for it (his computer was busy): Alice shows him gone meanwhile and holds the
// message. His late answer shows that it reached him: he does not get it again when he
// asks, and nothing stays stored.
TEST(HeldMessagesEndToEnd, AContactThatAnswersTheProbeLateGetsTheMessageOnce)
{
    AliceAndBob pair(QStringLiteral("127.0.21.9"), QStringLiteral("127.0.21.10"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);
    bob.answerDelayMs = int(ContactReachability::kAnswerWait) + 1500;
    typeAndSend(*window, QStringLiteral("one"));
    ASSERT_TRUE(networktest::waitUntil([&] { return a.statusOf(bob.address) == StatusCode::Offline; }, kWaitMs));
    EXPECT_TRUE(a.stores.HoldsOfflineMessages(bob.address));

    ASSERT_TRUE(networktest::waitUntil([&] { return a.statusOf(bob.address) == StatusCode::Online; }, kWaitMs));
    ASSERT_TRUE(networktest::waitUntil([&] { return nothingStoredFor(a, bob.address); }, kWaitMs));
    networktest::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(bob.received, QStringList{QStringLiteral("one")});
}

// Alice's program is killed while it hands many held messages to Bob, and started
// again on the same data folder: Bob gets every one of them, the ones that reached him
// before the kill a second time, and nothing stays stored.
TEST(HeldMessagesEndToEnd, AHandOverCutShortByAKillLosesNothing)
{
    const QString alice = QStringLiteral("127.0.21.5");
    testsupport::ScopedXdgHome home;
    QTemporaryDir aliceData;
    const auto startAlice = [&] {
        auto copy = std::make_unique<WindowCopy>(alice, QStringLiteral("127.0.21.6"), QStringLiteral("Alice"));
        copy->historyHost.userPath = aliceData.path() + u'/';
        return copy;
    };
    std::unique_ptr<WindowCopy> a = startAlice();
    PlainPeer bob(QStringLiteral("127.0.21.6"), alice);
    QStringList texts;
    for (int i = 1; i <= 20; ++i)
        texts << QStringLiteral("held %1").arg(i);
    for (const QString &text : texts)
        ASSERT_TRUE(a->stores.AddOfflineMessage(bob.address, text, QStringLiteral("S1")));
    a->presence.SetMyStatus(StatusCode::Online, false);
    // Bob answers the start's probe and asks: the hand-over begins; Alice is killed
    // after a few arrived (a copy gone without its orderly end sends nothing more).
    ASSERT_TRUE(networktest::waitUntil([&] { return bob.received.size() >= 4; }, kWaitMs));
    a.reset();
    const QStringList beforeTheKill = bob.received;
    ASSERT_LT(beforeTheKill.size(), texts.size());

    a = startAlice();
    a->presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return bob.received.size() >= beforeTheKill.size() + texts.size() && nothingStoredFor(*a, bob.address); },
        kWaitMs))
        << bob.received.size();
    networktest::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(bob.received, beforeTheKill + texts) << "all again, in order, after those before the kill";
    EXPECT_FALSE(QFileInfo::exists(aliceData.filePath(QStringLiteral("Outgoing/127.0.21.6"))));
}

// Alice writes to Bob, who is there, in each own status she can be in: the message
// reaches him once and nothing stays stored. Offline, nothing leaves: the window says
// that she is offline and that it goes when she is back, and it does, once.
class HeldMessagesForAPlainPeer : public ::testing::TestWithParam<qint32>
{};

TEST_P(HeldMessagesForAPlainPeer, AMessageInEachOwnStatusReachesAContactThatAnswersOnce)
{
    const qint32 status = GetParam();
    AliceAndBob pair(QStringLiteral("127.0.21.%1").arg(20 + 2 * status),
                     QStringLiteral("127.0.21.%1").arg(21 + 2 * status));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);
    a.presence.SetMyStatus(status, false);
    typeAndSend(*window, QStringLiteral("hello"));

    if (status == StatusCode::Offline) {
        EXPECT_EQ(window->txtInfo->text(), kYouAreOffline);
        networktest::waitUntil([] { return false; }, 1000);
        EXPECT_TRUE(bob.received.isEmpty());
        EXPECT_TRUE(a.stores.HoldsOfflineMessages(bob.address));
        a.presence.SetMyStatus(StatusCode::Online, false);
    }
    ASSERT_TRUE(
        networktest::waitUntil([&] { return !bob.received.isEmpty() && nothingStoredFor(a, bob.address); }, kWaitMs));
    networktest::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(bob.received, QStringList{QStringLiteral("hello")});
    // Nothing waits: the window shows only what Alice's own status leaves to say.
    EXPECT_TRUE(window->txtInfo->isHidden()) << qPrintable(window->txtInfo->text());
    EXPECT_NE(a.statusOf(bob.address), StatusCode::Offline);
}

INSTANTIATE_TEST_SUITE_P(OwnStatus, HeldMessagesForAPlainPeer,
                         ::testing::Values(StatusCode::Online, StatusCode::Offline, StatusCode::Away,
                                           StatusCode::DoNotDisturb, StatusCode::Invisible));

// ---- a contact that restarts, hangs or misses one datagram ---------------------------------

// The texts, each once, in the order of their first arrival.
QStringList distinct(const QStringList &texts)
{
    QStringList once;
    for (const QString &text : texts) {
        if (!once.contains(text))
            once << text;
    }
    return once;
}

// Waits a moment, with the event loop running.
void pause(int milliseconds)
{
    networktest::waitUntil([] { return false; }, milliseconds);
}

// Bob's program is killed and started again while the messages Alice typed meanwhile
// still wait for his answer. His start's probe and request come from a new run that
// never got them: they confirm nothing, and the messages reach that run.
TEST(ContactReachabilityEndToEnd, MessagesToAContactThatRestartsReachItsNewRun)
{
    AliceAndBob pair(QStringLiteral("127.0.21.40"), QStringLiteral("127.0.21.41"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);

    bob.kill();
    typeAndSend(*window, QStringLiteral("one"));
    pause(1000);
    typeAndSend(*window, QStringLiteral("two"));
    pause(1000);
    bob.start();
    ASSERT_TRUE(
        networktest::waitUntil([&] { return bob.received.size() >= 2 && nothingStoredFor(a, bob.address); }, kWaitMs))
        << qPrintable(bob.received.join(u'|'));
    pause(1000);
    EXPECT_EQ(bob.received, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

// Bob's program hangs (stopped) while Alice keeps writing, a message a second: the wait
// for his answer starts with the first probe and is not moved by the later ones, so he
// is shown gone while she writes, and what Alice writes then is held. When he goes
// on, every message reaches him and nothing stays stored.
TEST(ContactReachabilityEndToEnd, AContactThatAnswersNothingIsShownGoneWhileTheUserKeepsWriting)
{
    AliceAndBob pair(QStringLiteral("127.0.21.42"), QStringLiteral("127.0.21.43"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);

    bob.stop();
    QStringList typed;
    bool shownGone = false;
    for (int i = 1; i <= 9; ++i) {
        typed << QStringLiteral("m%1").arg(i);
        typeAndSend(*window, typed.last());
        pause(1000);
        shownGone = shownGone || a.statusOf(bob.address) == StatusCode::Offline;
    }
    ASSERT_TRUE(shownGone) << "never shown gone while the user wrote";
    EXPECT_TRUE(e2etest::shownText(*window).contains(QStringLiteral("Bob has gone offline")));
    EXPECT_TRUE(a.stores.HoldsOfflineMessages(bob.address));

    bob.goOn();
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return distinct(bob.received).size() >= typed.size() && nothingStoredFor(a, bob.address); }, kWaitMs))
        << qPrintable(bob.received.join(u'|'));
    EXPECT_EQ(distinct(bob.received), typed);
}

// Bob heard nothing for a while and was shown gone, then hears again without saying
// so. Alice's next message probes him at once: he answers and asks, and the message
// held for him and the new one reach him within a moment, in order.
TEST(ContactReachabilityEndToEnd, MessagesHeldForAContactShownGoneGoAsSoonAsItAnswers)
{
    AliceAndBob pair(QStringLiteral("127.0.21.44"), QStringLiteral("127.0.21.45"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);

    bob.kill();
    typeAndSend(*window, QStringLiteral("one"));
    ASSERT_TRUE(networktest::waitUntil([&] { return a.statusOf(bob.address) == StatusCode::Offline; }, kWaitMs));
    pause(1000);
    bob.killed = false; // he hears again, and says nothing of it
    typeAndSend(*window, QStringLiteral("two"));
    ASSERT_TRUE(networktest::waitUntil([&] { return bob.received.size() >= 2; }, 3000))
        << qPrintable(bob.received.join(u'|'));
    ASSERT_TRUE(networktest::waitUntil([&] { return nothingStoredFor(a, bob.address); }, 3000));
    pause(500);
    EXPECT_EQ(bob.received, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(a.statusOf(bob.address), StatusCode::Online);
}

// The probe after Alice's message never reaches Bob: he is asked again within the wait,
// answers, and is neither shown gone nor sent the message a second time.
TEST(ContactReachabilityEndToEnd, OneLostProbeNeitherShowsTheContactGoneNorSendsTwice)
{
    AliceAndBob pair(QStringLiteral("127.0.21.46"), QStringLiteral("127.0.21.47"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);

    bob.probesLost = 1;
    typeAndSend(*window, QStringLiteral("one"));
    ASSERT_TRUE(networktest::waitUntil([&] { return nothingStoredFor(a, bob.address); }, kWaitMs));
    pause(int(ContactReachability::kAnswerWait) + 1000);
    EXPECT_EQ(bob.received, QStringList{QStringLiteral("one")});
    EXPECT_EQ(a.statusOf(bob.address), StatusCode::Online);
    EXPECT_FALSE(e2etest::shownText(*window).contains(QStringLiteral("has gone offline")));
    EXPECT_TRUE(window->txtInfo->isHidden()) << qPrintable(window->txtInfo->text());
}

// Bob is invisible: he answers a probe only with his request, and his send queue holds
// it for longer than the wait. Alice holds the message meanwhile; his late request
// shows that it reached him, and he does not get it again.
TEST(ContactReachabilityEndToEnd, AnInvisibleContactsLateRequestConfirmsWhatWasHeldForWantOfIt)
{
    AliceAndBob pair(QStringLiteral("127.0.21.48"), QStringLiteral("127.0.21.49"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);
    bob.goInvisible();
    ASSERT_TRUE(networktest::waitUntil([&] { return a.statusOf(bob.address) == StatusCode::Invisible; }, kWaitMs));

    bob.answerDelayMs = int(ContactReachability::kAnswerWait) + 1500;
    typeAndSend(*window, QStringLiteral("one"));
    ASSERT_TRUE(networktest::waitUntil([&] { return a.stores.HoldsOfflineMessages(bob.address); }, kWaitMs));
    ASSERT_TRUE(networktest::waitUntil([&] { return nothingStoredFor(a, bob.address); }, kWaitMs));
    pause(int(ContactReachability::kAnswerWait) + 2000);
    EXPECT_EQ(bob.received, QStringList{QStringLiteral("one")});
}

// Bob's program is killed and started again invisible, as a copy that follows the
// common datagrams starts: it sends nothing at its start, so Alice's list still shows
// him online, and it answers a probe only by asking for what she holds, 50 ms later.
// Alice's message reaches him at most twice, and then nothing stays stored; her next
// message reaches him once.
TEST(ContactReachabilityEndToEnd, AContactStartedAgainInvisibleGetsAMessageAtMostTwice)
{
    AliceAndBob pair(QStringLiteral("127.0.21.50"), QStringLiteral("127.0.21.51"));
    WindowCopy &a = pair.a;
    PlainPeer &bob = pair.bob;
    frmMessage *window = pair.meetAndOpenWindow();
    ASSERT_NE(window, nullptr);

    bob.kill();
    bob.killed = false; // started again, invisible, and silent
    bob.invisible = true;
    bob.answerDelayMs = 50;
    typeAndSend(*window, QStringLiteral("one"));
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return bob.received.contains(QStringLiteral("one")) && nothingStoredFor(a, bob.address); }, kWaitMs))
        << qPrintable(bob.received.join(u'|'));
    pause(int(ContactReachability::kAnswerWait) + 1000);
    EXPECT_LE(bob.received.count(QStringLiteral("one")), 2) << qPrintable(bob.received.join(u'|'));
    EXPECT_TRUE(nothingStoredFor(a, bob.address));

    typeAndSend(*window, QStringLiteral("two"));
    ASSERT_TRUE(networktest::waitUntil(
        [&] { return bob.received.contains(QStringLiteral("two")) && nothingStoredFor(a, bob.address); }, kWaitMs));
    pause(int(ContactReachability::kAnswerWait) + 1000);
    EXPECT_EQ(bob.received.count(QStringLiteral("two")), 1) << qPrintable(bob.received.join(u'|'));
    EXPECT_TRUE(nothingStoredFor(a, bob.address));
}

} // namespace
