#include "PresenceRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace networktest;

namespace {

const QString kBob = QStringLiteral("10.0.0.2");
const QString kCarol = QStringLiteral("10.0.0.3");
const QString kRequestFromBob = QStringLiteral("OFFMG?10.0.0.2~!@~");
const QString kHandOverToBob = QStringLiteral("SendUserTheirOfflineMessages 10.0.0.2");
const QString kConfirmedBob = QStringLiteral("confirmed 10.0.0.2");
const QString kAnswerFromBob = QStringLiteral("ALIVE!10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0");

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
        // They leave; Bob is asked whether he is there, and answers.
        rig.messagesLeave(kBob);
        EXPECT_EQ(probes(rig).size(), 2);
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls, (QStringList{kHandOverToBob, kConfirmedBob, kHandOverToBob}));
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
        // The contact answers the probe and asks: the messages go, and once they left
        // and the contact answered again, the probes stop.
        rig.transport.arrive(kBob, kAnswerFromBob);
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob});
        rig.messagesLeave(kBob);
        rig.transport.arrive(kBob, kAnswerFromBob);
        EXPECT_EQ(rig.messageStore.calls, (QStringList{kHandOverToBob, kConfirmedBob}));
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
        rig.messagesLeave(kBob);
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_TRUE(rig.messageStore.calls.contains(kConfirmedBob));
        EXPECT_FALSE(held(rig).timer().isActive());
    }
}

// Every message the user sends stays stored until the contact shows, after it left,
// that it is there. Once the last message for Bob left the send queue, Bob is probed;
// what comes from his address within the answer wait decides. A sign (his probe, his
// answer, his request, a status other than offline) confirms what left, and nothing
// is held or sent again. Anything else (nothing, a status of offline, his goodbye, a
// sign from someone else) leaves the messages held again at the end of the wait, Bob
// shown gone as after a goodbye and his window saying that they wait; a sign that
// comes later confirms nothing, and they go when Bob asks.
TEST(HeldMessageDelivery, WhatLeftForAContactIsConfirmedOnlyByASignOfItWithinTheAnswerWait)
{
    struct Case {
        const char *name;
        QString from;
        QString datagram; // arrives 1 s after the probe; "" for none
        bool confirms;
    };
    const Case cases[] = {
        {"its answer", kBob, kAnswerFromBob, true},
        {"its probe", kBob, QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"), true},
        {"its request", kBob, kRequestFromBob, true},
        {"online", kBob, QStringLiteral("STTUS!10.0.0.2~!@~0"), true},
        {"away", kBob, QStringLiteral("STTUS!10.0.0.2~!@~2"), true},
        {"do not disturb", kBob, QStringLiteral("STTUS!10.0.0.2~!@~3"), true},
        {"invisible", kBob, QStringLiteral("STTUS!10.0.0.2~!@~4"), true},
        {"nothing", kBob, QString(), false},
        {"offline", kBob, QStringLiteral("STTUS!10.0.0.2~!@~1"), false},
        {"its goodbye", kBob, QStringLiteral("DYING!10.0.0.2~!@~bobhost"), false},
        {"another's answer", kCarol, QStringLiteral("ALIVE!10.0.0.3~!@~Carol~!@~c.gif~!@~1.0.5~!@~0"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, StatusCode::Online)->Username = QStringLiteral("Bob");
        rig.addContact(kCarol, StatusCode::Online);
        // Two messages sent at once; the first leaves, nobody is asked yet.
        rig.messageStore.queued.insert(kBob);
        rig.messageStore.left.insert(kBob);
        held(rig).messageLeft(kBob, true);
        EXPECT_TRUE(probes(rig).isEmpty());
        rig.messageStore.queued.remove(kBob);
        held(rig).messageLeft(kBob, false);
        EXPECT_EQ(probes(rig), QStringList{probe(kBob, StatusCode::Online)});

        rig.now += 1000;
        if (!c.datagram.isEmpty())
            rig.transport.arrive(c.from, c.datagram);
        EXPECT_EQ(rig.messageStore.calls.contains(kConfirmedBob), c.confirms);
        const QStringList noticesBefore = rig.messageWindows.notices;
        rig.now += HeldMessageDelivery::kAnswerWait - 1000;
        held(rig).timerDue();
        rig.endDisplayInterval();
        if (c.confirms) {
            EXPECT_FALSE(rig.messageStore.calls.contains(QStringLiteral("returned 10.0.0.2")));
            EXPECT_TRUE(rig.messageWindows.heldWaiting.isEmpty());
            EXPECT_FALSE(held(rig).timer().isActive()) << "nothing is stored for Bob any more";
            continue;
        }
        EXPECT_TRUE(rig.messageStore.calls.contains(QStringLiteral("returned 10.0.0.2")));
        EXPECT_TRUE(rig.messageStore.held.contains(kBob));
        EXPECT_EQ(rig.network.userCollection().Item(kBob)->ActiveMode, StatusCode::Offline);
        if (c.from == kBob && !c.datagram.isEmpty()) {
            // His goodbye or his status showed him offline already: not shown again.
            EXPECT_EQ(rig.messageWindows.notices, noticesBefore);
        } else {
            // Shown gone as after a goodbye.
            EXPECT_TRUE(rig.mainWindow.calls.contains(QStringLiteral("RefreshUsersList")));
            EXPECT_EQ(rig.messageWindows.notices.filter(QStringLiteral("Bob has gone offline")).size(), 1)
                << qPrintable(rig.messageWindows.notices.join(u'\n'));
        }
        EXPECT_EQ(rig.messageWindows.heldWaiting, QStringList{"10.0.0.2 waiting"});

        // Bob's answer comes late, before another probe went: the probe that followed
        // the messages reached him, and so did they. They go from the store, and his
        // request finds nothing more.
        rig.messageStore.calls.clear();
        rig.transport.arrive(kBob, kAnswerFromBob);
        EXPECT_TRUE(rig.messageStore.calls.contains(QStringLiteral("confirmed late 10.0.0.2")));
        EXPECT_FALSE(rig.messageStore.held.contains(kBob));
    }
}

// Once messages were held again for want of an answer, only an answer that can be the
// one to the probe that followed them confirms them: not Bob's own probe or request
// (he may have started again without them), and no answer after another probe went
// (it answers that one). What was confirmed by none is handed over when he asks.
TEST(HeldMessageDelivery, AfterTheAnswerWaitOnlyALateAnswerToTheLastProbeConfirmsWhatWasHeldAgain)
{
    const QString probeFromBob = QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0");
    struct Case {
        const char *name;
        std::function<void(PresenceRig &)> meanwhile;
    };
    const Case cases[] = {
        {"his probe, and the answer to the probe it brought",
         [&](PresenceRig &rig) { rig.transport.arrive(kBob, probeFromBob); }},
        {"the next planned probe",
         [](PresenceRig &rig) {
             rig.now += HeldMessageDelivery::kFirstRetry;
             held(rig).timerDue();
         }},
        {"his request", [](PresenceRig &rig) { rig.transport.arrive(kBob, kRequestFromBob); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, StatusCode::Online)->Username = QStringLiteral("Bob");
        rig.messageStore.left.insert(kBob);
        held(rig).messageLeft(kBob, false);
        rig.now += HeldMessageDelivery::kAnswerWait;
        held(rig).timerDue();
        ASSERT_TRUE(rig.messageStore.held.contains(kBob));

        c.meanwhile(rig);
        rig.transport.arrive(kBob, kAnswerFromBob);
        EXPECT_FALSE(rig.messageStore.calls.contains(QStringLiteral("confirmed late 10.0.0.2")));
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_TRUE(rig.messageStore.calls.contains(kHandOverToBob));
    }
}

// A contact to whom many messages leave one after the other is probed along the way,
// every kConfirmInterval, so what it took is confirmed as they go, and once more when
// the last one left.
TEST(HeldMessageDelivery, AContactIsProbedWhenItsLastMessageLeftAndAlongALongHandOver)
{
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Online);
    rig.messageStore.queued.insert(kBob);
    rig.messageStore.left.insert(kBob);
    QList<qint64> probedAt;
    const qint64 start = rig.now;
    for (qint64 t = 0; t <= 2500; t += 50) {
        rig.now = start + t;
        const qsizetype before = probes(rig).size();
        held(rig).messageLeft(kBob, t < 2500);
        if (probes(rig).size() == before)
            continue;
        probedAt << t;
        // Bob answers at once: what left so far is confirmed; more leaves.
        rig.transport.arrive(kBob, kAnswerFromBob);
        rig.messageStore.left.insert(kBob);
    }
    EXPECT_EQ(probedAt, (QList<qint64>{1000, 2000, 2500}));
}

// Nothing is confirmed while the own status is offline (no datagram is read then):
// what left before going offline, and what the send queue still sent on the way, is
// held again, and nobody is probed.
TEST(HeldMessageDelivery, WhatLeftIsHeldAgainWhenTheUserGoesOffline)
{
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Online);
    rig.addContact(kCarol, StatusCode::Online);
    rig.messageStore.left.insert(kBob);
    held(rig).messageLeft(kBob, false);
    rig.messageStore.queued.insert(kCarol);
    rig.clearRecords();

    rig.presence.SetMyStatus(StatusCode::Offline, false);
    EXPECT_TRUE(rig.messageStore.calls.contains(QStringLiteral("returned 10.0.0.2")));
    // Carol's message leaves as the queue is emptied before the sockets close.
    rig.messageStore.queued.remove(kCarol);
    rig.messageStore.left.insert(kCarol);
    held(rig).messageLeft(kCarol, false);
    EXPECT_TRUE(rig.messageStore.calls.contains(QStringLiteral("returned 10.0.0.3")));
    EXPECT_EQ(rig.messageStore.held, (QSet<QString>{kBob, kCarol}));
    EXPECT_TRUE(probes(rig).isEmpty());
    EXPECT_FALSE(held(rig).timer().isActive());
}

// In every own status a message can leave in, the contact is probed after it, the probe
// carrying the own status. Invisible, a contact written to is one whose requests are
// answered: when the messages are held again it gets them on asking.
TEST(HeldMessageDelivery, TheProbeAfterAMessageCarriesTheOwnStatusAndInvisibleAnswersTheContact)
{
    for (const qint32 status : kSendingStatuses) {
        SCOPED_TRACE(status);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, StatusCode::Online);
        rig.presence.SetMyStatus(status, false);
        rig.clearRecords();
        rig.messageStore.left.insert(kBob);
        held(rig).messageLeft(kBob, false);
        EXPECT_EQ(probes(rig), QStringList{probe(kBob, status)});
        rig.now += HeldMessageDelivery::kAnswerWait;
        held(rig).timerDue();
        ASSERT_TRUE(rig.messageStore.held.contains(kBob));
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls.filter(QStringLiteral("SendUserTheirOfflineMessages")),
                  QStringList{kHandOverToBob});
    }
}

} // namespace
