// A flood of messages that nobody reads, and presence probes that never stop, tried on
// the real program and socket: what one sender's unread messages take on disk stops at
// a bound, the copy keeps answering, and its start completes in a fixed time.

#include "AppSettings.h"
#include "HistoryCipher.h"
#include "HistoryRoom.h"
#include "LoopbackCopy.h"
#include "MessageStores.h"
#include "ProgramHome.h"
#include "RecordReader.h"
#include "StoredMessage.h"
#include "mdlCipher.h"

#include <QDate>
#include <QDir>

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace programrun;
using networktest::waitUntil;

namespace {

// What one sender's unread messages may take on disk.
constexpr qint64 kRoomPerSender = 16 * 1024 * 1024;

// Strangers and peers here announce this name.
QByteArray presence(const char *command, const QString &address)
{
    return presenceDatagram(command, address, QStringLiteral("Someone"));
}

// How many records a message file holds from byte `from` on, as far as they are whole.
int recordCount(const QString &path, qsizetype from, int fieldsPerRecord)
{
    const QByteArray bytes = fileBytes(path);
    RecordReader reader(bytes, qMin(from, bytes.size()));
    int count = 0;
    while (!reader.atEnd()) {
        if (fieldsPerRecord == StoredMessage::kFieldCount) {
            StoredMessage record;
            if (!record.read(reader))
                break;
        } else {
            // A history record: flag, text, name, date.
            qint16 flag = 0;
            QByteArrayView text;
            double when = 0;
            if (!reader.readInt16(&flag) || !reader.readText(&text) || !reader.readText(&text)
                || !reader.readDouble(&when))
                break;
        }
        ++count;
    }
    return count;
}

// A message datagram from address to the copy at own.
QByteArray messageDatagram(const QString &address, const QString &own, const QString &text, const QString &session)
{
    return QStringLiteral("MESSG!%1~!@~%2~!@~%3~!@~%4")
        .arg(address, mdlCipher::EncryptText(own, text), session, own)
        .toLatin1();
}

// The texts of a message file's records, deciphered, from byte `from` on: each record's
// own, as a reader that joins nothing shows them ("" for a record without text).
QStringList recordTexts(const QString &path, qsizetype from, int fieldsPerRecord)
{
    HistoryCipher cipher{QString(kDefaultHistoryKey)};
    const QByteArray bytes = fileBytes(path);
    RecordReader reader(bytes, qMin(from, bytes.size()));
    QStringList texts;
    while (!reader.atEnd()) {
        QByteArrayView text;
        if (fieldsPerRecord == StoredMessage::kFieldCount) {
            StoredMessage record;
            if (!record.read(reader))
                break;
            text = record.field(StoredMessage::messageData);
        } else {
            qint16 flag = 0;
            QByteArrayView name;
            double when = 0;
            if (!reader.readInt16(&flag) || !reader.readText(&text) || !reader.readText(&name)
                || !reader.readDouble(&when))
                break;
        }
        texts << (text.isEmpty() ? QString() : cipher.decryptText(text));
    }
    return texts;
}

// Once the copy (started, or started again) probes its peer, the peer answers, and the
// copy's start-up completes.
bool completeStartWithPeer(CopyWithPeer &copy, const QString &own, const QString &peerAddress)
{
    if (awaitDatagram(copy.peer, "ALIVE?").isEmpty())
        return false;
    copy.peer.writeDatagram(presence("ALIVE!", peerAddress), QHostAddress(own), kDatagramPort);
    return !awaitDatagram(copy.peer, "NWUS2?").isEmpty();
}

// Starts the copy again in its home and lets its start-up complete, the peer present.
bool restart(CopyWithPeer &copy, QProcess &next, const QString &own, const QString &peerAddress)
{
    copy.home.start(next);
    return next.waitForStarted(kTimeoutMs) && completeStartWithPeer(copy, own, peerAddress);
}

} // namespace

// Many new addresses send more messages than the room they share holds, some announcing
// themselves on the way; nobody reads them. They take no more than that room on disk,
// and the history holds no more of them than were taken in; a contact that announced
// itself before the flood still gets its message in after it: one of the flood gives
// way.
TEST(UnreadFloodEndToEnd, AFloodFromManyNewAddressesLeavesRoomForAContactOfBefore)
{
    const QString own = QStringLiteral("127.0.22.2");
    const QString contact = QStringLiteral("127.0.22.3");
    CopyWithPeer copy(own, contact);
    ASSERT_TRUE(copy.started && copy.peerBound);
    // Known from this first run, the contact is in the list the next start reads.
    ASSERT_TRUE(completeStartWithPeer(copy, own, contact)) << "the copy did not start";
    copy.program.terminate();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs));
    QProcess next;
    ProcessGuard guard{next};
    ASSERT_TRUE(restart(copy, next, own, contact));

    std::vector<std::unique_ptr<PeerSocket>> flood;
    for (int host = 10; host <= 250; ++host) {
        flood.push_back(std::make_unique<PeerSocket>(QStringLiteral("127.0.22.%1").arg(host)));
        ASSERT_TRUE(flood.back()->bound) << host;
    }
    PeerSocket prober(QStringLiteral("127.0.22.4"));
    ASSERT_TRUE(prober.bound);
    const int messages = int(MessageStores::kRoomMessagesForNewSenders) + 300;
    for (int i = 0; i < messages; ++i) {
        PeerSocket &from = *flood.at(size_t(i) % flood.size());
        if (size_t(i) < flood.size() && i % 10 == 0)
            from.send(own, presence("ALIVE!", from.address));
        from.send(own,
                  messageDatagram(from.address, own, QStringLiteral("flood %1").arg(i), QStringLiteral("F%1").arg(i)));
        // Each hundred handled before the next, so the socket drops none.
        if (i % 100 == 99) {
            ASSERT_GE(prober.probe(own), 0) << "the copy stopped answering after " << i + 1 << " messages";
        }
    }
    copy.peer.writeDatagram(messageDatagram(contact, own, QStringLiteral("after the flood"), QStringLiteral("S1")),
                            QHostAddress(own), kDatagramPort);
    EXPECT_LT(prober.probe(own), 1000);

    EXPECT_EQ(recordTexts(copy.home.programData(QStringLiteral("Incoming/") + contact), 0, StoredMessage::kFieldCount),
              QStringList{QStringLiteral("after the flood")});
    int waiting = 0;
    int logged = 0;
    qint64 bytes = 0;
    for (const auto &sender : flood) {
        const QString unread = copy.home.programData(QStringLiteral("Incoming/") + sender->address);
        waiting += recordCount(unread, 0, StoredMessage::kFieldCount);
        logged += recordCount(copy.home.programData(QStringLiteral("History/") + sender->address), 10, 4);
        bytes += QFileInfo(unread).size();
    }
    EXPECT_EQ(waiting + 1, MessageStores::kRoomMessagesForNewSenders) << "the room was not filled, or overfilled";
    EXPECT_EQ(logged, waiting + 1) << "refused messages are not in the history; the one that gave way is";
    EXPECT_LE(bytes, MessageStores::kRoomBytesForNewSenders);
}

// Eight strangers announce themselves or send one message, and the copy starts again;
// then they send far more short messages together than the room that senders the user
// has not acted on share. Neither the announcing, nor the message, nor the restart made
// them the user's own: a contact the user wrote to (in an earlier build, which kept it in
// its contact list) still gets its
// message in, and so does one that only announced itself before they came, for which
// one of them gives way. The copy keeps answering probes throughout.
TEST(UnreadFloodEndToEnd, StrangersOfBeforeARestartCrowdOutNeitherAContactWrittenToNorOneThatAnnouncedItself)
{
    const QString own = QStringLiteral("127.0.57.2");
    const QString wroteTo = QStringLiteral("127.0.57.3");
    CopyWithPeer copy(own, wroteTo, QString(), QProcess::ForwardedErrorChannel, [&](const ProgramHome &home) {
        // The user wrote to this contact with an earlier build.
        QDir().mkpath(home.programData(QStringLiteral("History")));
        QFile history(home.programData(QStringLiteral("History/") + wroteTo));
        ASSERT_TRUE(history.open(QIODevice::WriteOnly));
        HistoryCipher cipher{QString(kDefaultHistoryKey)};
        QByteArray record("lehntcq000\0\0", 12); // a sent message
        for (const QString &field : {QStringLiteral("Hi"), QStringLiteral("Contact")}) {
            const QByteArray bytes = cipher.encryptText(field);
            record += char(bytes.size() & 0xFF);
            record += char(bytes.size() >> 8);
            record += bytes;
        }
        history.write(record + QByteArray(8, '\0'));
        // And kept it in its contact list.
        QFile list(home.programData(QStringLiteral("userlist.dat")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("version1.2\r\n 1 \r\n" + wroteTo.toLatin1() + "\r\npeople\r\n1.0.1032\r\nContact\r\n\r\n"
                   + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")).toLatin1() + "\r\n\r\n");
    });
    ASSERT_TRUE(copy.started && copy.peerBound);
    ASSERT_TRUE(completeStartWithPeer(copy, own, wroteTo)) << "the copy did not start";
    PeerSocket announced(QStringLiteral("127.0.57.4"));
    PeerSocket prober(QStringLiteral("127.0.57.5"));
    ASSERT_TRUE(announced.bound && prober.bound);
    std::vector<std::unique_ptr<PeerSocket>> strangers;
    for (int host = 10; host < 18; ++host) {
        strangers.push_back(std::make_unique<PeerSocket>(QStringLiteral("127.0.57.%1").arg(host)));
        ASSERT_TRUE(strangers.back()->bound) << host;
    }
    announced.send(own, presence("ALIVE!", announced.address));
    for (size_t i = 0; i < strangers.size(); ++i) {
        PeerSocket &s = *strangers.at(i);
        s.send(own,
               i % 2 ? presence("ALIVE!", s.address)
                     : messageDatagram(s.address, own, QStringLiteral("hello"), QStringLiteral("H%1").arg(i)));
    }
    ASSERT_GE(prober.probe(own), 0);
    copy.program.terminate();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs));
    QProcess next;
    ProcessGuard guard{next};
    ASSERT_TRUE(restart(copy, next, own, wroteTo));

    constexpr int kFlood = 20800;
    for (int i = 0; i < kFlood; ++i) {
        PeerSocket &from = *strangers.at(size_t(i) % strangers.size());
        from.send(own,
                  messageDatagram(from.address, own, QStringLiteral("flood %1").arg(i), QStringLiteral("F%1").arg(i)));
        // Each hundred handled before the next, so the socket drops none.
        if (i % 100 == 99) {
            ASSERT_GE(prober.probe(own), 0) << "the copy stopped answering after " << i + 1 << " messages";
        }
    }
    copy.peer.writeDatagram(
        messageDatagram(wroteTo, own, QStringLiteral("from the contact written to"), QStringLiteral("S1")),
        QHostAddress(own), kDatagramPort);
    announced.send(own,
                   messageDatagram(announced.address, own, QStringLiteral("from the one that announced itself"),
                                   QStringLiteral("S2")));
    ASSERT_GE(prober.probe(own), 0);

    EXPECT_EQ(recordTexts(copy.home.programData(QStringLiteral("Incoming/") + wroteTo), 0, StoredMessage::kFieldCount),
              QStringList{QStringLiteral("from the contact written to")});
    EXPECT_EQ(recordTexts(copy.home.programData(QStringLiteral("Incoming/") + announced.address), 0,
                          StoredMessage::kFieldCount),
              QStringList{QStringLiteral("from the one that announced itself")});
    int waiting = 0;
    for (const auto &s : strangers)
        waiting +=
            recordCount(copy.home.programData(QStringLiteral("Incoming/") + s->address), 0, StoredMessage::kFieldCount);
    EXPECT_EQ(waiting + 1, MessageStores::kRoomMessagesForNewSenders) << "one of them gave way";
}

// One stranger floods a copy that shows every message as it arrives: what the stranger
// makes the copy keep stops at its room in the history, as its waiting messages would,
// nothing of it waits, and the copy keeps answering probes throughout (how fast is
// bench/shared_rooms.sh's to measure).
TEST(UnreadFloodEndToEnd, AStrangersMessagesShownOnArrivalStopAtTheirRoomInTheHistory)
{
    const QString own = QStringLiteral("127.0.57.20");
    const QString peerAddress = QStringLiteral("127.0.57.21");
    CopyWithPeer copy(own, peerAddress, QStringLiteral("ShowMsgOnRecv=True\nMessageDesign=:Standard Text:\n"));
    ASSERT_TRUE(copy.started && copy.peerBound);
    ASSERT_TRUE(completeStartWithPeer(copy, own, peerAddress)) << "the copy did not start";
    PeerSocket stranger(QStringLiteral("127.0.57.22"));
    PeerSocket prober(QStringLiteral("127.0.57.23"));
    ASSERT_TRUE(stranger.bound && prober.bound);

    const QString text(6000, u'x');
    // Each message takes about 8,200 bytes in the history: more than its room holds.
    constexpr int kFlood = int(HistoryRoom::kBytesPerSender / 8000) + 100;
    for (int i = 0; i < kFlood; ++i) {
        stranger.send(own, messageDatagram(stranger.address, own, QString::number(i) + text, QStringLiteral("W1")));
        if (i % 50 == 49) {
            ASSERT_GE(prober.probe(own), 0) << "the copy stopped answering after " << i + 1 << " messages";
        }
    }
    const QString history = copy.home.programData(QStringLiteral("History/") + stranger.address);
    const qint64 kept = QFileInfo(history).size();
    EXPECT_LE(kept, HistoryRoom::kBytesPerSender);
    EXPECT_GT(kept, HistoryRoom::kBytesPerSender - 3 * 8200) << "refused while there was room";
    EXPECT_LT(recordCount(history, 10, 4), kFlood);
    EXPECT_FALSE(QFileInfo::exists(copy.home.programData(QStringLiteral("Incoming/") + stranger.address)));
}

// A message as long as a datagram carries, longer than a stored field, is on disk whole in
// the unread file and the history: in parts that a reader that joins nothing shows one
// after the other, and after a kill and a start it is still there, unchanged.
TEST(UnreadFloodEndToEnd, AMessageLongerThanAStoredFieldIsKeptWholeOnDisk)
{
    const QString own = QStringLiteral("127.0.22.5");
    const QString contact = QStringLiteral("127.0.22.6");
    CopyWithPeer copy(own, contact);
    ASSERT_TRUE(copy.started && copy.peerBound);
    ASSERT_TRUE(completeStartWithPeer(copy, own, contact)) << "the copy did not start";
    PeerSocket prober(QStringLiteral("127.0.22.7"));
    ASSERT_TRUE(prober.bound);

    QString text;
    for (int i = 0; text.size() < 65400; ++i)
        text += QStringLiteral("line %1 of a long text\r\n").arg(i);
    text.truncate(65400);
    const QByteArray datagram = messageDatagram(contact, own, text, QStringLiteral("L1"));
    ASSERT_LE(datagram.size(), 65507);
    copy.peer.writeDatagram(datagram, QHostAddress(own), kDatagramPort);
    ASSERT_GE(prober.probe(own), 0);

    const QString unread = copy.home.programData(QStringLiteral("Incoming/") + contact);
    const QString history = copy.home.programData(QStringLiteral("History/") + contact);
    const QStringList unreadParts = recordTexts(unread, 0, StoredMessage::kFieldCount);
    EXPECT_EQ(unreadParts.size(), 2);
    EXPECT_EQ(unreadParts.join(QString()), text);
    const QStringList historyParts = recordTexts(history, 10, 4);
    EXPECT_EQ(historyParts.size(), 2);
    EXPECT_EQ(historyParts.join(QString()), text);

    const QByteArray before = fileBytes(unread);
    copy.program.kill();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs));
    QProcess next;
    ProcessGuard guard{next};
    ASSERT_TRUE(restart(copy, next, own, contact));
    ASSERT_GE(prober.probe(own), 0);
    EXPECT_TRUE(fileBytes(unread) == before) << "put back, it waits in its file as it was";
    EXPECT_EQ(recordTexts(history, 10, 4).join(QString()), text) << "and is not logged again";
}

// One stranger sends far more big messages than anyone reads: its unread messages stop
// at their room on disk, the history holds no more of them than wait unread, the copy
// answers a probe at once, and after a restart it answers while they are put back.
TEST(UnreadFloodEndToEnd, AStrangersUnreadMessagesStopAtTheirRoomOnDisk)
{
    const QString own = QStringLiteral("127.0.11.2");
    const QString peerAddress = QStringLiteral("127.0.11.3");
    CopyWithPeer copy(own, peerAddress);
    ASSERT_TRUE(copy.probedItsPeer()) << "the copy did not start";

    const QString strangerAddress = QStringLiteral("127.0.11.4");
    PeerSocket stranger(strangerAddress, QStringLiteral("Someone"));
    PeerSocket prober(QStringLiteral("127.0.11.5"), QStringLiteral("Someone"));
    ASSERT_TRUE(stranger.bound && prober.bound);
    // 400 messages of about 60,000 bytes, ten at a time: each ten handled before the
    // next (a probe after them is answered only then), so the socket drops none.
    const QString text(59900, u'x');
    for (int i = 0; i < 400; ++i) {
        const QString datagram = QStringLiteral("MESSG!%1~!@~%2~!@~F%3~!@~%4")
                                     .arg(strangerAddress, mdlCipher::EncryptText(own, text))
                                     .arg(i)
                                     .arg(own);
        stranger.send(own, datagram.toLatin1());
        if (i % 10 == 9) {
            ASSERT_GE(prober.probe(own), 0) << "the copy stopped answering after " << i + 1 << " messages";
        }
    }
    EXPECT_LT(prober.probe(own), 1000);

    const QString unread = copy.home.programData(QStringLiteral("Incoming/") + strangerAddress);
    const QString history = copy.home.programData(QStringLiteral("History/") + strangerAddress);
    const qint64 unreadBytes = QFileInfo(unread).size();
    EXPECT_LE(unreadBytes, kRoomPerSender);
    // Less than one message (its two records: it is longer than a stored field) is left free.
    EXPECT_GT(unreadBytes, kRoomPerSender - 100000) << "the room was not filled: messages were refused early";
    const int waiting = recordCount(unread, 0, StoredMessage::kFieldCount);
    EXPECT_EQ(recordCount(history, 10, 4), waiting) << "refused messages are not in the history";

    // Killed and started again: the copy answers probes while they are put back, and
    // they are still there, unchanged.
    const QByteArray before = fileBytes(unread);
    copy.program.kill();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs));
    QProcess next;
    ProcessGuard guard{next};
    copy.home.start(next);
    ASSERT_TRUE(next.waitForStarted(kTimeoutMs));
    ASSERT_FALSE(awaitDatagram(copy.peer, "ALIVE?").isEmpty());
    copy.peer.writeDatagram(presence("ALIVE!", peerAddress), QHostAddress(own), kDatagramPort);
    ASSERT_FALSE(awaitDatagram(copy.peer, "NWUS2?").isEmpty()) << "the start-up did not complete";
    qint64 slowest = 0;
    for (int i = 0; i < 10; ++i) {
        slowest = std::max(slowest, prober.probe(own));
        QThread::msleep(50);
    }
    EXPECT_GE(slowest, 0);
    EXPECT_LT(slowest, 1000) << "a probe waited while the unread messages were put back";
    EXPECT_TRUE(fileBytes(unread) == before) << "the unread messages changed on disk";
}

// Presence probes from anyone, several a second, do not hold the start open: the copy asks
// its contacts for their lists within a fixed time after its start.
TEST(UnreadFloodEndToEnd, TheStartCompletesWhileProbesKeepComing)
{
    const QString own = QStringLiteral("127.0.11.10");
    const QString peerAddress = QStringLiteral("127.0.11.11");
    CopyWithPeer copy(own, peerAddress);
    ASSERT_TRUE(copy.probedItsPeer()) << "the copy did not start";
    QElapsedTimer sinceStart;
    sinceStart.start();
    copy.peer.writeDatagram(presence("ALIVE!", peerAddress), QHostAddress(own), kDatagramPort);

    PeerSocket prober(QStringLiteral("127.0.11.12"), QStringLiteral("Someone"));
    ASSERT_TRUE(prober.bound);
    bool completed = false;
    while (!completed && sinceStart.elapsed() < 12000) {
        prober.send(own, presence("ALIVE?", prober.address));
        completed = waitUntil(
            [&] {
                while (copy.peer.hasPendingDatagrams()) {
                    if (copy.peer.receiveDatagram().data().startsWith("NWUS2?"))
                        return true;
                }
                return false;
            },
            250);
    }
    ASSERT_TRUE(completed) << "the start-up never completed while probes kept coming";
    EXPECT_LT(sinceStart.elapsed(), 7000);
}
