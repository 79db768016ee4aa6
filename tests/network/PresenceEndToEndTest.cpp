#include "ContactListSync.h"
#include "LoopbackCopy.h"
#include "PresenceExchange.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

// A copy with presence and contact-list comparison.
struct Copy : LoopbackCopy {
    RecordingMessageStore messageStore;
    PresenceExchange presence{network, messageWindows, messageStore};
    ContactListSync sync{network, presence};

    using LoopbackCopy::LoopbackCopy;

    qint32 statusOf(const QString &address) const
    {
        const colUsers::Pointer user = network.userCollection().Item(address);
        return user ? user->ActiveMode : -1;
    }
};

// b starts first and probes nobody yet; a's start probes b, which answers. True once
// each lists the other as online.
bool startAndMeet(Copy &a, Copy &b)
{
    b.presence.SetMyStatus(StatusCode::Online, false);
    a.presence.SetMyStatus(StatusCode::Online, false);
    const QString addressA = a.settings.LastKnownLocalIP;
    const QString addressB = b.settings.LastKnownLocalIP;
    return QTest::qWaitFor(
        [&] { return a.statusOf(addressB) == StatusCode::Online && b.statusOf(addressA) == StatusCode::Online; },
        10000);
}

TEST(PresenceEndToEnd, TwoCopiesSeeEachOtherComeAndGo)
{
    const QString addressA = QStringLiteral("127.0.0.22");
    const QString addressB = QStringLiteral("127.0.0.23");
    Copy a(addressA, addressB, QStringLiteral("Alice"));
    Copy b(addressB, addressA, QStringLiteral("Bob"));

    ASSERT_TRUE(startAndMeet(a, b));
    ASSERT_TRUE(a.transport.isDatagramSocketOpen());
    ASSERT_TRUE(b.transport.isDatagramSocketOpen());
    EXPECT_EQ(a.network.userCollection().Item(addressB)->Username, QStringLiteral("Bob"));
    EXPECT_EQ(b.network.userCollection().Item(addressA)->Username, QStringLiteral("Alice"));
    EXPECT_EQ(b.network.userCollection().Item(addressA)->ClientVersion, QStringLiteral("0.0.0"));
    // b answered the probe and asked a for the messages a keeps for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.messageStore.calls.isEmpty(); }, 10000));
    EXPECT_EQ(a.messageStore.calls.first(), QStringLiteral("SendUserTheirOfflineMessages 127.0.0.23"));

    b.presence.SetMyStatus(StatusCode::Away, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.statusOf(addressB) == StatusCode::Away; }, 10000));

    a.presence.cmdStatusOffline_Click();
    EXPECT_FALSE(a.transport.isDatagramSocketOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.statusOf(addressA) == StatusCode::Offline; }, 10000));
    EXPECT_TRUE(b.mainWindow.sounds.contains(QStringLiteral("offline.wav")));
}

// A copy that goes invisible and then offline is shown gone once in its contact's
// window, though both changes tell the contact "DYING!".
TEST(PresenceEndToEnd, ACopyGoingInvisibleThenOfflineIsShownGoneOnce)
{
    const QString addressA = QStringLiteral("127.0.15.1");
    const QString addressB = QStringLiteral("127.0.15.2");
    Copy a(addressA, addressB, QStringLiteral("Alice"));
    Copy b(addressB, addressA, QStringLiteral("Bob"));
    ASSERT_TRUE(startAndMeet(a, b));

    a.presence.cmdStatusInvisible_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.statusOf(addressA) == StatusCode::Invisible; }, 10000));
    a.presence.cmdStatusOffline_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.statusOf(addressA) == StatusCode::Offline; }, 10000));
    EXPECT_EQ(b.messageWindows.notices, QStringList{"127.0.15.1|Alice|Alice has gone offline"});
}

} // namespace
