/*
 * Exercises the peer network's timed outgoing queues through a NetworkRig whose transport records
 * each datagram instead of sending it. Each tick of the send-queue or picture-request timer sends
 * at most one datagram. The send queue serves three lanes in a fixed priority: the user's
 * datagrams, then requests that peers caused, then picture fetches. Unique adds keep one pending
 * copy per destination and text, and every add is refused while the sockets are closed. Further
 * cases cover sending one message to many addresses with a version filter and a per-destination
 * enciphered tail, the really-old-version rule, Windows-1252 encoding and name lookup.
 */
#include "ClientVersion.h"
#include "NetworkFakes.h"
#include "mdlCipher.h"

#include <gtest/gtest.h>

using namespace networktest;

namespace {

class SendQueueTest : public ::testing::Test
{
protected:
    // Every fixture test starts with the sockets open and the user online; a test that needs
    // closed sockets stops them itself.
    void SetUp() override { rig.goOnline(); }

    // Returns the transport's record by value, so each comparison sees the datagrams sent up to
    // that moment.
    QList<SentDatagram> sent() const { return rig.transport.sent; }

    NetworkRig rig;
};

TEST_F(SendQueueTest, OneDatagramPerTickInOrderThenTheTimerStops)
{
    // Bundles each queue's add call, tick call, timer and expected timer period in milliseconds,
    // so one body of checks runs against both queues.
    struct Queue {
        const char *name;
        std::function<bool(const QString &, const QString &)> add;
        std::function<void()> tick;
        // A reference to a timer owned by rig.network; it stays valid for as long as the fixture's
        // rig.
        const QTimer &timer;
        int interval;
    };
    // The send queue ticks every 50 ms and the picture-request queue every 500 ms.
    const Queue queues[] = {
        {"send queue", [&](auto &d, auto &t) { return rig.network.AddDelayedWinsockMsg(d, t); },
         [&] { rig.network.tmrDelayedWinsockMsgSender_Timer(); }, rig.network.sendQueueTimer(), 50},
        {"picture-request queue", [&](auto &d, auto &t) { return rig.network.AddDelayedImageRequest(d, t); },
         [&] { rig.network.tmrDelayedImageRequesting_Timer(); }, rig.network.imageRequestTimer(), 500},
    };
    for (const Queue &q : queues) {
        // Without this, the second queue's checks would also see the three datagrams sent by the
        // first queue.
        rig.transport.sent.clear();
        EXPECT_EQ(q.timer.interval(), q.interval) << q.name;
        // A tick on an empty queue stops the timer, which gives each iteration a known starting
        // state.
        q.tick(); // empty: stops the timer
        EXPECT_FALSE(q.timer.isActive()) << q.name;

        EXPECT_TRUE(q.add(QStringLiteral("10.0.0.2"), QStringLiteral("one")));
        EXPECT_TRUE(q.timer.isActive()) << q.name << ": an addition enables the timer";
        EXPECT_TRUE(q.add(QStringLiteral("10.0.0.3"), QStringLiteral("two")));
        EXPECT_TRUE(q.add(QStringLiteral("10.0.0.2"), QStringLiteral("three")));
        EXPECT_TRUE(sent().isEmpty()) << q.name << ": nothing leaves before a tick";

        const QList<SentDatagram> expected = {{"10.0.0.2", "one"}, {"10.0.0.3", "two"}, {"10.0.0.2", "three"}};
        // After tick n exactly the first n entries have left, e.g. after tick 2 {"one", "two"}:
        // one per tick, first in first out, whatever the destination.
        for (qsizetype tick = 1; tick <= 3; ++tick) {
            q.tick();
            EXPECT_EQ(sent(), expected.first(tick)) << q.name << " after tick " << tick;
        }
        // The third tick empties the queue but leaves the timer running. Only the fourth tick,
        // which finds nothing to send, stops it, so the timer stays active one tick longer than
        // anything waits.
        EXPECT_TRUE(q.timer.isActive()) << q.name << ": stops only on a tick that finds the queue empty";
        q.tick();
        EXPECT_FALSE(q.timer.isActive()) << q.name;
        EXPECT_EQ(sent().size(), 3) << q.name;
    }
}

TEST_F(SendQueueTest, RefusedSendStillLeavesTheQueue)
{
    rig.transport.refusedHosts = {QStringLiteral("10.0.0.9")};
    QList<bool> reports;
    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.9"), QStringLiteral("lost"),
                                     [&](bool sent) { reports << sent; });
    rig.network.AddDelayedWinsockMsg(QStringLiteral("not an address"), QStringLiteral("lost too"),
                                     [&](bool sent) { reports << sent; });
    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("kept moving"),
                                     [&](bool sent) { reports << sent; });
    // Three ticks then drain all three entries: two refused sends and one accepted send.
    rig.transport.refusedHosts << QStringLiteral("not an address");

    for (int tick = 0; tick < 3; ++tick)
        rig.network.tmrDelayedWinsockMsgSender_Timer();
    EXPECT_EQ(sent(), (QList<SentDatagram>{{"10.0.0.2", "kept moving"}}));
    EXPECT_EQ(rig.network.sendQueue().Count(), 0);
    // Each entry's report receives whether the transport accepted it, in queue order. The entry
    // leaves the queue either way, so a refused send is never retried.
    EXPECT_EQ(reports, (QList<bool>{false, false, true}));
}

TEST_F(SendQueueTest, QueuesRefuseWhileTheSocketsAreClosed)
{
    // Once the sockets are stopped, all four add variants return false and none of the three
    // queues grows.
    rig.network.StopWinsockControls();
    EXPECT_FALSE(rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("x")));
    EXPECT_FALSE(rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("x")));
    EXPECT_FALSE(rig.network.AddDelayedImageRequest(QStringLiteral("10.0.0.2"), QStringLiteral("x")));
    EXPECT_FALSE(rig.network.AddDelayedFetchRequest(QStringLiteral("10.0.0.2"), QStringLiteral("x")));
    EXPECT_EQ(rig.network.sendQueue().Count(), 0);
    EXPECT_EQ(rig.network.fetchQueue().Count(), 0);
    EXPECT_EQ(rig.network.imageRequestQueue().Count(), 0);

    rig.network.StartWinsockControls();
    // Even with the sockets open, an empty destination is refused.
    EXPECT_FALSE(rig.network.AddDelayedWinsockMsg(QString(), QStringLiteral("x"))) << "no destination";
    EXPECT_TRUE(rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("x")));
}

TEST_F(SendQueueTest, UniqueAddKeepsOnePendingCopyPerDestination)
{
    const QString offmg = QStringLiteral("OFFMG?10.0.0.1~!@~");
    EXPECT_TRUE(rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.0.0.2"), offmg));
    // The duplicate add still returns true although nothing is queued. True means the add was not
    // refused, not that an entry was added, as the three-entry list shows.
    EXPECT_TRUE(rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.0.0.2"), offmg));
    EXPECT_TRUE(rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.0.0.3"), offmg));
    // The comparison is case-sensitive: the lower-cased text counts as a different datagram and is
    // queued.
    EXPECT_TRUE(rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.0.0.2"), offmg.toLower()));
    // queuedTexts yields "destination text" for each pending entry in queue order.
    EXPECT_EQ(rig.queuedTexts(),
              (QStringList{"10.0.0.2 " + offmg, "10.0.0.3 " + offmg, "10.0.0.2 " + offmg.toLower()}));

    // Once sent, the same datagram may be queued again.
    rig.network.tmrDelayedWinsockMsgSender_Timer();
    EXPECT_TRUE(rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.0.0.2"), offmg));
    EXPECT_EQ(rig.network.sendQueue().Count(), 3);
}

TEST_F(SendQueueTest, ToMultipleSkipsBlanksAndUnknownAndScramblesEachTail)
{
    // The empty item between the commas and "unknown" queue nothing. Each real address gets the
    // message followed by the tail enciphered with that address as key.
    rig.network.SendWinsockMessageToMultiple(QStringLiteral("10.0.0.2,,unknown,10.0.0.3"),
                                             QStringLiteral("FILES?me~!@~"), QStringLiteral("emotes\\smile.gif"),
                                             PeerNetwork::AllVersions);
    const QString tail = QStringLiteral("emotes\\smile.gif");
    EXPECT_EQ(rig.queuedTexts(),
              (QStringList{"10.0.0.2 FILES?me~!@~" + mdlCipher::EncryptText(QStringLiteral("10.0.0.2"), tail),
                           "10.0.0.3 FILES?me~!@~" + mdlCipher::EncryptText(QStringLiteral("10.0.0.3"), tail)}));
    // The tail's ciphertext depends on the destination, so the same tail differs for each address.
    EXPECT_NE(mdlCipher::EncryptText(QStringLiteral("10.0.0.2"), tail),
              mdlCipher::EncryptText(QStringLiteral("10.0.0.3"), tail));

    // An empty list queues nothing. The second call has no tail, so its message is queued
    // unchanged, and filter 7 is not one of the named filters, so it takes every address.
    rig.network.SendWinsockMessageToMultiple(QString(), QStringLiteral("X"), QString(), PeerNetwork::AllVersions);
    rig.network.SendWinsockMessageToMultiple(QStringLiteral("10.0.0.4"), QStringLiteral("NOTAIL"), QString(), 7);
    // mid(2) skips the two entries from the first call; nothing was ticked out in between.
    EXPECT_EQ(rig.queuedTexts().mid(2), QStringList{"10.0.0.4 NOTAIL"})
        << "an empty list queues nothing; without tail the message goes as it is; any other filter takes all";
}

TEST_F(SendQueueTest, ToMultipleFiltersByPeerVersion)
{
    rig.addContact(QStringLiteral("10.0.0.2"), StatusCode::Online, QStringLiteral("1.0.500"));
    rig.addContact(QStringLiteral("10.0.0.3"), StatusCode::Online, QStringLiteral("1.0.1032"));
    rig.addContact(QStringLiteral("10.0.0.4"), StatusCode::Online, QStringLiteral("1.x.200"));
    rig.addContact(QStringLiteral("10.0.0.5"), StatusCode::Online, QString());
    const QString list = QStringLiteral("10.0.0.2,10.0.0.3,10.0.0.4,10.0.0.5,10.0.0.6");

    struct Case {
        int filter;
        QStringList destinations;
    };
    const Case cases[] = {
        {PeerNetwork::ReallyOldVersionsOnly, {"10.0.0.2"}},
        // Malformed and missing versions and an address that is no contact are not
        // really old; their datagrams are still queued.
        {PeerNetwork::NewerVersionsOnly, {"10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"}},
        {PeerNetwork::AllVersions, {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"}},
    };
    for (const Case &c : cases) {
        // Each tick removes one entry, so this loop drains the queue and each case sees only the
        // entries it queued itself.
        while (rig.network.sendQueue().Count() > 0)
            rig.network.tmrDelayedWinsockMsgSender_Timer();
        rig.network.SendWinsockMessageToMultiple(list, QStringLiteral("X"), QString(), c.filter);
        QStringList destinations;
        for (const auto &entry : rig.network.sendQueue())
            destinations << entry->DestinationIp;
        EXPECT_EQ(destinations, c.destinations) << "filter " << c.filter;
    }
}

TEST(IsReallyOldVersion, RevisionOneTo558IsOldAndAnythingUnreadableIsNot)
{
    const struct {
        const char *version;
        bool old;
    } cases[] = {
        {"1.0.1", true},      {"1.0.558", true}, {"2.5.300", true},   {"1.0.559", false}, {"1.0.0", false},
        {"1.0.1032", false},  {"0.0.0", false},  {"", false},         {"1.0", false},     {"a.b.100", false},
        {"1.0.70000", false}, {"1.0.-5", false}, {"1.0.100.7", true}, {"1.0.x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsReallyOldVersion(QString::fromLatin1(c.version)), c.old) << c.version;
}

// SendQueuedDatagramsNow sends every pending send-queue entry at once, in order, and calls their
// reports. The picture-request queue is a separate queue and stays untouched.
TEST_F(SendQueueTest, SendingNowEmptiesTheSendQueueInOrder)
{
    QList<bool> reports;
    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("a"), [&](bool s) { reports << s; });
    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.3"), QStringLiteral("b"));
    rig.network.AddDelayedImageRequest(QStringLiteral("10.0.0.4"), QStringLiteral("picture"));
    rig.network.SendQueuedDatagramsNow();
    EXPECT_EQ(sent(), (QList<SentDatagram>{{"10.0.0.2", "a"}, {"10.0.0.3", "b"}}));
    EXPECT_EQ(rig.network.sendQueue().Count(), 0);
    EXPECT_EQ(rig.network.imageRequestQueue().Count(), 1) << "picture requests are not part of it";
    EXPECT_EQ(reports, QList<bool>{true});
}

// Work a peer caused (fetching the pictures it names) waits in a second lane of the
// send queue, which a tick serves only when none of the user's own datagrams waits:
// those leave 50 ms apart in their order, however many fetches are queued, and the
// fetches follow in theirs.
TEST_F(SendQueueTest, TheUsersDatagramsGoBeforeFetches)
{
    // Fetches share the send queue's timer, so this one timer drives all three lanes.
    const QTimer &timer = rig.network.sendQueueTimer();
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(rig.network.AddDelayedFetchRequest(QStringLiteral("10.0.0.9"), QStringLiteral("fetch %1").arg(i)));
    EXPECT_TRUE(timer.isActive()) << "a fetch enables the timer";
    // With no user datagram waiting, the first tick serves the fetch lane.
    rig.network.tmrDelayedWinsockMsgSender_Timer();
    EXPECT_EQ(sent(), (QList<SentDatagram>{{"10.0.0.9", "fetch 0"}}));

    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("one"));
    rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.0.0.3"), QStringLiteral("two"));
    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("three"));
    // Four ticks: the three user datagrams in their order, then the fetch lane again once the user
    // lane is empty.
    for (int tick = 0; tick < 4; ++tick)
        rig.network.tmrDelayedWinsockMsgSender_Timer();
    EXPECT_EQ(sent(),
              (QList<SentDatagram>{{"10.0.0.9", "fetch 0"},
                                   {"10.0.0.2", "one"},
                                   {"10.0.0.3", "two"},
                                   {"10.0.0.2", "three"},
                                   {"10.0.0.9", "fetch 1"}}));

    // The 1000-tick cap ends the loop if the timer never stops.
    int ticks = 0;
    while (timer.isActive() && ticks < 1000) {
        rig.network.tmrDelayedWinsockMsgSender_Timer();
        ++ticks;
    }
    // 98 fetches remain after the first five datagrams, one per tick, plus the final empty tick:
    // 98 + 1 = 99, and 5 + 98 = 103 datagrams in all.
    EXPECT_EQ(ticks, 99) << "one datagram a tick, and a last tick that finds both lanes empty";
    ASSERT_EQ(sent().size(), 103);
    EXPECT_EQ(sent().last(), (SentDatagram{"10.0.0.9", "fetch 99"}));
    EXPECT_EQ(rig.network.fetchQueue().Count(), 0);
}

// The request that follows a peer's probe ("OFFMG?") is work that peer caused: from a
// flood of probes from many addresses the requests wait in a lane of their own, so a
// message the user writes afterwards leaves at the next tick, not behind tens of
// thousands of them; the requests go before the fetches. A copy of a request in any
// lane keeps a second one out, whichever adds it.
TEST_F(SendQueueTest, RequestsThatPeersCausedWaitBehindTheUsersDatagrams)
{
    // The text of a probe follow-up that every prober's request carries.
    const QString offmg = QStringLiteral("OFFMG?10.0.0.1~!@~");
    const int kProbers = 33000;
    for (int i = 0; i < kProbers; ++i)
        EXPECT_TRUE(rig.network.AddUniqueDelayedRequest(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250), offmg));
    EXPECT_TRUE(rig.network.AddUniqueDelayedRequest(QStringLiteral("10.1.0.0"), offmg));
    // The copy already waiting in the request lane also keeps the user-lane unique add out, so the
    // send queue stays empty.
    EXPECT_TRUE(rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.1.0.1"), offmg));
    EXPECT_EQ(rig.network.requestQueue().Count(), kProbers) << "one request per prober";
    EXPECT_EQ(rig.network.sendQueue().Count(), 0);

    rig.network.AddDelayedFetchRequest(QStringLiteral("10.0.0.9"), QStringLiteral("fetch"));
    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("MESSG!hello"));
    // The user's message leaves on the very next tick, ahead of 33000 requests and the fetch.
    rig.network.tmrDelayedWinsockMsgSender_Timer();
    EXPECT_EQ(sent(), (QList<SentDatagram>{{"10.0.0.2", "MESSG!hello"}}));

    // Once a request has left, the same one may be queued again, behind the others.
    rig.network.tmrDelayedWinsockMsgSender_Timer();
    EXPECT_EQ(sent().last(), (SentDatagram{"10.1.0.0", offmg}));
    // The re-added request goes to the end of the request lane, which brings the count back to
    // kProbers.
    EXPECT_TRUE(rig.network.AddUniqueDelayedRequest(QStringLiteral("10.1.0.0"), offmg));
    EXPECT_EQ(rig.network.requestQueue().Count(), kProbers);
    // queuedTexts lists the request lane before the fetch lane, so the re-added request sits at
    // index kProbers - 1 and the fetch is last.
    EXPECT_EQ(rig.queuedTexts().at(kProbers - 1), "10.1.0.0 " + offmg);
    EXPECT_EQ(rig.queuedTexts().last(), QStringLiteral("10.0.0.9 fetch"));
    // Going offline drops the requests and the fetches, and with them the record of them.
    rig.network.SendQueuedDatagramsNow();
    // Emptying the request lane also cleared the record of its texts, so the next unique add of
    // that text enters the send queue.
    EXPECT_EQ(rig.network.requestQueue().Count(), 0);
    EXPECT_TRUE(rig.network.AddUniqueDelayedWinsockMsg(QStringLiteral("10.1.0.1"), offmg));
    EXPECT_EQ(rig.network.sendQueue().Count(), 1);
}

// A fetch whose picture has arrived meanwhile is dropped when its turn comes, without
// taking the tick; at exit and when going offline the user's datagrams are sent and
// the fetches dropped. Either way the fetch's report learns that it was not sent.
TEST_F(SendQueueTest, FetchesNoLongerWantedAreDroppedUnsent)
{
    QStringList reports;
    // Queues a fetch whose wanted-check answers the fixed value and whose report appends "sent" or
    // "not" to the text.
    const auto fetch = [&](const QString &text, bool wanted) {
        rig.network.AddDelayedFetchRequest(
            QStringLiteral("10.0.0.9"), text,
            [&reports, text](bool sent) { reports << text + (sent ? " sent" : " not"); }, [wanted] { return wanted; });
    };
    fetch(QStringLiteral("arrived"), false);
    fetch(QStringLiteral("wanted"), true);
    fetch(QStringLiteral("later"), true);
    // A single tick drops "arrived" unsent and still sends "wanted"; "later" keeps waiting.
    rig.network.tmrDelayedWinsockMsgSender_Timer();
    EXPECT_EQ(sent(), (QList<SentDatagram>{{"10.0.0.9", "wanted"}}));
    EXPECT_EQ(reports, (QStringList{"arrived not", "wanted sent"}));

    rig.network.AddDelayedWinsockMsg(QStringLiteral("10.0.0.2"), QStringLiteral("mine"));
    // Sends the user's "mine" and drops the remaining fetch, reporting it as not sent.
    rig.network.SendQueuedDatagramsNow();
    EXPECT_EQ(sent().last(), (SentDatagram{"10.0.0.2", "mine"}));
    // Only "wanted" and "mine" were ever sent.
    EXPECT_EQ(sent().size(), 2);
    EXPECT_EQ(reports.last(), QStringLiteral("later not"));
    EXPECT_EQ(rig.network.fetchQueue().Count(), 0);
}

TEST_F(SendQueueTest, SendsTextAsWindows1252)
{
    // Text is converted to Windows-1252: the euro sign becomes 0x80, é becomes 0xE9, and a
    // character the code page lacks becomes '?'.
    EXPECT_TRUE(
        rig.network.SendWinsockData(QStringLiteral("10.0.0.2"), QString::fromUtf8("MESSG!\u20ac \u00e9 \u4e2d")));
    EXPECT_EQ(rig.transport.sentBytes.last(), QByteArray("MESSG!\x80 \xe9 ?"));
    // The length is given explicitly because the literal contains a NUL byte, which would
    // otherwise end it.
    const QByteArray raw("IMAGE!x~!@~\x00\x01", 13);
    // Bytes passed as a QByteArray go out unchanged, NUL included.
    EXPECT_TRUE(rig.network.SendWinsockData(QStringLiteral("10.0.0.2"), raw));
    EXPECT_EQ(rig.transport.sentBytes.last(), raw);
}

TEST_F(SendQueueTest, NamesFromAddresses)
{
    auto named = rig.addContact(QStringLiteral("10.0.0.2"), StatusCode::Online);
    named->LocalUserName = QStringLiteral("Bobby");
    rig.addContact(QStringLiteral("10.0.0.3"), StatusCode::Offline);
    // The rig's own address maps to "Me", a contact's LocalUserName is used when set, a contact
    // without one maps to "user " plus its address, and an address that is no contact yields an
    // empty string.
    EXPECT_EQ(rig.network.GetNameFromIP(rig.transport.address), QStringLiteral("Me"));
    EXPECT_EQ(rig.network.GetNameFromIP(QStringLiteral("10.0.0.2")), QStringLiteral("Bobby"));
    EXPECT_EQ(rig.network.GetNameFromIP(QStringLiteral("10.0.0.3")), QStringLiteral("user 10.0.0.3"));
    EXPECT_EQ(rig.network.GetNameFromIP(QStringLiteral("10.0.0.4")), QString());
}

} // namespace
