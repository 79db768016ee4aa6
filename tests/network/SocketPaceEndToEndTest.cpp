// The real socket under traffic faster than the copy handles it: junk from a stranger,
// and a partner that answers or asks for each piece of a file the moment the previous
// one arrives. The copy must read on: every datagram is eventually read, and the copy
// answers a probe afterwards.

#include "ContactListSync.h"
#include "FileTransfers.h"
#include "LoopbackCopy.h"
#include "MinimalFilePeer.h"
#include "PresenceExchange.h"
#include "mdlCipher.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace networktest;

namespace {

const QString kCopyAddress = QStringLiteral("127.0.0.70");
const QString kProberAddress = QStringLiteral("127.0.0.71");
const QString kStrangerAddress = QStringLiteral("127.0.0.72");
// CTest runs each case in a process of its own, at the same time: each file case has
// its own pair of addresses.
const QString kServingCopy = QStringLiteral("127.0.0.73");
const QString kServedPartner = QStringLiteral("127.0.0.74");
const QString kFetchingCopy = QStringLiteral("127.0.0.75");
const QString kServingPartner = QStringLiteral("127.0.0.76");

struct Copy : LoopbackCopy {
    RecordingMessageStore messageStore;
    PresenceExchange presence{network, messageWindows, messageStore};
    ContactListSync sync{network, presence};
    FileTransfers transfers{network, messageWindows};
    QTemporaryDir dataFolder;

    explicit Copy(const QString &address = kCopyAddress, const QString &other = kProberAddress)
        : LoopbackCopy(address, other, QStringLiteral("Copy"))
    {
        transfers.setDataFolder(dataFolder.path());
        network.StartWinsockControls();
        network.setMyStatusValue(StatusCode::Online);
    }
};

// Junk of every kind a stranger can send: empty datagrams, bare and lower-case command
// words, commands with broken fields, random bytes, and the largest datagram there is.
QList<QByteArray> junkKinds()
{
    QRandomGenerator random(17);
    QList<QByteArray> kinds = {
        QByteArray(),
        "ALIVE?",
        "alive?",
        "FLCNK!",
        "FLCNK!x~!@~not base64~!@~12",
        "GTUS2!~!@~-5~!@~99999999999~!@~~!@~1",
        "FILES?~!@~",
        "MESSG!",
        QByteArray(65507, 'A'),
    };
    for (int i = 0; i < 8; ++i) {
        QByteArray bytes(int(random.bounded(1, 400)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        kinds.append(bytes);
    }
    return kinds;
}

// Sends probes from the prober's datagram port until the copy answers one.
bool copyAnswersProbe(QUdpSocket &prober, int milliseconds)
{
    const QByteArray probe = QByteArray("ALIVE?") + kProberAddress.toLatin1() + "~!@~Prober~!@~people~!@~0.0.0~!@~0";
    bool answered = false;
    QObject::connect(&prober, &QUdpSocket::readyRead, &prober, [&] {
        while (prober.hasPendingDatagrams()) {
            if (prober.receiveDatagram().data().startsWith("ALIVE!"))
                answered = true;
        }
    });
    QTimer repeat;
    QObject::connect(&repeat, &QTimer::timeout, &prober,
                     [&] { prober.writeDatagram(probe, QHostAddress(kCopyAddress), PeerProtocol::kDatagramPort); });
    repeat.start(200);
    prober.writeDatagram(probe, QHostAddress(kCopyAddress), PeerProtocol::kDatagramPort);
    return waitUntil([&] { return answered; }, milliseconds);
}

// A stranger that sends as fast as it can, from a thread of its own, while the copy
// keeps handling: the socket never runs dry while the copy reads it.
class JunkFlood
{
public:
    JunkFlood(const QList<QByteArray> &kinds, int count)
    {
        const QByteArray fromAddress = kStrangerAddress.toLatin1();
        const QByteArray toAddress = kCopyAddress.toLatin1();
        m_thread = std::thread([this, kinds, count, fromAddress, toAddress] {
            {
                const RawDatagramSender sender(fromAddress, toAddress);
                for (int i = 0; i < count; ++i)
                    sender.send(kinds.at(i % kinds.size()));
            }
            m_done = true;
        });
    }
    ~JunkFlood() { m_thread.join(); }
    bool done() const { return m_done; }

private:
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

TEST(SocketPaceEndToEnd, CopyAnswersProbesAfterAFloodOfJunk)
{
    Copy copy;
    ASSERT_TRUE(copy.transport.isDatagramSocketOpen());
    QUdpSocket prober;
    ASSERT_TRUE(prober.bind(QHostAddress(kProberAddress), PeerProtocol::kDatagramPort));

    {
        JunkFlood flood(junkKinds(), 60000);
        ASSERT_TRUE(waitUntil([&] { return flood.done(); }, 60000));
    }
    EXPECT_TRUE(copyAnswersProbe(prober, 10000)) << "the copy stopped reading its socket";
    // Everything read was handled: nothing is left waiting in the copy.
    waitUntil([&] { return !copy.transport.hasPendingDatagrams(); }, 5000);
    EXPECT_FALSE(copy.transport.hasPendingDatagrams());
}

QByteArray randomContent(qsizetype size)
{
    QRandomGenerator random(26);
    QByteArray content(size, Qt::Uninitialized);
    for (char &c : content)
        c = char(random.bounded(256));
    return content;
}

constexpr qsizetype kBigFile = 6 * 1024 * 1024 + 123;

TEST(SocketPaceEndToEnd, CopyServesABigFileToAPartnerThatAsksAtOnce)
{
    Copy copy(kServingCopy, kServedPartner);
    const QByteArray content = randomContent(kBigFile);
    QDir(copy.dataFolder.path()).mkpath(QStringLiteral("Sent files"));
    QFile file(copy.dataFolder.filePath(QStringLiteral("Sent files/big.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    copy.transfers.RegisterFileOffer(kServedPartner, QStringLiteral("big.bin"));

    ThreadedFilePeer partner(kServedPartner);
    partner.run([](MinimalFilePeer &peer) { peer.fetch(kServingCopy, QStringLiteral("Sent files\\big.bin")); });
    ASSERT_TRUE(waitUntil([&] { return partner.peer().fetchDone() || partner.peer().fetchFailed(); }, 60000))
        << "stalled after " << partner.peer().receivedSize() << " bytes";
    EXPECT_FALSE(partner.peer().fetchFailed());
    bool same = false;
    partner.run([&](MinimalFilePeer &peer) { same = peer.received() == content; });
    EXPECT_TRUE(same) << partner.peer().receivedSize() << " bytes";
}

TEST(SocketPaceEndToEnd, CopyFetchesABigFileFromAPartnerThatAnswersAtOnce)
{
    Copy copy(kFetchingCopy, kServingPartner);
    const QByteArray content = randomContent(kBigFile);
    ThreadedFilePeer partner(kServingPartner);
    partner.run([&](MinimalFilePeer &peer) { peer.serve(QStringLiteral("Sent files\\big.bin"), content); });

    ASSERT_TRUE(copy.network.SendWinsockData(
        kServingPartner,
        QStringLiteral("FILES?") + kFetchingCopy + QStringLiteral("~!@~")
            + mdlCipher::EncryptText(kServingPartner, QStringLiteral("Sent files\\big.bin"))));
    ASSERT_TRUE(waitUntil([&] { return copy.transfers.pendingCount() == 0; }, 60000))
        << "stalled after " << partner.peer().piecesServed() << " pieces";
    QFile file(copy.dataFolder.filePath(QStringLiteral("Received files/big.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the file was not completed";
    EXPECT_TRUE(file.readAll() == content);
    // Each piece asked for once: no request was repeated after a stall.
    EXPECT_EQ(partner.peer().piecesServed(), (kBigFile + MinimalFilePeer::kPiece - 1) / MinimalFilePeer::kPiece + 1);
}

} // namespace
