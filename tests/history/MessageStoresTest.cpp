// The offline ("Outgoing") and unread ("Incoming") stores: their records, the replay
// order with the stored session ids, and that nothing is lost when a hand-over fails.
#include "HeldSessionIntroducer.h"
#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HistoryTestSupport.h"
#include "KnownSenders.h"
#include "MessageStores.h"
#include "mdlCipher.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

const QString kBob = QStringLiteral("10.0.0.9");
const QString kCarol = QStringLiteral("10.0.0.10");

class MessageStoresTest : public ::testing::Test
{
protected:
    MessageStoresTest()
        : stores(host, queue, sink)
    {
        stores.setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    }

    QString outgoing(const QString &address) const { return host.path(QStringLiteral("Outgoing/") + address); }
    QString incoming(const QString &address) const { return host.path(QStringLiteral("Incoming/") + address); }
    // The texts of the messages the sink took, in order.
    QStringList receivedTexts() const
    {
        QStringList texts;
        for (const RecordingIncomingSink::Received &r : std::as_const(sink.received))
            texts << r.messageData;
        return texts;
    }
    // Where a copy of a sender's damaged "Incoming" file is kept: the data folder.
    QString keptAside(const QString &address, const QString &next = {}) const
    {
        return host.path(QStringLiteral("Incoming-") + address + QStringLiteral(".damaged") + next);
    }

    QString expectedDatagram(const QString &to, const QString &text, const QString &session) const
    {
        return QStringLiteral("MESSG!") + queue.localIp + QStringLiteral("~!@~") + mdlCipher::EncryptText(to, text)
            + QStringLiteral("~!@~") + session + QStringLiteral("~!@~") + to;
    }

    FakeHistoryHost host;
    RecordingQueue queue;
    RecordingIncomingSink sink;
    MessageStores stores;
};

// The seven fields of each record, split by hand.
QList<QList<QByteArray>> splitStore(const QByteArray &bytes)
{
    QList<QList<QByteArray>> records;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        QList<QByteArray> fields;
        for (int i = 0; i < 7; ++i) {
            const int n = int(uchar(bytes[pos])) | (int(uchar(bytes[pos + 1])) << 8);
            fields.append(bytes.mid(pos + 2, n));
            pos += 2 + n;
        }
        records.append(fields);
    }
    EXPECT_EQ(pos, bytes.size());
    return records;
}

// The texts of a store file's records, in order.
QStringList storedTexts(const QString &path);

QByteArray storeRecord(const QList<QByteArray> &fields)
{
    QByteArray out;
    for (const QByteArray &f : fields)
        out += textField(f);
    return out;
}

QByteArray field(const QString &text)
{
    return HistoryCipher(QString(kDefaultHistoryKey)).encryptText(text);
}

// The text of a "MESSG!" datagram, unscrambled with its recipient field.
QString readMessageText(const QString &datagram)
{
    const QStringList fields = datagram.mid(6).split(QStringLiteral("~!@~"));
    return fields.size() == 4 ? mdlCipher::DecryptText(fields[3], fields[1]) : QString();
}

TEST_F(MessageStoresTest, OfflineRecordLayout)
{
    ASSERT_TRUE(stores.AddOfflineMessage(kBob, QStringLiteral("first\r\nmessage"), QStringLiteral("1A2B")));

    const QList<QList<QByteArray>> records = splitStore(readFile(outgoing(kBob)));
    ASSERT_EQ(records.size(), 1);
    const QList<QByteArray> &r = records[0];
    bool ok = false;
    EXPECT_EQ(decryptWithInitialTables(r[0], &ok), "first\r\nmessage");
    EXPECT_TRUE(ok);
    EXPECT_EQ(r[1], QByteArray());
    EXPECT_EQ(r[2], "10.0.0.9");
    EXPECT_EQ(r[3], QByteArray());
    EXPECT_FALSE(r[4].isEmpty()); // time and date in the regional forms
    EXPECT_FALSE(r[5].isEmpty());
    EXPECT_EQ(r[6], "1A2B");
    EXPECT_EQ(QFileInfo(outgoing(kBob)).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(MessageStoresTest, OfflineMessagesReplayInOrderWithTheirSessionIds)
{
    ASSERT_TRUE(stores.AddOfflineMessage(kBob, QStringLiteral("one"), QStringLiteral("AAA1")));
    ASSERT_TRUE(stores.AddOfflineMessage(kBob, QStringLiteral("two ~ text"), QStringLiteral("BBB2")));
    ASSERT_TRUE(stores.AddOfflineMessage(kCarol, QStringLiteral("for carol"), QStringLiteral("CCC3")));
    EXPECT_EQ(splitStore(readFile(outgoing(kBob))).size(), 2);
    EXPECT_TRUE(stores.HoldsOfflineMessages(kBob));
    EXPECT_FALSE(stores.HoldsOfflineMessages(QStringLiteral("10.0.0.11")));
    // Only files named after an address, with something in them, hold messages.
    const struct {
        const char *name;
        QByteArray bytes;
    } others[] = {{"10.0.0.12", ""}, {"notes.txt", "x"}, {"10.0.0.013", "x"}};
    for (const auto &other : others) {
        QFile file(QFileInfo(outgoing(kBob)).dir().filePath(QLatin1String(other.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(other.bytes);
    }
    EXPECT_EQ(stores.HeldMessageAddresses(), (QStringList{kCarol, kBob})) << "in the order of their text";

    stores.SendUserTheirOfflineMessages(kBob);
    // A second request that crossed the first finds nothing: each goes out once.
    stores.SendUserTheirOfflineMessages(kBob);

    ASSERT_EQ(queue.sent.size(), 2);
    EXPECT_EQ(queue.sent[0].destination, kBob);
    EXPECT_EQ(queue.sent[0].datagram, expectedDatagram(kBob, QStringLiteral("one"), QStringLiteral("AAA1")));
    EXPECT_EQ(queue.sent[1].datagram, expectedDatagram(kBob, QStringLiteral("two ~ text"), QStringLiteral("BBB2")));
    // Handed to the queue they wait for no request, but stay on disk until Bob shows
    // that he is there after they left.
    EXPECT_FALSE(stores.HoldsOfflineMessages(kBob));
    EXPECT_EQ(stores.HeldMessageAddresses(), QStringList{kCarol});
    EXPECT_EQ(splitStore(readFile(outgoing(kBob))).size(), 2);
    queue.leave(0);
    EXPECT_EQ(queue.left, (QStringList{kBob + QStringLiteral(" more"), kBob + QStringLiteral(" last")}));
    // Bob is probed after them, and answers.
    stores.OfflineMessagesProbed(kBob);
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_FALSE(QFileInfo::exists(outgoing(kBob)));
    EXPECT_FALSE(stores.HoldsOfflineMessages(kBob));
    EXPECT_TRUE(QFileInfo::exists(outgoing(kCarol)));
    EXPECT_TRUE(stores.HoldsOfflineMessages(kCarol));
    EXPECT_EQ(stores.HeldMessageAddresses(), QStringList{kCarol});
}

TEST_F(MessageStoresTest, MessagesStoredAfterAnInterruptedWriteAreStillDelivered)
{
    // A run that ended in the middle of an append left part of a record behind.
    ASSERT_TRUE(stores.AddOfflineMessage(kBob, QStringLiteral("one"), QStringLiteral("AAA1")));
    const QByteArray whole = readFile(outgoing(kBob));
    writeFile(outgoing(kBob), whole + whole.left(whole.size() / 2));

    MessageStores nextRun(host, queue, sink);
    ASSERT_TRUE(nextRun.AddOfflineMessage(kBob, QStringLiteral("two"), QStringLiteral("BBB2")));
    nextRun.SendUserTheirOfflineMessages(kBob);

    ASSERT_EQ(queue.sent.size(), 2);
    EXPECT_EQ(queue.sent[0].datagram, expectedDatagram(kBob, QStringLiteral("one"), QStringLiteral("AAA1")));
    EXPECT_EQ(queue.sent[1].datagram, expectedDatagram(kBob, QStringLiteral("two"), QStringLiteral("BBB2")));
}

TEST_F(MessageStoresTest, NoStoredMessagesSendsNothingAndLeavesNoFile)
{
    stores.SendUserTheirOfflineMessages(kBob);
    EXPECT_TRUE(queue.sent.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(outgoing(kBob)));
    stores.SendUserTheirOfflineMessages(QString());
    stores.SendUserTheirOfflineMessages(QStringLiteral("../x"));
    EXPECT_TRUE(queue.sent.isEmpty());
}

TEST_F(MessageStoresTest, RefusedHandOverKeepsTheRestInOrder)
{
    for (const char *text : {"m1", "m2", "m3"})
        ASSERT_TRUE(stores.AddOfflineMessage(kBob, QString::fromLatin1(text), QString::fromLatin1(text).toUpper()));

    queue.refuseFrom = 1; // the queue takes one, then refuses
    stores.SendUserTheirOfflineMessages(kBob);
    ASSERT_EQ(queue.sent.size(), 1);
    EXPECT_EQ(queue.sent[0].datagram, expectedDatagram(kBob, QStringLiteral("m1"), QStringLiteral("M1")));
    EXPECT_EQ(storedTexts(outgoing(kBob)), (QStringList{"m1", "m2", "m3"})) << "nothing has left yet";
    EXPECT_TRUE(stores.HoldsOfflineMessages(kBob)) << "m2 and m3 wait for the next request";

    queue.refuseFrom = -1;
    stores.SendUserTheirOfflineMessages(kBob);
    ASSERT_EQ(queue.sent.size(), 3);
    EXPECT_EQ(queue.sent[1].datagram, expectedDatagram(kBob, QStringLiteral("m2"), QStringLiteral("M2")));
    EXPECT_EQ(queue.sent[2].datagram, expectedDatagram(kBob, QStringLiteral("m3"), QStringLiteral("M3")));
    queue.leave(0);
    stores.OfflineMessagesProbed(kBob);
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_FALSE(QFileInfo::exists(outgoing(kBob)));
}

// A hand-over to a recipient that may run anew asks the introducer before the first
// message of each session it hands over, so that what the introducer queues goes ahead
// of that message: once per session and hand-over, never for messages without a
// session, and again in a later such hand-over of what was held again. A hand-over to a
// recipient that only hung introduces nothing.
TEST_F(MessageStoresTest, AHandOverIntroducesEachSessionBeforeItsFirstMessage)
{
    struct Introducer : HeldSessionIntroducer {
        explicit Introducer(RecordingQueue &q)
            : queue(q)
        {
        }
        void introduceSession(const QString &address, const QString &sessionId) override
        {
            queue.AddDelayedWinsockMsg(address, QStringLiteral("intro ") + sessionId, {});
        }
        RecordingQueue &queue;
    } introducer(queue);
    stores.setSessionIntroducer(&introducer);
    const struct {
        const char *text;
        const char *session;
    } held[] = {{"one", "S1"}, {"two", ""}, {"three", "S2"}, {"four", "S1"}};
    for (const auto &message : held)
        ASSERT_TRUE(
            stores.AddOfflineMessage(kBob, QString::fromLatin1(message.text), QString::fromLatin1(message.session)));
    ASSERT_TRUE(stores.AddOfflineMessage(kCarol, QStringLiteral("for carol"), QStringLiteral("S1")));

    const auto handOver = [&](bool anew) {
        queue.sent.clear();
        stores.SendUserTheirOfflineMessages(kBob, anew);
        QStringList sent;
        for (const RecordingQueue::Sent &datagram : std::as_const(queue.sent)) {
            EXPECT_EQ(datagram.destination, kBob);
            sent << (datagram.datagram.startsWith(QLatin1String("MESSG!")) ? readMessageText(datagram.datagram)
                                                                           : datagram.datagram);
        }
        return sent;
    };
    const QStringList expected{"intro S1", "one", "two", "intro S2", "three", "four"};
    EXPECT_EQ(handOver(true), expected);
    // Bob showed nothing after they left: held again, they go again the same way.
    queue.leave(0);
    ASSERT_TRUE(stores.ReturnOfflineMessages(kBob));
    EXPECT_EQ(handOver(true), expected);
    // Held again once more; Bob only hung: the messages go alone.
    queue.leave(0);
    ASSERT_TRUE(stores.ReturnOfflineMessages(kBob));
    EXPECT_EQ(handOver(false), (QStringList{"one", "two", "three", "four"}));
}

TEST_F(MessageStoresTest, UnreadableAndEmptyRecordsAreNeverSent)
{
    QDir().mkpath(host.path(QStringLiteral("Outgoing")));
    // Not a whole number of blocks, and whole blocks whose length field does not fit.
    const QByteArray damaged = storeRecord({"bm90IGFuIGVudmVsb3Bl", "", "10.0.0.9", "", "t", "d", "BAD1"})
        + storeRecord({"AAAAAAAAAAAAAAAAAAAAAA==", "", "10.0.0.9", "", "t", "d", "BAD2"});
    const QByteArray empty = storeRecord({"", "", "10.0.0.9", "", "t", "d", "EMP1"});
    const QByteArray good = storeRecord({field(QStringLiteral("good")), "", "10.0.0.9", "", "t", "d", "OK01"});
    writeFile(outgoing(kBob), damaged + empty + good);

    stores.SendUserTheirOfflineMessages(kBob);
    ASSERT_EQ(queue.sent.size(), 1);
    EXPECT_EQ(queue.sent[0].datagram, expectedDatagram(kBob, QStringLiteral("good"), QStringLiteral("OK01")));
    EXPECT_EQ(readFile(outgoing(kBob)), good) << "what can never be sent is dropped when met";
    queue.leave(0);
    stores.OfflineMessagesProbed(kBob);
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_FALSE(QFileInfo::exists(outgoing(kBob)));
}

// Every message the user sends is in the recipient's "Outgoing" file before its
// datagram is queued, and stays there after it left, until the recipient showed itself
// since: a run that ends at any moment (the next run reads the same folder) finds every
// message that was not confirmed, held, in order. Sent live or handed over on request,
// the same.
TEST_F(MessageStoresTest, ASentMessageStaysOnDiskUntilTheRecipientShowsItTookIt)
{
    enum Step { Kept, Queued, Left, Confirmed };
    struct Case {
        const char *name;
        bool handedOver; // held first, then asked for; else sent live
        Step endsAfter;
        QStringList heldByTheNextRun;
    };
    const QStringList both{QStringLiteral("first"), QStringLiteral("second")};
    const Case cases[] = {
        {"live, kept and queued", false, Queued, both},
        {"live, left", false, Left, both},
        {"live, confirmed", false, Confirmed, {}},
        {"held", true, Kept, both},
        {"handed over", true, Queued, both},
        {"handed over, left", true, Left, both},
        {"handed over, confirmed", true, Confirmed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHistoryHost folder;
        RecordingQueue sent;
        {
            MessageStores run(folder, sent, sink);
            for (const QString &text : both) {
                const MessageStores::KeptAs kept =
                    run.AddOutgoingMessage(kBob, text, QStringLiteral("S1"), !c.handedOver);
                EXPECT_EQ(kept, c.handedOver ? MessageStores::KeptAs::Held : MessageStores::KeptAs::Queued);
            }
            if (c.handedOver && c.endsAfter >= Queued)
                run.SendUserTheirOfflineMessages(kBob);
            if (c.endsAfter >= Left)
                sent.leave(0);
            if (c.endsAfter >= Confirmed) {
                run.OfflineMessagesProbed(kBob);
                run.OfflineMessagesConfirmed(kBob);
            }
        } // the run ends here, as a kill ends it: nothing more is written

        MessageStores next(folder, queue, sink);
        EXPECT_EQ(next.HoldsOfflineMessages(kBob), !c.heldByTheNextRun.isEmpty());
        queue.sent.clear();
        next.SendUserTheirOfflineMessages(kBob);
        QStringList texts;
        for (const RecordingQueue::Sent &d : std::as_const(queue.sent))
            texts << readMessageText(d.datagram);
        EXPECT_EQ(texts, c.heldByTheNextRun);
    }
}

// An answer of the recipient confirms what left before the probe it answers, and only
// that: what left after the last probe waits for the next one's answer. What left
// without an answer in time is held again (it waits for the next request, and a new
// message goes behind it, held too), and so is one the socket did not take. A late
// answer confirms what the last wait held again of what a probe followed; once the
// recipient may run anew, no late answer confirms anything held, and what left goes
// again on request.
TEST_F(MessageStoresTest, AnAnswerConfirmsWhatAProbeFollowedAndTheRestIsHeldAgainInOrder)
{
    using KeptAs = MessageStores::KeptAs;
    ASSERT_EQ(stores.AddOutgoingMessage(kBob, QStringLiteral("m1"), QStringLiteral("S"), true), KeptAs::Queued);
    ASSERT_EQ(stores.AddOutgoingMessage(kBob, QStringLiteral("m2"), QStringLiteral("S"), true), KeptAs::Queued);
    EXPECT_TRUE(stores.OfflineMessagesQueued(kBob));
    queue.sent[0].report(true);
    EXPECT_EQ(queue.left, QStringList{kBob + QStringLiteral(" more")});
    EXPECT_TRUE(stores.OfflineMessagesAwaitSign(kBob));

    // An answer with no probe after m1 confirms nothing.
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_EQ(storedTexts(outgoing(kBob)), (QStringList{"m1", "m2"}));
    // A probe follows m1, then m2 leaves: the answer confirms m1, and m2 waits for the
    // next probe's answer.
    stores.OfflineMessagesProbed(kBob);
    queue.sent[1].report(true);
    EXPECT_EQ(queue.left.last(), kBob + QStringLiteral(" last"));
    EXPECT_FALSE(stores.OfflineMessagesQueued(kBob));
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_EQ(storedTexts(outgoing(kBob)), QStringList{"m2"});
    EXPECT_TRUE(stores.OfflineMessagesAwaitSign(kBob));

    // No answer in time: m2 is held again; m3, sent while it waits, goes behind it.
    stores.OfflineMessagesProbed(kBob);
    EXPECT_TRUE(stores.ReturnOfflineMessages(kBob));
    EXPECT_FALSE(stores.ReturnOfflineMessages(kBob)) << "nothing more had left";
    EXPECT_TRUE(stores.HoldsOfflineMessages(kBob));
    EXPECT_EQ(stores.AddOutgoingMessage(kBob, QStringLiteral("m3"), QStringLiteral("S"), true), KeptAs::Held);
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_EQ(storedTexts(outgoing(kBob)), (QStringList{"m2", "m3"})) << "an answer confirms nothing held";

    // Bob asks: both go, in order; the socket refuses m2, m3 leaves, a probe follows it
    // and its answer comes.
    stores.SendUserTheirOfflineMessages(kBob);
    ASSERT_EQ(queue.sent.size(), 4);
    EXPECT_EQ(readMessageText(queue.sent[2].datagram), QStringLiteral("m2"));
    EXPECT_EQ(readMessageText(queue.sent[3].datagram), QStringLiteral("m3"));
    queue.sent[2].report(false);
    queue.sent[3].report(true);
    stores.OfflineMessagesProbed(kBob);
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_EQ(storedTexts(outgoing(kBob)), QStringList{"m2"});
    EXPECT_TRUE(stores.HoldsOfflineMessages(kBob)) << "the one the socket refused waits for the next request";
    queue.sent.clear();
    stores.SendUserTheirOfflineMessages(kBob);
    ASSERT_EQ(queue.sent.size(), 1);
    queue.leave(0);
    stores.OfflineMessagesProbed(kBob);
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_FALSE(QFileInfo::exists(outgoing(kBob)));
    EXPECT_FALSE(stores.HoldsOfflineMessages(kBob));

    // m4 leaves, a probe follows, and no answer comes in time; m5 is held behind it. The
    // late answer to that probe confirms m4, not m5, which never left.
    ASSERT_EQ(stores.AddOutgoingMessage(kBob, QStringLiteral("m4"), QStringLiteral("S"), true), KeptAs::Queued);
    queue.sent.last().report(true);
    stores.OfflineMessagesProbed(kBob);
    ASSERT_TRUE(stores.ReturnOfflineMessages(kBob));
    ASSERT_EQ(stores.AddOutgoingMessage(kBob, QStringLiteral("m5"), QStringLiteral("S"), true), KeptAs::Held);
    EXPECT_TRUE(stores.ConfirmReturnedOfflineMessages(kBob));
    EXPECT_EQ(storedTexts(outgoing(kBob)), QStringList{"m5"});
    EXPECT_FALSE(stores.ConfirmReturnedOfflineMessages(kBob));

    // m5 goes on request and gets no answer in time; then Bob may have started again:
    // no late answer confirms it any more, and it goes again on the next request. So
    // does m6, which left and was probed when that sign came.
    stores.SendUserTheirOfflineMessages(kBob);
    queue.sent.last().report(true);
    stores.OfflineMessagesProbed(kBob);
    ASSERT_TRUE(stores.ReturnOfflineMessages(kBob));
    EXPECT_FALSE(stores.ResendOfflineMessages(kBob)) << "nothing had left since";
    EXPECT_FALSE(stores.ConfirmReturnedOfflineMessages(kBob));
    stores.SendUserTheirOfflineMessages(kBob);
    ASSERT_EQ(stores.AddOutgoingMessage(kBob, QStringLiteral("m6"), QStringLiteral("S"), true), KeptAs::Queued);
    queue.sent[queue.sent.size() - 2].report(true);
    queue.sent.last().report(true);
    stores.OfflineMessagesProbed(kBob);
    EXPECT_TRUE(stores.ResendOfflineMessages(kBob));
    stores.OfflineMessagesConfirmed(kBob);
    EXPECT_EQ(storedTexts(outgoing(kBob)), (QStringList{"m5", "m6"}));
    EXPECT_TRUE(stores.HoldsOfflineMessages(kBob));
    queue.sent.clear();
    stores.SendUserTheirOfflineMessages(kBob);
    ASSERT_EQ(queue.sent.size(), 2);
    EXPECT_EQ(readMessageText(queue.sent[0].datagram), QStringLiteral("m5"));
    EXPECT_EQ(readMessageText(queue.sent[1].datagram), QStringLiteral("m6"));
}

// What was held again for want of an answer is confirmed by a late answer only while
// no probe went since (the answer then answers that probe): the store alone keeps which
// records a late answer confirms. An answer tells whether it confirmed anything.
TEST_F(MessageStoresTest, AProbeAfterTheWaitLeavesWhatWasHeldAgainToGoOnRequest)
{
    using KeptAs = MessageStores::KeptAs;
    ASSERT_EQ(stores.AddOutgoingMessage(kBob, QStringLiteral("m1"), QStringLiteral("S"), true), KeptAs::Queued);
    queue.sent.last().report(true);
    EXPECT_FALSE(stores.OfflineMessagesConfirmed(kBob)) << "no probe followed it yet";
    stores.OfflineMessagesProbed(kBob);
    ASSERT_TRUE(stores.ReturnOfflineMessages(kBob));
    stores.OfflineMessagesProbed(kBob);
    EXPECT_FALSE(stores.ConfirmReturnedOfflineMessages(kBob));
    EXPECT_EQ(storedTexts(outgoing(kBob)), QStringList{"m1"});
    ASSERT_TRUE(stores.HoldsOfflineMessages(kBob));

    stores.SendUserTheirOfflineMessages(kBob);
    queue.sent.last().report(true);
    stores.OfflineMessagesProbed(kBob);
    EXPECT_TRUE(stores.OfflineMessagesConfirmed(kBob));
    EXPECT_FALSE(QFileInfo::exists(outgoing(kBob)));
}

// A message to send at once that the queue refuses (the sockets are closed) is held,
// on disk; one that cannot be stored is sent nowhere and the caller is told.
TEST_F(MessageStoresTest, AMessageTheQueueRefusesIsHeldAndOneThatCannotBeStoredGoesNowhere)
{
    using KeptAs = MessageStores::KeptAs;
    queue.refuseFrom = 0;
    EXPECT_EQ(stores.AddOutgoingMessage(kBob, QStringLiteral("m1"), QStringLiteral("S"), true), KeptAs::Held);
    EXPECT_EQ(storedTexts(outgoing(kBob)), QStringList{"m1"});
    EXPECT_TRUE(stores.HoldsOfflineMessages(kBob));
    EXPECT_TRUE(queue.left.isEmpty());

    FakeHistoryHost noRoom;
    writeFile(noRoom.path(QStringLiteral("Outgoing")), "a file where the folder should be");
    RecordingQueue taking;
    MessageStores cannotStore(noRoom, taking, sink);
    EXPECT_EQ(cannotStore.AddOutgoingMessage(kBob, QStringLiteral("m1"), QStringLiteral("S"), true), KeptAs::Nothing);
    EXPECT_TRUE(taking.sent.isEmpty());
    EXPECT_FALSE(cannotStore.HoldsOfflineMessages(kBob));
}

QueuedMessage unread(const QString &from, const QString &text, const QString &session = QStringLiteral("S1"))
{
    return {text,
            QStringLiteral("Name"),
            from,
            QStringLiteral("pic.gif"),
            QStringLiteral("10:00:01"),
            QStringLiteral("05/03/2024"),
            session};
}

QStringList storedTexts(const QString &path)
{
    QStringList texts;
    for (const QList<QByteArray> &record : splitStore(readFile(path)))
        texts << QString::fromLatin1(decryptWithInitialTables(record[0]));
    return texts;
}

// Each message taken into the unread queue is appended to its sender's file at once,
// in the order taken; a message without text or sender is no record.
TEST_F(MessageStoresTest, UnreadMessagesAreWrittenPerSenderInTheirOrder)
{
    const QList<QueuedMessage> taken = {
        {QStringLiteral("b1"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"), QStringLiteral("10:00:01"),
         QStringLiteral("05/03/2024"), QStringLiteral("S1")},
        {QStringLiteral("c1"), QStringLiteral("Carol"), kCarol, QStringLiteral("carol.gif"), QStringLiteral("10:00:02"),
         QStringLiteral("05/03/2024"), QStringLiteral("S2")},
        {QStringLiteral("b2"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"), QStringLiteral("10:00:03"),
         QStringLiteral("05/03/2024"), QStringLiteral("S1")},
        {QStringLiteral("nobody"), QString(), QString(), QString(), QString(), QString(), QString()},       // no sender
        {QString(), QString(), kCarol, QString(), QStringLiteral("old"), QStringLiteral("old"), QString()}, // no text
        {QStringLiteral("b3"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"), QStringLiteral("10:00:04"),
         QStringLiteral("05/03/2024"), QStringLiteral("S3")},
    };
    for (const QueuedMessage &entry : taken) {
        const UnreadMessageFiles::Kept kept = stores.unreadMessageAdded(entry);
        EXPECT_FALSE(kept.refused);
        EXPECT_EQ(kept.record != 0, !entry.messageData.isEmpty() && !entry.HostName.isEmpty());
    }

    EXPECT_EQ(QDir(host.path(QStringLiteral("Incoming"))).entryList(QDir::Files, QDir::Name),
              (QStringList{kCarol, kBob}));
    const QList<QList<QByteArray>> bob = splitStore(readFile(incoming(kBob)));
    ASSERT_EQ(bob.size(), 3);
    EXPECT_EQ(decryptWithInitialTables(bob[0][0]), "b1");
    EXPECT_EQ(decryptWithInitialTables(bob[0][1]), "Bob");
    EXPECT_EQ(bob[0][2], "10.0.0.9");
    EXPECT_EQ(decryptWithInitialTables(bob[0][3]), "bob.gif");
    EXPECT_EQ(bob[0][4], "10:00:01");
    EXPECT_EQ(bob[0][5], "05/03/2024");
    EXPECT_EQ(bob[0][6], "S1");
    EXPECT_EQ(decryptWithInitialTables(bob[2][0]), "b3");
    EXPECT_EQ(splitStore(readFile(incoming(kCarol))).size(), 1);

    // A file left from an earlier run and not replayed keeps its records in front, and
    // the exit writes nothing twice.
    MessageStores nextRun(host, queue, sink);
    EXPECT_FALSE(nextRun.unreadMessageAdded(taken[1]).refused);
    EXPECT_EQ(splitStore(readFile(incoming(kCarol))).size(), 2);
    ASSERT_TRUE(nextRun.WriteIncomingMessageFiles());
    EXPECT_EQ(splitStore(readFile(incoming(kCarol))).size(), 2);
}

// Put back into the queue, a message keeps its stored session, date and time, and its
// text is read back from its file, where it stays until it is shown.
TEST_F(MessageStoresTest, UnreadMessagesReplayWithStoredSessionDateAndTime)
{
    {
        MessageStores earlier(host, queue, sink);
        earlier.unreadMessageAdded({QStringLiteral("b1"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"),
                                    QStringLiteral("10:00:01"), QStringLiteral("05/03/2024"), QStringLiteral("S1")});
        earlier.unreadMessageAdded({QStringLiteral("c1"), QStringLiteral("Carol"), kCarol, QStringLiteral("c.gif"),
                                    QStringLiteral("10:00:02"), QStringLiteral("06/03/2024"), QStringLiteral("S2")});
        earlier.unreadMessageAdded({QStringLiteral("b2\r\nline"), QStringLiteral("Bob"), kBob,
                                    QStringLiteral("bob.gif"), QStringLiteral("10:00:03"), QStringLiteral("05/03/2024"),
                                    QStringLiteral("S3")});
    }
    // Entries that are no files of ours stay untouched.
    QDir().mkpath(host.path(QStringLiteral("Incoming/10.0.0.11")));
    writeFile(incoming(QStringLiteral("notes.txt")), "x");
    const QByteArray bobsFile = readFile(incoming(kBob));

    sink.files = &stores;
    stores.ReadIncomingMessageFiles();

    ASSERT_EQ(sink.received.size(), 3);
    // Files in name order; records in file order.
    EXPECT_EQ(sink.received[0].HostName, kCarol);
    EXPECT_EQ(sink.received[0].messageData, QStringLiteral("c1"));
    EXPECT_EQ(sink.received[0].UniqueSessionId, QStringLiteral("S2"));
    EXPECT_EQ(sink.received[0].MessageDate, QStringLiteral("06/03/2024"));
    EXPECT_EQ(sink.received[0].MessageTime, QStringLiteral("10:00:02"));
    EXPECT_EQ(sink.received[1].messageData, QStringLiteral("b1"));
    EXPECT_EQ(sink.received[2].messageData, QStringLiteral("b2\r\nline"));
    EXPECT_EQ(sink.received[2].UniqueSessionId, QStringLiteral("S3"));
    EXPECT_EQ(readFile(incoming(kBob)), bobsFile) << "put back, they wait in their file as they were";
    stores.unreadMessagesTaken(kBob, {sink.received[1].record, sink.received[2].record});
    stores.unreadMessagesTaken(kCarol, {sink.received[0].record});
    EXPECT_EQ(
        QDir(host.path(QStringLiteral("Incoming"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{QStringLiteral("10.0.0.11"), QStringLiteral("notes.txt")}));
}

TEST_F(MessageStoresTest, UnreadMessagesRefusedByTheQueueStay)
{
    {
        MessageStores earlier(host, queue, sink);
        earlier.unreadMessageAdded(unread(kBob, QStringLiteral("b1"), QStringLiteral("S1")));
        earlier.unreadMessageAdded(unread(kBob, QStringLiteral("b2"), QStringLiteral("S2")));
    }
    sink.files = &stores;
    sink.refuseFrom = 0;
    stores.ReadIncomingMessageFiles();
    EXPECT_TRUE(sink.received.isEmpty());
    EXPECT_EQ(splitStore(readFile(incoming(kBob))).size(), 2);

    sink.refuseFrom = -1;
    stores.ReadIncomingMessageFiles();
    ASSERT_EQ(sink.received.size(), 2);
    EXPECT_EQ(sink.received[1].UniqueSessionId, QStringLiteral("S2"));
    EXPECT_EQ(splitStore(readFile(incoming(kBob))).size(), 2) << "waiting now";
    // What was put back once is not put back again.
    stores.ReadIncomingMessageFiles();
    EXPECT_EQ(sink.received.size(), 2);
    stores.unreadMessagesTaken(kBob, {sink.received[0].record, sink.received[1].record});
    EXPECT_FALSE(QFileInfo::exists(incoming(kBob)));
}

// The unread files follow the queue as it changes: a message is in its sender's file
// from the moment it is taken in until it is shown, its text reads back from there, and
// the exit writes nothing twice.
TEST_F(MessageStoresTest, UnreadMessagesAreInTheirFilesFromArrivalUntilShown)
{
    QList<quint64> bobs;
    for (const char *text : {"b1", "b2", "b3"})
        bobs << stores.unreadMessageAdded(unread(kBob, QString::fromLatin1(text))).record;
    const quint64 carols = stores.unreadMessageAdded(unread(kCarol, QStringLiteral("c1"))).record;
    EXPECT_EQ(storedTexts(incoming(kBob)), (QStringList{"b1", "b2", "b3"}));
    EXPECT_EQ(storedTexts(incoming(kCarol)), QStringList{"c1"});
    EXPECT_EQ(stores.unreadMessageText(kBob, bobs[1]), QStringLiteral("b2"));
    EXPECT_EQ(stores.unreadMessageText(kCarol, carols), QStringLiteral("c1"));
    EXPECT_EQ(stores.unreadMessageText(kCarol, bobs[1]), std::nullopt) << "not Carol's";
    // The record the exit writes.
    const QList<QByteArray> record = splitStore(readFile(incoming(kCarol))).first();
    EXPECT_EQ(decryptWithInitialTables(record[1]), "Name");
    EXPECT_EQ(record[2], kCarol.toLatin1());
    EXPECT_EQ(decryptWithInitialTables(record[3]), "pic.gif");
    EXPECT_EQ(record[4] + ' ' + record[5] + ' ' + record[6], "10:00:01 05/03/2024 S1");

    // Shown: the first (written anew), then the last (cut off), then the one left.
    stores.unreadMessagesTaken(kBob, {bobs[0]});
    EXPECT_EQ(storedTexts(incoming(kBob)), (QStringList{"b2", "b3"}));
    EXPECT_EQ(stores.unreadMessageText(kBob, bobs[2]), QStringLiteral("b3"));
    stores.unreadMessagesTaken(kBob, {bobs[2]});
    EXPECT_EQ(storedTexts(incoming(kBob)), QStringList{"b2"});
    EXPECT_EQ(stores.unreadMessageText(kBob, bobs[1]), QStringLiteral("b2"));
    EXPECT_EQ(stores.unreadMessageText(kBob, bobs[0]), std::nullopt) << "shown already";
    stores.unreadMessagesTaken(kBob, {bobs[1]});
    EXPECT_FALSE(QFileInfo::exists(incoming(kBob)));

    ASSERT_TRUE(stores.WriteIncomingMessageFiles());
    EXPECT_EQ(storedTexts(incoming(kCarol)), QStringList{"c1"});
    EXPECT_FALSE(QFileInfo::exists(incoming(kBob)));
}

// What an earlier run left stays in front of what arrives before it is put back, and
// only it is put back; the part of a record a crash left at the end goes.
TEST_F(MessageStoresTest, LeftOverUnreadMessagesStayInFrontUntilPutBack)
{
    MessageStores(host, queue, sink).unreadMessageAdded(unread(kBob, QStringLiteral("old")));
    const QByteArray whole = readFile(incoming(kBob));
    writeFile(incoming(kBob), whole + whole.left(whole.size() / 2));

    EXPECT_FALSE(stores.unreadMessageAdded(unread(kBob, QStringLiteral("new"))).refused);
    EXPECT_EQ(storedTexts(incoming(kBob)), (QStringList{"old", "new"}));

    sink.files = &stores;
    stores.ReadIncomingMessageFiles();
    ASSERT_EQ(sink.received.size(), 1);
    EXPECT_EQ(sink.received[0].messageData, QStringLiteral("old"));
    EXPECT_EQ(storedTexts(incoming(kBob)), (QStringList{"old", "new"})) << "the older first";
}

// A write that failed (here a folder in the file's place) is made good by the next
// change of that sender's messages, and by the exit; meanwhile the text is not lost.
TEST_F(MessageStoresTest, UnreadFileThatCouldNotBeWrittenIsWrittenWholeLater)
{
    const QString aside = host.path(QStringLiteral("aside"));
    for (const bool byExit : {false, true}) {
        SCOPED_TRACE(byExit ? "by the exit" : "by the next message");
        MessageStores run(host, queue, sink);
        run.unreadMessageAdded(unread(kBob, QStringLiteral("first")));
        ASSERT_TRUE(QFile::rename(incoming(kBob), aside));
        ASSERT_TRUE(QDir().mkpath(incoming(kBob)));
        const quint64 second = run.unreadMessageAdded(unread(kBob, QStringLiteral("second"))).record;
        EXPECT_EQ(run.unreadMessageText(kBob, second), QStringLiteral("second"));
        ASSERT_TRUE(QDir().rmdir(incoming(kBob)));
        ASSERT_TRUE(QFile::rename(aside, incoming(kBob)));
        if (byExit)
            ASSERT_TRUE(run.WriteIncomingMessageFiles());
        else
            run.unreadMessageAdded(unread(kBob, QStringLiteral("third")));
        const QStringList expected = byExit ? QStringList{"first", "second"} : QStringList{"first", "second", "third"};
        EXPECT_EQ(storedTexts(incoming(kBob)), expected);
        EXPECT_EQ(run.unreadMessageText(kBob, second), QStringLiteral("second"));
        QFile::remove(incoming(kBob));
    }
}

// One sender's unread messages take at most their room on disk, in bytes and in number;
// what does not fit is refused, and what came before stays whole, in order. Once some
// are shown there is room again. Another sender has a room of its own, and what an
// earlier run left counts in it.
TEST_F(MessageStoresTest, OneSendersUnreadMessagesStopAtTheirRoom)
{
    // In bytes: an earlier run left all but a few big records' worth.
    const QString big(47000, u'x');
    const QByteArray left = storeRecord({field(big), "", kBob.toLatin1(), "", "t", "d", "S"});
    const qsizetype leftCount = MessageStores::kRoomBytesPerSender / left.size() - 3;
    ASSERT_TRUE(QDir().mkpath(host.path(QStringLiteral("Incoming"))));
    writeFile(incoming(kBob), left.repeated(leftCount));
    QList<quint64> kept;
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        const UnreadMessageFiles::Kept k = stores.unreadMessageAdded(unread(kBob, QString::number(i) + u' ' + big));
        if (k.refused)
            ++refused;
        else if (refused == 0)
            kept << k.record;
        else
            ADD_FAILURE() << "kept after a refusal: " << i;
    }
    EXPECT_EQ(kept.size(), 3);
    const qint64 bytes = QFileInfo(incoming(kBob)).size();
    EXPECT_LE(bytes, MessageStores::kRoomBytesPerSender);
    EXPECT_GT(bytes + left.size(), MessageStores::kRoomBytesPerSender) << "refused while there was room";
    const QList<QList<QByteArray>> records = splitStore(readFile(incoming(kBob)));
    ASSERT_EQ(records.size(), leftCount + kept.size());
    EXPECT_EQ(records.first(leftCount), QList<QList<QByteArray>>(leftCount, splitStore(left).first()));
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QByteArray text = decryptWithInitialTables(records.at(leftCount + i)[0]);
        EXPECT_TRUE(text.startsWith(QByteArray::number(i) + ' ')) << i;
        EXPECT_EQ(stores.unreadMessageText(kBob, kept.at(i)), QString::number(i) + u' ' + big);
    }

    // Once some were shown, there is room again; another sender has a room of its own.
    stores.unreadMessagesTaken(kBob, kept.last(2));
    EXPECT_FALSE(stores.unreadMessageAdded(unread(kBob, QStringLiteral("after") + big)).refused);
    EXPECT_FALSE(stores.unreadMessageAdded(unread(kCarol, big)).refused);

    // In number: an earlier run left all but one.
    QFile::remove(incoming(kCarol));
    const QByteArray one = storeRecord({field(QStringLiteral("c")), "", kCarol.toLatin1(), "", "t", "d", "S"});
    writeFile(incoming(kCarol), one.repeated(MessageStores::kRoomMessagesPerSender - 1));
    MessageStores nextRun(host, queue, sink);
    KnownSenders known; // more than new senders may have together
    known.startRun(QString(), {kCarol});
    nextRun.setKnownSenders(&known);
    EXPECT_FALSE(nextRun.unreadMessageAdded(unread(kCarol, QStringLiteral("last"))).refused);
    EXPECT_TRUE(nextRun.unreadMessageAdded(unread(kCarol, QStringLiteral("one more"))).refused);
    const QList<QList<QByteArray>> carols = splitStore(readFile(incoming(kCarol)));
    ASSERT_EQ(carols.size(), MessageStores::kRoomMessagesPerSender);
    EXPECT_EQ(decryptWithInitialTables(carols.constLast()[0]), "last");
}

// A message longer than one field holds is kept over consecutive records of the same
// sender, time, date and session, every field full but the last: it reads back whole,
// in this run and the next, and it leaves the file whole. A reader that knows nothing of
// this has all of its text, part after part; a text that ends with a full field gets an
// empty field behind it, a record such readers skip.
TEST_F(MessageStoresTest, AMessageLongerThanAFieldIsKeptWholeOverSeveralRecords)
{
    const qsizetype fit = HistoryCipher::kMaxPlainLength;
    const QString longest = QString(65400, u'x') + QStringLiteral("end");
    const QString full(fit, u'f');
    const QList<QueuedMessage> messages = {unread(kBob, longest, QStringLiteral("S1")),
                                           unread(kBob, full, QStringLiteral("S1")),
                                           unread(kBob, QStringLiteral("short"), QStringLiteral("S1"))};
    QList<quint64> kept;
    for (const QueuedMessage &m : messages)
        kept << stores.unreadMessageAdded(m).record;

    const QList<QList<QByteArray>> records = splitStore(readFile(incoming(kBob)));
    ASSERT_EQ(records.size(), 5);
    QStringList naive; // what a reader that joins nothing shows
    for (const QList<QByteArray> &r : records) {
        EXPECT_EQ(r.mid(2), (QList<QByteArray>{kBob.toLatin1(), r[3], "10:00:01", "05/03/2024", "S1"}));
        EXPECT_EQ(decryptWithInitialTables(r[1]), "Name");
        if (!r[0].isEmpty())
            naive << QString::fromLatin1(decryptWithInitialTables(r[0]));
    }
    EXPECT_EQ(naive, (QStringList{longest.left(fit), longest.mid(fit), full, QStringLiteral("short")}));
    for (int i = 0; i < 5; ++i) {
        const bool goesOn = i == 0 || i == 2;
        if (!records[i][0].isEmpty()) {
            EXPECT_EQ(envelopeRandoms(records[i][0]).first < 0, goesOn) << "a part that goes on says so; " << i;
        }
    }
    EXPECT_TRUE(records[3][0].isEmpty()) << "the text that filled its field ends with an empty one";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stores.unreadMessageText(kBob, kept.at(i)), messages.at(i).messageData) << i;

    // The next run puts back three messages, whole.
    MessageStores nextRun(host, queue, sink);
    sink.files = &nextRun;
    nextRun.ReadIncomingMessageFiles();
    ASSERT_EQ(sink.received.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sink.received.at(i).messageData, messages.at(i).messageData) << i;

    // Shown, a message leaves the file with all its records.
    nextRun.unreadMessagesTaken(kBob, {sink.received.at(1).record});
    EXPECT_EQ(storedTexts(incoming(kBob)), (QStringList{longest.left(fit), longest.mid(fit), QStringLiteral("short")}));
    nextRun.unreadMessagesTaken(kBob, {sink.received.at(0).record});
    EXPECT_EQ(storedTexts(incoming(kBob)), QStringList{QStringLiteral("short")});
}

// Left by a write cut short, or by an older copy that cut its texts: a full field with no
// record of the same message behind it is a message of its own, shown as far as it goes.
TEST_F(MessageStoresTest, AFullFieldWithoutItsNextPartIsAMessageOfItsOwn)
{
    const QByteArray cut =
        storeRecord({field(QString(HistoryCipher::kMaxPlainLength, u'c')), "", kBob.toLatin1(), "", "t", "d", "S"});
    const QByteArray other = storeRecord({field(QStringLiteral("other")), "", kBob.toLatin1(), "", "t2", "d", "S"});
    ASSERT_TRUE(QDir().mkpath(host.path(QStringLiteral("Incoming"))));
    for (const QByteArray &bytes : {cut + other, other + cut}) {
        writeFile(incoming(kBob), bytes);
        sink.received.clear();
        MessageStores run(host, queue, sink);
        sink.files = &run;
        run.ReadIncomingMessageFiles();
        const QStringList texts = receivedTexts();
        EXPECT_EQ(texts.size(), 2);
        EXPECT_TRUE(texts.contains(QString(HistoryCipher::kMaxPlainLength, u'c')));
        EXPECT_TRUE(texts.contains(QStringLiteral("other")));
    }
}

// A full field goes on in the next record of the same sender, time, date and session only
// when the record says so: the parts this program writes carry a mark in their envelopes
// (a negative first random value, which no writer of the documented envelope makes and
// every reader discards), and the parts the build before wrote without it share their
// enciphered name and picture, which separately written records never share. An older
// text cut to a full field stays a message of its own, and once shown it leaves the file
// with exactly its records, byte for byte.
TEST_F(MessageStoresTest, AFullFieldGoesOnOnlyWhereItsRecordSaysSo)
{
    constexpr qint32 kMark = INT32_MIN;
    struct Record {
        qsizetype length;  // of the plain text, or kFullText, kEmptyEnd
        qint32 textRandom; // the first random value of the text's envelope
        qint32 nameRandom; // the same of the name's and picture's: one value, the same bytes
    };
    const struct {
        const char *what;
        QList<Record> records;
        QList<QList<int>> messages; // the records of each message, in order
    } cases[] = {
        {"an older text cut to a full field, then a message of the same second",
         {{kFullText, 11, 50}, {4, 12, 51}},
         {{0}, {1}}},
        {"parts of the build before: the name and picture enciphered once for all of them",
         {{kFullText, 11, 50}, {kFullText, 12, 50}, {4, 13, 50}},
         {{0, 1, 2}}},
        {"the build before: a text that filled its field, and its empty end",
         {{kFullText, 11, 50}, {kEmptyEnd, 0, 50}, {3, 12, 51}},
         {{0, 1}, {2}}},
        {"a writer whose random values repeat: the names alike, and so are the text's",
         {{kFullText, 50, 50}, {4, 50, 50}},
         {{0}, {1}}},
        {"parts marked as this program writes them",
         {{kFullText, kMark + 11, 50}, {kFullText, kMark + 12, 50}, {4, 13, 50}, {5, 14, 51}},
         {{0, 1, 2}, {3}}},
    };
    ASSERT_TRUE(QDir().mkpath(host.path(QStringLiteral("Incoming"))));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<PartFixture> parts;
        QList<QByteArray> records;
        for (qsizetype i = 0; i < c.records.size(); ++i) {
            const Record &r = c.records.at(i);
            parts << partFixture(r.length, char('a' + i), r.textRandom);
            records << storeRecord({parts.last().field, envelope("Name", r.nameRandom, 7), kBob.toLatin1(),
                                    envelope("pic.gif", r.nameRandom, 8), "10:00:01", "05/03/2024", "S1"});
        }

        for (qsizetype shown = 0; shown < c.messages.size(); ++shown) {
            writeFile(incoming(kBob), recordsWithout(records, {}));
            sink.received.clear();
            MessageStores run(host, queue, sink);
            sink.files = &run;
            run.ReadIncomingMessageFiles();
            ASSERT_EQ(textShapes(receivedTexts()), textShapes(joinedTexts(parts, c.messages)));

            run.unreadMessagesTaken(kBob, {sink.received.at(shown).record});
            EXPECT_TRUE(readFile(incoming(kBob)) == recordsWithout(records, c.messages.at(shown)))
                << "message " << shown << " shown";
            sink.files = nullptr;
        }
    }
}

// Who the user already had: the addresses the user acted on (the contacts named or
// grouped in the lists, those the user writes to, whether or not the history is kept).
// A history of messages received, a message received now, or a sent text that the
// history logs (the program's answer to a click is one) makes no one known: the act does.
TEST_F(MessageStoresTest, SendersTheUserAlreadyHad)
{
    ASSERT_TRUE(QDir().mkpath(host.path(QStringLiteral("History"))));
    const QString withHistory = QStringLiteral("10.0.0.20");
    const QString markerOnly = QStringLiteral("10.0.0.21");
    const QString emptyFile = QStringLiteral("10.0.0.22");
    writeFile(host.path(QStringLiteral("History/") + withHistory),
              QByteArray("lehntcq000") + historyRecord(-1, field(QStringLiteral("hi")), field(QStringLiteral("X")), 1));
    writeFile(host.path(QStringLiteral("History/") + markerOnly), "lehntcq000");
    writeFile(host.path(QStringLiteral("History/") + emptyFile), "");
    KnownSenders known;
    known.startRun(host.userPath, {kBob});
    EXPECT_TRUE(known.alreadyHad(kBob));
    EXPECT_FALSE(known.alreadyHad(withHistory));
    EXPECT_FALSE(known.alreadyHad(markerOnly));
    EXPECT_FALSE(known.alreadyHad(emptyFile));
    EXPECT_FALSE(known.alreadyHad(kCarol));

    HistoryFile history(host);
    history.setKnownSenders(&known);
    host.values.KeepHistory = false;
    ASSERT_TRUE(history.AddHistoryEvent(true, kCarol, QStringLiteral("from Carol")));
    EXPECT_FALSE(known.alreadyHad(kCarol)) << "a message received";
    ASSERT_TRUE(history.AddHistoryEvent(false, kCarol, QStringLiteral("Response to: Lunch?\r\nYes")));
    EXPECT_FALSE(known.alreadyHad(kCarol)) << "a sent text logged";
    known.actedOn(kCarol);
    EXPECT_TRUE(known.alreadyHad(kCarol)) << "written to";
}

// The n-th of many addresses new to the user.
QString newAddress(int n)
{
    return QStringLiteral("10.1.%1.%2").arg(n / 250).arg(n % 250 + 1);
}

// Leaves an "Incoming" file of count copies of one record of sender's, as an earlier run.
void leaveRecords(const FakeHistoryHost &host, const QString &sender, const QString &text, int count)
{
    QDir().mkpath(host.path(QStringLiteral("Incoming")));
    const QByteArray record = storeRecord({field(text), "", sender.toLatin1(), "", "t", "d", "S"});
    writeFile(host.path(QStringLiteral("Incoming/") + sender), record.repeated(count));
}

// Messages from senders new to the user share one room, in number and in bytes, besides
// each sender's own: however many addresses a flood comes from, once that room is full
// of senders holding few each, their messages are refused, and contacts the user already
// had keep taking theirs in. Once some are read there is room again.
TEST_F(MessageStoresTest, NewSendersShareARoomThatContactsOfBeforeNeverLose)
{
    KnownSenders known;
    known.startRun(QString(), {kBob});
    stores.setKnownSenders(&known);
    using Room = UnreadMessageFiles::Room;

    // In number: an earlier run left as many from new addresses as their room holds.
    constexpr int kFiles = 500;
    for (int i = 0; i < kFiles; ++i)
        leaveRecords(host, newAddress(i), QStringLiteral("x"), MessageStores::kRoomMessagesForNewSenders / kFiles);
    ASSERT_TRUE(stores.findLeftOverMessages());
    for (const QString &sender : {newAddress(kFiles), newAddress(0)}) {
        const UnreadMessageFiles::Kept refused = stores.unreadMessageAdded(unread(sender, QStringLiteral("flood")));
        EXPECT_TRUE(refused.refused) << qPrintable(sender);
        EXPECT_EQ(refused.full, Room::NewSenders);
    }
    EXPECT_FALSE(QFileInfo::exists(incoming(newAddress(kFiles)))) << "a refused sender leaves nothing";
    EXPECT_FALSE(stores.unreadMessageAdded(unread(kBob, QStringLiteral("from Bob"))).refused);
    // Carol writes to the user for the first time: she is new.
    EXPECT_EQ(stores.unreadMessageAdded(unread(kCarol, QStringLiteral("hello"))).full, Room::NewSenders);
    known.actedOn(kCarol);
    EXPECT_FALSE(stores.unreadMessageAdded(unread(kCarol, QStringLiteral("hello again"))).refused);

    // One of them read: room for one more.
    sink.files = &stores;
    stores.ReadIncomingMessageFiles();
    while (stores.tmrReplay.isActive())
        stores.tmrReplay_Timer();
    ASSERT_EQ(sink.received.size(), MessageStores::kRoomMessagesForNewSenders) << "those of this run are not put back";
    const auto read =
        std::find_if(sink.received.cbegin(), sink.received.cend(),
                     [](const RecordingIncomingSink::Received &r) { return r.HostName == newAddress(3); });
    ASSERT_NE(read, sink.received.cend());
    stores.unreadMessagesTaken(newAddress(3), {read->record});
    EXPECT_FALSE(stores.unreadMessageAdded(unread(newAddress(kFiles), QStringLiteral("flood"))).refused);
    EXPECT_TRUE(stores.unreadMessageAdded(unread(newAddress(kFiles + 1), QStringLiteral("flood"))).refused);

    // In bytes: a new run where the big messages of new addresses fill their room.
    for (int i = 0; i < kFiles; ++i)
        QFile::remove(incoming(newAddress(i)));
    QFile::remove(incoming(newAddress(kFiles)));
    const QString big(47000, u'x');
    const qint64 recordSize = storeRecord({field(big), "", "10.1.0.1", "", "t", "d", "S"}).size();
    const int bigOnes = int(MessageStores::kRoomBytesForNewSenders / recordSize);
    for (int i = 0; i < (bigOnes + 1) / 2; ++i)
        leaveRecords(host, newAddress(i), big, qMin(2, bigOnes - 2 * i));
    MessageStores nextRun(host, queue, sink);
    nextRun.setKnownSenders(&known);
    ASSERT_TRUE(nextRun.findLeftOverMessages());
    EXPECT_EQ(nextRun.unreadMessageAdded(unread(newAddress(9), big)).full, Room::NewSenders);
    EXPECT_FALSE(nextRun.unreadMessageAdded(unread(newAddress(9), QStringLiteral("short"))).refused)
        << "what still fits is taken";
    EXPECT_FALSE(nextRun.unreadMessageAdded(unread(kBob, big)).refused);
    qint64 newSendersBytes = 0;
    for (const QFileInfo &file : QDir(host.path(QStringLiteral("Incoming"))).entryInfoList(QDir::Files)) {
        if (!known.alreadyHad(file.fileName()))
            newSendersBytes += file.size();
    }
    EXPECT_LE(newSendersBytes, MessageStores::kRoomBytesForNewSenders);
}

// When a flood from a few addresses fills the room that senders the user has not acted
// on share, the sender holding the most gives way to a sender of few messages: its
// latest waiting message leaves the file, and the queue hears which. A sender of few
// messages is never pushed out, and a sender holding much never takes another's place.
// A flood from many addresses, each holding few, pushes out nobody: beyond the room its
// messages are refused, and so are a newcomer's.
TEST_F(MessageStoresTest, WhenTheSharedRoomIsFullTheSenderHoldingMostGivesWay)
{
    KnownSenders known;
    known.startRun(QString(), {kBob});
    stores.setKnownSenders(&known);
    constexpr int kFlooders = 8;
    const int each = int(MessageStores::kRoomMessagesForNewSenders) / kFlooders;
    QHash<QString, quint64> latest;
    for (int i = 0; i < each; ++i) {
        for (int f = 0; f < kFlooders; ++f) {
            const UnreadMessageFiles::Kept kept = stores.unreadMessageAdded(unread(newAddress(f), QStringLiteral("f")));
            ASSERT_FALSE(kept.refused) << f << " " << i;
            latest[newAddress(f)] = kept.record;
        }
    }
    const auto countOf = [&](const QString &sender) { return splitStore(readFile(incoming(sender))).size(); };
    for (int f = 0; f < kFlooders; ++f)
        EXPECT_TRUE(stores.unreadMessageAdded(unread(newAddress(f), QStringLiteral("more"))).refused) << f;

    // Carol, who only announced herself before, gets in: one flooder's latest gives way.
    const UnreadMessageFiles::Kept carols = stores.unreadMessageAdded(unread(kCarol, QStringLiteral("hello")));
    ASSERT_FALSE(carols.refused);
    ASSERT_EQ(carols.gaveWay.size(), 1);
    const QString gave = carols.gaveWay.first().HostName;
    EXPECT_EQ(carols.gaveWay.first().records, QList<quint64>{latest.value(gave)});
    EXPECT_EQ(countOf(gave), each - 1);
    EXPECT_EQ(stores.unreadMessageText(gave, latest.value(gave)), std::nullopt);
    // Bob, whom the user acted on, takes nobody's place.
    const UnreadMessageFiles::Kept bobs = stores.unreadMessageAdded(unread(kBob, QStringLiteral("from Bob")));
    EXPECT_FALSE(bobs.refused);
    EXPECT_TRUE(bobs.gaveWay.isEmpty());
    // A flooder that gave way cannot take a place back, nor push out Carol.
    for (int f = 0; f < kFlooders; ++f)
        EXPECT_TRUE(stores.unreadMessageAdded(unread(newAddress(f), QStringLiteral("more"))).refused) << f;
    EXPECT_EQ(storedTexts(incoming(kCarol)), QStringList{QStringLiteral("hello")});

    // Many addresses, each holding few, fill the room of the next run: nobody gives way.
    for (int f = 0; f < kFlooders; ++f)
        QFile::remove(incoming(newAddress(f)));
    QFile::remove(incoming(kCarol));
    constexpr int kMany = 500;
    for (int i = 0; i < kMany; ++i)
        leaveRecords(host, newAddress(100 + i), QStringLiteral("x"),
                     int(MessageStores::kRoomMessagesForNewSenders) / kMany);
    MessageStores nextRun(host, queue, sink);
    nextRun.setKnownSenders(&known);
    ASSERT_TRUE(nextRun.findLeftOverMessages());
    for (const QString &sender : {kCarol, newAddress(99), newAddress(100)}) {
        const UnreadMessageFiles::Kept kept = nextRun.unreadMessageAdded(unread(sender, QStringLiteral("late")));
        EXPECT_TRUE(kept.refused) << qPrintable(sender);
        EXPECT_TRUE(kept.gaveWay.isEmpty()) << qPrintable(sender);
    }
    EXPECT_FALSE(nextRun.unreadMessageAdded(unread(kBob, QStringLiteral("from Bob"))).refused);
}

// All senders together, contacts of before included, have a room too: beyond it a
// message is refused, whoever sends it, unless a waiting message of a sender holding
// more than the sender gives way (see the cases below); what an earlier run left and is
// not put back yet never does.
TEST_F(MessageStoresTest, AllWaitingMessagesTogetherStopAtTheirRoom)
{
    const QString dave = QStringLiteral("10.0.0.11");
    KnownSenders known;
    known.startRun(QString(), {kBob, kCarol, dave});
    stores.setKnownSenders(&known);
    constexpr int kEach = 9000;
    leaveRecords(host, kBob, QStringLiteral("b"), kEach);
    leaveRecords(host, kCarol, QStringLiteral("c"), kEach);
    leaveRecords(host, dave, QStringLiteral("d"), MessageStores::kRoomMessagesInAll - 2 * kEach - 1);
    ASSERT_TRUE(stores.findLeftOverMessages());

    EXPECT_FALSE(stores.unreadMessageAdded(unread(dave, QStringLiteral("last"))).refused);
    for (const QString &sender : {dave, kBob}) {
        const UnreadMessageFiles::Kept kept = stores.unreadMessageAdded(unread(sender, QStringLiteral("more")));
        EXPECT_TRUE(kept.refused) << qPrintable(sender);
        EXPECT_EQ(kept.full, UnreadMessageFiles::Room::All) << qPrintable(sender);
    }
    // Dave's last message is the one that can give way, to a sender holding less.
    const UnreadMessageFiles::Kept stranger = stores.unreadMessageAdded(unread(newAddress(0), QStringLiteral("more")));
    EXPECT_FALSE(stranger.refused);
    ASSERT_EQ(stranger.gaveWay.size(), 1);
    EXPECT_EQ(stranger.gaveWay.first().HostName, dave);
    const UnreadMessageFiles::Kept next = stores.unreadMessageAdded(unread(newAddress(1), QStringLiteral("more")));
    EXPECT_TRUE(next.refused);
    EXPECT_EQ(next.full, UnreadMessageFiles::Room::All);
}

// The senders the user acted on in the cases below (wrote to them, named or grouped
// them); the strangers are addresses of newAddress.
const QString kDave = QStringLiteral("10.0.0.11");

// What a sender holds waiting when the cases below begin.
struct Holding {
    QString sender;
    int messages;
};

// An earlier run left the messages of waiting, and they are put back into the queue: they
// wait, and may give way.
void putBack(MessageStores &stores, const FakeHistoryHost &host, const QList<Holding> &waiting)
{
    for (const Holding &h : waiting)
        leaveRecords(host, h.sender, QStringLiteral("w"), h.messages);
    ASSERT_TRUE(stores.findLeftOverMessages());
    stores.ReadIncomingMessageFiles();
    while (stores.tmrReplay.isActive())
        stores.tmrReplay_Timer();
}

// The messages waiting in a sender's "Incoming" file.
qsizetype waitingIn(const QString &path)
{
    return QFileInfo::exists(path) ? splitStore(readFile(path)).size() : 0;
}

// The room of all waiting messages is full and a message comes.
struct GivingWayCase {
    const char *name;
    QList<Holding> waiting; // the room of all full
    QString from;
    int messages;
    QStringList mayGiveWay; // who may give way to the messages; none: each is refused
    UnreadMessageFiles::Room refusedFor = UnreadMessageFiles::Room::All;
    bool keepHistory = true;
};

void PrintTo(const GivingWayCase &c, std::ostream *os)
{
    *os << c.name;
}

class MessageStoresGivingWayTest : public MessageStoresTest, public ::testing::WithParamInterface<GivingWayCase>
{};

// The user's own contacts fill half the room each, or hold three quarters of it with
// strangers filling their share.
QList<Holding> ownFill(int bob, int carol, const QList<Holding> &more = {})
{
    return QList<Holding>{{kBob, bob}, {kCarol, carol}} + more;
}
QList<Holding> strangersFill()
{
    QList<Holding> waiting = ownFill(7500, 7500);
    for (int n = 0; n < 8; ++n)
        waiting.append({newAddress(n), int(MessageStores::kRoomMessagesForNewSenders) / 8});
    return waiting;
}
QStringList strangers(int count)
{
    QStringList addresses;
    for (int n = 0; n < count; ++n)
        addresses << newAddress(n);
    return addresses;
}

const GivingWayCase kGivingWayCases[] = {
    {"TwoOwnSendersFillTheRoomAndAThirdOwnContactWrites", ownFill(10000, 10000), kDave, 3, {kBob, kCarol}},
    {"OneOwnContactFloodsAndAnotherOfFewWrites", ownFill(10000, 9950, {{kDave, 50}}), kDave, 3, {kBob}},
    {"AnOwnFlooderHoldingAsMuchAsTheLargestWrites", ownFill(9995, 9995, {{kDave, 10}}), kBob, 1, {}},
    // Decided: a stranger holding less than the largest holder gets room too, as long
    // as all strangers together stay within their share (and the history keeps what the
    // user's own contacts give, see the cases with the history off).
    {"TwoOwnSendersFillTheRoomAndAStrangerWrites", ownFill(10000, 10000), newAddress(20), 3, {kBob, kCarol}},
    {"StrangersFillTheirShareAndAnotherStrangerWrites", strangersFill(), newAddress(20), 3, strangers(8)},
    {"StrangersFillTheirShareAndAnOwnContactWrites", strangersFill(), kDave, 3, {kBob, kCarol}},
    {"StrangersFillTheirShareAndOneOfThemWrites",
     strangersFill(),
     newAddress(0),
     1,
     {},
     UnreadMessageFiles::Room::NewSenders},
    // Without the history nothing else keeps a waiting message: the user's own contacts
    // give way to one another only, never to a stranger.
    {"HistoryOffTwoOwnSendersFillTheRoomAndAStrangerWrites",
     ownFill(10000, 10000),
     newAddress(20),
     3,
     {},
     UnreadMessageFiles::Room::All,
     false},
    {"HistoryOffTwoOwnSendersFillTheRoomAndAThirdOwnContactWrites",
     ownFill(10000, 10000),
     kDave,
     3,
     {kBob, kCarol},
     UnreadMessageFiles::Room::All,
     false},
    {"HistoryOffStrangersFillTheirShareAndAnotherStrangerWrites", strangersFill(), newAddress(20), 3, strangers(8),
     UnreadMessageFiles::Room::All, false},
};

// When the room of all waiting messages is full, the sender holding the most gives way
// to a message, whether the user acted on it or not, as long as it holds more than the
// sender of the message would with it: its latest waiting message leaves the file. When
// the strangers' share is what is full, only strangers give way to a stranger, so they
// never hold more than that share together. Nobody holding as much as the sender gives
// way: that message is refused. A message of the user's own contacts gives way to a
// stranger's only where the history keeps it.
TEST_P(MessageStoresGivingWayTest, TheLargestHolderGivesWayOwnOrNot)
{
    const GivingWayCase &c = GetParam();
    host.values.KeepHistory = c.keepHistory;
    KnownSenders known;
    known.startRun(QString(), {kBob, kCarol, kDave});
    stores.setKnownSenders(&known);
    putBack(stores, host, c.waiting);
    const qsizetype before = waitingIn(incoming(c.from));

    QHash<QString, int> gave;
    for (int i = 0; i < c.messages; ++i) {
        const UnreadMessageFiles::Kept kept =
            stores.unreadMessageAdded(unread(c.from, QStringLiteral("new %1").arg(i)));
        if (c.mayGiveWay.isEmpty()) {
            EXPECT_TRUE(kept.refused) << i;
            EXPECT_EQ(kept.full, c.refusedFor) << i;
            EXPECT_TRUE(kept.gaveWay.isEmpty()) << i;
            continue;
        }
        ASSERT_FALSE(kept.refused) << i;
        ASSERT_EQ(kept.gaveWay.size(), 1) << i;
        EXPECT_TRUE(c.mayGiveWay.contains(kept.gaveWay.first().HostName)) << qPrintable(kept.gaveWay.first().HostName);
        EXPECT_EQ(kept.gaveWay.first().records.size(), 1) << i;
        ++gave[kept.gaveWay.first().HostName];
    }
    const int kept = c.mayGiveWay.isEmpty() ? 0 : c.messages;
    EXPECT_EQ(waitingIn(incoming(c.from)), before + kept);
    for (const Holding &h : c.waiting) {
        if (h.sender != c.from) {
            EXPECT_EQ(waitingIn(incoming(h.sender)), h.messages - gave.value(h.sender)) << qPrintable(h.sender);
        }
    }
    qsizetype all = 0;
    qsizetype ofStrangers = 0;
    for (const QFileInfo &file : QDir(host.path(QStringLiteral("Incoming"))).entryInfoList(QDir::Files)) {
        const qsizetype waiting = waitingIn(file.filePath());
        all += waiting;
        ofStrangers += known.alreadyHad(file.fileName()) ? 0 : waiting;
    }
    EXPECT_EQ(all, MessageStores::kRoomMessagesInAll);
    EXPECT_LE(ofStrangers, MessageStores::kRoomMessagesForNewSenders);
}

INSTANTIATE_TEST_SUITE_P(RoomOfAllFull, MessageStoresGivingWayTest, ::testing::ValuesIn(kGivingWayCases),
                         [](const ::testing::TestParamInfo<GivingWayCase> &info) { return info.param.name; });

// A waiting message the history does not keep (a file offer, or any message while the
// history is off) is nowhere else: a contact's such message never gives way to a
// stranger's, which takes the place of an older one of the contact's that the history
// keeps. Strangers, however many and however much they send, leave a contact's waiting
// messages whole and its new ones come in.
TEST_F(MessageStoresTest, AContactsWaitingMessagesAreNeverDroppedForGoodForAStrangers)
{
    KnownSenders known;
    known.startRun(QString(), {kBob, kCarol});
    stores.setKnownSenders(&known);
    putBack(stores, host, ownFill(9998, 9999));
    const QString offer = QStringLiteral("file:!report.pdf~!@~1000");
    const UnreadMessageFiles::Kept offered = stores.unreadMessageAdded(unread(kBob, offer));
    ASSERT_FALSE(offered.refused);
    host.values.KeepHistory = false;
    const UnreadMessageFiles::Kept unlogged = stores.unreadMessageAdded(unread(kBob, QStringLiteral("unlogged")));
    ASSERT_FALSE(unlogged.refused);
    host.values.KeepHistory = true;
    ASSERT_FALSE(stores.unreadMessageAdded(unread(kCarol, QStringLiteral("last"))).refused);

    const UnreadMessageFiles::Kept stranger = stores.unreadMessageAdded(unread(newAddress(0), QStringLiteral("hi")));
    ASSERT_FALSE(stranger.refused);
    ASSERT_EQ(stranger.gaveWay.size(), 1);
    const UnreadMessageFiles::GaveWay gave = stranger.gaveWay.first();
    for (const quint64 kept : {offered.record, unlogged.record}) {
        EXPECT_FALSE(gave.records.contains(kept));
        EXPECT_TRUE(stores.unreadMessageText(kBob, kept).has_value());
    }

    // The contact's 4,000 waiting messages and 21 strangers flooding, the history off.
    for (const QString &sender : {kBob, kCarol, newAddress(0)})
        QFile::remove(incoming(sender));
    host.values.KeepHistory = false;
    MessageStores nextRun(host, queue, sink);
    nextRun.setKnownSenders(&known);
    putBack(nextRun, host, {{kBob, 4000}});
    for (int i = 0; i < 1000; ++i) {
        for (int n = 0; n < 21; ++n)
            nextRun.unreadMessageAdded(unread(newAddress(n), QStringLiteral("flood")));
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(nextRun.unreadMessageAdded(unread(kBob, QStringLiteral("new %1").arg(i))).refused) << i;
    EXPECT_EQ(waitingIn(incoming(kBob)), 4003);
}

// A sender's standing is asked when the room chooses who gives way: a stranger the user
// writes to in the middle of its flood is one of the user's own from then on, whether or
// not the stores heard of it. Its messages no longer take the strangers' share, it takes
// more beyond that share, and the other strangers get the part of the share it left,
// and no more.
TEST_F(MessageStoresTest, AStrangerTheUserWritesToInItsFloodIsOwnWhenTheRoomChooses)
{
    KnownSenders known;
    known.startRun(QString(), {kBob});
    stores.setKnownSenders(&known);
    const QString flooder = newAddress(0);
    QList<Holding> waiting{{flooder, 1500}};
    for (int n = 1; n < 8; ++n)
        waiting.append({newAddress(n), 500});
    putBack(stores, host, waiting);

    known.actedOn(flooder); // the stores are not told
    const UnreadMessageFiles::Kept hello = stores.unreadMessageAdded(unread(newAddress(8), QStringLiteral("hello")));
    EXPECT_FALSE(hello.refused);
    EXPECT_TRUE(hello.gaveWay.isEmpty()) << qPrintable(hello.gaveWay.value(0).HostName);
    EXPECT_EQ(waitingIn(incoming(flooder)), 1500);
    EXPECT_FALSE(stores.takesNewSendersRoom(flooder));
    for (int i = 0; i < 100; ++i)
        ASSERT_FALSE(stores.unreadMessageAdded(unread(flooder, QStringLiteral("more"))).refused) << i;

    const QString next = newAddress(9);
    int kept = 0;
    for (int i = 0; i < 2000; ++i)
        kept += stores.unreadMessageAdded(unread(next, QStringLiteral("flood"))).refused ? 0 : 1;
    EXPECT_EQ(kept, MessageStores::kRoomMessagesForNewSenders - 7 * 500 - 1);
    EXPECT_EQ(waitingIn(incoming(flooder)), 1600);
}

// Putting back what an earlier run left is done a part at a time, one part per turn of
// the event loop, so the program answers in between however many messages wait; all
// of them come back, in order, and their file stays as it was.
TEST_F(MessageStoresTest, UnreadMessagesArePutBackAPartAtATime)
{
    constexpr int kLeft = 1000;
    {
        MessageStores earlier(host, queue, sink);
        for (int i = 0; i < kLeft; ++i)
            earlier.unreadMessageAdded(unread(i % 2 ? kBob : kCarol, QStringLiteral("m%1").arg(i)));
    }
    const QByteArray bobsFile = readFile(incoming(kBob));
    sink.files = &stores;
    stores.ReadIncomingMessageFiles();
    int turns = 1;
    EXPECT_EQ(sink.received.size(), MessageStores::kReplayRecordsPerTurn);
    while (stores.tmrReplay.isActive()) {
        const qsizetype before = sink.received.size();
        stores.tmrReplay_Timer();
        ASSERT_LE(sink.received.size() - before, MessageStores::kReplayRecordsPerTurn);
        ASSERT_LT(++turns, kLeft) << "no end";
    }
    EXPECT_EQ(turns, kLeft / MessageStores::kReplayRecordsPerTurn);
    QStringList order;
    for (const RecordingIncomingSink::Received &r : std::as_const(sink.received))
        order << r.messageData;
    QStringList expected;
    for (const QString &sender : {kCarol, kBob}) { // files in name order
        for (int i = 0; i < kLeft; ++i) {
            if ((i % 2 == 1) == (sender == kBob))
                expected << QStringLiteral("m%1").arg(i);
        }
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(readFile(incoming(kBob)), bobsFile);
}

// The queue hears at the start that messages an earlier run left are to come back, and
// once they all are back (after the last part), also when they cannot be; with nothing
// left it hears nothing.
TEST_F(MessageStoresTest, TheQueueIsToldWhileLeftOverMessagesAreStillToComeBack)
{
    EXPECT_FALSE(stores.findLeftOverMessages());
    stores.ReadIncomingMessageFiles();
    EXPECT_TRUE(sink.pending.isEmpty());

    {
        MessageStores earlier(host, queue, sink);
        for (int i = 0; i < MessageStores::kReplayRecordsPerTurn + 1; ++i)
            earlier.unreadMessageAdded(unread(kBob, QStringLiteral("m%1").arg(i)));
    }
    for (const bool dataFolder : {true, false}) {
        SCOPED_TRACE(dataFolder ? "put back" : "no data folder by then");
        sink.pending.clear();
        MessageStores run(host, queue, sink);
        EXPECT_TRUE(run.findLeftOverMessages());
        EXPECT_EQ(sink.pending, QList<bool>{true});
        const QString userPath = host.userPath;
        if (!dataFolder)
            host.userPath.clear();
        run.ReadIncomingMessageFiles();
        if (dataFolder) {
            EXPECT_EQ(sink.pending, QList<bool>{true}) << "a part is still to come";
            run.tmrReplay_Timer();
        }
        EXPECT_EQ(sink.pending, (QList<bool>{true, false}));
        host.userPath = userPath;
    }
}

TEST_F(MessageStoresTest, WithoutADataFolderNoFileOfTheWorkingFolderIsTaken)
{
    MessageStores(host, queue, sink).unreadMessageAdded(unread(kBob, QStringLiteral("hi")));
    QTemporaryDir working;
    const QString stray = working.filePath(kBob);
    ASSERT_TRUE(QFile::rename(incoming(kBob), stray));
    const QString before = QDir::currentPath();
    QDir::setCurrent(working.path());
    host.userPath.clear();
    stores.ReadIncomingMessageFiles();
    QDir::setCurrent(before);
    EXPECT_TRUE(sink.received.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(stray));
}

TEST_F(MessageStoresTest, AddressesThatAreNoPlainIpv4AreRefused)
{
    EXPECT_FALSE(stores.AddOfflineMessage(QString(), QStringLiteral("x"), QStringLiteral("S")));
    EXPECT_FALSE(stores.AddOfflineMessage(QStringLiteral("../../etc/x"), QStringLiteral("x"), QStringLiteral("S")));
    for (const char *address : {"1.2.3", "../../etc/x"})
        stores.unreadMessageAdded(unread(QString::fromLatin1(address), QStringLiteral("x")));
    ASSERT_TRUE(stores.WriteIncomingMessageFiles());
    EXPECT_TRUE(QDir(host.path(QStringLiteral("Outgoing"))).isEmpty());
    EXPECT_TRUE(QDir(host.path(QStringLiteral("Incoming"))).isEmpty());
}

} // namespace

namespace {

// One damaged length field in the middle of an "Incoming" file (a bit flipped on disk)
// throws the walk through its records off: what lies behind it is kept, in a copy of the
// file as it was in the data folder, outside every folder whose files are read as
// messages, and the messages before the damage go on as ever (shown, then gone from the
// file; the sender's new ones kept).
TEST_F(MessageStoresTest, AFileWithADamagedLengthIsKeptAsideAndWhatCouldBeReadGoesOn)
{
    {
        MessageStores earlier(host, queue, sink);
        for (int i = 0; i < 40; ++i)
            ASSERT_FALSE(earlier.unreadMessageAdded(unread(kBob, QStringLiteral("message %1").arg(i))).refused);
    }
    QByteArray bytes = readFile(incoming(kBob));
    const qsizetype recordSize = bytes.size() / 40;
    // The fourth record's text length, one more.
    bytes[3 * recordSize] = char(uchar(bytes[3 * recordSize]) + 1);
    writeFile(incoming(kBob), bytes);

    {
        MessageStores nextRun(host, queue, sink);
        sink.files = &nextRun;
        nextRun.findLeftOverMessages();
        nextRun.ReadIncomingMessageFiles();
        EXPECT_EQ(readFile(keptAside(kBob)), bytes) << "kept aside whole";
        EXPECT_EQ(QDir(host.path(QStringLiteral("Incoming"))).entryList(QDir::Files | QDir::Hidden), QStringList{kBob});
        QStringList shown;
        QList<quint64> records;
        for (const auto &message : std::as_const(sink.received)) {
            shown << message.messageData;
            records << message.record;
        }
        ASSERT_GE(shown.size(), 3);
        EXPECT_EQ(shown.first(3), (QStringList{"message 0", "message 1", "message 2"}));
        nextRun.unreadMessagesTaken(kBob, records);
        EXPECT_FALSE(nextRun.unreadMessageAdded(unread(kBob, QStringLiteral("new"))).refused);
        EXPECT_TRUE(nextRun.WriteIncomingMessageFiles());
        EXPECT_EQ(storedTexts(incoming(kBob)), QStringList{"new"});
        sink.files = nullptr;
    }

    // Damaged again: the earlier copy is never replaced.
    writeFile(incoming(kBob), bytes);
    MessageStores thirdRun(host, queue, sink);
    thirdRun.findLeftOverMessages();
    EXPECT_EQ(readFile(keptAside(kBob, QStringLiteral(".2"))), bytes);
    EXPECT_EQ(readFile(keptAside(kBob)), bytes);
}

// A copy of a damaged file that an earlier build kept inside "Incoming" would be read as
// waiting messages by a reader that takes every file there: at the start it moves to the
// data folder under the next free name, in its order, and nothing kept there is replaced.
TEST_F(MessageStoresTest, DamagedCopiesAnEarlierBuildKeptInIncomingMoveOutAtTheStart)
{
    ASSERT_TRUE(QDir().mkpath(host.path(QStringLiteral("Incoming"))));
    const QString earlier = incoming(kBob) + QStringLiteral(".damaged");
    writeFile(earlier, "first");
    writeFile(earlier + QStringLiteral(".2"), "second");
    writeFile(earlier + QStringLiteral(".10"), "tenth");
    writeFile(incoming(kCarol) + QStringLiteral(".damaged"), "carol's");
    writeFile(keptAside(kBob), "kept before");
    leaveRecords(host, kBob, QStringLiteral("waiting"), 1);

    MessageStores run(host, queue, sink);
    sink.files = &run;
    EXPECT_TRUE(run.findLeftOverMessages());
    EXPECT_EQ(QDir(host.path(QStringLiteral("Incoming"))).entryList(QDir::Files | QDir::Hidden), QStringList{kBob});
    EXPECT_EQ(readFile(keptAside(kBob)), "kept before");
    EXPECT_EQ(readFile(keptAside(kBob, QStringLiteral(".2"))), "first");
    EXPECT_EQ(readFile(keptAside(kBob, QStringLiteral(".3"))), "second");
    EXPECT_EQ(readFile(keptAside(kBob, QStringLiteral(".4"))), "tenth");
    EXPECT_EQ(readFile(keptAside(kCarol)), "carol's");
    run.ReadIncomingMessageFiles();
    ASSERT_EQ(sink.received.size(), 1);
    EXPECT_EQ(sink.received.first().messageData, QStringLiteral("waiting"));
    sink.files = nullptr;
}

// A write cut short at any byte of the last message's records leaves a rest that the
// next start cuts off, so appends go behind the whole ones; for a long text the parts
// before the cut are whole records, and the rest is part of one.
TEST_F(MessageStoresTest, AWriteCutShortAtAnyByteIsCutOffAtTheNextStart)
{
    const QString longText(70000, u'y');
    for (const QString &text : {QStringLiteral("last"), longText}) {
        QFile::remove(incoming(kBob));
        QByteArray whole;
        QByteArray last;
        {
            MessageStores earlier(host, queue, sink);
            ASSERT_FALSE(earlier.unreadMessageAdded(unread(kBob, QStringLiteral("first"))).refused);
            whole = readFile(incoming(kBob));
            ASSERT_FALSE(earlier.unreadMessageAdded(unread(kBob, text)).refused);
            last = readFile(incoming(kBob)).mid(whole.size());
        }
        const qsizetype step = qMax<qsizetype>(1, last.size() / 500);
        for (qsizetype cut = 1; cut < last.size(); cut += step) {
            writeFile(incoming(kBob), whole + last.left(cut));
            MessageStores nextRun(host, queue, sink);
            nextRun.findLeftOverMessages();
            const qint64 left = QFileInfo(incoming(kBob)).size();
            ASSERT_GE(left, whole.size()) << "cut at " << cut << " of " << last.size();
            ASSERT_LE(left, whole.size() + cut) << "cut at " << cut;
            ASSERT_FALSE(nextRun.unreadMessageAdded(unread(kBob, QStringLiteral("next"))).refused) << "cut at " << cut;
            ASSERT_EQ(storedTexts(incoming(kBob)).last(), QStringLiteral("next")) << "cut at " << cut;
        }
    }
}

} // namespace
