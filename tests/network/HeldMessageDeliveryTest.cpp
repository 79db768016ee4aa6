#include "PresenceRig.h"

#include <gtest/gtest.h>

using namespace networktest;

namespace {

const QString kBob = QStringLiteral("10.0.0.2");
const QString kCarol = QStringLiteral("10.0.0.3");
const QString kRequestFromBob = QStringLiteral("OFFMG?10.0.0.2~!@~");
const QString kHandOverToBob = QStringLiteral("SendUserTheirOfflineMessages 10.0.0.2");

// The own statuses a message can be written in while the contact is shown present.
const qint32 kSendingStatuses[] = {StatusCode::Online, StatusCode::Away, StatusCode::DoNotDisturb,
                                   StatusCode::Invisible};

// The probes ("ALIVE?") sent so far, as "<address> <status the probe announced>".
QStringList probes(const PresenceRig &rig)
{
    QStringList found;
    for (const SentDatagram &d : rig.transport.sent) {
        if (d.text.startsWith(QLatin1String("ALIVE?")))
            found << d.host + u' ' + d.text.section(PeerProtocol::kFieldSeparator, -1);
    }
    return found;
}

QString probe(const QString &address, qint32 status)
{
    return address + u' ' + QString::number(status);
}

// The rig with its sockets open (unless status is offline) and the own status set as a
// start-up leaves it, with no peer told.
void startIn(PresenceRig &rig, qint32 status)
{
    if (status != StatusCode::Offline)
        rig.goOnline();
    rig.network.setMyStatusValue(status);
}

HeldMessageDelivery &held(PresenceRig &rig)
{
    return rig.presence.heldMessages();
}

// Moves the clock to each moment the delivery asked to be woken at, for as long as
// limit seconds, and gives the seconds (since the start) at which probes went out.
QList<qint64> probeTimes(PresenceRig &rig, qint64 limitSeconds)
{
    const qint64 start = rig.now;
    QList<qint64> times;
    const QTimer &timer = held(rig).timer();
    while (timer.isActive() && rig.now + timer.interval() - start <= limitSeconds * 1000) {
        const qsizetype before = probes(rig).size();
        rig.now += timer.interval();
        held(rig).timerDue();
        if (probes(rig).size() > before)
            times << (rig.now - start) / 1000;
    }
    return times;
}

// A message the user writes to a contact shown present, while older ones are held for
// it, is held behind them and the contact is probed at once, so that it asks for them
// all: in every own status a message can be written in, invisible included.
TEST(HeldMessageDelivery, AMessageHeldForAPresentContactIsFetchedAtOnceInEveryOwnStatus)
{
    for (const qint32 status : kSendingStatuses) {
        SCOPED_TRACE(status);
        PresenceRig rig;
        startIn(rig, status);
        rig.addContact(kBob, StatusCode::Online);
        rig.messageStore.held.insert(kBob);

        held(rig).messageHeld(kBob);
        EXPECT_EQ(probes(rig), QStringList{probe(kBob, status)});
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob});
        EXPECT_TRUE(rig.messageWindows.heldWaiting.isEmpty()) << "never shown waiting";
        EXPECT_FALSE(held(rig).timer().isActive()) << "nothing more to ask for";
    }
}

// However often a contact with held messages shows itself (its probes, forged or not),
// it is probed back once per wait for its answer.
TEST(HeldMessageDelivery, AContactShowingItselfOftenIsProbedOncePerAnswerWait)
{
    const QString probeFromBob = QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0");
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Online);
    rig.messageStore.held.insert(kBob);
    for (int i = 0; i < 100; ++i)
        rig.transport.arrive(kBob, probeFromBob);
    EXPECT_EQ(probes(rig).size(), 1);
    rig.now += HeldMessageDelivery::kAnswerWait;
    held(rig).timerDue();
    rig.transport.arrive(kBob, probeFromBob);
    EXPECT_EQ(probes(rig).size(), 2);
}

// Invisible, this copy shows itself only to contacts the user wrote to since going
// invisible (the messages reveal it to them anyway): they are probed and their
// requests answered. The others' requests stay unanswered, as ever while invisible.
TEST(HeldMessageDelivery, WhileInvisibleOnlyContactsWrittenToAreProbedAndAnswered)
{
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Online);
    rig.addContact(kCarol, StatusCode::Online);
    rig.messageStore.held = {kBob, kCarol};
    rig.presence.cmdStatusInvisible_Click();
    rig.clearRecords();

    // Carol, not written to: her request is ignored, her probe is not answered with one.
    rig.transport.arrive(kCarol, QStringLiteral("OFFMG?10.0.0.3~!@~"));
    rig.transport.arrive(kCarol, QStringLiteral("ALIVE?10.0.0.3~!@~Carol~!@~c.gif~!@~1.0.5~!@~0"));
    EXPECT_TRUE(rig.messageStore.calls.isEmpty());
    EXPECT_TRUE(probes(rig).isEmpty());

    held(rig).messageHeld(kBob);
    rig.transport.arrive(kBob, kRequestFromBob);
    EXPECT_EQ(probes(rig), QStringList{probe(kBob, StatusCode::Invisible)});
    EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob});
    rig.transport.arrive(kCarol, QStringLiteral("OFFMG?10.0.0.3~!@~"));
    EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob}) << "Carol was not written to";

    // Online again: Carol is asked and answered.
    rig.presence.cmdStatusOnline_Click();
    EXPECT_EQ(probes(rig).last(), probe(kCarol, StatusCode::Online));
    rig.transport.arrive(kCarol, QStringLiteral("OFFMG?10.0.0.3~!@~"));
    EXPECT_EQ(rig.messageStore.calls.last(), QStringLiteral("SendUserTheirOfflineMessages 10.0.0.3"));

    // Invisible once more: what the user wrote before counts no longer.
    rig.messageStore.held.insert(kBob);
    rig.presence.cmdStatusInvisible_Click();
    rig.clearRecords();
    rig.transport.arrive(kBob, kRequestFromBob);
    EXPECT_TRUE(rig.messageStore.calls.isEmpty());
}

// Held messages that nobody asks for are shown waiting in the contact's window: after a
// probe that brought no request in time, or at once when no probe may go out.
TEST(HeldMessageDelivery, HeldMessagesThatNobodyAsksForAreShownWaiting)
{
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Away);
    rig.messageStore.held.insert(kBob);
    held(rig).messageHeld(kBob);
    ASSERT_EQ(probes(rig).size(), 1);

    rig.now += HeldMessageDelivery::kAnswerWait - 1;
    held(rig).timerDue();
    EXPECT_TRUE(rig.messageWindows.heldWaiting.isEmpty()) << "the request may still come";
    rig.now += 1;
    held(rig).timerDue();
    EXPECT_EQ(rig.messageWindows.heldWaiting, QStringList{"10.0.0.2 waiting"});

    // The contact asks after all (it was slow, or it came back).
    rig.transport.arrive(kBob, kRequestFromBob);
    EXPECT_EQ(rig.messageWindows.heldWaiting, (QStringList{"10.0.0.2 waiting", "10.0.0.2 not waiting"}));

    // Invisible, a contact not written to comes back: nothing is asked, the messages wait.
    rig.messageWindows.heldWaiting.clear();
    rig.addContact(kCarol, StatusCode::Offline);
    rig.messageStore.held.insert(kCarol);
    rig.presence.cmdStatusInvisible_Click();
    rig.clearRecords();
    rig.transport.arrive(kCarol, QStringLiteral("STTUS!10.0.0.3~!@~0"));
    EXPECT_TRUE(probes(rig).isEmpty());
    EXPECT_EQ(rig.messageWindows.heldWaiting, QStringList{"10.0.0.3 waiting"});
}

// A contact with held messages is probed again and again, ever less often, until it
// asks for them: one that is in fact there (it deleted this user, so it tells this copy
// nothing and shows offline) gets them within a minute. Nothing goes out while offline,
// and while invisible only to a contact written to since going invisible.
TEST(HeldMessageDelivery, ContactsWithHeldMessagesAreProbedSparselyUntilTheyAsk)
{
    const QList<qint64> backOff{30, 60, 120, 240, 480, 960, 1920};
    struct Case {
        const char *name;
        qint32 status;
        bool writtenBeforeInvisible; // written while online, then the user went invisible
        QList<qint64> probedAt;      // seconds after the message was held
    };
    const Case cases[] = {
        {"online", StatusCode::Online, false, backOff},
        {"away", StatusCode::Away, false, backOff},
        {"do not disturb", StatusCode::DoNotDisturb, false, backOff},
        {"invisible, written to", StatusCode::Invisible, false, backOff},
        {"invisible, written to before", StatusCode::Invisible, true, {}},
        {"offline", StatusCode::Offline, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        startIn(rig, c.writtenBeforeInvisible ? StatusCode::Online : c.status);
        rig.addContact(kBob, StatusCode::Offline);
        rig.messageStore.held.insert(kBob);
        held(rig).messageHeld(kBob);
        if (c.writtenBeforeInvisible)
            rig.presence.SetMyStatus(c.status, false);
        EXPECT_TRUE(probes(rig).isEmpty()) << "a contact shown offline is not probed at once";

        EXPECT_EQ(probeTimes(rig, 2000), c.probedAt);
        for (const QString &p : probes(rig))
            EXPECT_EQ(p, probe(kBob, c.status));
        if (c.probedAt.isEmpty()) {
            EXPECT_FALSE(held(rig).timer().isActive());
            continue;
        }
        // A new message starts over with the shortest wait.
        held(rig).messageHeld(kBob);
        EXPECT_EQ(probeTimes(rig, 30), QList<qint64>{30});
        // The contact answers the probe and asks: the messages go, the probes stop.
        rig.transport.arrive(kBob, QStringLiteral("ALIVE!10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob});
        EXPECT_FALSE(held(rig).timer().isActive());
    }
}

// Probes this copy sends for other reasons (a refresh of the connections, the contact
// added again) reach a contact with held messages too, and may come a few seconds
// apart for a while. When the contact's planned probe comes due among them, it goes out
// once and the next one is planned later: it is never sent again and again at once.
TEST(HeldMessageDelivery, ProbesCloseTogetherLeaveThePlannedProbeDueOnce)
{
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Offline);
    rig.messageStore.held.insert(kBob);
    const qint64 start = rig.now;
    held(rig).messageHeld(kBob);
    for (qint64 t = 0; t < HeldMessageDelivery::kFirstRetry; t += 4000) {
        rig.now = start + t;
        rig.presence.ProtocolSendRequestAlive(kBob);
    }
    // The planned probe comes due while the last of them still awaits its answer.
    rig.now = start + HeldMessageDelivery::kFirstRetry;
    const qsizetype before = probes(rig).size();
    held(rig).timerDue();
    held(rig).timerDue();
    EXPECT_EQ(probes(rig).size(), before + 1) << "the planned probe, once";
    ASSERT_TRUE(held(rig).timer().isActive());
    EXPECT_GT(held(rig).timer().interval(), 0) << "woken again at once";
}

// Messages held by an earlier run are asked for after the start: the start's probe of
// every contact is the first, later ones follow as for messages held in this run.
// Started invisible there is no probe sweep, and no record of the contacts written to
// before the restart: those the held messages are for count as written to, so they are
// probed sparsely (or at once when they show themselves) and their requests answered,
// in order that what the user wrote does not wait for ever; nobody else is answered.
TEST(HeldMessageDelivery, MessagesHeldByAnEarlierRunAreAskedForAfterTheStart)
{
    for (const qint32 status : kSendingStatuses) {
        SCOPED_TRACE(status);
        PresenceRig rig;
        rig.addContact(kBob, StatusCode::Offline);
        rig.addContact(kCarol, StatusCode::Offline);
        rig.messageStore.held.insert(kBob);
        rig.presence.SetMyStatus(status, false);
        if (status == StatusCode::Invisible) {
            EXPECT_TRUE(probes(rig).isEmpty()) << "no sweep while invisible";
            EXPECT_EQ(probeTimes(rig, 30), QList<qint64>{30});
            EXPECT_EQ(probes(rig), QStringList{probe(kBob, status)});
            // Bob starts and probes: he is asked at once.
            rig.transport.sent.clear();
            rig.now += HeldMessageDelivery::kAnswerWait;
            rig.transport.arrive(kBob, QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
            EXPECT_EQ(probes(rig), QStringList{probe(kBob, status)});
            rig.transport.arrive(kCarol, QStringLiteral("OFFMG?10.0.0.3~!@~"));
            EXPECT_TRUE(rig.messageStore.calls.filter(QStringLiteral("10.0.0.3")).isEmpty());
        } else {
            ASSERT_TRUE(probes(rig).contains(probe(kBob, status))) << "the start's probe";
            rig.transport.sent.clear();
            EXPECT_EQ(probeTimes(rig, 30), QList<qint64>{30});
        }
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls.filter(QStringLiteral("SendUserTheirOfflineMessages")),
                  QStringList{kHandOverToBob});
        EXPECT_FALSE(held(rig).timer().isActive());
    }
}

} // namespace
