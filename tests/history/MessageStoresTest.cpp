// The offline ("Outgoing") and unread ("Incoming") stores: their records, the replay
// order with the stored session ids, and that nothing is lost when a hand-over fails.
#include "HistoryCipher.h"
#include "HistoryTestSupport.h"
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
    const QList<QList<QByteArray>> kept = splitStore(readFile(outgoing(kBob)));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(decryptWithInitialTables(kept[0][0]), "m2");
    EXPECT_EQ(decryptWithInitialTables(kept[1][0]), "m3");

    queue.refuseFrom = -1;
    stores.SendUserTheirOfflineMessages(kBob);
    ASSERT_EQ(queue.sent.size(), 3);
    EXPECT_EQ(queue.sent[1].datagram, expectedDatagram(kBob, QStringLiteral("m2"), QStringLiteral("M2")));
    EXPECT_EQ(queue.sent[2].datagram, expectedDatagram(kBob, QStringLiteral("m3"), QStringLiteral("M3")));
    EXPECT_FALSE(QFileInfo::exists(outgoing(kBob)));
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
    EXPECT_FALSE(QFileInfo::exists(outgoing(kBob)));
}

TEST_F(MessageStoresTest, UnreadQueueIsWrittenPerSenderAtExit)
{
    const QList<QueuedMessage> queueAtExit = {
        {QStringLiteral("b1"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"), QStringLiteral("10:00:01"),
         QStringLiteral("05/03/2024"), QStringLiteral("S1")},
        {QString(), QString(), kCarol, QString(), QStringLiteral("old"), QStringLiteral("old"), QString()}, // free slot
        {QStringLiteral("c1"), QStringLiteral("Carol"), kCarol, QStringLiteral("carol.gif"), QStringLiteral("10:00:02"),
         QStringLiteral("05/03/2024"), QStringLiteral("S2")},
        {QStringLiteral("b2"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"), QStringLiteral("10:00:03"),
         QStringLiteral("05/03/2024"), QStringLiteral("S1")},
        {QStringLiteral("nobody"), QString(), QString(), QString(), QString(), QString(), QString()}, // no sender
        {QStringLiteral("b3"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"), QStringLiteral("10:00:04"),
         QStringLiteral("05/03/2024"), QStringLiteral("S3")},
    };
    ASSERT_TRUE(stores.WriteIncomingMessageFiles(queueAtExit));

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

    // A file left from an earlier run and not replayed keeps its records in front.
    MessageStores nextRun(host, queue, sink);
    ASSERT_TRUE(nextRun.WriteIncomingMessageFiles({queueAtExit[2]}));
    EXPECT_EQ(splitStore(readFile(incoming(kCarol))).size(), 2);
    // The same run's exit writes what waits then, not what waited before.
    ASSERT_TRUE(nextRun.WriteIncomingMessageFiles({queueAtExit[2]}));
    EXPECT_EQ(splitStore(readFile(incoming(kCarol))).size(), 2);
}

TEST_F(MessageStoresTest, UnreadMessagesReplayWithStoredSessionDateAndTime)
{
    const QList<QueuedMessage> queueAtExit = {
        {QStringLiteral("b1"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"), QStringLiteral("10:00:01"),
         QStringLiteral("05/03/2024"), QStringLiteral("S1")},
        {QStringLiteral("c1"), QStringLiteral("Carol"), kCarol, QStringLiteral("c.gif"), QStringLiteral("10:00:02"),
         QStringLiteral("06/03/2024"), QStringLiteral("S2")},
        {QStringLiteral("b2\r\nline"), QStringLiteral("Bob"), kBob, QStringLiteral("bob.gif"),
         QStringLiteral("10:00:03"), QStringLiteral("05/03/2024"), QStringLiteral("S3")},
    };
    ASSERT_TRUE(MessageStores(host, queue, sink).WriteIncomingMessageFiles(queueAtExit));
    // Entries that are no files of ours stay untouched.
    QDir().mkpath(host.path(QStringLiteral("Incoming/10.0.0.11")));
    writeFile(incoming(QStringLiteral("notes.txt")), "x");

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
    // Put back, they wait again, and so they stay in their files until shown.
    EXPECT_EQ(splitStore(readFile(incoming(kBob))).size(), 2);
    sink.waiting.clear();
    stores.unreadMessagesTaken(kBob);
    stores.unreadMessagesTaken(kCarol);
    EXPECT_EQ(
        QDir(host.path(QStringLiteral("Incoming"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{QStringLiteral("10.0.0.11"), QStringLiteral("notes.txt")}));
}

TEST_F(MessageStoresTest, UnreadMessagesRefusedByTheQueueStay)
{
    ASSERT_TRUE(MessageStores(host, queue, sink)
                    .WriteIncomingMessageFiles({
                        {QStringLiteral("b1"), QStringLiteral("Bob"), kBob, QString(), QStringLiteral("t"),
                         QStringLiteral("d"), QStringLiteral("S1")},
                        {QStringLiteral("b2"), QStringLiteral("Bob"), kBob, QString(), QStringLiteral("t"),
                         QStringLiteral("d"), QStringLiteral("S2")},
                    }));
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
    sink.waiting.clear();
    stores.unreadMessagesTaken(kBob);
    EXPECT_FALSE(QFileInfo::exists(incoming(kBob)));
}

QueuedMessage unread(const QString &from, const char *text)
{
    return {QString::fromLatin1(text), QStringLiteral("Name"),     from,
            QStringLiteral("pic.gif"), QStringLiteral("10:00:01"), QStringLiteral("05/03/2024"),
            QStringLiteral("S1")};
}

// The texts of a store file's records, in order.
QStringList storedTexts(const QString &path)
{
    QStringList texts;
    for (const QList<QByteArray> &record : splitStore(readFile(path)))
        texts << QString::fromLatin1(decryptWithInitialTables(record[0]));
    return texts;
}

// The unread files follow the queue as it changes: a message is in its sender's file
// from the moment it is taken in until it is shown, and the exit writes nothing twice.
TEST_F(MessageStoresTest, UnreadMessagesAreInTheirFilesFromArrivalUntilShown)
{
    for (const char *text : {"b1", "b2"}) {
        sink.waiting.append(unread(kBob, text));
        stores.unreadMessageAdded(sink.waiting.last());
    }
    sink.waiting.append(unread(kCarol, "c1"));
    stores.unreadMessageAdded(sink.waiting.last());
    EXPECT_EQ(storedTexts(incoming(kBob)), (QStringList{"b1", "b2"}));
    EXPECT_EQ(storedTexts(incoming(kCarol)), QStringList{"c1"});
    // The record the exit writes.
    const QList<QByteArray> record = splitStore(readFile(incoming(kCarol))).first();
    EXPECT_EQ(decryptWithInitialTables(record[1]), "Name");
    EXPECT_EQ(record[2], kCarol.toLatin1());
    EXPECT_EQ(decryptWithInitialTables(record[3]), "pic.gif");
    EXPECT_EQ(record[4] + ' ' + record[5] + ' ' + record[6], "10:00:01 05/03/2024 S1");

    // b1 shown.
    sink.waiting.removeFirst();
    stores.unreadMessagesTaken(kBob);
    EXPECT_EQ(storedTexts(incoming(kBob)), QStringList{"b2"});
    sink.waiting.removeFirst();
    stores.unreadMessagesTaken(kBob);
    EXPECT_FALSE(QFileInfo::exists(incoming(kBob)));

    ASSERT_TRUE(stores.WriteIncomingMessageFiles(sink.waiting));
    EXPECT_EQ(storedTexts(incoming(kCarol)), QStringList{"c1"});
    EXPECT_FALSE(QFileInfo::exists(incoming(kBob)));
}

// What an earlier run left stays in front of what arrives before it is put back, and
// only it is put back; the part of a record a crash left at the end goes.
TEST_F(MessageStoresTest, LeftOverUnreadMessagesStayInFrontUntilPutBack)
{
    ASSERT_TRUE(MessageStores(host, queue, sink).WriteIncomingMessageFiles({unread(kBob, "old")}));
    const QByteArray whole = readFile(incoming(kBob));
    writeFile(incoming(kBob), whole + whole.left(whole.size() / 2));

    sink.waiting.append(unread(kBob, "new"));
    stores.unreadMessageAdded(sink.waiting.last());
    EXPECT_EQ(storedTexts(incoming(kBob)), (QStringList{"old", "new"}));

    stores.ReadIncomingMessageFiles();
    ASSERT_EQ(sink.received.size(), 1);
    EXPECT_EQ(sink.received[0].messageData, QStringLiteral("old"));
    EXPECT_EQ(storedTexts(incoming(kBob)), (QStringList{"new", "old"})) << "the queue's order";
}

// A write that failed (here a folder in the file's place) is made good by the next
// change of that sender's messages, and by the exit.
TEST_F(MessageStoresTest, UnreadFileThatCouldNotBeWrittenIsWrittenWholeLater)
{
    for (const bool byExit : {false, true}) {
        SCOPED_TRACE(byExit ? "by the exit" : "by the next message");
        sink.waiting.clear();
        MessageStores run(host, queue, sink);
        sink.waiting.append(unread(kBob, "first"));
        run.unreadMessageAdded(sink.waiting.last());
        QFile::remove(incoming(kBob));
        ASSERT_TRUE(QDir().mkpath(incoming(kBob)));
        sink.waiting.append(unread(kBob, "second"));
        run.unreadMessageAdded(sink.waiting.last());
        ASSERT_TRUE(QDir().rmdir(incoming(kBob)));
        if (byExit) {
            ASSERT_TRUE(run.WriteIncomingMessageFiles(sink.waiting));
        } else {
            sink.waiting.append(unread(kBob, "third"));
            run.unreadMessageAdded(sink.waiting.last());
        }
        const QStringList expected = byExit ? QStringList{"first", "second"} : QStringList{"first", "second", "third"};
        EXPECT_EQ(storedTexts(incoming(kBob)), expected);
        QFile::remove(incoming(kBob));
    }
}

TEST_F(MessageStoresTest, WithoutADataFolderNoFileOfTheWorkingFolderIsTaken)
{
    ASSERT_TRUE(stores.WriteIncomingMessageFiles({{QStringLiteral("hi"), QStringLiteral("Bob"), kBob, QString(),
                                                   QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("S1")}}));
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
    EXPECT_FALSE(stores.WriteIncomingMessageFiles(
        {{QStringLiteral("x"), QString(), QStringLiteral("1.2.3"), QString(), QString(), QString(), QString()}}));
    EXPECT_TRUE(QDir(host.path(QStringLiteral("Outgoing"))).isEmpty());
    EXPECT_TRUE(QDir(host.path(QStringLiteral("Incoming"))).isEmpty());
}

} // namespace
