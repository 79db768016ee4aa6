// A stranger floods a copy's real socket with junk (empty datagrams, bare and broken
// commands, random bytes, the largest datagram) from a thread of its own, as fast as
// it can, while the copy's network layer (real socket, dispatcher, every command
// handler of the network layer) reads and handles. Reports the datagrams the copy
// handled per second and its resident memory before and after; at the end the copy
// must still answer a probe. Goal: at least 50,000 datagrams a second, flat memory.
//
//   unshare -n sh -c 'ip link set lo up && build/bench/bench_junkflood [seconds=10]'
//
// Uses 127.0.0.77 (the copy), 127.0.0.78 (the stranger) and 127.0.0.79 (the prober).

#include "ContactListSync.h"
#include "FileTransfers.h"
#include "LoopbackCopy.h"
#include "PresenceExchange.h"
#include "WholeFileTransfers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace networktest;

namespace {

const QString kCopyAddress = QStringLiteral("127.0.0.77");
const QString kStrangerAddress = QStringLiteral("127.0.0.78");
const QString kProberAddress = QStringLiteral("127.0.0.79");

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

QList<QByteArray> junkKinds()
{
    QRandomGenerator random(17);
    QList<QByteArray> kinds = {QByteArray(),
                               "ALIVE?",
                               "alive?",
                               "FLCNK!",
                               "FLCNK!x~!@~not base64~!@~12",
                               "GTUS2!~!@~-5~!@~99999999999~!@~~!@~1",
                               "FILES?~!@~",
                               "IMAGE!x.ico~!@~",
                               "MESSG!"};
    for (int i = 0; i < 23; ++i) {
        QByteArray bytes(int(random.bounded(1, 400)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        kinds.append(bytes);
    }
    kinds.append(QByteArray(65507, 'A'));
    return kinds;
}

// Counts what the copy's dispatcher handles: the transport's reads, seen from outside.
class CountingTransport : public UdpPeerTransport
{
public:
    qint64 taken = 0;
    std::optional<ReceivedDatagram> receiveDatagram() override
    {
        std::optional<ReceivedDatagram> received = UdpPeerTransport::receiveDatagram();
        taken += received.has_value();
        return received;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;

    // The copy with the counting transport in place of the plain one.
    TempSettings settingsFile;
    AppSettings settings;
    settings.LastKnownLocalIP = kCopyAddress;
    settings.MyName = QStringLiteral("Copy");
    writeBroadcastAddresses(settingsFile.store, {kProberAddress});
    CountingTransport transport;
    RecordingMainWindow mainWindow;
    RecordingPrompts prompts;
    RecordingMessageWindows messageWindows;
    RecordingMessageStore messageStore;
    PeerNetwork network{transport, settings, settingsFile.store, mainWindow, prompts};
    mainWindow.users = &network.userCollection();
    PresenceExchange presence{network, messageWindows, messageStore};
    ContactListSync sync{network, presence};
    FileTransfers transfers{network, messageWindows};
    WholeFileTransfers wholeFiles{network, presence};
    QTemporaryDir dataFolder;
    transfers.setDataFolder(dataFolder.path());
    network.StartWinsockControls();
    network.setMyStatusValue(StatusCode::Online);
    if (!transport.isDatagramSocketOpen()) {
        std::printf("cannot open the copy's socket on %s\n", qPrintable(kCopyAddress));
        return 1;
    }

    const QList<QByteArray> kinds = junkKinds();
    std::atomic<bool> stop = false;
    std::atomic<qint64> sent = 0;
    const QByteArray from = kStrangerAddress.toLatin1();
    const QByteArray to = kCopyAddress.toLatin1();
    auto flood = [&] {
        const RawDatagramSender sender(from, to);
        for (qint64 i = 0; !stop; ++i) {
            sender.send(kinds.at(i % kinds.size()));
            ++sent;
        }
    };

    // A first second to warm up, then the measured run.
    const long before = residentKiB();
    std::thread stranger(flood);
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= 1000; }, 2000);
    const long warm = residentKiB();
    const qint64 takenAtStart = transport.taken;
    clock.restart();
    waitUntil([&] { return clock.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
    const qint64 handled = transport.taken - takenAtStart;
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const long after = residentKiB();
    stop = true;
    stranger.join();

    // Still listening? A probe from a contact is answered.
    QUdpSocket prober;
    prober.bind(QHostAddress(kProberAddress), PeerProtocol::kDatagramPort);
    const QByteArray probe = QByteArray("ALIVE?") + kProberAddress.toLatin1() + "~!@~Prober~!@~people~!@~0.0.0~!@~0";
    bool answered = false;
    QObject::connect(&prober, &QUdpSocket::readyRead, &prober, [&] {
        while (prober.hasPendingDatagrams())
            answered |= prober.receiveDatagram().data().startsWith("ALIVE!");
    });
    QTimer repeat;
    QObject::connect(&repeat, &QTimer::timeout, &prober,
                     [&] { prober.writeDatagram(probe, QHostAddress(kCopyAddress), PeerProtocol::kDatagramPort); });
    repeat.start(100);
    waitUntil([&] { return answered; }, 5000);

    std::printf("junk flood of %d s: %lld datagrams sent, %lld handled: %.0f handled per second\n", seconds,
                static_cast<long long>(sent.load()), static_cast<long long>(handled), handled / elapsed);
    std::printf("read and dropped because the copy's inbox was full: %llu\n",
                static_cast<unsigned long long>(transport.droppedDatagrams()));
    std::printf("resident memory: %ld KiB at start, %ld KiB after 1 s, %ld KiB after %d s more\n", before, warm, after,
                seconds);
    std::printf("probe after the flood: %s\n", answered ? "answered" : "NOT answered");
    std::printf("goal: >= 50000 per second, flat memory: %s\n",
                handled / elapsed >= 50000 && after - warm < 4096 && answered ? "met" : "not met");
    return answered ? 0 : 1;
}
