/*
 * Tests the contact-list comparison between presence copies: a requester sends NWUS2?, and the
 * peer answers NWUS2! with a checksum of its online list and a count. When the lists may differ,
 * the requester walks the peer's list position by position with GTUS2? and probes each unknown
 * address it is given with ALIVE?. Each rig records what its transport sends as "host text" and
 * takes incoming text through `arrive`; queued messages leave through `drainSendQueue` or the
 * delayed-sender timer. `now` is moved forward by hand to push answers past kAnswerWindow or walks
 * past kWalkQuiet. TwoCopies joins two rigs so a whole exchange can be checked line by line.
 */
#include "PresenceRig.h"

#include <gtest/gtest.h>

using namespace networktest;

namespace {

const QString kR = QStringLiteral("10.0.0.1"); // the requester (every rig's own address by default)
const QString kS = QStringLiteral("10.0.0.2"); // the responder

// Gives every address the same mode, so a test can build the collection whose checksum a peer
// would report.
colUsers onlineUsers(const QStringList &addresses, qint32 mode = StatusCode::Online)
{
    colUsers users;
    for (const QString &address : addresses)
        users.Add(address)->ActiveMode = mode;
    return users;
}

TEST(ContactListChecksum, CrcOfTheSortedOnlineListAsUtf16)
{
    EXPECT_EQ(ContactListSync::ContactListChecksum(onlineUsers({"10.0.0.9", "10.0.0.10"}), kR, kS), -234051734);
    // An empty collection gives 0, the same value an empty AddressListChecksum starts at.
    EXPECT_EQ(ContactListSync::ContactListChecksum(colUsers(), kR, kS), 0);

    // Offline and invisible contacts and the two peers themselves do not count.
    colUsers users = onlineUsers({"10.0.0.10", kR, kS, "10.0.0.9"});
    users.Add(QStringLiteral("10.0.0.7"))->ActiveMode = StatusCode::Offline;
    users.Add(QStringLiteral("10.0.0.8"))->ActiveMode = StatusCode::Invisible;
    users.Add(QStringLiteral("10.0.0.6"))->ActiveMode = StatusCode::DoNotDisturb;
    // Both peer addresses are left out, so swapping the requester and responder arguments on the
    // right-hand side gives the same checksum.
    EXPECT_EQ(ContactListSync::ContactListChecksum(users, kR, kS),
              ContactListSync::ContactListChecksum(onlineUsers({"10.0.0.9", "10.0.0.6", "10.0.0.10"}), kS, kR));
    // A list holding only the two peers counts as empty and gives 0.
    EXPECT_EQ(ContactListSync::ContactListChecksum(onlineUsers({kR, kS}), kR, kS), 0);
}

// Kept up to date address by address, the checksum is that of the joined sorted list,
// whatever the order of adding; so is each checksum of the list less one address.
TEST(ContactListChecksum, KeptUpToDateAsAddressesAreAdded)
{
    const QStringList addresses = {"10.0.0.9", "10.0.0.10", "192.168.1.1", "10.0.0.100", "10.0.0.11", "9.9.9.9"};
    const auto joined = [](QStringList list) {
        list.sort();
        // Every address is followed by a comma, the last one too, so {"b","a"} becomes "a,b,"; an
        // empty list gives an empty string.
        return list.isEmpty() ? QString() : list.join(QLatin1Char(',')) + QLatin1Char(',');
    };
    AddressListChecksum list;
    EXPECT_EQ(list.checksum(), 0);
    QStringList added;
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        // insert reports true only for a new address; the duplicate insert must report false and
        // leave the checksum as it was, which the next checks confirm.
        EXPECT_TRUE(list.insert(address));
        EXPECT_FALSE(list.insert(address));
        added << address;
        EXPECT_EQ(list.checksum(), AddressListChecksum::of(joined(added)));
        // The incremental checksum must match a full recomputation from an online collection of
        // the same addresses, so both paths agree on order and format.
        EXPECT_EQ(list.checksum(), ContactListSync::ContactListChecksum(onlineUsers(added), kR, kS));
    }
    QStringList sorted = addresses;
    sorted.sort();
    // One entry per address, in sorted order: entry i is the checksum of the list without
    // sorted[i], so entry 0 omits 10.0.0.10.
    const QList<qint32> lessOne = list.checksumsLessOne();
    ASSERT_EQ(lessOne.size(), sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        QStringList without = sorted;
        without.removeAt(i);
        EXPECT_EQ(lessOne.at(i), AddressListChecksum::of(joined(without))) << i;
    }
}

// Two copies on recording transports, joined: what one sends to the other arrives there;
// everything else is kept as sent elsewhere. Queues are drained tick by tick.
struct TwoCopies {
    // r is the requester at kR and s the responder at kS.
    PresenceRig r;
    PresenceRig s;
    QStringList conversation; // "<from> -> <to>: <text>"

    // Each rig gets its address before it goes online.
    TwoCopies()
    {
        r.transport.address = kR;
        s.transport.address = kS;
        for (PresenceRig *rig : {&r, &s})
            rig->goOnline();
    }

    // Moves datagrams until both sides are quiet.
    void run()
    {
        // The round limit keeps a pair that never settles from looping forever; reaching it
        // records a failure below.
        for (int round = 0; round < 1000; ++round) {
            bool moved = false;
            for (auto [from, to] : {std::pair{&r, &s}, std::pair{&s, &r}}) {
                // Queued messages leave only when the delayed-sender timer fires, so it is fired
                // whenever a queue holds something.
                if (from->network.sendQueue().Count() > 0) {
                    from->network.tmrDelayedWinsockMsgSender_Timer();
                    moved = true;
                }
                // Taking the list and leaving it empty means each datagram is logged and delivered
                // once; datagrams for third parties, such as probes, are only logged.
                const QList<SentDatagram> sent = std::exchange(from->transport.sent, {});
                for (const SentDatagram &d : sent) {
                    conversation << from->transport.address + QLatin1String(" -> ") + d.host + QLatin1String(": ")
                            + d.text;
                    if (d.host == to->transport.address)
                        to->transport.arrive(from->transport.address, d.text);
                    moved = true;
                }
            }
            // A round in which neither queue fired and nothing was sent means both copies are
            // quiet.
            if (!moved)
                return;
        }
        ADD_FAILURE() << "the copies never went quiet";
    }
};

TEST(ContactListSync, WalksTheResponderAndProbesWhatItDoesNotKnow)
{
    // The responder knows the requester, X and Z online and W offline; the requester
    // knows the responder and X and Y online.
    TwoCopies copies;
    for (const char *address : {"10.0.0.1", "10.0.0.3", "10.0.0.5"})
        copies.s.addContact(QString::fromLatin1(address), StatusCode::Online);
    copies.s.addContact(QStringLiteral("10.0.0.6"), StatusCode::Offline);
    for (const char *address : {"10.0.0.2", "10.0.0.3", "10.0.0.4"})
        copies.r.addContact(QString::fromLatin1(address), StatusCode::Online);
    const qint32 responderSum = ContactListSync::ContactListChecksum(copies.s.network.userCollection(), kR, kS);

    copies.r.sync.SendContactListComparisons();
    copies.run();
    const QString sum = QString::number(responderSum);
    // The first GTUS2? carries a trailing 1 and echoes it in the answer; later requests end at the
    // position, and their answers end with an empty field.
    EXPECT_EQ(
        copies.conversation,
        (QStringList{
            "10.0.0.1 -> 10.0.0.2: NWUS2?10.0.0.1~!@~",
            // The whole collection's size, the offline W included.
            "10.0.0.2 -> 10.0.0.1: NWUS2!10.0.0.2~!@~" + sum + "~!@~4", "10.0.0.1 -> 10.0.0.3: NWUS2?10.0.0.1~!@~",
            "10.0.0.1 -> 10.0.0.4: NWUS2?10.0.0.1~!@~", "10.0.0.1 -> 10.0.0.2: GTUS2?10.0.0.1~!@~4~!@~0~!@~1",
            "10.0.0.2 -> 10.0.0.1: GTUS2!10.0.0.2~!@~4~!@~0~!@~10.0.0.1~!@~1",
            "10.0.0.1 -> 10.0.0.2: GTUS2?10.0.0.1~!@~4~!@~1",
            "10.0.0.2 -> 10.0.0.1: GTUS2!10.0.0.2~!@~4~!@~1~!@~10.0.0.3~!@~",
            "10.0.0.1 -> 10.0.0.2: GTUS2?10.0.0.1~!@~4~!@~2",
            "10.0.0.2 -> 10.0.0.1: GTUS2!10.0.0.2~!@~4~!@~2~!@~10.0.0.5~!@~",
            "10.0.0.1 -> 10.0.0.5: ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~0",
            // X and Z give the checksum the responder answered: its whole list
            // has been seen, and position 3 is not asked for.
        }));
    // With the walk finished, no other peer's list is queued for walking.
    EXPECT_TRUE(copies.r.sync.waitingWalks().isEmpty());
}

// The walk ends with the responder's list as it was when it answered: addresses it
// learned later are left to the next comparison.
TEST(ContactListSync, AWalkEndsOnceTheAnsweredListHasBeenSeen)
{
    TwoCopies copies;
    for (const char *address : {"10.0.0.1", "10.0.0.5", "10.0.0.3"})
        copies.s.addContact(QString::fromLatin1(address), StatusCode::Online);
    copies.r.addContact(kS, StatusCode::Online);
    copies.r.addContact(QStringLiteral("10.0.0.4"), StatusCode::Online);

    // The comparisons are queued; the timer below sends them, and they reach the responder before
    // it learns of more contacts.
    copies.r.sync.SendContactListComparisons();
    // The comparison is answered, then the responder learns of two more.
    copies.r.network.tmrDelayedWinsockMsgSender_Timer();
    for (const SentDatagram &d : std::exchange(copies.r.transport.sent, {}))
        copies.s.transport.arrive(kR, d.text);
    copies.s.addContact(QStringLiteral("10.0.0.7"), StatusCode::Online);
    copies.s.addContact(QStringLiteral("10.0.0.8"), StatusCode::Online);
    // The responder's answer is delivered by hand before the rest of the exchange runs.
    for (const SentDatagram &d : std::exchange(copies.s.transport.sent, {}))
        copies.r.transport.arrive(kS, d.text);
    copies.run();

    const QStringList asked = copies.conversation.filter(QStringLiteral("GTUS2?"));
    EXPECT_EQ(asked.size(), 3) << asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(copies.conversation.filter(QStringLiteral("ALIVE?")),
              (QStringList{"10.0.0.1 -> 10.0.0.5: ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~0",
                           "10.0.0.1 -> 10.0.0.3: ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~0"}));
}

TEST(ContactListSync, EqualListsExchangeOnlyTheComparison)
{
    TwoCopies copies;
    for (PresenceRig *rig : {&copies.r, &copies.s}) {
        rig->addContact(QStringLiteral("10.0.0.7"), StatusCode::Online);
        rig->addContact(QStringLiteral("10.0.0.8"), StatusCode::Away);
    }
    // Each copy also knows the other, and the checksum leaves both peers out.
    copies.r.addContact(kS, StatusCode::Online);
    copies.s.addContact(kR, StatusCode::Online);
    // The responder's invisible contact does not count, so the two checksums still match.
    copies.s.addContact(QStringLiteral("10.0.0.9"), StatusCode::Invisible);

    copies.r.sync.SendContactListComparisons();
    copies.run();
    // Only the comparison and its answer involve the responder: equal checksums start no GTUS2?
    // walk.
    QStringList withResponder = copies.conversation.filter(QStringLiteral("10.0.0.2"));
    EXPECT_EQ(withResponder.size(), 2);
    EXPECT_TRUE(withResponder.at(0).contains(QLatin1String("NWUS2?")));
    EXPECT_TRUE(withResponder.at(1).contains(QLatin1String("NWUS2!")));
}

TEST(ContactListSync, ARequestIsAnsweredForOnlinePositionsOnly)
{
    PresenceRig rig;
    rig.goOnline();
    rig.addContact(QStringLiteral("10.0.0.7"), StatusCode::Offline);
    rig.addContact(QStringLiteral("10.0.0.8"), StatusCode::Online);
    rig.addContact(QStringLiteral("10.0.0.9"), StatusCode::DoNotDisturb);
    // Each case is a request from kS and the exact texts expected in reply.
    const struct {
        const char *request;
        QStringList answer;
    } cases[] = {
        {"GTUS2?10.0.0.2~!@~3~!@~0~!@~1", {"10.0.0.2 GTUS2!10.0.0.1~!@~3~!@~0~!@~10.0.0.8~!@~1"}},
        {"GTUS2?10.0.0.2~!@~3~!@~1", {"10.0.0.2 GTUS2!10.0.0.1~!@~3~!@~1~!@~10.0.0.9~!@~"}},
        {"GTUS2?10.0.0.2~!@~3~!@~2", {}}, // the online count: unanswered
        {"GTUS2?10.0.0.2~!@~3~!@~-1", {}},
        {"GTUS2?10.0.0.2~!@~x~!@~y", {"10.0.0.2 GTUS2!10.0.0.1~!@~0~!@~0~!@~10.0.0.8~!@~"}},
        {"NWUS2?10.0.0.2~!@~",
         {"10.0.0.2 NWUS2!10.0.0.1~!@~"
          + QString::number(ContactListSync::ContactListChecksum(rig.network.userCollection(), kS, kR))
          + "~!@~3"}}, // Count

    };
    // Each answer goes out at once; the queue check confirms nothing waits for the delayed sender.
    for (const auto &c : cases) {
        // Clearing before each case keeps only that request's answer.
        rig.transport.sent.clear();
        rig.transport.arrive(kS, QString::fromLatin1(c.request));
        // A GTUS2! answer echoes the requested total, 3 here, and not the copy's own online count
        // of 2; position 2 equals that count and gets no answer, nor does -1. The "x" and "y"
        // fields read as 0. The NWUS2 answer takes its checksum with kS first, as kS asks here,
        // and counts all three contacts, offline ones too.
        EXPECT_EQ(rig.sentTexts(), c.answer) << c.request;
        EXPECT_EQ(rig.network.sendQueue().Count(), 0) << c.request;
    }
}

// A copy that has asked the responder for its list and now reads the answers.
class WalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.goOnline();
        rig.addContact(kS, StatusCode::Online);
        rig.addContact(QStringLiteral("10.0.0.7"), StatusCode::Offline);
        rig.sync.SendContactListComparisons();
        rig.drainSendQueue();
        rig.clearRecords();
    }

    // Answers the pending comparison from kS with a fixed checksum and the given count, then sends
    // whatever that queued.
    void answerComparison(const QString &count)
    {
        rig.transport.arrive(kS, QStringLiteral("NWUS2!10.0.0.2~!@~12345~!@~") + count);
        rig.drainSendQueue();
    }

    // Delivers text from the responder and sends whatever it queued.
    void arrive(const QString &text)
    {
        rig.transport.arrive(kS, text);
        rig.drainSendQueue();
    }

    PresenceRig rig;
};

TEST_F(WalkTest, ComparisonAnswersAreTakenOnceFromPeersAskedWithinTheWindow)
{
    arrive(QStringLiteral("NWUS2!10.0.0.9~!@~12345~!@~2"));
    rig.transport.arrive(QStringLiteral("10.0.0.9"), QStringLiteral("NWUS2!10.0.0.9~!@~12345~!@~2"));
    rig.drainSendQueue();
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.2 GTUS2?10.0.0.1~!@~2~!@~0~!@~1"})
        << "only the peer that was asked starts a walk";

    rig.clearRecords();
    // A second answer to the same round is ignored.
    answerComparison(QStringLiteral("2"));
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "an answer is taken once";

    // A fresh round is sent, but its answer comes after the window has closed.
    rig.sync.SendContactListComparisons();
    rig.drainSendQueue();
    rig.clearRecords();
    rig.now += ContactListSync::kAnswerWindow + 1;
    answerComparison(QStringLiteral("2"));
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "a late answer is not taken";
}

TEST_F(WalkTest, ANewComparisonDoesNotStartASecondWalkOfTheSameList)
{
    answerComparison(QStringLiteral("3"));
    arrive(QStringLiteral("GTUS2!10.0.0.2~!@~3~!@~0~!@~10.0.0.7~!@~1"));
    ASSERT_EQ(rig.sentTexts().last(), QStringLiteral("10.0.0.2 GTUS2?10.0.0.1~!@~3~!@~1"));

    // Another comparison round while the walk is under way: compared, not walked again.
    rig.sync.SendContactListComparisons();
    // The second round's answer from the same peer must not start another walk at position 0.
    rig.drainSendQueue();
    rig.clearRecords();
    answerComparison(QStringLiteral("3"));
    EXPECT_TRUE(rig.transport.sent.isEmpty());
    arrive(QStringLiteral("GTUS2!10.0.0.2~!@~3~!@~1~!@~10.0.0.8~!@~"));
    EXPECT_EQ(rig.sentTexts().last(), QStringLiteral("10.0.0.2 GTUS2?10.0.0.1~!@~3~!@~2")) << "the walk goes on";

    // Once the walk has gone quiet for the answer window, a comparison walks again.
    rig.sync.SendContactListComparisons();
    // This round is sent while the walk may still be active; the clock then passes the window with
    // no answer.
    rig.drainSendQueue();
    rig.clearRecords();
    rig.now += ContactListSync::kAnswerWindow + 1;
    rig.sync.SendContactListComparisons();
    rig.drainSendQueue();
    rig.clearRecords();
    // The round sent after the quiet window is walked again from position 0.
    answerComparison(QStringLiteral("3"));
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.2 GTUS2?10.0.0.1~!@~3~!@~0~!@~1"});
}

TEST_F(WalkTest, AWalkIsCappedAndFollowsOnlyThePositionsAsked)
{
    // A count of one million is capped: the first request asks for a total of 4096.
    answerComparison(QStringLiteral("1000000"));
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.2 GTUS2?10.0.0.1~!@~4096~!@~0~!@~1"});

    rig.clearRecords();
    // Neither answer matches the request, one by position and one by total, so neither is taken.
    for (const char *text : {
             "GTUS2!10.0.0.2~!@~4096~!@~5~!@~10.0.0.50~!@~1",    // a position not asked for
             "GTUS2!10.0.0.2~!@~1000000~!@~0~!@~10.0.0.50~!@~1", // another total
         })
        arrive(QString::fromLatin1(text));
    EXPECT_TRUE(rig.transport.sent.isEmpty());

    arrive(QStringLiteral("GTUS2!10.0.0.2~!@~4096~!@~0~!@~10.0.0.50~!@~1"));
    EXPECT_EQ(rig.sentTexts(),
              (QStringList{"10.0.0.50 ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~0",
                           "10.0.0.2 GTUS2?10.0.0.1~!@~4096~!@~1"}));
    rig.clearRecords();
    // Position 0 has already been answered, so a second answer for it, even naming a new address,
    // is dropped.
    arrive(QStringLiteral("GTUS2!10.0.0.2~!@~4096~!@~0~!@~10.0.0.51~!@~1"));
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "a repeated answer is not taken again";

    // Past the window, even the answer for the position asked is not taken.
    rig.now += ContactListSync::kAnswerWindow + 1;
    arrive(QStringLiteral("GTUS2!10.0.0.2~!@~4096~!@~1~!@~10.0.0.52~!@~"));
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "a late answer is not taken";
}

TEST_F(WalkTest, ProbesOnlyUnknownUnicastAddressesButWalksOn)
{
    // With the own address known, an answer naming it is not probed.
    rig.settings.LastKnownLocalIP = QStringLiteral("10.0.0.1");
    answerComparison(QStringLiteral("20"));
    rig.clearRecords();
    // Besides the own address and contacts, the unprobed cases are broadcast, multicast, all-zero,
    // an octet above 255, a host name, an empty string and a leading zero.
    const struct {
        const char *address;
        bool probed;
    } cases[] = {
        {"10.0.0.40", true},        {"10.0.0.1", false}, // the own address
        {"10.0.0.7", false},        {"10.0.0.2", false}, // contacts, offline or not
        {"255.255.255.255", false}, {"224.0.0.1", false}, {"0.0.0.0", false},    {"10.0.0.256", false},
        {"host.example", false},    {"", false},          {"010.0.0.41", false},
    };
    // index is both the answered position and, plus one, the next position requested, within a
    // total of 20.
    int index = 0;
    for (const auto &c : cases) {
        rig.transport.sent.clear();
        // The answer carries an empty trailing field.
        arrive(QStringLiteral("GTUS2!10.0.0.2~!@~20~!@~%1~!@~%2~!@~").arg(index).arg(QLatin1String(c.address)));
        QStringList expected;
        if (c.probed)
            expected << QStringLiteral("%1 ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~0").arg(QLatin1String(c.address));
        // Probed or not, every answer leads to a request for the next position.
        expected << QStringLiteral("10.0.0.2 GTUS2?10.0.0.1~!@~20~!@~%1").arg(index + 1);
        EXPECT_EQ(rig.sentTexts(), expected) << c.address;
        ++index;
    }
}

// Invisible, this copy probes only the contacts the user writes to: the lists of others
// would only name addresses it may not probe, so none is walked, and a walk under way
// ends at its next answer without a probe.
TEST_F(WalkTest, AnInvisibleCopyLearnsNobodyFromTheLists)
{
    // While invisible, an answered comparison starts no walk.
    rig.network.setMyStatusValue(StatusCode::Invisible);
    answerComparison(QStringLiteral("20"));
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "no walk begins";

    // Back online, a fresh round starts a walk normally.
    rig.network.setMyStatusValue(StatusCode::Online);
    rig.sync.SendContactListComparisons();
    rig.drainSendQueue();
    answerComparison(QStringLiteral("20"));
    ASSERT_EQ(rig.sentTexts().last(), QStringLiteral("10.0.0.2 GTUS2?10.0.0.1~!@~20~!@~0~!@~1"));
    rig.clearRecords();
    // Going invisible during the walk makes the next answer end it, with no probe and no further
    // request.
    rig.network.setMyStatusValue(StatusCode::Invisible);
    arrive(QStringLiteral("GTUS2!10.0.0.2~!@~20~!@~0~!@~10.0.0.40~!@~1"));
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "the walk under way ends, 10.0.0.40 unprobed";
}

TEST_F(WalkTest, TheEndOfAFlaggedWalkHandsItBack)
{
    rig.addContact(QStringLiteral("10.0.0.8"), StatusCode::Away);
    // A count of 0 still leads to a request for position 0 with flag 1.
    answerComparison(QStringLiteral("0"));
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.2 GTUS2?10.0.0.1~!@~0~!@~0~!@~1"});
    rig.clearRecords();
    arrive(QStringLiteral("GTUS2!10.0.0.2~!@~0~!@~0~!@~10.0.0.8~!@~1"));
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.2 GTUS2!10.0.0.1~!@~2~!@~0~!@~10.0.0.2~!@~0"})
        << "our own online contacts, from position 0, flag 0";

    // With flag "0" or an empty flag, the walk simply ends and nothing is sent back.
    for (const char *flag : {"0", ""}) {
        rig.sync.SendContactListComparisons();
        rig.drainSendQueue();
        answerComparison(QStringLiteral("0"));
        rig.clearRecords();
        arrive(QStringLiteral("GTUS2!10.0.0.2~!@~0~!@~0~!@~10.0.0.8~!@~") + QLatin1String(flag));
        EXPECT_TRUE(rig.transport.sent.isEmpty()) << "flag '" << flag << "' ends the walk";
    }
}

TEST(ContactListSync, AReversedStartIsTakenOnlyAfterThePeerBeganItsWalk)
{
    // No comparison round is sent, so the rig has asked the responder nothing.
    PresenceRig rig;
    rig.goOnline();
    rig.addContact(kS, StatusCode::Online);
    const QString reversedStart = QStringLiteral("GTUS2!10.0.0.2~!@~2~!@~0~!@~10.0.0.60~!@~0");

    // An answer with flag 0, arriving before the peer has asked anything, is ignored.
    rig.transport.arrive(kS, reversedStart);
    rig.drainSendQueue();
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "not asked for";

    // The peer walks our list from its first request, then hands the walk back.
    rig.transport.arrive(kS, QStringLiteral("GTUS2?10.0.0.2~!@~0~!@~0~!@~1"));
    // Whatever the rig sent in reply to the peer's request is dropped, so only the response to the
    // reversed start is checked.
    rig.transport.sent.clear();
    rig.transport.arrive(kS, reversedStart);
    rig.drainSendQueue();
    EXPECT_EQ(
        rig.sentTexts(),
        (QStringList{"10.0.0.60 ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~0", "10.0.0.2 GTUS2?10.0.0.1~!@~2~!@~1"}));

    // Once per comparison round, however often the peer starts over.
    rig.transport.arrive(kS, QStringLiteral("GTUS2?10.0.0.2~!@~0~!@~0~!@~1"));
    // The peer's new request is answered, but a second reversed start in the same round is not
    // taken.
    rig.transport.sent.clear();
    rig.transport.arrive(kS, QStringLiteral("GTUS2!10.0.0.2~!@~2~!@~0~!@~10.0.0.61~!@~0"));
    rig.drainSendQueue();
    EXPECT_TRUE(rig.transport.sent.isEmpty());

    // A new round allows a reversed start again, but this one arrives after the answer window and
    // is dropped.
    rig.sync.SendContactListComparisons();
    rig.drainSendQueue();
    rig.transport.arrive(kS, QStringLiteral("GTUS2?10.0.0.2~!@~0~!@~0~!@~1"));
    rig.transport.sent.clear();
    rig.now += ContactListSync::kAnswerWindow + 1;
    rig.transport.arrive(kS, QStringLiteral("GTUS2!10.0.0.2~!@~2~!@~0~!@~10.0.0.62~!@~0"));
    rig.drainSendQueue();
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "nor late";
}

// A copy with two contacts online, both asked for a comparison.
class SerialWalkTest : public ::testing::Test
{
protected:
    // Both contacts are rigs' peers here only by address; messages from them are delivered by
    // hand.
    static inline const QString kA = QStringLiteral("10.0.0.2");
    static inline const QString kB = QStringLiteral("10.0.0.3");

    // Both contacts are online, so one comparison round asks each of them.
    void SetUp() override
    {
        rig.goOnline();
        rig.addContact(kA, StatusCode::Online);
        rig.addContact(kB, StatusCode::Online);
        rig.sync.SendContactListComparisons();
        rig.drainSendQueue();
        rig.clearRecords();
    }

    // from answers the comparison with the checksum of the list it sees online.
    void answerComparison(const QString &from, const QStringList &theirList, int count)
    {
        // The checksum is taken with this copy first and the sender second, as that peer would
        // compute it.
        const qint32 checksum = ContactListSync::ContactListChecksum(onlineUsers(theirList), kR, from);
        rig.transport.arrive(from, QStringLiteral("NWUS2!%1~!@~%2~!@~%3").arg(from).arg(checksum).arg(count));
        rig.drainSendQueue();
    }

    void arrive(const QString &from, const QString &text)
    {
        rig.transport.arrive(from, text);
        rig.drainSendQueue();
    }

    // The first walk request: position 0 with the trailing 1, using the answered total.
    static QString firstRequest(int total) { return QStringLiteral("GTUS2?10.0.0.1~!@~%1~!@~0~!@~1").arg(total); }

    PresenceRig rig;
};

TEST_F(SerialWalkTest, OneListIsWalkedAtATimeAndTheNextIsComparedAgainFirst)
{
    answerComparison(kA, {kB, "10.0.0.20"}, 3);
    answerComparison(kB, {kA, "10.0.0.20"}, 3);
    // Only A's walk starts; B's answer is kept in the waiting list.
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.2 " + firstRequest(3)}) << "the second walk waits";
    EXPECT_EQ(rig.sync.waitingWalks(), QStringList{kB});

    rig.clearRecords();
    arrive(kA, QStringLiteral("GTUS2!10.0.0.2~!@~3~!@~0~!@~10.0.0.20~!@~1"));
    EXPECT_EQ(
        rig.sentTexts(),
        (QStringList{"10.0.0.20 ALIVE?10.0.0.1~!@~Me~!@~people~!@~0.0.0~!@~0", "10.0.0.2 GTUS2?10.0.0.1~!@~3~!@~1"}));
    arrive(QStringLiteral("10.0.0.20"), QStringLiteral("ALIVE!10.0.0.20~!@~X~!@~people~!@~0.0.0~!@~0"));

    // Now this copy knows every address of both lists: A's walk stops, and B's list,
    // compared again, is not walked.
    rig.clearRecords();
    // B at position 1 completes A's answered list, so A's walk ends; B's waiting list is checked
    // against what this copy now knows, holds nothing new, and is dropped without being walked or
    // asked again.
    arrive(kA, QStringLiteral("GTUS2!10.0.0.2~!@~3~!@~1~!@~10.0.0.3~!@~"));
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << rig.sentTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rig.sync.waitingWalks().isEmpty());
    // With no walk active or waiting, the quiet timer is stopped.
    EXPECT_FALSE(rig.sync.walkQuietTimer().isActive());
}

TEST_F(SerialWalkTest, AWalkWhoseLastRequestGoesUnansweredEndsAndTheNextBegins)
{
    answerComparison(kA, {kB, "10.0.0.20"}, 3);
    answerComparison(kB, {kA, "10.0.0.21"}, 3);
    ASSERT_EQ(rig.sync.waitingWalks(), QStringList{kB});
    // This answer queues the request for position 1, and drainSendQueue sends it.
    arrive(kA, QStringLiteral("GTUS2!10.0.0.2~!@~3~!@~0~!@~10.0.0.20~!@~1"));
    // The request for position 1 has left the queue: the answer window runs from now.
    EXPECT_TRUE(rig.sync.walkQuietTimer().isActive());
    // Records are cleared so only what CheckQuietWalks sends is seen.
    rig.clearRecords();

    // One tick short of kWalkQuiet, the walk still counts as waiting for its answer.
    rig.now += ContactListSync::kWalkQuiet - 1;
    rig.sync.CheckQuietWalks();
    rig.drainSendQueue();
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "still waiting for the answer";

    rig.now += 1;
    rig.sync.CheckQuietWalks();
    rig.drainSendQueue();
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.3 " + firstRequest(3)});
    EXPECT_TRUE(rig.sync.waitingWalks().isEmpty());

    rig.clearRecords();
    // A's walk has ended, so a late answer for position 1 starts nothing.
    arrive(kA, QStringLiteral("GTUS2!10.0.0.2~!@~3~!@~1~!@~10.0.0.22~!@~"));
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << "the ended walk takes no late answer";
}

TEST_F(SerialWalkTest, AComparisonThatWaitedWhileTheOwnListChangedIsAskedAgainOnce)
{
    answerComparison(kA, {kB, "10.0.0.20"}, 3);
    answerComparison(kB, {kA, "10.0.0.21"}, 3);
    ASSERT_EQ(rig.sync.waitingWalks(), QStringList{kB});
    // A's walk brings 10.0.0.20 and then goes unanswered.
    arrive(kA, QStringLiteral("GTUS2!10.0.0.2~!@~3~!@~0~!@~10.0.0.20~!@~1"));
    arrive(QStringLiteral("10.0.0.20"), QStringLiteral("ALIVE!10.0.0.20~!@~X~!@~people~!@~0.0.0~!@~0"));
    rig.clearRecords();
    // kWalkQuiet is already enough to end the quiet walk.
    rig.now += ContactListSync::kWalkQuiet;
    rig.sync.CheckQuietWalks();
    rig.drainSendQueue();
    // B's stored answer predates the change, so B is asked for a fresh comparison instead of being
    // walked.
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.3 NWUS2?10.0.0.1~!@~"}) << "B's answer is older than our list";
    EXPECT_TRUE(rig.sync.waitingWalks().isEmpty());

    // B's list has grown meanwhile to hold ours: nothing to walk.
    rig.clearRecords();
    // B's fresh list now names only addresses this copy knows, so nothing is walked.
    answerComparison(kB, {kA, "10.0.0.20"}, 3);
    EXPECT_TRUE(rig.transport.sent.isEmpty()) << rig.sentTexts().join(QLatin1Char('\n')).toStdString();

    // Asked again once per round: the second answer that waits is walked, however much
    // the own list changes meanwhile.
    const QString kC = QStringLiteral("10.0.0.4");
    // C joins, so the next round asks A, B and C.
    rig.addContact(kC, StatusCode::Online);
    rig.sync.SendContactListComparisons();
    rig.drainSendQueue();
    // A's answer starts a walk; B's waits.
    answerComparison(kA, {kB, "10.0.0.22"}, 5);
    answerComparison(kB, {kA, "10.0.0.21"}, 5);
    // Adding a contact changes the own list after B's answer was stored.
    rig.addContact(QStringLiteral("10.0.0.22"), StatusCode::Online);
    rig.clearRecords();
    rig.now += ContactListSync::kWalkQuiet;
    // A's walk ends, and B is asked again once for this round.
    rig.sync.CheckQuietWalks();
    rig.drainSendQueue();
    ASSERT_EQ(rig.sentTexts(), QStringList{"10.0.0.3 NWUS2?10.0.0.1~!@~"});
    // C's answer, from the round above, starts the next walk before B's new answer arrives.
    answerComparison(kC, {kA, "10.0.0.23"}, 5);
    answerComparison(kB, {kA, "10.0.0.21"}, 5);
    // B's new answer waits behind C's walk.
    ASSERT_EQ(rig.sync.waitingWalks(), QStringList{kB}) << "behind C's walk";
    // The own list changes again, but B has already been asked again once this round.
    rig.addContact(QStringLiteral("10.0.0.24"), StatusCode::Online);
    rig.clearRecords();
    rig.now += ContactListSync::kWalkQuiet;
    rig.sync.CheckQuietWalks();
    rig.drainSendQueue();
    // So B's second waiting answer is walked directly, using its total of 5.
    EXPECT_EQ(rig.sentTexts(), QStringList{"10.0.0.3 " + firstRequest(5)});
}

TEST_F(SerialWalkTest, AListThatCanHoldNothingNewIsNotWalked)
{
    rig.addContact(QStringLiteral("10.0.0.20"), StatusCode::Online);
    rig.addContact(QStringLiteral("10.0.0.21"), StatusCode::Away);
    // Each case answers A's comparison with a list and count and states whether a walk starts.
    const struct {
        const char *name;
        QStringList theirList;
        int count;
        bool walked;
    } cases[] = {
        {"the same list", {kB, "10.0.0.20", "10.0.0.21"}, 4, false},
        {"one contact fewer", {kB, "10.0.0.21"}, 3, false},
        {"another one fewer", {"10.0.0.20", "10.0.0.21"}, 3, false},
        {"as it was before the last two", {kB}, 2, false},
        {"two fewer", {"10.0.0.21"}, 2, true},
        {"one more", {kB, "10.0.0.20", "10.0.0.21", "10.0.0.22"}, 5, true},
        {"one exchanged", {kB, "10.0.0.20", "10.0.0.22"}, 4, true},
        {"empty, with contacts", {}, 1, false},
        {"empty, without contacts", {}, 0, true},
    };
    for (const auto &c : cases) {
        // The first round, followed by the clock passing the window, ends any walk left over from
        // the case before.
        rig.sync.SendContactListComparisons();
        rig.drainSendQueue();
        rig.clearRecords();
        rig.now += ContactListSync::kAnswerWindow + 1; // no walk left over from the case before
        // This second round is the one whose answer from A is taken.
        rig.sync.SendContactListComparisons();
        rig.drainSendQueue();
        rig.clearRecords();
        answerComparison(kA, c.theirList, c.count);
        // A walk, when started, asks for position 0 with the answered count as its total.
        const QStringList expected = c.walked ? QStringList{"10.0.0.2 " + firstRequest(c.count)} : QStringList{};
        EXPECT_EQ(rig.sentTexts(), expected) << c.name;
    }
}

} // namespace
