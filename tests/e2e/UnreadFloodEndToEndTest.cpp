// A flood of messages that nobody reads, and presence probes that never stop, tried on
// the real program and socket: what one sender's unread messages take on disk stops at
// a bound, the copy keeps answering, and its start completes in a fixed time.

#include "LoopbackCopy.h"
#include "ProgramHome.h"
#include "RecordReader.h"
#include "StoredMessage.h"
#include "mdlCipher.h"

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

} // namespace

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
    EXPECT_GT(unreadBytes, kRoomPerSender - 70000) << "the room was not filled: messages were refused early";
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
