#include "PresenceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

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

ContactReachability &reach(PresenceRig &rig)
{
    return rig.presence.reachability();
}

// Moves the clock to each moment the delivery asked to be woken at, for as long as
// limit seconds, and gives the milliseconds (since the start) at which probes went out.
QList<qint64> probeTimes(PresenceRig &rig, qint64 limitSeconds)
{
    const qint64 start = rig.now;
    QList<qint64> times;
    const QTimer &timer = reach(rig).timer();
    while (timer.isActive() && rig.now + timer.interval() - start <= limitSeconds * 1000) {
        const qsizetype before = probes(rig).size();
        rig.now += timer.interval();
        reach(rig).timerDue();
        if (probes(rig).size() > before)
            times << rig.now - start;
    }
    return times;
}

// The probes of a wait begun at each of the moments given (milliseconds): the first,
// and those that follow within it while no answer comes.
QList<qint64> waitsAt(const QList<qint64> &starts)
{
    QList<qint64> times;
    for (const qint64 start : starts) {
        for (qint64 t = start; t < start + ContactReachability::kAnswerWait; t += ContactReachability::kReprobeInterval)
            times << t;
    }
    return times;
}

// What arrives at a moment (milliseconds after the first message left) from whom; with
// from empty, this copy probes the address that datagram names instead.
struct Arrival {
    qint64 at;
    QString from;
    QString datagram;
};

// Lets the time run until limit milliseconds after start: each arrival comes at its
// moment (before the timer, when both are due at once) and the timer fires whenever it
// is due. The clock stays at the last of these moments, where the timer was last set.
void runWith(PresenceRig &rig, qint64 start, const QList<Arrival> &arrivals, qint64 limit)
{
    qsizetype next = 0;
    const QTimer &timer = reach(rig).timer();
    while (true) {
        const qint64 timerAt = timer.isActive() ? rig.now + timer.interval() : -1;
        const qint64 arrivalAt = next < arrivals.size() ? start + arrivals[next].at : -1;
        qint64 at = -1;
        if (arrivalAt >= 0 && (timerAt < 0 || arrivalAt <= timerAt))
            at = arrivalAt;
        else
            at = timerAt;
        if (at < 0 || at > start + limit)
            break;
        rig.now = at;
        if (at == arrivalAt) {
            const Arrival &arrival = arrivals[next++];
            if (arrival.from.isEmpty())
                rig.presence.ProtocolSendRequestAlive(arrival.datagram);
            else
                rig.transport.arrive(arrival.from, arrival.datagram);
        } else {
            reach(rig).timerDue();
        }
    }
}

// What Bob sends back for a probe of this copy that reaches him at a moment
// (milliseconds since the start): datagrams, each with the moment it arrives.
using BobAnswers = std::function<QList<Arrival>(qint64 probedAt)>;

// Bob as a copy that answers as told, and the send queue: lets the time run until limit
// milliseconds after start. Each probe of this copy's to Bob brings what answer gives
// for it; the stored messages handed to the send queue for Bob leave it 50 ms later;
// the user's acts come at their moments; the timer fires whenever it is due. Gives the
// number of times stored messages left for Bob (each time a copy of them reached him).
int runWithBob(PresenceRig &rig, qint64 start, qint64 limit, const BobAnswers &answer,
               const std::multimap<qint64, std::function<void()>> &acts = {})
{
    constexpr qint64 kQueueDelay = 50;
    std::multimap<qint64, QString> coming; // Bob's datagrams, by the moment they arrive
    std::multimap<qint64, std::function<void()>> todo = acts;
    qint64 leaveAt = -1;
    qsizetype seen = rig.transport.sent.size();
    int left = 0;
    const QTimer &timer = reach(rig).timer();
    while (true) {
        for (; seen < rig.transport.sent.size(); ++seen) {
            const SentDatagram &d = rig.transport.sent.at(seen);
            if (d.host != kBob || !d.text.startsWith(QLatin1String("ALIVE?")))
                continue;
            for (const Arrival &a : answer(rig.now - start))
                coming.emplace(start + a.at, a.datagram);
        }
        if (leaveAt < 0 && rig.messageStore.queued.contains(kBob))
            leaveAt = rig.now + kQueueDelay;
        qint64 at = timer.isActive() ? rig.now + timer.interval() : -1;
        const auto earlier = [&at](qint64 t) {
            if (t >= 0 && (at < 0 || t < at))
                at = t;
        };
        earlier(leaveAt);
        if (!coming.empty())
            earlier(coming.begin()->first);
        if (!todo.empty())
            earlier(start + todo.begin()->first);
        if (at < 0 || at > start + limit)
            break;
        rig.now = at;
        if (at == leaveAt) {
            leaveAt = -1;
            ++left;
            rig.messagesLeave(kBob);
        } else if (!todo.empty() && at == start + todo.begin()->first) {
            const std::function<void()> act = todo.begin()->second;
            todo.erase(todo.begin());
            act();
        } else if (!coming.empty() && at == coming.begin()->first) {
            const QString datagram = coming.begin()->second;
            coming.erase(coming.begin());
            rig.transport.arrive(kBob, datagram);
        } else {
            reach(rig).timerDue();
        }
    }
    return left;
}

// A message the user writes to a contact shown present, while older ones are held for
// it, is held behind them and the contact is probed at once, so that it asks for them
// all: in every own status a message can be written in, invisible included.
TEST(ContactReachability, AMessageHeldForAPresentContactIsFetchedAtOnceInEveryOwnStatus)
{
    for (const qint32 status : kSendingStatuses) {
        SCOPED_TRACE(status);
        PresenceRig rig;
        startIn(rig, status);
        rig.addContact(kBob, StatusCode::Online);
        rig.messageStore.held.insert(kBob);

        reach(rig).messageHeld(kBob);
        EXPECT_EQ(probes(rig), QStringList{probe(kBob, status)});
        rig.transport.arrive(kBob, kAnswerFromBob);
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob});
        // They leave; Bob is asked whether he is there, and answers.
        rig.messagesLeave(kBob);
        EXPECT_EQ(probes(rig).size(), 2);
        rig.transport.arrive(kBob, kAnswerFromBob);
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls, (QStringList{kHandOverToBob, kConfirmedBob, kHandOverToBob}));
        EXPECT_TRUE(rig.messageWindows.heldWaiting.isEmpty()) << "never shown waiting";
        EXPECT_FALSE(reach(rig).timer().isActive()) << "nothing more to ask for";
    }
}

// However often a contact with held messages shows itself (its probes, forged or not),
// it is probed back at the pace of the wait for its answer, not once per datagram.
TEST(ContactReachability, AContactShowingItselfOftenIsProbedAtThePaceOfTheWait)
{
    const QString probeFromBob = QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0");
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Online);
    rig.messageStore.held.insert(kBob);
    for (int i = 0; i < 100; ++i)
        rig.transport.arrive(kBob, probeFromBob);
    EXPECT_EQ(probes(rig).size(), 1);
    rig.now += ContactReachability::kAnswerWait;
    reach(rig).timerDue();
    rig.transport.arrive(kBob, probeFromBob);
    EXPECT_EQ(probes(rig).size(), 2);
}

// Invisible, this copy shows itself only to contacts the user wrote to since going
// invisible (the messages reveal it to them anyway): they are probed and their
// requests answered. The others' requests stay unanswered, as ever while invisible.
TEST(ContactReachability, WhileInvisibleOnlyContactsWrittenToAreProbedAndAnswered)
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

    reach(rig).messageHeld(kBob);
    rig.transport.arrive(kBob, kRequestFromBob);
    EXPECT_EQ(probes(rig), QStringList{probe(kBob, StatusCode::Invisible)});
    EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob});
    rig.transport.arrive(kCarol, QStringLiteral("OFFMG?10.0.0.3~!@~"));
    EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob}) << "Carol was not written to";

    // Online again: Carol is asked (once the peers were told), once, and answered.
    rig.presence.cmdStatusOnline_Click();
    reach(rig).timerDue();
    EXPECT_EQ(probes(rig).last(), probe(kCarol, StatusCode::Online));
    reach(rig).timerDue();
    EXPECT_EQ(probes(rig).count(probe(kCarol, StatusCode::Online)), 1);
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
TEST(ContactReachability, HeldMessagesThatNobodyAsksForAreShownWaiting)
{
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Away);
    rig.messageStore.held.insert(kBob);
    reach(rig).messageHeld(kBob);
    ASSERT_EQ(probes(rig).size(), 1);

    rig.now += ContactReachability::kAnswerWait - 1;
    reach(rig).timerDue();
    EXPECT_TRUE(rig.messageWindows.heldWaiting.isEmpty()) << "the request may still come";
    rig.now += 1;
    reach(rig).timerDue();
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

// A contact with held messages is probed at once and then again and again, ever less
// often, until it asks for them: one that is in fact there (it deleted this user, so it
// tells this copy nothing and shows offline) gets them within a minute. Each planned
// probe begins a wait of its own, within which it is probed again. Nothing goes out
// while offline, and while invisible only to a contact written to since going
// invisible.
TEST(ContactReachability, ContactsWithHeldMessagesAreProbedSparselyUntilTheyAsk)
{
    // The first wait's probes after the one at once, then those of each planned probe.
    const QList<qint64> backOff =
        QList<qint64>{1500, 3000, 4500} + waitsAt({30000, 60000, 120000, 240000, 480000, 960000, 1920000});
    struct Case {
        const char *name;
        qint32 status;
        bool writtenBeforeInvisible; // written while online, then the user went invisible
        bool probedAtOnce;
        QList<qint64> probedAt; // milliseconds after the message was held
    };
    const Case cases[] = {
        {"online", StatusCode::Online, false, true, backOff},
        {"away", StatusCode::Away, false, true, backOff},
        {"do not disturb", StatusCode::DoNotDisturb, false, true, backOff},
        {"invisible, written to", StatusCode::Invisible, false, true, backOff},
        {"invisible, written to before", StatusCode::Invisible, true, true, {}},
        {"offline", StatusCode::Offline, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        const qint32 writtenIn = c.writtenBeforeInvisible ? StatusCode::Online : c.status;
        startIn(rig, writtenIn);
        rig.addContact(kBob, StatusCode::Offline);
        rig.messageStore.held.insert(kBob);
        reach(rig).messageHeld(kBob);
        EXPECT_EQ(probes(rig), c.probedAtOnce ? QStringList{probe(kBob, writtenIn)} : QStringList())
            << "a contact shown offline is probed at once too";
        if (c.writtenBeforeInvisible)
            rig.presence.SetMyStatus(c.status, false);
        rig.transport.sent.clear();

        EXPECT_EQ(probeTimes(rig, 2000), c.probedAt);
        for (const QString &p : probes(rig))
            EXPECT_EQ(p, probe(kBob, c.status));
        if (c.probedAt.isEmpty()) {
            EXPECT_FALSE(reach(rig).timer().isActive());
            continue;
        }
        // A new message probes at once and starts over with the shortest wait.
        rig.transport.sent.clear();
        rig.now += ContactReachability::kFirstRetry;
        reach(rig).messageHeld(kBob);
        EXPECT_EQ(probes(rig).size(), 1);
        EXPECT_EQ(probeTimes(rig, 30), (QList<qint64>{1500, 3000, 4500, 30000}));
        // The contact answers the probe and asks: the messages go, and once they left
        // and the contact answered again, the probes stop.
        rig.transport.arrive(kBob, kAnswerFromBob);
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls, QStringList{kHandOverToBob});
        rig.messagesLeave(kBob);
        rig.transport.arrive(kBob, kAnswerFromBob);
        EXPECT_EQ(rig.messageStore.calls, (QStringList{kHandOverToBob, kConfirmedBob}));
        EXPECT_FALSE(reach(rig).timer().isActive());
    }
}

// Probes this copy sends for other reasons (a refresh of the connections, the contact
// added again) reach a contact with held messages too, and may come a few seconds
// apart for a while. When the contact's planned probe comes due among them, it goes out
// once and the next one is planned later: it is never sent again and again at once.
TEST(ContactReachability, ProbesCloseTogetherLeaveThePlannedProbeDueOnce)
{
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Offline);
    rig.messageStore.held.insert(kBob);
    const qint64 start = rig.now;
    reach(rig).messageHeld(kBob);
    for (qint64 t = 0; t < ContactReachability::kFirstRetry; t += 4000) {
        rig.now = start + t;
        rig.presence.ProtocolSendRequestAlive(kBob);
    }
    // The planned probe comes due while the last of them still awaits its answer.
    rig.now = start + ContactReachability::kFirstRetry;
    const qsizetype before = probes(rig).size();
    reach(rig).timerDue();
    reach(rig).timerDue();
    EXPECT_EQ(probes(rig).size(), before + 1) << "the planned probe, once";
    ASSERT_TRUE(reach(rig).timer().isActive());
    EXPECT_GT(reach(rig).timer().interval(), 0) << "woken again at once";
}

// Messages held by an earlier run are asked for after the start: the start's probe of
// every contact is the first, later ones follow as for messages held in this run.
// Started invisible there is no probe sweep, and no record of the contacts written to
// before the restart: those the held messages are for count as written to, so they are
// probed sparsely (or at once when they show themselves) and their requests answered,
// in order that what the user wrote does not wait for ever; nobody else is answered.
TEST(ContactReachability, MessagesHeldByAnEarlierRunAreAskedForAfterTheStart)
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
            EXPECT_EQ(probeTimes(rig, 30), QList<qint64>{30000});
            EXPECT_EQ(probes(rig), QStringList{probe(kBob, status)});
            // Bob starts and probes: he is asked at once.
            rig.transport.sent.clear();
            rig.now += ContactReachability::kAnswerWait;
            rig.transport.arrive(kBob, QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0"));
            EXPECT_EQ(probes(rig), QStringList{probe(kBob, status)});
            rig.transport.arrive(kCarol, QStringLiteral("OFFMG?10.0.0.3~!@~"));
            EXPECT_TRUE(rig.messageStore.calls.filter(QStringLiteral("10.0.0.3")).isEmpty());
        } else {
            ASSERT_TRUE(probes(rig).contains(probe(kBob, status))) << "the start's probe";
            rig.transport.sent.clear();
            EXPECT_EQ(probeTimes(rig, 30), (QList<qint64>{1500, 3000, 4500, 30000}));
        }
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls.filter(QStringLiteral("SendUserTheirOfflineMessages")),
                  QStringList{kHandOverToBob});
        rig.messagesLeave(kBob);
        rig.transport.arrive(kBob, kAnswerFromBob);
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_TRUE(rig.messageStore.calls.contains(kConfirmedBob));
        EXPECT_FALSE(reach(rig).timer().isActive());
    }
}

// Every message the user sends stays stored until the contact answers a probe that
// went after it left. Once Bob's message left he is probed, and again every
// kReprobeInterval while no answer comes; what arrives from his address decides:
//  - his answer ("ALIVE!"), also to a later probe of the wait (the first probe or its
//    answer was lost, or he was stopped for a moment), confirms the message;
//  - what may come from a new run of his (his own probe, a request that no probe of
//    this copy came before, his goodbye) confirms nothing: the message is held again
//    at once, and goes again when he asks, and no late answer confirms it;
//  - a status of his shows him there and confirms nothing;
//  - with no answer by the end of the wait the message is held again, and Bob, if he
//    sent nothing at all, is shown gone as after a goodbye, once; his answer coming
//    late, before the next probe and with no sign of a new run between, confirms it.
TEST(ContactReachability, WhatArrivesAfterAMessageLeftDecidesWhetherItIsConfirmed)
{
    const QString probeFromBob = QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0");
    const QString goodbye = QStringLiteral("DYING!10.0.0.2~!@~bobhost");
    struct Case {
        const char *name;
        QList<Arrival> arrivals; // milliseconds after the message left
        bool confirmed;          // within the wait
        bool confirmedLate;
        bool heldForAnewRun; // held again at once, to go again
        int goneNotices;
    };
    const Case cases[] = {
        {"his answer", {{100, kBob, kAnswerFromBob}}, true, false, false, 0},
        {"the probe or its answer lost, then his answer to the next probe",
         {{1600, kBob, kAnswerFromBob}},
         true,
         false,
         false,
         0},
        {"stopped for three seconds, then his answers",
         {{2900, kBob, kAnswerFromBob}, {2900, kBob, kAnswerFromBob}},
         true,
         false,
         false,
         0},
        {"his answer after the wait, before another probe", {{6000, kBob, kAnswerFromBob}}, false, true, false, 1},
        {"his probe after the wait, then his answer",
         {{5500, kBob, probeFromBob}, {6000, kBob, kAnswerFromBob}},
         false,
         false,
         true,
         1},
        {"his probe within the wait (he started again)", {{2000, kBob, probeFromBob}}, false, false, true, 0},
        {"his probe and his request, as a start sends them",
         {{2000, kBob, probeFromBob}, {2000, kBob, kRequestFromBob}},
         false,
         false,
         true,
         0},
        {"a request that no probe of this copy came before",
         {{100, kBob, kRequestFromBob}, {1000, kBob, kRequestFromBob}},
         false,
         false,
         true,
         0},
        {"his goodbye, then his answer late",
         {{1000, kBob, goodbye}, {6000, kBob, kAnswerFromBob}},
         false,
         false,
         true,
         1},
        {"his status away", {{1000, kBob, QStringLiteral("STTUS!10.0.0.2~!@~2")}}, false, false, false, 0},
        {"his status offline", {{1000, kBob, QStringLiteral("STTUS!10.0.0.2~!@~1")}}, false, false, false, 0},
        {"nothing", {}, false, false, false, 1},
        {"another's answer",
         {{1000, kCarol, QStringLiteral("ALIVE!10.0.0.3~!@~Carol~!@~c.gif~!@~1.0.5~!@~0")}},
         false,
         false,
         false,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, StatusCode::Online)->Username = QStringLiteral("Bob");
        rig.addContact(kCarol, StatusCode::Online);
        const qint64 start = rig.now;
        rig.messageStore.left.insert(kBob);
        reach(rig).messageLeft(kBob, false);
        EXPECT_EQ(probes(rig), QStringList{probe(kBob, StatusCode::Online)});

        runWith(rig, start, c.arrivals, ContactReachability::kAnswerWait + 2000);
        const QStringList &calls = rig.messageStore.calls;
        EXPECT_EQ(calls.contains(kConfirmedBob), c.confirmed) << qPrintable(calls.join(u'|'));
        EXPECT_EQ(calls.contains(QStringLiteral("confirmed late 10.0.0.2")), c.confirmedLate);
        EXPECT_EQ(calls.contains(QStringLiteral("resend 10.0.0.2")), c.heldForAnewRun);
        EXPECT_EQ(rig.messageWindows.notices.filter(QStringLiteral("Bob has gone offline")).size(), c.goneNotices)
            << qPrintable(rig.messageWindows.notices.join(u'\n'));
        if (c.confirmed) {
            EXPECT_FALSE(calls.contains(QStringLiteral("returned 10.0.0.2")));
        }
        if (c.confirmed || c.confirmedLate) {
            EXPECT_TRUE(rig.messageStore.held.isEmpty() && rig.messageStore.queued.isEmpty());
            EXPECT_FALSE(reach(rig).timer().isActive()) << "nothing is stored for Bob any more";
        } else {
            EXPECT_TRUE(rig.messageStore.held.contains(kBob) || rig.messageStore.queued.contains(kBob))
                << "still stored, to go when he asks";
        }
    }
}

// Bob answers nothing while the user keeps writing to him, a message every two seconds:
// the wait begins with the probe after the first, and neither the later messages nor
// their probes move it. At its end what left is held again and Bob is shown gone, once,
// in every own status a message can be written in.
TEST(ContactReachability, LaterMessagesDoNotMoveTheWaitSoASilentContactIsShownGone)
{
    for (const qint32 status : kSendingStatuses) {
        SCOPED_TRACE(status);
        PresenceRig rig;
        startIn(rig, status);
        rig.addContact(kBob, StatusCode::Online)->Username = QStringLiteral("Bob");
        const qint64 start = rig.now;
        for (qint64 t = 0; t <= 4000; t += 2000) {
            runWith(rig, start, {}, t);
            rig.now = start + t;
            rig.messageStore.left.insert(kBob);
            reach(rig).messageLeft(kBob, false);
        }
        runWith(rig, start, {}, ContactReachability::kAnswerWait - 1);
        EXPECT_FALSE(rig.messageStore.calls.contains(QStringLiteral("returned 10.0.0.2")));
        EXPECT_EQ(rig.network.userCollection().Item(kBob)->ActiveMode, StatusCode::Online);

        runWith(rig, start, {}, ContactReachability::kAnswerWait);
        EXPECT_TRUE(rig.messageStore.calls.contains(QStringLiteral("returned 10.0.0.2")));
        EXPECT_EQ(rig.network.userCollection().Item(kBob)->ActiveMode, StatusCode::Offline);
        EXPECT_EQ(rig.messageWindows.notices.filter(QStringLiteral("Bob has gone offline")).size(), 1);
        EXPECT_EQ(rig.messageWindows.heldWaiting, QStringList{"10.0.0.2 waiting"});
    }
}

// Bob is shown gone and messages are held for him. Each message the user writes to him
// then probes him at once, and none puts off the probe planned after the first, so when
// he is there after all his answer and request fetch them within a moment: in every own
// status a message can be written in.
TEST(ContactReachability, AMessageHeldForAContactShownGoneProbesItAtOnce)
{
    for (const qint32 status : kSendingStatuses) {
        SCOPED_TRACE(status);
        PresenceRig rig;
        startIn(rig, status);
        rig.addContact(kBob, StatusCode::Offline);
        rig.messageStore.held.insert(kBob);
        const qint64 start = rig.now;
        for (const qint64 t : {0, 10000, 20000}) {
            rig.now = start + t;
            reach(rig).messageHeld(kBob);
        }
        EXPECT_EQ(probes(rig).size(), 3) << "one at once for each message";
        EXPECT_EQ(probeTimes(rig, 15), (QList<qint64>{1500, 3000, 4500} + waitsAt({10000})))
            << "the planned probe comes half a minute after the first message";

        rig.transport.arrive(kBob, kAnswerFromBob);
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_TRUE(rig.messageStore.calls.contains(kHandOverToBob));
        EXPECT_TRUE(rig.messageStore.queued.contains(kBob));
        EXPECT_EQ(rig.network.userCollection().Item(kBob)->ActiveMode, StatusCode::Online);
    }
}

// The probe after Bob's message, or his answer to it, is lost: he is probed again within
// the wait, and his answer to that confirms the message. He is neither shown gone nor
// sent it again, in every own status a message can be written in.
TEST(ContactReachability, OneLostProbeOrAnswerNeitherShowsAContactGoneNorSendsTwice)
{
    for (const qint32 status : kSendingStatuses) {
        SCOPED_TRACE(status);
        PresenceRig rig;
        startIn(rig, status);
        rig.addContact(kBob, StatusCode::Online)->Username = QStringLiteral("Bob");
        const qint64 start = rig.now;
        rig.messageStore.left.insert(kBob);
        reach(rig).messageLeft(kBob, false);
        const qint64 secondAnswered = ContactReachability::kReprobeInterval + 100;
        runWith(rig, start, {{secondAnswered, kBob, kAnswerFromBob}, {secondAnswered, kBob, kRequestFromBob}},
                ContactReachability::kAnswerWait + 2000);
        EXPECT_EQ(probes(rig).size(), 2);
        EXPECT_TRUE(rig.messageStore.calls.contains(kConfirmedBob));
        EXPECT_FALSE(rig.messageStore.calls.contains(QStringLiteral("returned 10.0.0.2")));
        EXPECT_TRUE(rig.messageStore.held.isEmpty() && rig.messageStore.queued.isEmpty()) << "nothing goes twice";
        EXPECT_TRUE(rig.messageWindows.notices.isEmpty());
        EXPECT_EQ(rig.network.userCollection().Item(kBob)->ActiveMode, StatusCode::Online);
    }
}

// Bob is invisible: he answers a probe only with his request, which his send queue may
// hold for seconds. What was held again at the end of the wait is confirmed by that
// request when it comes late, as by a late "ALIVE!", unless something came between that
// it may answer instead: his own probe (he may have started again) or another probe of
// this copy. A lone late request from a contact shown visible (it would have answered
// "ALIVE!"; the request may be forged) confirms nothing: the message goes again.
TEST(ContactReachability, AnInvisibleContactsLateRequestConfirmsWhatWasHeldForWantOfIt)
{
    const QString probeFromBob = QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0");
    struct Case {
        const char *name;
        qint32 shownAs;
        QList<Arrival> arrivals;
        bool confirmed; // within the wait
        bool confirmedLate;
    };
    const Case cases[] = {
        {"his request within the wait", StatusCode::Invisible, {{3000, kBob, kRequestFromBob}}, true, false},
        {"his request after the wait", StatusCode::Invisible, {{6500, kBob, kRequestFromBob}}, false, true},
        {"his probe, then his request",
         StatusCode::Invisible,
         {{6000, kBob, probeFromBob}, {6500, kBob, kRequestFromBob}},
         false,
         false},
        {"a probe of this copy, then his request",
         StatusCode::Invisible,
         {{6000, QString(), kBob}, {6500, kBob, kRequestFromBob}},
         false,
         false},
        {"a lone late request from a contact shown online",
         StatusCode::Online,
         {{6500, kBob, kRequestFromBob}},
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, c.shownAs)->Username = QStringLiteral("Bob");
        const qint64 start = rig.now;
        rig.messageStore.left.insert(kBob);
        reach(rig).messageLeft(kBob, false);
        runWith(rig, start, c.arrivals, ContactReachability::kAnswerWait + 3000);

        const QStringList &calls = rig.messageStore.calls;
        EXPECT_EQ(calls.contains(kConfirmedBob), c.confirmed) << qPrintable(calls.join(u'|'));
        EXPECT_EQ(calls.contains(QStringLiteral("confirmed late 10.0.0.2")), c.confirmedLate);
        if (c.confirmed || c.confirmedLate) {
            EXPECT_TRUE(rig.messageStore.held.isEmpty() && rig.messageStore.queued.isEmpty());
        } else {
            EXPECT_TRUE(rig.messageStore.queued.contains(kBob)) << "his request takes it again";
        }
    }
}

// Once messages were held again for want of an answer, only an answer that can be the
// one to the probe that followed them confirms them: not after Bob's own probe (he may
// have started again without them) or his request (it takes them again), and no answer
// after another probe went (it answers that one). What was confirmed by none is handed
// over when he asks.
TEST(ContactReachability, AfterTheAnswerWaitOnlyALateAnswerToTheLastProbeConfirmsWhatWasHeldAgain)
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
             rig.now += ContactReachability::kFirstRetry;
             reach(rig).timerDue();
         }},
        {"his request", [](PresenceRig &rig) { rig.transport.arrive(kBob, kRequestFromBob); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, StatusCode::Online)->Username = QStringLiteral("Bob");
        rig.messageStore.left.insert(kBob);
        reach(rig).messageLeft(kBob, false);
        rig.now += ContactReachability::kAnswerWait;
        reach(rig).timerDue();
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
TEST(ContactReachability, AContactIsProbedWhenItsLastMessageLeftAndAlongALongHandOver)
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
        reach(rig).messageLeft(kBob, t < 2500);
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
TEST(ContactReachability, WhatLeftIsHeldAgainWhenTheUserGoesOffline)
{
    PresenceRig rig;
    startIn(rig, StatusCode::Online);
    rig.addContact(kBob, StatusCode::Online);
    rig.addContact(kCarol, StatusCode::Online);
    rig.messageStore.left.insert(kBob);
    reach(rig).messageLeft(kBob, false);
    rig.messageStore.queued.insert(kCarol);
    rig.clearRecords();

    rig.presence.SetMyStatus(StatusCode::Offline, false);
    EXPECT_TRUE(rig.messageStore.calls.contains(QStringLiteral("resend 10.0.0.2")));
    // Carol's message leaves as the queue is emptied before the sockets close.
    rig.messageStore.queued.remove(kCarol);
    rig.messageStore.left.insert(kCarol);
    reach(rig).messageLeft(kCarol, false);
    EXPECT_TRUE(rig.messageStore.calls.contains(QStringLiteral("resend 10.0.0.3")));
    EXPECT_EQ(rig.messageStore.held, (QSet<QString>{kBob, kCarol}));
    EXPECT_TRUE(probes(rig).isEmpty());
    EXPECT_FALSE(reach(rig).timer().isActive());
}

// In every own status a message can leave in, the contact is probed after it, the probe
// carrying the own status. Invisible, a contact written to is one whose requests are
// answered: when the messages are held again it gets them on asking.
TEST(ContactReachability, TheProbeAfterAMessageCarriesTheOwnStatusAndInvisibleAnswersTheContact)
{
    for (const qint32 status : kSendingStatuses) {
        SCOPED_TRACE(status);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, StatusCode::Online);
        rig.presence.SetMyStatus(status, false);
        rig.clearRecords();
        rig.messageStore.left.insert(kBob);
        reach(rig).messageLeft(kBob, false);
        EXPECT_EQ(probes(rig), QStringList{probe(kBob, status)});
        rig.now += ContactReachability::kAnswerWait;
        reach(rig).timerDue();
        ASSERT_TRUE(rig.messageStore.held.contains(kBob));
        rig.transport.arrive(kBob, kRequestFromBob);
        EXPECT_EQ(rig.messageStore.calls.filter(QStringLiteral("SendUserTheirOfflineMessages")),
                  QStringList{kHandOverToBob});
    }
}

// A contact answers each probe as a copy that follows the common datagrams does, 50 ms
// later; one message left for it while it was shown online. A copy started again
// invisible (killed, so still shown online, and silent at its start) answers a probe
// only by asking: it is taken for one that answers so, gets the message at most twice
// within 270 s, and then it is confirmed and no longer stored; a second message then
// goes once. A visible copy whose first answer was lost, or a contact shown invisible,
// gets each message once.
TEST(ContactReachability, AContactThatAnswersOnlyByAskingGetsAMessageAtMostTwiceAndItIsConfirmed)
{
    const auto requestOnly = [](qint64 at) { return QList<Arrival>{{at + 50, kBob, kRequestFromBob}}; };
    const auto answerAndRequest = [](qint64 at) {
        return QList<Arrival>{{at + 10, kBob, kAnswerFromBob}, {at + 50, kBob, kRequestFromBob}};
    };
    struct Case {
        const char *name;
        qint32 shownAs;
        BobAnswers answer;
        int mostDeliveries;
    };
    const Case cases[] = {
        {"started again invisible, shown online", StatusCode::Online, requestOnly, 2},
        {"started again invisible, shown away", StatusCode::Away, requestOnly, 2},
        {"visible, its first answer lost", StatusCode::Online,
         [&](qint64 at) { return at == 0 ? requestOnly(at) : answerAndRequest(at); }, 1},
        {"visible", StatusCode::Online, answerAndRequest, 1},
        {"shown invisible", StatusCode::Invisible, requestOnly, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, c.shownAs)->Username = QStringLiteral("Bob");
        for (int message = 1; message <= 2; ++message) {
            SCOPED_TRACE(message);
            const qint64 start = rig.now;
            rig.messageStore.left.insert(kBob);
            reach(rig).messageLeft(kBob, false);
            const int deliveries = 1 + runWithBob(rig, start, 270000, c.answer);
            EXPECT_LE(deliveries, message == 1 ? c.mostDeliveries : 1);
            EXPECT_TRUE(rig.messageStore.held.isEmpty() && rig.messageStore.queued.isEmpty()
                        && rig.messageStore.left.isEmpty() && rig.messageStore.probed.isEmpty())
                << "still stored: " << qPrintable(rig.messageStore.calls.join(u'|'));
            EXPECT_FALSE(reach(rig).timer().isActive()) << "nothing more to ask for";
            EXPECT_TRUE(rig.messageWindows.notices.isEmpty()) << "never shown gone";
            rig.messageStore.calls.clear();
            rig.now += 1000;
        }
    }
}

// Messages of a conversation are held for Bob and handed over when he asks; the
// hand-over introduces their sessions (an invitation into the conversation goes ahead)
// only when he may run anew, having lost the windows: killed and started again (his
// start's probe and request), or started again invisible (he answers only by asking,
// no longer "ALIVE!"), or after his goodbye. A copy that only hung from just before a
// message until 8 s after it, with a second message held 6.5 s after the first, gets
// them alone: its conversation's window is still open.
TEST(ContactReachability, AHandOverIntroducesTheSessionsOnlyToAContactThatMayRunAnew)
{
    const QString probeFromBob = QStringLiteral("ALIVE?10.0.0.2~!@~Bob~!@~b.gif~!@~1.0.5~!@~0");
    const QString goodbye = QStringLiteral("DYING!10.0.0.2~!@~bobhost");
    static constexpr qint64 kBack = 8000; // he goes on, or his new run starts
    // Before kBack: hung, he answers every probe at kBack; dead, not at all.
    const auto hung = [](qint64 at) {
        const qint64 when = std::max(at + 50, kBack);
        return QList<Arrival>{{when, kBob, kAnswerFromBob}, {when, kBob, kRequestFromBob}};
    };
    const auto visibleFromBack = [](qint64 at) {
        if (at < kBack)
            return QList<Arrival>{};
        return QList<Arrival>{{at + 10, kBob, kAnswerFromBob}, {at + 50, kBob, kRequestFromBob}};
    };
    const auto invisibleFromBack = [](qint64 at) {
        return at < kBack ? QList<Arrival>{} : QList<Arrival>{{at + 50, kBob, kRequestFromBob}};
    };
    struct Case {
        const char *name;
        BobAnswers answer;
        QList<Arrival> sent; // what he sends of his own accord
        bool introduced;
    };
    const Case cases[] = {
        {"hung for 8 s", hung, {}, false},
        {"killed and started again",
         visibleFromBack,
         {{kBack, kBob, probeFromBob}, {kBack, kBob, kRequestFromBob}},
         true},
        {"killed and started again invisible", invisibleFromBack, {}, true},
        {"his goodbye, then his start",
         visibleFromBack,
         {{100, kBob, goodbye}, {kBack, kBob, probeFromBob}, {kBack, kBob, kRequestFromBob}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PresenceRig rig;
        startIn(rig, StatusCode::Online);
        rig.addContact(kBob, StatusCode::Online)->Username = QStringLiteral("Bob");
        const qint64 start = rig.now;
        rig.messageStore.left.insert(kBob);
        reach(rig).messageLeft(kBob, false);
        // The user writes again 6.5 s after the first message: held, as Bob is shown gone.
        const auto writeAgain = [&] {
            rig.messageStore.held.insert(kBob);
            reach(rig).messageHeld(kBob);
        };
        std::multimap<qint64, std::function<void()>> acts{{6500, writeAgain}};
        for (const Arrival &a : c.sent)
            acts.emplace(a.at, [&rig, a] { rig.transport.arrive(a.from, a.datagram); });
        runWithBob(rig, start, 60000, c.answer, acts);
        ASSERT_TRUE(rig.messageStore.calls.contains(kHandOverToBob)) << qPrintable(rig.messageStore.calls.join(u'|'));
        EXPECT_EQ(rig.messageStore.introduced.contains(kBob), c.introduced);
        EXPECT_TRUE(rig.messageStore.held.isEmpty() && rig.messageStore.queued.isEmpty()
                    && rig.messageStore.left.isEmpty() && rig.messageStore.probed.isEmpty())
            << qPrintable(rig.messageStore.calls.join(u'|'));

        // Introduced once: when he hangs later on, what is held for him goes alone.
        rig.messageStore.introduced.clear();
        rig.messageStore.calls.clear();
        const qint64 later = rig.now + 1000;
        rig.now = later;
        rig.messageStore.left.insert(kBob);
        reach(rig).messageLeft(kBob, false);
        runWithBob(rig, later, 60000, hung, {{6500, writeAgain}});
        EXPECT_TRUE(rig.messageStore.calls.contains(kHandOverToBob)) << qPrintable(rig.messageStore.calls.join(u'|'));
        EXPECT_TRUE(rig.messageStore.introduced.isEmpty());
    }
}

} // namespace
