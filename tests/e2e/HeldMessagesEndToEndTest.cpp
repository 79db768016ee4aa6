#include "WindowCopy.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using e2etest::typeAndSend;
using e2etest::WindowCopy;

namespace {

constexpr int kWaitMs = 10000;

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
    ASSERT_TRUE(networktest::waitUntil([&] { return a.statusOf(pair.addressB) == StatusCode::Offline; }, kWaitMs))
        << r.name;

    frmMessage *window = a.windows.SendMessageToUser(pair.addressB, false, QString());
    ASSERT_NE(window, nullptr);
    typeAndSend(*window, QStringLiteral("held one"));

    r.comeBack(pair);
    ASSERT_TRUE(networktest::waitUntil(
        [&] {
            const qint32 mode = a.statusOf(pair.addressB);
            return mode != StatusCode::Offline && mode != -1;
        },
        kWaitMs))
        << r.name;
    typeAndSend(*window, QStringLiteral("newer"));

    ASSERT_TRUE(networktest::waitUntil([&] { return b.waitingTexts().size() >= 2; }, kWaitMs))
        << r.name << ": " << qPrintable(b.waitingTexts().join(u'|'));
    // Nothing arrives twice, however the two copies' requests cross.
    networktest::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(b.waitingTexts(), (QStringList{QStringLiteral("held one"), QStringLiteral("newer")})) << r.name;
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
    {"OfflineWhileAsleepThenBack", "127.0.0.84", "127.0.0.85",
     [](e2etest::CopyPair &pair) {
         ASSERT_TRUE(pair.meet(kWaitMs));
         settle(pair);
         pair.b.presence.SetMyStatus(StatusCode::Offline, false);
     },
     [](e2etest::CopyPair &pair) { pair.b.presence.SetMyStatus(StatusCode::Online, false); }},
};

INSTANTIATE_TEST_SUITE_P(Returns, HeldMessagesEndToEnd, ::testing::ValuesIn(kReturns));

} // namespace
