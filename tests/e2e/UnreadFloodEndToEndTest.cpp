// A flood of messages that nobody reads, and presence probes that never stop, tried on
// the real program and socket: what one sender's unread messages take on disk stops at
// a bound, the copy keeps answering, and its start completes in a fixed time.

#include "LoopbackCopy.h"
#include "ProgramHome.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace programrun;
using networktest::waitUntil;

namespace {

constexpr int kWaitMs = 20000;

QByteArray presence(const char *command, const QString &address)
{
    return QByteArray(command) + address.toLatin1() + "~!@~Someone~!@~people~!@~1.0.1032~!@~0";
}

// A socket of its own that sends to the copy and reads what comes back.
struct PeerSocket {
    explicit PeerSocket(const QString &address)
        : address(address)
    {
        bound = socket.bind(QHostAddress(address), kDatagramPort);
    }

    void send(const QString &to, const QByteArray &datagram)
    {
        socket.writeDatagram(datagram, QHostAddress(to), kDatagramPort);
    }

    // Reads until a datagram starting with prefix arrives; false at the deadline.
    bool readUntil(const QByteArray &prefix, int milliseconds = kWaitMs)
    {
        return waitUntil(
            [&] {
                while (socket.hasPendingDatagrams()) {
                    if (socket.receiveDatagram().data().startsWith(prefix))
                        return true;
                }
                return false;
            },
            milliseconds);
    }

    // Probes the copy; milliseconds until it answered, -1 when it did not within the wait.
    qint64 probe(const QString &copy, int milliseconds = kWaitMs)
    {
        while (socket.hasPendingDatagrams())
            socket.receiveDatagram();
        QElapsedTimer took;
        took.start();
        send(copy, presence("ALIVE?", address));
        return readUntil("ALIVE!", milliseconds) ? took.elapsed() : -1;
    }

    QString address;
    QUdpSocket socket;
    bool bound = false;
};

} // namespace

// Presence probes from anyone, several a second, do not hold the start open: the copy asks
// its contacts for their lists within a fixed time after its start.
TEST(UnreadFloodEndToEnd, TheStartCompletesWhileProbesKeepComing)
{
    const QString own = QStringLiteral("127.0.11.10");
    const QString peerAddress = QStringLiteral("127.0.11.11");
    CopyWithPeer copy(own, peerAddress);
    ASSERT_TRUE(copy.peerBound && copy.started);
    ASSERT_FALSE(awaitDatagram(copy.peer, "ALIVE?").isEmpty()) << "the copy did not start";
    QElapsedTimer sinceStart;
    sinceStart.start();
    copy.peer.writeDatagram(presence("ALIVE!", peerAddress), QHostAddress(own), kDatagramPort);

    PeerSocket prober(QStringLiteral("127.0.11.12"));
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
