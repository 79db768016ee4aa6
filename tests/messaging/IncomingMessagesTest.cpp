#include "ConversationTestSupport.h"
#include "HistoryTestSupport.h"
#include "IncomingMessagesTestSupport.h"

#include "HistoryCipher.h"
#include "MessageStores.h"
#include "RegionalTime.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

const QString kAlice = QStringLiteral("10.0.0.1");
const QString kBob = QStringLiteral("10.0.0.2");
const QString kStranger = QStringLiteral("10.0.0.9");

void setUpContacts(RecordingIncomingHost &host)
{
    host.names[kAlice] = QStringLiteral("Alice");
    host.names[kBob] = QStringLiteral("Bob");
    host.pictures[kAlice] = QStringLiteral("people");
    host.pictures[kBob] = QStringLiteral("bob_offline");
}

// Unread files on disk, in a folder of their own, that keep the queue's texts for as
// long as they live.
struct UnreadFilesOnDisk {
    explicit UnreadFilesOnDisk(IncomingMessages &queue)
        : queue(queue)
    {
        queue.setMessageFiles(&stores);
    }
    ~UnreadFilesOnDisk() { queue.setMessageFiles(nullptr); }
    UnreadFilesOnDisk(const UnreadFilesOnDisk &) = delete;
    UnreadFilesOnDisk &operator=(const UnreadFilesOnDisk &) = delete;

    IncomingMessages &queue;
    FakeHistoryHost host;
    RecordingQueue network;
    MessageStores stores{host, network, queue};
};

class IncomingMessagesTest : public ::testing::Test
{
protected:
    IncomingMessagesTest()
    {
        host.queue = &queue;
        setUpContacts(host);
    }

    void receive(const QString &from, const QString &text, const QString &session = QString(),
                 const QString &date = QString(), const QString &time = QString())
    {
        EXPECT_TRUE(queue.ReceiveIncomingMessage(from, text, session, date, time));
    }

    // The announcing interval ends: a message that arrived during it is announced.
    void endAnnouncingInterval() { queue.announcing().intervalEnded(); }

    QStringList waitingTexts() const
    {
        QStringList texts;
        for (const QueuedMessage &m : queue.waitingMessages())
            texts << m.messageData;
        return texts;
    }

    RecordingIncomingHost host;
    IncomingMessages queue{host};
};

// ---- arrival -----------------------------------------------------------------------

TEST_F(IncomingMessagesTest, WithNoWindowOpenTheMessageWaitsAndIsAnnounced)
{
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = true;
    host.appSettings.MyPlayMessage = true;

    receive(kBob, QStringLiteral("Hello there"), QStringLiteral("5A3"));

    EXPECT_EQ(host.log,
              QStringList({QStringLiteral("history in 10.0.0.2 Hello there"), QStringLiteral("toast 10.0.0.2"),
                           QStringLiteral("sound message.wav"), QStringLiteral("row 10.0.0.2 message"),
                           QStringLiteral("row 10.0.0.2 message"), QStringLiteral("status blink")}));
    ASSERT_EQ(queue.MessageQueue().size(), 1);
    const QueuedMessage &entry = queue.MessageQueue().at(0);
    EXPECT_EQ(entry.messageData, QStringLiteral("Hello there"));
    EXPECT_EQ(entry.FromName, QStringLiteral("Bob"));
    EXPECT_EQ(entry.HostName, kBob);
    EXPECT_EQ(entry.IconName, QStringLiteral("bob"));
    EXPECT_EQ(entry.MessageTime, RegionalTime::timeText(QTime(14, 7, 9)));
    EXPECT_EQ(entry.MessageDate, RegionalTime::dateText(QDate(2024, 3, 5)));
    EXPECT_EQ(entry.UniqueSessionId, QStringLiteral("5A3"));

    ASSERT_EQ(host.toasts.size(), 1);
    EXPECT_EQ(host.toasts.at(0),
              (NotifierContents{QStringLiteral("Bob"), QStringLiteral("bob"), QStringLiteral("Hello there"),
                                QStringLiteral("You have a total of 1 message"), kBob}));
    EXPECT_EQ(host.keptPositions, QList<bool>({false}));
    EXPECT_TRUE(host.windows.empty());
    EXPECT_TRUE(queue.tmrMessageQueue.isActive());
    EXPECT_EQ(queue.tmrMessageQueue.interval(), 500);
}

// A message is in its sender's unread file before it is in the history: killed between
// the two writes, the program still has it to show.
TEST_F(IncomingMessagesTest, TheUnreadFileHasTheMessageBeforeTheHistoryDoes)
{
    MemoryUnreadFiles files;
    files.log = &host.log;
    queue.setMessageFiles(&files);

    receive(kBob, QStringLiteral("Hello there"), QStringLiteral("5A3"));

    ASSERT_GE(host.log.size(), 2);
    EXPECT_EQ(host.log.mid(0, 2),
              QStringList(
                  {QStringLiteral("unread 10.0.0.2 Hello there"), QStringLiteral("history in 10.0.0.2 Hello there")}));
    queue.setMessageFiles(nullptr);
}

// With the unread files keeping them, the texts of waiting messages live on disk only:
// the queue keeps what lists them, reads a text back when it is shown, and shows them
// oldest first.
TEST_F(IncomingMessagesTest, WaitingTextsAreKeptOnDiskNotInTheQueue)
{
    UnreadFilesOnDisk files(queue);
    ASSERT_TRUE(files.host.dir.isValid());
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = true;
    const QString big(40000, u'b');

    receive(kBob, QStringLiteral("b1 ") + big, QStringLiteral("S1"));
    receive(kAlice, QStringLiteral("a1"), QStringLiteral("S2"));
    receive(kBob, QStringLiteral("b2"), QStringLiteral("S1"));
    endAnnouncingInterval();

    for (const QueuedMessage &slot : queue.MessageQueue())
        EXPECT_TRUE(slot.messageData.isEmpty()) << "a waiting text is held in memory";
    EXPECT_EQ(waitingTexts(), (QStringList{QStringLiteral("b1 ") + big, QStringLiteral("a1"), QStringLiteral("b2")}));
    ASSERT_EQ(host.toasts.size(), 2);
    EXPECT_EQ(host.toasts.last().messageText, QStringLiteral("b2")) << "the preview is read back";

    ASSERT_TRUE(queue.ShowNextMessage(QString(), false));
    EXPECT_EQ(host.textsOf(kBob), (QStringList{QStringLiteral("b1 ") + big, QStringLiteral("b2")}));
    EXPECT_EQ(waitingTexts(), QStringList{QStringLiteral("a1")});
}

// A message as long as one datagram carries is longer than a stored text field holds:
// it still reaches its window whole, and is listed whole while it waits, in this run and
// after a restart.
TEST_F(IncomingMessagesTest, AMessageLongerThanAStoredFieldIsShownWhole)
{
    const QString longest = QString(65400, u'x') + QStringLiteral("end");
    ASSERT_GT(longest.size(), HistoryCipher::kMaxPlainLength);
    FakeHistoryHost files;
    ASSERT_TRUE(files.dir.isValid());
    RecordingQueue network;
    {
        MessageStores stores(files, network, queue);
        queue.setMessageFiles(&stores);
        receive(kBob, longest, QStringLiteral("S1"));
        receive(kBob, QStringLiteral("short"), QStringLiteral("S1"));
        EXPECT_EQ(waitingTexts(), (QStringList{longest, QStringLiteral("short")}));
        ASSERT_TRUE(stores.WriteIncomingMessageFiles());
        queue.setMessageFiles(nullptr);
    }

    RecordingIncomingHost nextHost;
    setUpContacts(nextHost);
    IncomingMessages nextRun(nextHost);
    MessageStores stores(files, network, nextRun);
    nextRun.setMessageFiles(&stores);
    stores.ReadIncomingMessageFiles();
    QStringList texts;
    for (const QueuedMessage &m : nextRun.waitingMessages())
        texts << m.messageData;
    EXPECT_EQ(texts, (QStringList{longest, QStringLiteral("short")}));
    ASSERT_TRUE(nextRun.ShowNextMessage(kBob, false));
    EXPECT_EQ(nextHost.textsOf(kBob), (QStringList{longest, QStringLiteral("short")}));
    nextRun.setMessageFiles(nullptr);
}

// A sender whose waiting messages fill their room gets no more taken in: a message
// beyond it is neither queued, nor logged, nor announced, and none before it is
// dropped. The user is told once, in one notice that names every sender refused; once
// the sender's messages are read there is room again, and a new refusal is told anew.
TEST_F(IncomingMessagesTest, MessagesBeyondTheSendersRoomAreRefusedAndTheUserIsToldOnce)
{
    MemoryUnreadFiles files;
    files.room = 2;
    queue.setMessageFiles(&files);
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = true;

    for (int i = 1; i <= 5; ++i)
        receive(kStranger, QStringLiteral("s%1").arg(i));
    for (int i = 1; i <= 3; ++i)
        receive(kBob, QStringLiteral("b%1").arg(i));
    endAnnouncingInterval();

    EXPECT_EQ(waitingTexts(),
              (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("b1"), QStringLiteral("b2")}));
    EXPECT_EQ(host.lines(QStringLiteral("history in ")).size(), 4);
    EXPECT_EQ(host.toasts.last().messageText, QStringLiteral("b2"));
    EXPECT_EQ(host.notices,
              (QStringList{QStringLiteral("Too many unread messages from 10.0.0.9. New messages from this sender are "
                                          "refused until you read the ones that wait."),
                           QStringLiteral("Too many unread messages from 10.0.0.9 and Bob (10.0.0.2). New messages "
                                          "from these senders are refused until you read the ones that wait.")}));

    ASSERT_TRUE(queue.ShowNextMessage(kStranger, false));
    EXPECT_EQ(host.textsOf(kStranger), (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));
    host.windows.clear(); // read and closed
    for (int i = 6; i <= 8; ++i)
        receive(kStranger, QStringLiteral("s%1").arg(i));
    EXPECT_EQ(waitingTexts(),
              (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("s6"), QStringLiteral("s7")}));
    ASSERT_EQ(host.notices.size(), 3);
    EXPECT_TRUE(host.notices.last().startsWith(QStringLiteral("Too many unread messages from Bob (10.0.0.2) and "
                                                              "10.0.0.9.")))
        << qPrintable(host.notices.last());

    // However many senders are refused, the notice names a few.
    files.room = 0;
    for (int i = 1; i <= 8; ++i)
        receive(QStringLiteral("10.0.1.%1").arg(i), QStringLiteral("x"));
    EXPECT_EQ(host.notices.size(), 11);
    EXPECT_TRUE(host.notices.last().startsWith(
        QStringLiteral("Too many unread messages from Bob (10.0.0.2), 10.0.0.9, 10.0.1.1, 10.0.1.2, 10.0.1.3 and 5 "
                       "more. New messages from these senders")))
        << qPrintable(host.notices.last());
    queue.setMessageFiles(nullptr);
}

// Beyond the room that senders new to the user share, or the room of all senders, a
// message is refused (not queued, not logged) and the user is told once, in the same
// notice as senders refused for their own room; contacts keep sending meanwhile. Once
// some are read there is room again, and a new refusal is told anew.
TEST_F(IncomingMessagesTest, WhenTheRoomOfNewSendersOrOfAllIsFullTheUserIsToldOnce)
{
    const QString newSenders = QStringLiteral(
        "Too many unread messages from senders you have not written to or added. New messages from such senders are "
        "refused until you read the ones that wait; messages from your contacts still come in.");
    const QString all =
        QStringLiteral("Too many unread messages in all. New messages are refused until you read the ones that wait.");
    const QString bobsOwn = QStringLiteral("Too many unread messages from Bob (10.0.0.2). New messages from this "
                                           "sender are refused until you read the ones that wait.");
    MemoryUnreadFiles files;
    files.room = 3;
    files.newSendersRoom = 4;
    files.allRoom = 8;
    const auto flood = [](int i) { return QStringLiteral("10.0.1.%1").arg(i); };
    for (int i = 1; i <= 9; ++i)
        files.newSenders << flood(i);
    queue.setMessageFiles(&files);

    for (int i = 1; i <= 6; ++i)
        receive(flood(i), QStringLiteral("f%1").arg(i));
    receive(kBob, QStringLiteral("b1"));
    receive(flood(7), QStringLiteral("f7"));
    EXPECT_EQ(waitingTexts(), (QStringList{"f1", "f2", "f3", "f4", "b1"}));
    EXPECT_EQ(host.lines(QStringLiteral("history in ")).size(), 5) << "refused ones are not logged";
    EXPECT_EQ(host.notices, QStringList{newSenders});

    for (int i = 2; i <= 4; ++i)
        receive(kBob, QStringLiteral("b%1").arg(i));
    EXPECT_EQ(host.notices.size(), 2);
    EXPECT_EQ(host.notices.last(), bobsOwn + QStringLiteral("\n\n") + newSenders);
    receive(kAlice, QStringLiteral("a1"));
    receive(kAlice, QStringLiteral("a2"));
    receive(kAlice, QStringLiteral("a3"));
    EXPECT_EQ(waitingTexts(), (QStringList{"f1", "f2", "f3", "f4", "b1", "b2", "b3", "a1"}));
    ASSERT_EQ(host.notices.size(), 3);
    EXPECT_EQ(host.notices.last(), bobsOwn + QStringLiteral("\n\n") + newSenders + QStringLiteral("\n\n") + all);

    // Read, and full again.
    ASSERT_TRUE(queue.ShowNextMessage(flood(1), false));
    receive(flood(8), QStringLiteral("f8"));
    receive(flood(9), QStringLiteral("f9"));
    EXPECT_EQ(waitingTexts().last(), QStringLiteral("f8"));
    ASSERT_EQ(host.notices.size(), 4);
    EXPECT_EQ(host.notices.last(), bobsOwn + QStringLiteral("\n\n") + newSenders);
    queue.setMessageFiles(nullptr);
}

// A sender whose latest waiting messages give way to a sender of fewer loses them
// unshown: they leave the queue (the tray menu, the toast's counts), its row stops
// blinking once none is left, and they stay in the history. The user is told once,
// in the notice of the rooms, naming the senders; once a sender's messages are read, a
// new giving way is told anew.
TEST_F(IncomingMessagesTest, ASenderThatGivesWayLosesItsLatestWaitingMessagesUnshown)
{
    const QString flooder = QStringLiteral("10.0.1.1");
    const QString newcomer = QStringLiteral("10.0.1.2");
    const QString gaveWay = QStringLiteral(
        "Waiting messages from 10.0.1.1 were dropped to make room for senders with fewer. The history keeps them.");
    MemoryUnreadFiles files;
    files.newSendersRoom = 3;
    files.newSenders << flooder << newcomer;
    files.givingWay << flooder;
    queue.setMessageFiles(&files);
    host.pictures[flooder] = QStringLiteral("people");

    for (int i = 1; i <= 3; ++i)
        receive(flooder, QStringLiteral("f%1").arg(i));
    receive(newcomer, QStringLiteral("n1"));
    EXPECT_EQ(waitingTexts(), (QStringList{"f1", "f2", "n1"}));
    EXPECT_EQ(host.lines(QStringLiteral("history in ")).size(), 4) << "what gave way stays in the history";
    EXPECT_EQ(host.notices, QStringList{gaveWay});
    receive(newcomer, QStringLiteral("n2"));
    receive(newcomer, QStringLiteral("n3"));
    EXPECT_EQ(waitingTexts(), (QStringList{"n1", "n2", "n3"}));
    EXPECT_FALSE(queue.IsIPInMessageQueue(flooder));
    EXPECT_EQ(host.notices.size(), 1) << "told once";
    EXPECT_FALSE(host.rowIcons.contains(flooder)) << "its row blinks no more";

    ASSERT_TRUE(queue.ShowNextMessage(newcomer, false));
    host.windows.clear(); // read and closed
    for (int i = 4; i <= 6; ++i)
        receive(flooder, QStringLiteral("f%1").arg(i));
    ASSERT_TRUE(queue.ShowNextMessage(flooder, false));
    host.windows.clear();
    for (int i = 7; i <= 9; ++i)
        receive(flooder, QStringLiteral("f%1").arg(i));
    receive(newcomer, QStringLiteral("n4"));
    EXPECT_EQ(waitingTexts(), (QStringList{"f7", "f8", "n4"}));
    EXPECT_EQ(host.notices, (QStringList{gaveWay, gaveWay}));
    queue.setMessageFiles(nullptr);
}

// A sender the user has not acted on keeps no more in the history than its room there:
// beyond it, its messages are refused whether they would be shown at once (a window of
// it left open, show on arrival) or wait, and the user is told once; a contact's still
// come in. When the room that all such senders share is full, or some of them gave way
// in the history, the notice says that too.
TEST_F(IncomingMessagesTest, AMessageTheHistoryHasNoRoomForIsNeitherShownNorWaiting)
{
    const QString full = QStringLiteral(
        "Too many messages kept from 10.0.0.9, whom you have not written to or added. New messages from this sender "
        "are refused until you write to them, add them or delete some of their history.");
    const QString allFull = QStringLiteral(
        "Too many messages kept from senders you have not written to or added. New messages from such senders are "
        "refused until you delete some of their history; messages from your contacts still come in.");
    const QString historyGaveWay = QStringLiteral("The oldest messages from 10.0.1.1 were dropped from the history "
                                                  "to make room for senders with fewer.");
    MemoryUnreadFiles files;
    queue.setMessageFiles(&files);
    host.appSettings.ShowMsgOnRecv = true;
    int kept = 0;
    HistoryRoom::Made next;
    host.historyRoom = [&](const QString &address, const QString &) {
        HistoryRoom::Made made;
        if (address == kStranger) {
            made.bounded = true;
            made.full = ++kept > 2 ? HistoryRoom::Full::Sender : HistoryRoom::Full::None;
        } else if (address != kBob) {
            made = std::exchange(next, HistoryRoom::Made());
            made.bounded = true;
        }
        return made;
    };

    for (int i = 1; i <= 4; ++i)
        receive(kStranger, QStringLiteral("s%1").arg(i));
    receive(kBob, QStringLiteral("b1"));
    EXPECT_EQ(host.textsOf(kStranger), (QStringList{"s1", "s2"}));
    EXPECT_EQ(host.textsOf(kBob), QStringList{"b1"});
    EXPECT_EQ(host.lines(QStringLiteral("history in ")).size(), 3);
    EXPECT_TRUE(files.kept.isEmpty());
    EXPECT_EQ(host.notices, QStringList{full});

    host.appSettings.ShowMsgOnRecv = false;
    next.full = HistoryRoom::Full::All;
    receive(QStringLiteral("10.0.1.2"), QStringLiteral("late"));
    next.full = HistoryRoom::Full::All;
    receive(QStringLiteral("10.0.1.3"), QStringLiteral("later"));
    EXPECT_TRUE(waitingTexts().isEmpty());
    ASSERT_EQ(host.notices.size(), 2) << "told once";
    EXPECT_EQ(host.notices.last(), full + QStringLiteral("\n\n") + allFull);

    next.gaveWay = {QStringLiteral("10.0.1.1")};
    receive(QStringLiteral("10.0.1.4"), QStringLiteral("hello"));
    EXPECT_EQ(waitingTexts(), QStringList{"hello"});
    ASSERT_EQ(host.notices.size(), 3);
    EXPECT_EQ(host.notices.last(), full + QStringLiteral("\n\n") + allFull + QStringLiteral("\n\n") + historyGaveWay);
    // Room without anyone giving way: the shared room is full no more, and a refusal is told anew.
    receive(QStringLiteral("10.0.1.5"), QStringLiteral("room"));
    next.full = HistoryRoom::Full::All;
    receive(QStringLiteral("10.0.1.6"), QStringLiteral("full again"));
    ASSERT_EQ(host.notices.size(), 4);
    EXPECT_EQ(host.notices.last(), full + QStringLiteral("\n\n") + allFull + QStringLiteral("\n\n") + historyGaveWay);
    queue.setMessageFiles(nullptr);
}

TEST_F(IncomingMessagesTest, CallerDateAndTimeAreKeptAndEmptyOnesAreNow)
{
    receive(kAlice, QStringLiteral("one"), QString(), QStringLiteral("01/02/2023"), QStringLiteral("09:00:00"));
    receive(kAlice, QStringLiteral("two"));

    const QList<QueuedMessage> waiting = queue.waitingMessages();
    ASSERT_EQ(waiting.size(), 2);
    EXPECT_EQ(waiting.at(0).MessageDate, QStringLiteral("01/02/2023"));
    EXPECT_EQ(waiting.at(0).MessageTime, QStringLiteral("09:00:00"));
    EXPECT_EQ(waiting.at(1).MessageDate, RegionalTime::dateText(QDate(2024, 3, 5)));
    EXPECT_EQ(waiting.at(1).MessageTime, RegionalTime::timeText(QTime(14, 7, 9)));
}

TEST_F(IncomingMessagesTest, MessageWithoutTextOrSenderIsDroppedWithoutTrace)
{
    receive(kAlice, QString());
    receive(QString(), QStringLiteral("from nowhere"));

    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_FALSE(queue.AnyMessageWaiting());
    EXPECT_EQ(queue.MessageQueue().size(), 1);
}

TEST_F(IncomingMessagesTest, WindowOfTheSessionOpenShowsTheMessageThereWithoutToastOrBlink)
{
    host.appSettings.ShowNotifierOnRecv = true;
    RecordingUnreadWindow *w = host.openWindow(kAlice, QStringLiteral("77"), false);

    receive(kAlice, QStringLiteral("hi"), QStringLiteral("77"));

    EXPECT_EQ(w->texts(), QStringList({QStringLiteral("hi")}));
    EXPECT_EQ(w->shown.at(0).name, QStringLiteral("Alice"));
    EXPECT_FALSE(w->shown.at(0).removeHTMLcode);
    EXPECT_TRUE(w->unloadWhenDone);
    // Already on the screen and not every message opens at once: left where it is,
    // only asking for attention since it is not in front.
    EXPECT_TRUE(host.lines(QStringLiteral("W1 show")).isEmpty());
    EXPECT_TRUE(host.lines(QStringLiteral("W1 front")).isEmpty());
    EXPECT_EQ(host.lines(QStringLiteral("W1 attention")).size(), 1);
    EXPECT_TRUE(host.toasts.isEmpty());
    EXPECT_TRUE(host.statusCalls.isEmpty());
    EXPECT_FALSE(queue.tmrMessageQueue.isActive());
    EXPECT_FALSE(queue.AnyMessageWaiting());
    EXPECT_EQ(host.windows.size(), 1u);
}

TEST_F(IncomingMessagesTest, OneToOneWindowTakesAMessageWithANewSession)
{
    RecordingUnreadWindow *w = host.openWindow(kAlice, QStringLiteral("OLD"), true);

    receive(kAlice, QStringLiteral("new topic"), QStringLiteral("NEW"));

    EXPECT_EQ(w->texts(), QStringList({QStringLiteral("new topic")}));
    EXPECT_EQ(w->sessionId, QStringLiteral("NEW"));
    EXPECT_EQ(host.windows.size(), 1u);
    EXPECT_TRUE(host.lines(QStringLiteral("W1 attention")).isEmpty());
}

TEST_F(IncomingMessagesTest, ShowMsgOnRecvOpensANewWindowWithoutTakingTheFocus)
{
    host.appSettings.ShowMsgOnRecv = true;
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.HighlightOnRecv = true;

    receive(kAlice, QStringLiteral("hi"), QStringLiteral("9"));

    EXPECT_EQ(
        host.log,
        QStringList({QStringLiteral("history in 10.0.0.1 hi"), QStringLiteral("select 10.0.0.1"),
                     QStringLiteral("lookup 9 10.0.0.1 create"), QStringLiteral("W1 created"),
                     QStringLiteral("refresh 10.0.0.1 "), QStringLiteral("W1 add hi"), QStringLiteral("W1 caption"),
                     QStringLiteral("W1 show"), QStringLiteral("W1 attention"), QStringLiteral("lookup 9 10.0.0.1")}));
    EXPECT_TRUE(host.toasts.isEmpty());
}

// ---- toast ---------------------------------------------------------------------------

TEST_F(IncomingMessagesTest, ToastCountsTheSendersAndAllWaitingMessages)
{
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = false;

    // Each after the announcement of the one before.
    receive(kAlice, QStringLiteral("1"));
    receive(kAlice, QStringLiteral("2"));
    endAnnouncingInterval();
    receive(kBob, QStringLiteral("3"));
    endAnnouncingInterval();

    ASSERT_EQ(host.toasts.size(), 3);
    EXPECT_EQ(host.toasts.at(0).messageText, QStringLiteral("You have 1 new message from Alice"));
    EXPECT_EQ(host.toasts.at(0).queueCountText, QStringLiteral("You have a total of 1 message"));
    EXPECT_EQ(host.toasts.at(1).messageText, QStringLiteral("You have 2 new messages from Alice"));
    EXPECT_EQ(host.toasts.at(1).queueCountText, QStringLiteral("You have a total of 2 messages"));
    EXPECT_EQ(host.toasts.at(2).messageText, QStringLiteral("You have 1 new message from Bob"));
    EXPECT_EQ(host.toasts.at(2).queueCountText, QStringLiteral("You have a total of 3 messages"));
    // A toast already on the screen keeps its place.
    EXPECT_EQ(host.keptPositions, QList<bool>({false, true, true}));
}

// A flood of messages (many strangers, a few contacts) keeps every message, each
// logged once, but announces them together: the first at once, the rest of the burst
// when the announcing interval ends.
TEST_F(IncomingMessagesTest, ABurstOfMessagesIsAnnouncedOncePerIntervalAndNoneIsLost)
{
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = false;
    host.appSettings.MyPlayMessage = true;
    host.appSettings.HighlightOnRecv = true;
    constexpr int kMessages = 1000;
    QStringList sent;
    for (int i = 0; i < kMessages; ++i) {
        const QString from = i % 10 == 0 ? kBob : QStringLiteral("10.9.%1.%2").arg(i / 200).arg(i % 200 + 1);
        sent << from + u' ' + QString::number(i);
        receive(from, QString::number(i), QStringLiteral("S%1").arg(i));
    }
    QStringList waiting;
    for (const QueuedMessage &m : queue.waitingMessages())
        waiting << m.HostName + u' ' + m.messageData;
    EXPECT_EQ(waiting, sent);
    EXPECT_EQ(host.lines(QStringLiteral("history in ")).size(), kMessages);
    EXPECT_LE(host.toasts.size(), 1);
    EXPECT_LE(host.lines(QStringLiteral("sound ")).size(), 1);
    EXPECT_LE(host.lines(QStringLiteral("select ")).size(), 1);
    EXPECT_LE(host.statusCalls.size(), 1) << "the tray blinks at its own pace";
    EXPECT_LE(host.lines(QStringLiteral("row ")).size(), 2);

    // The interval ends: the latest message is announced with the whole count, every
    // waiting sender's row is marked, and nothing more is due after it.
    host.log.clear();
    endAnnouncingInterval();
    ASSERT_EQ(host.toasts.size(), 2);
    EXPECT_EQ(host.toasts.last().senderAddress, sent.last().section(u' ', 0, 0));
    EXPECT_EQ(host.toasts.last().queueCountText, QStringLiteral("You have a total of 1000 messages"));
    EXPECT_EQ(host.lines(QStringLiteral("sound ")).size(), 1);
    EXPECT_EQ(host.statusCalls.size(), 2);
    EXPECT_TRUE(host.rowIcons.contains(kBob));
    host.log.clear();
    endAnnouncingInterval();
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(IncomingMessagesTest, ToastTextsAreTakenAsTheyAre)
{
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = false;
    host.names[kAlice] = QStringLiteral("<b>%1 & %2</b>");

    receive(kAlice, QStringLiteral("x"));

    EXPECT_EQ(host.toasts.at(0).senderName, QStringLiteral("<b>%1 & %2</b>"));
    EXPECT_EQ(host.toasts.at(0).messageText, QStringLiteral("You have 1 new message from <b>%1 & %2</b>"));
}

struct ToastCase {
    const char *name;
    bool enabled;
    bool fullScreen;
    bool toast;
};

void PrintTo(const ToastCase &c, std::ostream *os)
{
    *os << c.name;
}

class IncomingToast : public IncomingMessagesTest, public ::testing::WithParamInterface<ToastCase>
{};

TEST_P(IncomingToast, SettingAndFullScreenDecideTheToastOnly)
{
    const ToastCase &c = GetParam();
    host.appSettings.ShowNotifierOnRecv = c.enabled;
    host.appSettings.MyPlayMessage = true;
    host.appSettings.BeepOnRecv = true;
    host.fullScreen = c.fullScreen;

    receive(kAlice, QStringLiteral("hello"));

    EXPECT_EQ(host.toasts.size(), c.toast ? 1 : 0);
    EXPECT_EQ(host.lines(QStringLiteral("sound ")).size(), 1);
    EXPECT_EQ(host.lines(QStringLiteral("beep ")).size(), 1);
    EXPECT_EQ(host.statusCalls, QList<bool>({true}));
    EXPECT_TRUE(queue.tmrMessageQueue.isActive());
}

INSTANTIATE_TEST_SUITE_P(Table, IncomingToast,
                         ::testing::Values(ToastCase{"Shown", true, false, true},
                                           ToastCase{"SettingOff", false, false, false},
                                           ToastCase{"FullScreen", true, true, false},
                                           ToastCase{"Both", false, true, false}));

// ---- sound and speaker tone -----------------------------------------------------------

struct SoundCase {
    const char *name;
    bool play;
    bool beep;
    // For a message shown at once: the setting, and whether its window is in front.
    bool onlyWithoutFocus;
    bool windowInFront;
    QStringList expected;
};

void PrintTo(const SoundCase &c, std::ostream *os)
{
    *os << c.name;
}

class IncomingSound : public IncomingMessagesTest, public ::testing::WithParamInterface<SoundCase>
{
protected:
    void configure(const SoundCase &c)
    {
        host.appSettings.MyPlayMessage = c.play;
        host.appSettings.BeepOnRecv = c.beep;
        host.appSettings.BeepFreq = 880;
        host.appSettings.BeepLength = 250;
        host.appSettings.SoundOnlyWhenNoFocus = c.onlyWithoutFocus;
    }
    QStringList sounds() const { return host.lines(QStringLiteral("sound ")) + host.lines(QStringLiteral("beep ")); }
};

const QStringList kSoundAndBeep{QStringLiteral("sound message.wav"), QStringLiteral("beep 880 250")};

TEST_P(IncomingSound, WaitingMessageSoundsWhateverTheFocus)
{
    const SoundCase &c = GetParam();
    configure(c);
    receive(kAlice, QStringLiteral("hello"));
    // The focus test applies only to a message shown at once.
    QStringList expected;
    if (c.play)
        expected << kSoundAndBeep.at(0);
    if (c.beep)
        expected << kSoundAndBeep.at(1);
    EXPECT_EQ(sounds(), expected);
}

TEST_P(IncomingSound, MessageShownAtOnceSoundsUnlessItsWindowIsInFront)
{
    const SoundCase &c = GetParam();
    configure(c);
    host.openWindow(kAlice, QStringLiteral("3"), c.windowInFront);
    receive(kAlice, QStringLiteral("hello"), QStringLiteral("3"));
    EXPECT_EQ(sounds(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, IncomingSound,
                         ::testing::Values(SoundCase{"Nothing", false, false, false, false, {}},
                                           SoundCase{"SoundOnly", true, false, false, true, {kSoundAndBeep.at(0)}},
                                           SoundCase{"BeepOnly", false, true, false, true, {kSoundAndBeep.at(1)}},
                                           SoundCase{"BothWithFocusIgnored", true, true, false, true, kSoundAndBeep},
                                           SoundCase{"WindowInFrontSilences", true, true, true, true, {}},
                                           SoundCase{"WindowBehindSounds", true, true, true, false, kSoundAndBeep}));

// With every message shown as it arrives, a message that no window takes (the windows
// that strangers may open are taken) waits and is announced as it is with the
// preference off: toast, sound, blinking, without an error; a sender with a window
// still gets its message there. The user's own request opens its window.
TEST_F(IncomingMessagesTest, AMessageNoWindowTakesOnArrivalWaitsAndIsAnnounced)
{
    host.appSettings.ShowMsgOnRecv = true;
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.MyPlayMessage = true;
    host.appSettings.SoundOnlyWhenNoFocus = true;
    host.noWindowOnArrival = {kStranger};

    receive(kStranger, QStringLiteral("buy now"), QStringLiteral("S1"));
    endAnnouncingInterval();
    receive(kAlice, QStringLiteral("hello"), QStringLiteral("A1"));

    EXPECT_TRUE(host.lines(QStringLiteral("error ")).isEmpty());
    EXPECT_EQ(waitingTexts(), QStringList({QStringLiteral("buy now")}));
    ASSERT_EQ(host.toasts.size(), 1);
    EXPECT_EQ(host.toasts.at(0).senderAddress, kStranger);
    EXPECT_EQ(host.lines(QStringLiteral("sound ")).size(), 2) << "the waiting one's and Alice's";
    EXPECT_TRUE(queue.tmrMessageQueue.isActive());
    EXPECT_EQ(host.window(kStranger), nullptr);
    EXPECT_EQ(host.textsOf(kAlice), QStringList({QStringLiteral("hello")}));

    ASSERT_TRUE(queue.ShowNextMessage(kStranger, false));
    EXPECT_EQ(host.textsOf(kStranger), QStringList({QStringLiteral("buy now")}));
    EXPECT_FALSE(queue.AnyMessageWaiting());
}

// ---- contact row ----------------------------------------------------------------------

TEST_F(IncomingMessagesTest, WaitingMessageMarksAndHighlightsAKnownContactsRowOnly)
{
    host.appSettings.HighlightOnRecv = true;

    receive(kAlice, QStringLiteral("a"));
    receive(kStranger, QStringLiteral("s"));

    const QStringList arrivalRows =
        QStringList({QStringLiteral("row 10.0.0.1 message"), QStringLiteral("select 10.0.0.1")});
    EXPECT_EQ(host.log.mid(1, 2), arrivalRows);
    EXPECT_TRUE(host.lines(QStringLiteral("select 10.0.0.9")).isEmpty());
    EXPECT_EQ(queue.MessageQueue().at(1).FromName, kStranger); // no name here: its address names it
    EXPECT_EQ(queue.MessageQueue().at(1).IconName, QString());

    host.log.clear();
    ASSERT_TRUE(queue.ShowNextMessage(kAlice, false));
    EXPECT_EQ(host.log.first(), QStringLiteral("select 10.0.0.1"));
    EXPECT_EQ(host.lines(QStringLiteral("refresh 10.0.0.1")).size(), 1);
}

// ---- showing waiting messages ---------------------------------------------------------

TEST_F(IncomingMessagesTest, ReusedSlotsKeepEachSendersArrivalOrder)
{
    receive(kAlice, QStringLiteral("a1"));
    receive(kBob, QStringLiteral("b1"));
    receive(kAlice, QStringLiteral("a2"));
    ASSERT_TRUE(queue.ShowNextMessage(kBob, false));

    // The middle slot is free and is the one taken next.
    receive(kAlice, QStringLiteral("a3"));
    ASSERT_EQ(queue.MessageQueue().size(), 3);
    EXPECT_EQ(queue.MessageQueue().at(1).messageData, QStringLiteral("a3"));
    EXPECT_EQ(waitingTexts(), QStringList({QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
    EXPECT_TRUE(queue.IsIPInMessageQueue(kAlice));
    EXPECT_FALSE(queue.IsIPInMessageQueue(kBob));

    ASSERT_TRUE(queue.ShowNextMessage(QString(), false));
    EXPECT_EQ(host.textsOf(kAlice), QStringList({QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
    EXPECT_FALSE(queue.AnyMessageWaiting());

    // With every slot free the first is reused and the queue does not grow.
    receive(kStranger, QStringLiteral("s1"));
    EXPECT_EQ(queue.MessageQueue().at(0).messageData, QStringLiteral("s1"));
    EXPECT_EQ(queue.MessageQueue().size(), 3);
}

TEST_F(IncomingMessagesTest, FreedSlotKeepsOnlyItsTimeAndDate)
{
    receive(kAlice, QStringLiteral("a1"), QStringLiteral("S"));
    ASSERT_TRUE(queue.ShowNextMessage(kAlice, true));

    const QueuedMessage &slot = queue.MessageQueue().at(0);
    EXPECT_EQ(slot.messageData, QString());
    EXPECT_EQ(slot.FromName, QString());
    EXPECT_EQ(slot.HostName, QString());
    EXPECT_EQ(slot.IconName, QString());
    EXPECT_EQ(slot.UniqueSessionId, QString());
    EXPECT_EQ(slot.MessageTime, RegionalTime::timeText(QTime(14, 7, 9)));
    EXPECT_EQ(slot.MessageDate, RegionalTime::dateText(QDate(2024, 3, 5)));
}

TEST_F(IncomingMessagesTest, ShowNextMessageTakesOneSenderAtATimeAndShowsEachMessageOnce)
{
    receive(kAlice, QStringLiteral("a1"), QStringLiteral("S1"));
    receive(kBob, QStringLiteral("b1"), QStringLiteral("S2"));
    receive(kAlice, QStringLiteral("a2"), QStringLiteral("S3"));

    ASSERT_TRUE(queue.ShowNextMessage(QString(), false));
    // Both of Alice's messages, whatever their session, go to the first one's window.
    RecordingUnreadWindow *alice = host.window(QStringLiteral("S1"));
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->texts(), QStringList({QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_EQ(waitingTexts(), QStringList({QStringLiteral("b1")}));

    ASSERT_TRUE(queue.ShowNextMessage(QString(), false));
    EXPECT_EQ(host.textsOf(kBob), QStringList({QStringLiteral("b1")}));
    EXPECT_FALSE(queue.ShowNextMessage(QString(), false));
    EXPECT_EQ(host.lines(QStringLiteral("W")).filter(QStringLiteral(" add ")).size(), 3);
}

// A sender's waiting messages are shown together in the window of its first, whatever
// their sessions, except those of a conversation with a window of its own (open, or
// opened with the waiting messages of its other members): they go there, so that the
// conversation's message is not shown where a reply reaches its sender only. Whether the
// conversation's message is shown on arrival (its window is open) or the user asks for
// the sender's messages, each lands in its own window and none is shown twice.
TEST_F(IncomingMessagesTest, AConversationsMessageGoesToItsOpenWindowNotToTheSendersOneToOne)
{
    receive(kAlice, QStringLiteral("just you"), QStringLiteral("S1"));
    RecordingUnreadWindow *conversation = host.openWindow(kAlice + u',' + kBob, QStringLiteral("C"), false);
    receive(kAlice, QStringLiteral("to you both"), QStringLiteral("C"));
    EXPECT_EQ(conversation->texts(), QStringList{QStringLiteral("to you both")});
    EXPECT_EQ(host.textsOf(kAlice), QStringList{QStringLiteral("just you")});
    EXPECT_FALSE(queue.AnyMessageWaiting());
}

TEST_F(IncomingMessagesTest, ShowingASendersMessagesOpensTheWindowOfItsConversationBesideItsOwn)
{
    receive(kAlice, QStringLiteral("just you"), QStringLiteral("S1"));
    receive(kBob, QStringLiteral("bob to the group"), QStringLiteral("G"));
    receive(kAlice, QStringLiteral("alice to the group"), QStringLiteral("G"));
    receive(kAlice, QStringLiteral("still just you"), QStringLiteral("S3"));
    ASSERT_TRUE(queue.ShowNextMessage(kAlice, false));
    EXPECT_EQ(host.textsOf(kAlice), (QStringList{QStringLiteral("just you"), QStringLiteral("still just you")}));
    EXPECT_EQ(host.textsOf(QStringLiteral("G")),
              (QStringList{QStringLiteral("bob to the group"), QStringLiteral("alice to the group")}));
    EXPECT_FALSE(queue.AnyMessageWaiting());
    EXPECT_EQ(host.lines(QStringLiteral("W")).filter(QStringLiteral(" add ")).size(), 4);
    // The window asked for comes in front; the conversation's opens beside it.
    EXPECT_EQ(host.lines(QStringLiteral("W1 front")).size(), 1);
    EXPECT_TRUE(host.lines(QStringLiteral("W2 front")).isEmpty());
    EXPECT_EQ(host.lines(QStringLiteral("W2 show")).size(), 1);
}

// However many conversations a sender's waiting messages belong to, one request opens a
// bounded number of windows; the rest wait, and the next request goes on with them.
TEST_F(IncomingMessagesTest, OneRequestOpensABoundedNumberOfWindows)
{
    const int conversations = IncomingMessages::kMaxWindowsShownAtOnce + 3;
    receive(kAlice, QStringLiteral("just you"), QStringLiteral("S1"));
    for (int i = 0; i < conversations; ++i) {
        receive(kBob, QStringLiteral("bob %1").arg(i), QStringLiteral("G%1").arg(i));
        receive(kAlice, QStringLiteral("alice %1").arg(i), QStringLiteral("G%1").arg(i));
    }
    ASSERT_TRUE(queue.ShowNextMessage(kAlice, false));
    EXPECT_EQ(host.windows.size(), size_t(IncomingMessages::kMaxWindowsShownAtOnce));
    EXPECT_TRUE(queue.IsIPInMessageQueue(kAlice));
    ASSERT_TRUE(queue.ShowNextMessage(kAlice, false));
    EXPECT_EQ(host.windows.size(), size_t(conversations + 1));
    EXPECT_FALSE(queue.AnyMessageWaiting());
}

// A waiting message whose text cannot be read back (a read error, a damaged record)
// stays waiting and in its file: it is never freed, the others are shown around it, and
// the user is told once. Asking again tries it again without a second notice, and
// without a window when nothing of the sender can be shown; once it reads, it is shown.
TEST_F(IncomingMessagesTest, AWaitingMessageThatCannotBeReadStaysWaitingAndTheUserIsToldOnce)
{
    MemoryUnreadFiles files;
    files.log = &host.log;
    queue.setMessageFiles(&files);
    files.unreadable << QStringLiteral("b2") << QStringLiteral("s1");
    receive(kBob, QStringLiteral("b1"), QStringLiteral("S1"));
    receive(kBob, QStringLiteral("b2"), QStringLiteral("S1"));
    receive(kStranger, QStringLiteral("s1"), QStringLiteral("S2"));
    receive(kBob, QStringLiteral("b3"), QStringLiteral("S1"));

    ASSERT_TRUE(queue.ShowNextMessage(kBob, false));
    EXPECT_EQ(host.textsOf(kBob), (QStringList{QStringLiteral("b1"), QStringLiteral("b3")}));
    EXPECT_EQ(host.lines(QStringLiteral("taken ")),
              (QStringList{QStringLiteral("taken b1"), QStringLiteral("taken b3")}));
    ASSERT_EQ(host.unreadableNotices.size(), 1);
    EXPECT_EQ(host.unreadableNotices.last(),
              QStringLiteral("A waiting message from Bob (10.0.0.2) could not be read from the disk, so it cannot be "
                             "shown. It is kept and stays with the waiting messages."));
    QStringList waiting;
    for (const QueuedMessage &m : queue.waitingEntries())
        waiting << m.HostName;
    EXPECT_EQ(waiting, (QStringList{kBob, kStranger}));
    EXPECT_TRUE(queue.tmrMessageQueue.isActive()) << "it still waits";

    // The first waiting one cannot be read either: nothing is shown, no window opens.
    EXPECT_FALSE(queue.ShowNextMessage(kStranger, false));
    EXPECT_EQ(host.window(kStranger), nullptr);
    ASSERT_EQ(host.unreadableNotices.size(), 2);
    EXPECT_EQ(host.unreadableNotices.last(),
              QStringLiteral("2 waiting messages from Bob (10.0.0.2) and 10.0.0.9 could not be read from the disk, so "
                             "they cannot be shown. They are kept and stay with the waiting messages."));
    EXPECT_FALSE(queue.ShowNextMessage(QString(), false)) << "what could not be read is not picked first again";
    EXPECT_FALSE(queue.ShowNextMessage(kBob, false));
    EXPECT_EQ(host.unreadableNotices.size(), 2) << "each is told of once";
    // Nor are they handed to a conversation window.
    EXPECT_TRUE(queue.takeMessagesOfSession(QStringLiteral("S1"), {}).isEmpty());
    EXPECT_EQ(files.kept.size(), 2);

    // Readable again, it is shown when its sender's messages are asked for.
    files.unreadable.clear();
    ASSERT_TRUE(queue.ShowNextMessage(kBob, false));
    EXPECT_EQ(host.textsOf(kBob).last(), QStringLiteral("b2"));
    ASSERT_TRUE(queue.ShowNextMessage(kStranger, false));
    EXPECT_EQ(host.textsOf(kStranger), QStringList{QStringLiteral("s1")});
    EXPECT_TRUE(files.kept.isEmpty());
    EXPECT_EQ(host.unreadableNotices.size(), 2);
    queue.setMessageFiles(nullptr);
}

// On disk: a record whose text is damaged stays in its file, in this run and the next.
TEST_F(IncomingMessagesTest, ADamagedWaitingRecordStaysInItsFile)
{
    UnreadFilesOnDisk files(queue);
    ASSERT_TRUE(files.host.dir.isValid());
    receive(kBob, QStringLiteral("b1"), QStringLiteral("S1"));
    receive(kBob, QStringLiteral("b2"), QStringLiteral("S1"));
    const QString path = files.host.path(QStringLiteral("Incoming/") + kBob);
    QByteArray bytes = historytest::readFile(path);
    bytes[4] = bytes[4] == 'A' ? 'B' : 'A'; // inside the first record's text
    historytest::writeFile(path, bytes);

    ASSERT_TRUE(queue.ShowNextMessage(kBob, false));
    EXPECT_EQ(host.textsOf(kBob), QStringList{QStringLiteral("b2")});
    EXPECT_EQ(host.unreadableNotices.size(), 1);
    EXPECT_EQ(historytest::readFile(path), bytes.first(bytes.size() / 2)) << "the damaged one stays";
    EXPECT_TRUE(queue.AnyMessageWaiting());
}

TEST_F(IncomingMessagesTest, ShowingAHiddenWindowActivatesItOnlyWhenAsked)
{
    host.notifierVisible = true;
    receive(kAlice, QStringLiteral("a1"));
    receive(kBob, QStringLiteral("b1"));

    ASSERT_TRUE(queue.ShowNextMessage(kAlice, false));
    EXPECT_EQ(host.lines(QStringLiteral("W1 ")).mid(3),
              QStringList({QStringLiteral("W1 front"), QStringLiteral("W1 show"), QStringLiteral("W1 attention")}));
    // The toast on the screen slides back once a message is shown.
    EXPECT_EQ(host.lines(QStringLiteral("toast hide")).size(), 1);

    ASSERT_TRUE(queue.ShowNextMessage(kBob, true));
    EXPECT_EQ(host.lines(QStringLiteral("W2 ")).mid(3),
              QStringList({QStringLiteral("W2 show"), QStringLiteral("W2 attention")}));
}

TEST_F(IncomingMessagesTest, VisibleWindowInFrontIsLeftAlone)
{
    receive(kAlice, QStringLiteral("a1"));
    host.openWindow(kAlice, QString(), true);

    ASSERT_TRUE(queue.ShowNextMessage(kAlice, false));
    EXPECT_EQ(host.lines(QStringLiteral("W1 ")),
              QStringList({QStringLiteral("W1 add a1"), QStringLiteral("W1 caption")}));
}

TEST_F(IncomingMessagesTest, SharedSessionMessagesHandedToTheNewWindowAreNotShownAgain)
{
    receive(kAlice, QStringLiteral("a1"), QStringLiteral("C"));
    receive(kBob, QStringLiteral("b1"), QStringLiteral("C"));
    receive(kAlice, QStringLiteral("a2"), QStringLiteral("T"));

    ASSERT_TRUE(queue.ShowNextMessage(QString(), false));

    ASSERT_EQ(host.windows.size(), 1u);
    RecordingUnreadWindow *w = host.windows.front().get();
    EXPECT_EQ(w->texts(), QStringList({QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("a2")}));
    EXPECT_FALSE(queue.AnyMessageWaiting());
    EXPECT_FALSE(queue.tmrMessageQueue.isActive());
}

TEST_F(IncomingMessagesTest, SessionSharingIsAboutOtherSendersOnly)
{
    receive(kAlice, QStringLiteral("a1"), QStringLiteral("C"));
    EXPECT_FALSE(queue.isSessionSharedWith(QStringLiteral("C"), kAlice));
    EXPECT_TRUE(queue.isSessionSharedWith(QStringLiteral("C"), kBob));
    EXPECT_FALSE(queue.isSessionSharedWith(QString(), kBob));
    EXPECT_TRUE(queue.takeMessagesOfSession(QString(), {}).isEmpty());
    EXPECT_TRUE(queue.AnyMessageWaiting());

    // The senders of a session, each once; taking those of some senders leaves the others.
    receive(kBob, QStringLiteral("b1"), QStringLiteral("C"));
    receive(kAlice, QStringLiteral("a2"), QStringLiteral("C"));
    EXPECT_EQ(queue.waitingSendersOfSession(QStringLiteral("C")), (QStringList{kAlice, kBob}));
    EXPECT_TRUE(queue.waitingSendersOfSession(QString()).isEmpty());
    const QList<QueuedMessage> taken = queue.takeMessagesOfSession(QStringLiteral("C"), {kAlice});
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken.at(0).messageData, QStringLiteral("a1"));
    EXPECT_EQ(taken.at(1).messageData, QStringLiteral("a2"));
    EXPECT_EQ(queue.waitingSendersOfSession(QStringLiteral("C")), QStringList{kBob});
}

// ---- blinking -------------------------------------------------------------------------

TEST_F(IncomingMessagesTest, EachWaitingSenderRowBlinksOnceHoweverManyOfItsMessagesWait)
{
    for (int i = 0; i < 50; ++i)
        receive(i % 5 ? kBob : kAlice, QStringLiteral("m%1").arg(i));
    host.log.clear();
    queue.tmrMessageQueue_Timer();
    const QString icon = host.rowIcons.value(kAlice);
    EXPECT_EQ(host.log.filter(QStringLiteral("row ")),
              QStringList({QStringLiteral("row 10.0.0.1 ") + icon, QStringLiteral("row 10.0.0.2 ") + icon}));
}

TEST_F(IncomingMessagesTest, RowAndTrayBlinkWhileAMessageWaitsAndStopOnceWhenNoneIsLeft)
{
    host.status = 3;
    receive(kAlice, QStringLiteral("a1"));
    EXPECT_EQ(host.rowIcons.value(kAlice), QStringLiteral("message"));
    EXPECT_EQ(host.statusCalls, QList<bool>({true}));

    queue.tmrMessageQueue_Timer();
    EXPECT_EQ(host.rowIcons.value(kAlice), QStringLiteral("messageflash"));
    queue.tmrMessageQueue_Timer();
    EXPECT_EQ(host.rowIcons.value(kAlice), QStringLiteral("message"));
    EXPECT_EQ(host.statusCalls, QList<bool>({true, true, true}));
    EXPECT_TRUE(queue.tmrMessageQueue.isActive());

    ASSERT_TRUE(queue.ShowNextMessage(kAlice, false));
    EXPECT_EQ(host.statusCalls, QList<bool>({true, true, true, false}));
    EXPECT_EQ(host.status, 3);
    EXPECT_FALSE(queue.tmrMessageQueue.isActive());
    EXPECT_FALSE(host.rowIcons.contains(kAlice));

    // A late tick and a message shown at once leave the tray alone.
    queue.tmrMessageQueue_Timer();
    host.appSettings.ShowMsgOnRecv = true;
    receive(kAlice, QStringLiteral("a2"));
    EXPECT_EQ(host.statusCalls, QList<bool>({true, true, true, false}));
}

TEST_F(IncomingMessagesTest, BlinkingGoesOnWhenNothingCouldBeShown)
{
    receive(kAlice, QStringLiteral("a1"));

    EXPECT_FALSE(queue.ShowNextMessage(kBob, false));
    EXPECT_TRUE(queue.tmrMessageQueue.isActive());

    host.windowsCanBeCreated = false;
    EXPECT_FALSE(queue.ShowNextMessage(kAlice, false));
    EXPECT_EQ(host.lines(QStringLiteral("error ")).size(), 1);
    EXPECT_EQ(waitingTexts(), QStringList({QStringLiteral("a1")}));
    EXPECT_TRUE(queue.tmrMessageQueue.isActive());
    EXPECT_EQ(host.statusCalls, QList<bool>({true}));
}

// ---- first waiting message ------------------------------------------------------------

TEST_F(IncomingMessagesTest, FirstQueuedMessageIsTheOldestWaiting)
{
    const QString carol = QStringLiteral("10.0.0.3");
    host.names[carol] = QStringLiteral("Carol");
    EXPECT_EQ(queue.GetFirstQueuedMessage(), 0);
    EXPECT_EQ(queue.FirstWaitingSenderName(), QString());

    receive(kAlice, QStringLiteral("a1"));
    receive(kBob, QStringLiteral("b1"));
    receive(carol, QStringLiteral("c1"));
    EXPECT_EQ(queue.GetFirstQueuedMessage(), 0);
    EXPECT_EQ(queue.FirstWaitingSenderName(), QStringLiteral("Alice"));

    ASSERT_TRUE(queue.ShowNextMessage(kAlice, false));
    receive(carol, QStringLiteral("c2")); // takes slot 0 again, behind Bob's and Carol's first
    EXPECT_EQ(queue.MessageQueue().at(0).messageData, QStringLiteral("c2"));
    EXPECT_EQ(queue.GetFirstQueuedMessage(), 1);
    EXPECT_EQ(queue.FirstWaitingSenderName(), QStringLiteral("Bob"));

    // The tray's "first" and the tray click agree.
    ASSERT_TRUE(queue.ShowNextMessage(QString(), false));
    EXPECT_EQ(host.textsOf(kBob), QStringList({QStringLiteral("b1")}));
    EXPECT_EQ(queue.GetFirstQueuedMessage(), 2);
    EXPECT_EQ(queue.FirstWaitingSenderName(), QStringLiteral("Carol"));
    ASSERT_TRUE(queue.ShowNextMessage(QString(), false));
    EXPECT_EQ(host.textsOf(carol), QStringList({QStringLiteral("c1"), QStringLiteral("c2")}));
}

// ---- preview --------------------------------------------------------------------------

// The toast shows text: its preview gives emoticons as the codes one types, and is
// cut after that, so no code is cut in half.
TEST_F(IncomingMessagesTest, ToastPreviewShowsEmoticonsAsTheirTypedCodes)
{
    testsupport::UnpackedDataFolder data;
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = true;
    receive(kBob, QStringLiteral("Lunch? {regular_smile} {wink_smile}"));
    ASSERT_EQ(host.toasts.size(), 1);
    EXPECT_EQ(host.toasts.at(0).messageText, QStringLiteral("Lunch? :-) ;-)"));
    EXPECT_EQ(waitingTexts(), QStringList{QStringLiteral("Lunch? {regular_smile} {wink_smile}")})
        << "the message itself keeps its codes for its window";
}

// Characters that travel as references are previewed as the characters; a reference
// the sender typed as text stays that text; the cut never splits a character.
TEST_F(IncomingMessagesTest, ToastPreviewShowsCharactersAsTyped)
{
    testsupport::UnpackedDataFolder data;
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = true;
    const QString wire =
        QStringLiteral("&#1055;&#1088;&#1080;&#1074;&#1077;&#1090; &#128512; &amp;#1055; AT&amp;T {regular_smile}");
    receive(kBob, wire);
    receive(kBob, QString(59, u'a') + QStringLiteral("&#128512;bc"));
    endAnnouncingInterval();
    ASSERT_EQ(host.toasts.size(), 2);
    EXPECT_EQ(host.toasts.at(0).messageText, QString::fromUtf8("Привет 😀 &#1055; AT&T :-)"));
    EXPECT_EQ(host.toasts.at(1).messageText, QString(59, u'a') + QString::fromUtf8("😀..."));
    EXPECT_EQ(waitingTexts().first(), wire) << "the window gets the message as it travelled";
}

// A file offer is previewed as the line its window shows for it, not as its wire text;
// cut like any other preview.
TEST_F(IncomingMessagesTest, ToastPreviewShowsAFileOfferAsItsOfferLine)
{
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = true;
    receive(kBob, QStringLiteral("file:!big.bin~!@~5000000"));
    receive(kBob, QStringLiteral("file:!a rather long name for a file that someone sent.tar.gz~!@~1024"));
    endAnnouncingInterval();
    ASSERT_EQ(host.toasts.size(), 2);
    EXPECT_EQ(host.toasts.at(0).messageText, QStringLiteral("Bob wants to send you: big.bin (4.77 MB)"));
    EXPECT_EQ(host.toasts.at(1).messageText,
              QStringLiteral("Bob wants to send you: a rather long name for a file that so..."));
    EXPECT_EQ(waitingTexts(),
              (QStringList{QStringLiteral("file:!big.bin~!@~5000000"),
                           QStringLiteral("file:!a rather long name for a file that someone "
                                          "sent.tar.gz~!@~1024")}))
        << "the window still gets the offer itself";
}

// A sender that is no contact has no name here: its address names it, in the toast, in
// the offer line of its window and in the tray's waiting senders.
TEST_F(IncomingMessagesTest, ASenderNotInTheListIsNamedByItsAddress)
{
    host.appSettings.ShowNotifierOnRecv = true;
    host.appSettings.PreviewMessageInNotifer = true;
    receive(kStranger, QStringLiteral("file:!plan.txt~!@~10"), QStringLiteral("5"));
    ASSERT_EQ(host.toasts.size(), 1);
    EXPECT_EQ(host.toasts.at(0).senderName, kStranger);
    EXPECT_EQ(host.toasts.at(0).messageText, QStringLiteral("10.0.0.9 wants to send you: plan.txt (10 B)"));
    EXPECT_EQ(queue.FirstWaitingSenderName(), kStranger);

    RecordingUnreadWindow *w = host.openWindow(kStranger, QStringLiteral("5"), false);
    receive(kStranger, QStringLiteral("file:!second.txt~!@~10"), QStringLiteral("5"));
    ASSERT_FALSE(w->shown.isEmpty());
    for (const auto &shown : w->shown)
        EXPECT_EQ(shown.name, kStranger);
}

TEST(TrimMessageForNotifier, CutsAfterSixtyCharacters)
{
    struct Case {
        int length;
        int kept;
        bool dots;
    };
    for (const Case &c : {Case{0, 0, false}, Case{1, 1, false}, Case{59, 59, false}, Case{60, 60, false},
                          Case{61, 60, true}, Case{200, 60, true}}) {
        QString text;
        for (int i = 0; i < c.length; ++i)
            text += QChar(u'a' + i % 26);
        const QString trimmed = IncomingMessages::TrimMessageForNotifier(text);
        EXPECT_EQ(trimmed, text.left(c.kept) + (c.dots ? QStringLiteral("...") : QString())) << c.length;
    }
    // An override left open in the part shown does not turn the dots around.
    const QString rlo(QChar(0x202E));
    const QString text = QStringLiteral("abc") + rlo + QString(80, u'x');
    EXPECT_EQ(IncomingMessages::TrimMessageForNotifier(text),
              QChar(0x2066) + text.left(60) + QChar(0x202C) + QChar(0x2069) + QStringLiteral("..."));
    EXPECT_EQ(IncomingMessages::TrimMessageForNotifier(text.left(20)), text.left(20)) << "nothing after it";
}

// ---- kept at exit and replayed at start --------------------------------------------

TEST_F(IncomingMessagesTest, UnreadMessagesKeptAtExitComeBackInArrivalOrder)
{
    FakeHistoryHost files;
    ASSERT_TRUE(files.dir.isValid());
    RecordingQueue network;
    {
        MessageStores stores(files, network, queue);
        queue.setMessageFiles(&stores);
        receive(kAlice, QStringLiteral("a1"), QStringLiteral("S1"), QStringLiteral("d1"), QStringLiteral("t1"));
        receive(kBob, QStringLiteral("b1"), QStringLiteral("S2"), QStringLiteral("d2"), QStringLiteral("t2"));
        receive(kAlice, QStringLiteral("a2"), QStringLiteral("S3"), QStringLiteral("d3"), QStringLiteral("t3"));
        receive(kStranger, QStringLiteral("s1"), QString(), QStringLiteral("d4"), QStringLiteral("t4"));
        ASSERT_TRUE(queue.ShowNextMessage(kBob, false));
        receive(kAlice, QStringLiteral("a3"), QStringLiteral("S1"), QStringLiteral("d5"), QStringLiteral("t5"));
        ASSERT_EQ(queue.MessageQueue().at(1).HostName, kAlice); // slot order is not arrival order
        ASSERT_TRUE(stores.WriteIncomingMessageFiles());
        queue.setMessageFiles(nullptr);
    }

    RecordingIncomingHost nextHost;
    setUpContacts(nextHost);
    nextHost.now = QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0));
    IncomingMessages nextRun(nextHost);
    MessageStores stores(files, network, nextRun);
    nextRun.setMessageFiles(&stores);
    // A message of this run that came before the earlier ones were put back.
    ASSERT_TRUE(nextRun.ReceiveIncomingMessage(kAlice, QStringLiteral("a4"), QStringLiteral("S1"), QStringLiteral("d6"),
                                               QStringLiteral("t6")));
    stores.ReadIncomingMessageFiles();

    QStringList replayed;
    for (const QueuedMessage &m : nextRun.waitingMessages())
        replayed << m.HostName + u' ' + m.messageData + u' ' + m.UniqueSessionId + u' ' + m.MessageDate + u' '
                + m.MessageTime + u' ' + m.FromName;
    // Files are replayed in name order; within a file the order of arrival holds, and
    // what an earlier run left comes before what came in this one.
    EXPECT_EQ(replayed,
              QStringList({QStringLiteral("10.0.0.1 a1 S1 d1 t1 Alice"), QStringLiteral("10.0.0.1 a2 S3 d3 t3 Alice"),
                           QStringLiteral("10.0.0.1 a3 S1 d5 t5 Alice"), QStringLiteral("10.0.0.9 s1  d4 t4 10.0.0.9"),
                           QStringLiteral("10.0.0.1 a4 S1 d6 t6 Alice")}));
    // They were logged when they first arrived: the replay adds no second history record.
    EXPECT_EQ(nextHost.lines(QStringLiteral("history in ")), QStringList{QStringLiteral("history in 10.0.0.1 a4")});
    // They wait again, so they stay in their files until they are shown.
    const QDir incoming(files.UserPath() + QStringLiteral("Incoming"));
    EXPECT_EQ(incoming.entryList(QDir::Files, QDir::Name), QStringList({kAlice, kStranger}));
    ASSERT_TRUE(nextRun.ShowNextMessage(kAlice, false));
    EXPECT_EQ(nextHost.textsOf(kAlice),
              (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4")}));
    EXPECT_EQ(incoming.entryList(QDir::Files, QDir::Name), QStringList{kStranger});
    nextRun.setMessageFiles(nullptr);
}

// What waited from an earlier run is shown before what arrives after the start, in the
// window and in the waiting list: a message that comes before the older ones are put
// back (here in two parts, one per turn of the event loop) is taken in at once, in its
// file and the history, but waits unseen behind them until they are all back.
TEST_F(IncomingMessagesTest, AMessageArrivingBeforeTheOlderOnesAreBackIsShownAfterThem)
{
    const int older = MessageStores::kReplayRecordsPerTurn + 5;
    FakeHistoryHost files;
    ASSERT_TRUE(files.dir.isValid());
    RecordingQueue network;
    {
        MessageStores stores(files, network, queue);
        queue.setMessageFiles(&stores);
        for (int i = 1; i <= older; ++i)
            receive(kAlice, QStringLiteral("older-%1").arg(i), QStringLiteral("S1"));
        receive(kStranger, QStringLiteral("s-older"));
        queue.setMessageFiles(nullptr);
    }
    QStringList olderTexts;
    for (int i = 1; i <= older; ++i)
        olderTexts << QStringLiteral("older-%1").arg(i);

    for (const bool showOnArrival : {true, false}) {
        SCOPED_TRACE(showOnArrival ? "shown on arrival" : "waiting");
        FakeHistoryHost run;
        ASSERT_TRUE(QDir().mkpath(run.path(QStringLiteral("Incoming"))));
        for (const QString &sender : {kAlice, kStranger})
            ASSERT_TRUE(QFile::copy(files.path(QStringLiteral("Incoming/") + sender),
                                    run.path(QStringLiteral("Incoming/") + sender)));
        RecordingIncomingHost nextHost;
        setUpContacts(nextHost);
        nextHost.appSettings.ShowMsgOnRecv = showOnArrival;
        nextHost.appSettings.ShowNotifierOnRecv = true;
        IncomingMessages nextRun(nextHost);
        nextHost.queue = &nextRun;
        MessageStores stores(run, network, nextRun);
        nextRun.setMessageFiles(&stores);
        ASSERT_TRUE(stores.findLeftOverMessages()); // at the start

        ASSERT_TRUE(nextRun.ReceiveIncomingMessage(kAlice, QStringLiteral("newer"), QStringLiteral("S1"), QString(),
                                                   QString()));
        EXPECT_EQ(nextHost.lines(QStringLiteral("history in ")),
                  QStringList{QStringLiteral("history in 10.0.0.1 newer")});
        EXPECT_TRUE(nextHost.windows.empty());
        EXPECT_TRUE(nextHost.toasts.isEmpty());
        EXPECT_TRUE(nextRun.waitingEntries().isEmpty()) << "listed before the older ones";
        EXPECT_FALSE(nextRun.ShowNextMessage(kAlice, false));

        stores.ReadIncomingMessageFiles(); // the start-up is complete
        ASSERT_TRUE(stores.tmrReplay.isActive());
        EXPECT_FALSE(nextHost.textsOf(kAlice).contains(QStringLiteral("newer")));
        EXPECT_FALSE(nextRun.waitingEntries().isEmpty() && !showOnArrival);
        for (const QueuedMessage &m : nextRun.waitingMessages())
            EXPECT_NE(m.messageData, QStringLiteral("newer"));
        stores.tmrReplay_Timer();
        ASSERT_FALSE(stores.tmrReplay.isActive());

        if (showOnArrival) {
            EXPECT_EQ(nextHost.textsOf(kAlice), (olderTexts + QStringList{QStringLiteral("newer")}));
            EXPECT_EQ(nextHost.textsOf(kStranger), QStringList{QStringLiteral("s-older")});
        } else {
            nextRun.announcing().intervalEnded();
            QStringList waiting;
            for (const QueuedMessage &m : nextRun.waitingMessages())
                waiting << m.messageData;
            EXPECT_EQ(waiting, (olderTexts + QStringList{QStringLiteral("s-older"), QStringLiteral("newer")}));
            ASSERT_FALSE(nextHost.toasts.isEmpty());
            EXPECT_EQ(nextHost.toasts.last().queueCountText,
                      QStringLiteral("You have a total of %1 messages").arg(older + 2));
            ASSERT_TRUE(nextRun.ShowNextMessage(QString(), false));
            EXPECT_EQ(nextHost.textsOf(kAlice), (olderTexts + QStringList{QStringLiteral("newer")}));
        }
        nextRun.setMessageFiles(nullptr);
    }
}

// Without anything left by an earlier run, nothing waits for it: a message is shown or
// announced at once, from the start.
TEST_F(IncomingMessagesTest, WithNothingLeftOverAMessageIsShownAtOnce)
{
    UnreadFilesOnDisk files(queue);
    ASSERT_TRUE(files.host.dir.isValid());
    host.appSettings.ShowMsgOnRecv = true;
    EXPECT_FALSE(files.stores.findLeftOverMessages());
    receive(kAlice, QStringLiteral("hello"), QStringLiteral("S1"));
    EXPECT_EQ(host.textsOf(kAlice), QStringList{QStringLiteral("hello")});
}

} // namespace

namespace {

// A contact chatting in an open window frees no room of the new senders: the
// notice that their room is full is not shown again after each of the contact's lines.
TEST_F(IncomingMessagesTest, AContactsChatInAnOpenWindowDoesNotRepeatTheNoticeOfAFullRoom)
{
    MemoryUnreadFiles files;
    files.newSendersRoom = 2;
    const auto flood = [](int i) { return QStringLiteral("10.0.1.%1").arg(i); };
    for (int i = 1; i <= 50; ++i)
        files.newSenders << flood(i);
    queue.setMessageFiles(&files);
    host.openWindow(kAlice, QStringLiteral("77"), false);

    for (int i = 1; i <= 3; ++i)
        receive(flood(i), QStringLiteral("f%1").arg(i));
    ASSERT_EQ(host.notices.size(), 1);
    for (int i = 4; i <= 20; ++i) {
        receive(kAlice, QStringLiteral("a%1").arg(i), QStringLiteral("77"));
        receive(flood(i), QStringLiteral("f%1").arg(i));
    }
    EXPECT_EQ(host.notices.size(), 1) << "the notice came again " << host.notices.size() - 1 << " times";
    queue.setMessageFiles(nullptr);
}

} // namespace

namespace {

// Reading a contact's waiting messages frees room of all senders, so a refusal for that
// room is told anew; the room of the new senders it leaves as full as it was, and their
// next refused message brings no notice.
TEST_F(IncomingMessagesTest, ReadingAContactsMessagesFreesOnlyTheRoomTheyTook)
{
    MemoryUnreadFiles files;
    files.newSendersRoom = 2;
    files.allRoom = 4;
    const auto flood = [](int i) { return QStringLiteral("10.0.1.%1").arg(i); };
    for (int i = 1; i <= 9; ++i)
        files.newSenders << flood(i);
    queue.setMessageFiles(&files);

    for (int i = 1; i <= 3; ++i)
        receive(flood(i), QStringLiteral("f%1").arg(i));
    receive(kBob, QStringLiteral("b1"));
    receive(kAlice, QStringLiteral("a1"));
    receive(kAlice, QStringLiteral("a2"));
    ASSERT_EQ(host.notices.size(), 2);

    ASSERT_TRUE(queue.ShowNextMessage(kBob, false));
    receive(flood(4), QStringLiteral("f4"));
    EXPECT_EQ(host.notices.size(), 2) << host.notices.last().toStdString();
    receive(kAlice, QStringLiteral("a3"));
    receive(kAlice, QStringLiteral("a4"));
    EXPECT_EQ(waitingTexts(), (QStringList{"f1", "f2", "a1", "a3"}));
    ASSERT_EQ(host.notices.size(), 3);
    EXPECT_TRUE(host.notices.last().endsWith(QStringLiteral(
        "Too many unread messages in all. New messages are refused until you read the ones that wait.")));
    queue.setMessageFiles(nullptr);
}

} // namespace
