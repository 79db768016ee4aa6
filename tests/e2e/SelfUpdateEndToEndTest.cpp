#include "LoopbackCopy.h"
#include "PresenceExchange.h"
#include "ProgramHome.h"
#include "SelfUpdate.h"
#include "SelfUpdateFakes.h"
#include "TcpUpdateSocket.h"
#include "UdpPeerTransport.h"
#include "frmUpdate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <limits>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace networktest;

namespace {

constexpr int kTimeoutMs = 60000;

// A long interval: the wizard's timers are fired by hand.
constexpr int kNever = 24 * 3600 * 1000;

// Waits until done for as long as progress keeps changing; false once it stood still for
// kTimeoutMs. A program of several MiB goes in pieces of 4 KiB, one per turn of each event
// loop, so on a loaded machine it may take longer than any fixed limit; a transfer that
// stops moving is what the copy itself ends after 30 s.
template <typename Progress>
bool waitWhileMoving(const std::function<bool()> &done, Progress progress)
{
    auto last = progress();
    QDeadlineTimer quiet(kTimeoutMs);
    waitUntil(
        [&] {
            if (done())
                return true;
            auto now = progress();
            if (now != last) {
                last = std::move(now);
                quiet.setRemainingTime(kTimeoutMs);
            }
            return quiet.hasExpired();
        },
        std::numeric_limits<int>::max());
    return done();
}

// A peer's presence answer announcing version to copy, sent from its datagram port.
bool announce(const QString &copy, const QString &peer, const QByteArray &version)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(peer), PeerProtocol::kDatagramPort))
        return false;
    const QByteArray datagram = programrun::presenceDatagram("ALIVE!", peer, QStringLiteral("Server ") + peer,
                                                             QStringLiteral("people"), version);
    return socket.writeDatagram(datagram, QHostAddress(copy), PeerProtocol::kDatagramPort) == datagram.size();
}

// The copy under test: its network layer on real sockets at its own address, presence
// and the self-update, with its program file in a program folder of its own. Each test
// has addresses of its own, as CTest runs them side by side.
struct UpdatingCopy : LoopbackCopy {
    RecordingMessageStore messageStore;
    PresenceExchange presence{network, messageWindows, messageStore};
    TcpUpdateSocket socket{transport};
    RecordingChannelHost host;
    QTemporaryDir programFolder;
    QString programPath = programFolder.filePath(QStringLiteral("varlo"));
    QByteArray oldProgram = "#!/bin/sh\nexit 0\n";
    QString address;
    SelfUpdate update{socket, presence, host, programPath};

    UpdatingCopy(const QString &own, const QString &peer)
        : LoopbackCopy(own, peer, QStringLiteral("Tester")),
          address(own)
    {
        writeFile(programPath, oldProgram);
        QFile::setPermissions(programPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(VARLO_UPDATER_BINARY), programFolder.filePath(QStringLiteral("varlo-update")));
    }

    QStringList programFolderFiles() const
    {
        return QDir(programFolder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The wizard, once a newer version has brought it up, with its timers left to the test.
    frmUpdate *wizardOnHand()
    {
        frmUpdate *wizard = update.wizard();
        if (wizard) {
            wizard->tmrWait.setInterval(kNever);
            wizard->tmrConCheck.setInterval(kNever);
            wizard->Timer1.setInterval(kNever);
        }
        return wizard;
    }

    // Goes online and hears each of hosts announce a newer version: the wizard, with its
    // timers left to the test and every host among its candidates, or null.
    frmUpdate *hearNewerVersionFrom(const QStringList &hosts)
    {
        presence.SetMyStatus(StatusCode::Online, false);
        for (const QString &host : hosts) {
            if (!announce(address, host, "1.0.1033"))
                return nullptr;
        }
        const auto heard = [&] { return update.wizard() && update.wizard()->candidateRows().size() == hosts.size(); };
        return waitUntil(heard, kTimeoutMs) ? wizardOnHand() : nullptr;
    }

    QString statusOf(const QString &address) const
    {
        if (!update.wizard())
            return QString();
        for (const frmUpdate::Row &row : update.wizard()->queueRows()) {
            if (row.key == address)
                return row.detail;
        }
        return QString();
    }
};

// A peer that answers "UPDATE!" with whatever the test sets: a header announcing
// announcedLength and then body, in one go, and then closes, unless it holds the
// connection open. It notes where each connection came from.
class ScriptedServingPeer : public QObject
{
public:
    qint64 announcedLength = 0;
    QByteArray body;
    bool hold = false;
    QStringList connectionsFrom; // the address each connection came from
    int closedByCopy = 0;        // connections the copy ended

    explicit ScriptedServingPeer(const QString &address)
    {
        listening = server.listen(QHostAddress(address), PeerProtocol::kUpdatePort);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *connection = server.nextPendingConnection()) {
                connectionsFrom << connection->peerAddress().toString();
                connect(connection, &QTcpSocket::readyRead, connection, [this, connection] {
                    if (!connection->readAll().startsWith("UPDATE!"))
                        return;
                    connection->write(lengthHeader(announcedLength) + body);
                    if (!hold)
                        connection->disconnectFromHost();
                });
                connect(connection, &QTcpSocket::disconnected, this, [this, connection] {
                    if (hold)
                        ++closedByCopy;
                    connection->deleteLater();
                });
            }
        });
    }

    QTcpServer server;
    bool listening = false;
};

// Connects socket, from its own address, to a copy's update port, with room for
// readBuffer bytes read ahead (0: no limit), and asks for the copy's program; true once
// asked.
bool askForProgram(QTcpSocket &socket, const QString &from, const QString &copy, qint64 readBuffer)
{
    socket.bind(QHostAddress(from), 0);
    socket.setReadBufferSize(readBuffer);
    socket.connectToHost(QHostAddress(copy), PeerProtocol::kUpdatePort);
    return waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kTimeoutMs)
        && socket.write("UPDATE!") == 7;
}

// A peer at its own address that asks a copy for its program and then reads no more
// than a few bytes, so that the copy's sends stall once the socket buffers are full.
class StalledAsker
{
public:
    StalledAsker(const QString &from, const QString &copy) { asked = askForProgram(socket, from, copy, 4096); }

    // Reads everything now, until the copy ends the connection; what arrived in all.
    qint64 readToTheEnd()
    {
        socket.setReadBufferSize(0);
        qint64 received = 0;
        waitWhileMoving(
            [&] {
                received += socket.readAll().size();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            [&] { return received; });
        return received + socket.readAll().size();
    }

    QTcpSocket socket;
    bool asked = false;
};

// A peer at its own address that asks a copy for its program and reads it slowly, a
// little every tenth of a second: its transfer keeps moving for a long while.
class SlowReader
{
public:
    SlowReader(const QString &from, const QString &copy)
    {
        asked = askForProgram(socket, from, copy, 16384);
        reading.setInterval(100);
        QObject::connect(&reading, &QTimer::timeout, &socket, [this] { received += socket.read(16384).size(); });
        reading.start();
    }

    QTcpSocket socket;
    QTimer reading;
    qint64 received = 0;
    bool asked = false;
};

// Whether the system still holds the connection as established, whatever the socket has
// read of it.
bool tcpEstablished(const QTcpSocket &socket)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    return getsockopt(int(socket.socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) == 0
        && info.tcpi_state == TCP_ESTABLISHED;
}

// What a copy serves to a peer at from that asks with "UPDATE!" and reads it all; empty
// when the copy refused or ended the connection before anything came.
QByteArray fetchProgram(const QString &from, const QString &copy)
{
    QTcpSocket asking;
    asking.bind(QHostAddress(from), 0);
    asking.connectToHost(QHostAddress(copy), PeerProtocol::kUpdatePort);
    if (!waitUntil([&] { return asking.state() != QAbstractSocket::ConnectingState; }, kTimeoutMs)
        || asking.state() != QAbstractSocket::ConnectedState)
        return {};
    asking.write("UPDATE!");
    QByteArray received;
    waitWhileMoving(
        [&] {
            received += asking.readAll();
            return asking.state() == QAbstractSocket::UnconnectedState;
        },
        [&] { return received.size(); });
    return received + asking.readAll();
}

// A program file of size bytes, large enough that a peer that stops reading stalls its
// serving for good.
void makeLargeProgram(const QString &path, qint64 size)
{
    QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.resize(size);
}

constexpr qint64 kLargeProgram = qint64(16) * 1024 * 1024;

QString signingKeyFile(const QTemporaryDir &dir)
{
    const QString key = dir.filePath(QStringLiteral("test-publisher-key.pem"));
    QProcess::execute(QStringLiteral("openssl"),
                      {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                       QStringLiteral("-out"), key});
    return key;
}

TEST(SelfUpdateEndToEnd, ASignedBuildIsFetchedCheckedAndReplacesTheProgram)
{
    // The peer at .101 serves a copy of the real program, signed with a test key, through
    // the real serving side of the update channel; the announcement is scripted.
    const QString peer = QStringLiteral("127.0.0.101");
    QTemporaryDir peerFolder;
    const QString served = peerFolder.filePath(QStringLiteral("varlo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_BINARY), served));
    QProcess sign;
    sign.start(QStringLiteral(VARLO_SIGN_SCRIPT), {signingKeyFile(peerFolder), served, QStringLiteral("1.0.1033")});
    ASSERT_TRUE(sign.waitForFinished(kTimeoutMs));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().constData();
    const QString publisherKey = QString::fromLatin1(sign.readAllStandardOutput()).trimmed().mid(13);
    const QByteArray signedProgram = readFile(served);

    UdpPeerTransport peerTransport;
    ASSERT_FALSE(peerTransport.openUpdateListener(peer).failed());
    TcpUpdateSocket peerSocket(peerTransport);
    RecordingChannelHost peerHost;
    UpdateChannel peerChannel(peerSocket, peerHost, served);

    UpdatingCopy copy(QStringLiteral("127.0.0.100"), peer);
    copy.host.publisherKey = publisherKey;
    QTemporaryDir restartHome;
    const QString settingsFile = restartHome.filePath(QStringLiteral("config/Orvane/Varlo.ini"));
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    QDir().mkpath(restartHome.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(restartHome.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(writeFile(settingsFile, "[Me]\nMyName=Restarted\n"));
    // The restarted program is told to uninstall from a home of its own: removing that
    // home's settings shows it ran.
    copy.update.setRestartArguments({QStringLiteral("uninstall")});
    copy.update.setProcessStarter([&](const QString &program, const QStringList &arguments, const QString &folder) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), restartHome.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), restartHome.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), restartHome.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        return process.startDetached();
    });

    frmUpdate *heard = copy.hearNewerVersionFrom({peer});
    ASSERT_NE(heard, nullptr);
    frmUpdate &wizard = *heard;
    EXPECT_TRUE(copy.update.channel().DownloadingUpdate());

    wizard.tmrWait_Timer();
    EXPECT_EQ(wizard.lblLatest->text(), QStringLiteral("Latest version found is: 1.0.1033"));
    wizard.tmrConCheck_Timer();
    ASSERT_TRUE(waitWhileMoving([&] { return copy.statusOf(peer) == QLatin1String("Complete"); },
                                [&] { return copy.statusOf(peer); }))
        << qPrintable(copy.statusOf(peer));
    EXPECT_TRUE(wizard.fraDone->isVisibleTo(&wizard));
    const QString download = copy.programFolder.filePath(QStringLiteral("varlo-new"));
    EXPECT_EQ(readFile(download), signedProgram);
    EXPECT_TRUE(QFileInfo(download).isExecutable());
    EXPECT_EQ(peerHost.captions.last(), QStringLiteral("Varlo"));

    wizard.cmdUpdate_Click();
    EXPECT_EQ(copy.host.exits, 1);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(settingsFile); }, kTimeoutMs))
        << "the restarted program did not run";
    EXPECT_EQ(readFile(copy.programPath), signedProgram);
    EXPECT_EQ(copy.programFolderFiles(), (QStringList{QStringLiteral("varlo"), QStringLiteral("varlo-update")}));
}

TEST(SelfUpdateEndToEnd, BadBuildsAreRefusedDeletedAndNamedOnTheHostsRow)
{
    // Two hosts of the new version, so each refusal stays on its host's row while the
    // other host is tried next.
    const QString first = QStringLiteral("127.0.0.102");
    const QString second = QStringLiteral("127.0.0.103");
    ScriptedServingPeer firstPeer(first);
    ScriptedServingPeer secondPeer(second);
    ASSERT_TRUE(firstPeer.listening && secondPeer.listening);

    const TestSigningKey publisher;
    const TestSigningKey other;
    const QByteArray content = programLikeBytes(200000);
    const QByteArray good = publisher.sign(content);

    UpdatingCopy copy(QStringLiteral("127.0.0.108"), first);
    copy.host.publisherKey = publisher.publisherKey();
    frmUpdate *heard = copy.hearNewerVersionFrom({first, second});
    ASSERT_NE(heard, nullptr);
    frmUpdate &wizard = *heard;
    wizard.tmrWait_Timer();

    const struct {
        const char *name;
        QByteArray body;
        qint64 announced;
        QString reason;
    } cases[] = {
        {"unsigned", content, content.size(), QStringLiteral("Unsigned Update")},
        {"other key", other.sign(content), good.size(), QStringLiteral("Unknown Publisher")},
        {"cut short", good.left(150000), good.size(), QStringLiteral("Invalid Filesize")},
        {"too long", good + "more", good.size(), QStringLiteral("Invalid Filesize")},
        // Signed, but for another version than the one announced: an older build
        // replayed, or a newer one passed off as the announced one.
        {"older build", publisher.sign(content, QStringLiteral("1.0.1031")), good.size(),
         QStringLiteral("Wrong Version")},
        {"running build", publisher.sign(content, QStringLiteral("1.0.1032")), good.size(),
         QStringLiteral("Wrong Version")},
        {"other newer build", publisher.sign(content, QStringLiteral("1.0.1034")), good.size(),
         QStringLiteral("Wrong Version")},
    };
    for (const auto &c : cases) {
        // Once both hosts have failed, an announcement starts the next round.
        if (wizard.RetryHosts) {
            ASSERT_TRUE(announce(copy.address, first, "1.0.1033"));
            ASSERT_TRUE(waitUntil([&] { return !wizard.RetryHosts; }, kTimeoutMs));
            wizard.tmrWait_Timer();
        }
        const QString host = wizard.currentHost();
        ScriptedServingPeer &peer = host == first ? firstPeer : secondPeer;
        peer.body = c.body;
        peer.announcedLength = c.announced;
        // The tick connects to the current host.
        wizard.tmrConCheck_Timer();
        ASSERT_TRUE(waitUntil([&] { return copy.statusOf(host) == c.reason; }, kTimeoutMs))
            << c.name << ": " << qPrintable(copy.statusOf(host));
        if (host == first) {
            EXPECT_EQ(copy.statusOf(second), QStringLiteral("Busy...5")) << c.name;
        }
        EXPECT_NE(wizard.currentHost(), host) << c.name;
        EXPECT_EQ(copy.programFolderFiles(), (QStringList{QStringLiteral("varlo"), QStringLiteral("varlo-update")}))
            << c.name;
        EXPECT_EQ(readFile(copy.programPath), copy.oldProgram) << c.name;
        EXPECT_FALSE(wizard.DownloadDone) << c.name;
    }
    // Nothing to restart with.
    copy.update.TriggerVarloRestart();
    EXPECT_EQ(copy.host.exits, 0);
}

TEST(SelfUpdateEndToEnd, TheUpdateConnectionsEndWithTheSocketsAndGoOutFromTheChosenAddress)
{
    // Serving: going offline, and restarting the sockets (the connections editor's
    // Save), each end the connection of a peer being served.
    const QString server = QStringLiteral("127.0.3.1");
    const QString asker = QStringLiteral("127.0.3.2");
    UpdatingCopy serving(server, asker);
    makeLargeProgram(serving.programPath, kLargeProgram);
    for (const bool goOffline : {true, false}) {
        serving.presence.SetMyStatus(StatusCode::Online, false);
        StalledAsker peer(asker, server);
        ASSERT_TRUE(peer.asked);
        ASSERT_TRUE(waitUntil([&] { return serving.host.captions.size() == 1; }, kTimeoutMs));
        if (goOffline)
            serving.presence.SetMyStatus(StatusCode::Offline, false);
        else
            serving.network.RestartWinsockControls();
        EXPECT_FALSE(serving.update.channel().isServing()) << goOffline;
        EXPECT_LT(peer.readToTheEnd(), kLargeProgram) << goOffline;
        EXPECT_EQ(serving.host.captions.value(1), QStringLiteral("Varlo")) << goOffline;
        serving.host.captions.clear();
    }
    // Restarted, it serves the next peer in full.
    EXPECT_EQ(fetchProgram(asker, server).size(), lengthHeader(kLargeProgram).size() + kLargeProgram);

    // Downloading: the connection goes out from the chosen address; going offline ends
    // it, deletes what was written and the wizard moves on without connecting again.
    const QString peerAddress = QStringLiteral("127.0.3.4");
    ScriptedServingPeer peer(peerAddress);
    ASSERT_TRUE(peer.listening);
    peer.announcedLength = 100000;
    peer.body = QByteArray(10, 'x');
    peer.hold = true;
    UpdatingCopy copy(QStringLiteral("127.0.3.3"), peerAddress);
    copy.host.publisherKey = TestSigningKey().publisherKey();
    frmUpdate *heard = copy.hearNewerVersionFrom({peerAddress});
    ASSERT_NE(heard, nullptr);
    frmUpdate &wizard = *heard;
    wizard.tmrWait_Timer();
    wizard.tmrConCheck_Timer();
    ASSERT_TRUE(waitUntil([&] { return copy.statusOf(peerAddress) == QLatin1String("Received 0%"); }, kTimeoutMs))
        << qPrintable(copy.statusOf(peerAddress));
    EXPECT_EQ(peer.connectionsFrom, QStringList{copy.address});
    ASSERT_TRUE(QFileInfo::exists(copy.update.channel().partialPath()));

    copy.presence.SetMyStatus(StatusCode::Offline, false);
    EXPECT_TRUE(copy.update.channel().isClosed());
    EXPECT_FALSE(QFileInfo::exists(copy.update.channel().partialPath()));
    EXPECT_TRUE(waitUntil([&] { return peer.closedByCopy == 1; }, kTimeoutMs));
    wizard.tmrConCheck_Timer();
    EXPECT_TRUE(waitUntil([&] { return copy.statusOf(peerAddress) == QLatin1String("Busy"); }, 2000))
        << qPrintable(copy.statusOf(peerAddress));
    EXPECT_EQ(peer.connectionsFrom.size(), 1);
    EXPECT_EQ(copy.programFolderFiles(), (QStringList{QStringLiteral("varlo"), QStringLiteral("varlo-update")}));
}

// Every status the wizard's host list shows for address, in order, from now on.
QStringList *recordStatuses(frmUpdate &wizard, const QString &address)
{
    auto *shown = new QStringList;
    QObject::connect(wizard.LVFound, &QTreeWidget::itemChanged, &wizard,
                     [shown, address](QTreeWidgetItem *item, int column) {
                         if (column == 1 && item->data(0, Qt::UserRole).toString() == address
                             && (shown->isEmpty() || shown->last() != item->text(1)))
                             shown->append(item->text(1));
                     });
    QObject::connect(&wizard, &QObject::destroyed, [shown] { delete shown; });
    return shown;
}

TEST(SelfUpdateEndToEnd, ACopyBusyServingAnotherPeerIsSeenAsBusy)
{
    const QString server = QStringLiteral("127.0.3.5");
    const QString asker = QStringLiteral("127.0.3.6");
    const QString downloader = QStringLiteral("127.0.3.7");
    UpdatingCopy serving(server, downloader);
    makeLargeProgram(serving.programPath, kLargeProgram);
    serving.presence.SetMyStatus(StatusCode::Online, false);
    // The peer being served reads on, so its transfer keeps the slot.
    SlowReader first(asker, server);
    ASSERT_TRUE(first.asked);
    ASSERT_TRUE(waitUntil([&] { return serving.host.captions.size() == 1; }, kTimeoutMs));

    UpdatingCopy copy(downloader, server);
    copy.host.publisherKey = TestSigningKey().publisherKey();
    copy.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(serving.transport.sendDatagram(downloader,
                                               programrun::presenceDatagram("ALIVE!", server, QStringLiteral("Server"),
                                                                            QStringLiteral("people"), "1.0.1033")));
    ASSERT_TRUE(waitUntil([&] { return copy.wizardOnHand() != nullptr; }, kTimeoutMs));
    frmUpdate &wizard = *copy.wizardOnHand();
    wizard.tmrWait_Timer();
    const QStringList *shown = recordStatuses(wizard, server);
    // Each tick tries the busy copy again; its refusal is in before the next tick.
    for (int tick = 0; tick < 6; ++tick) {
        wizard.tmrConCheck_Timer();
        waitUntil([&] { return copy.update.channel().isClosed(); }, 2000);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shown->mid(0, 6),
              (QStringList{QStringLiteral("Connecting...4"), QStringLiteral("Connecting...3"),
                           QStringLiteral("Connecting...2"), QStringLiteral("Connecting...1"),
                           QStringLiteral("Connecting...0"), QStringLiteral("Busy")}))
        << qPrintable(shown->join(QStringLiteral(", ")));
    EXPECT_FALSE(shown->contains(UpdateChannel::kInvalidFilesize));
    // The peer being served is served on.
    EXPECT_EQ(serving.host.captions.size(), 1);
    EXPECT_TRUE(serving.update.channel().isServing());
}

TEST(SelfUpdateEndToEnd, ADownloadThatStallsTimesOutAndTheNextHostIsTried)
{
    const QString stalling = QStringLiteral("127.0.3.11");
    const QString good = QStringLiteral("127.0.3.12");
    ScriptedServingPeer stallingPeer(stalling);
    ScriptedServingPeer goodPeer(good);
    ASSERT_TRUE(stallingPeer.listening && goodPeer.listening);
    const TestSigningKey publisher;
    const QByteArray build = publisher.sign(programLikeBytes(200000));
    // A header and 10 bytes, then nothing, with the connection kept open.
    stallingPeer.announcedLength = build.size();
    stallingPeer.body = build.left(10);
    stallingPeer.hold = true;
    goodPeer.announcedLength = build.size();
    goodPeer.body = build;

    UpdatingCopy copy(QStringLiteral("127.0.3.10"), stalling);
    copy.host.publisherKey = publisher.publisherKey();
    UpdateChannel &channel = copy.update.channel();
    EXPECT_EQ(channel.tmrNoProgress.interval(), 30000);
    channel.tmrNoProgress.setInterval(1000);
    frmUpdate *heard = copy.hearNewerVersionFrom({stalling, good});
    ASSERT_NE(heard, nullptr);
    frmUpdate &wizard = *heard;
    wizard.tmrWait_Timer();
    ASSERT_EQ(wizard.currentHost(), stalling);

    wizard.tmrConCheck_Timer();
    ASSERT_TRUE(waitUntil([&] { return copy.statusOf(stalling) == QLatin1String("Received 0%"); }, kTimeoutMs))
        << qPrintable(copy.statusOf(stalling));
    EXPECT_TRUE(QFileInfo::exists(channel.partialPath()));
    // Nothing more comes: the download times out, is deleted and the next host is tried.
    EXPECT_TRUE(waitUntil([&] { return copy.statusOf(stalling) == QLatin1String("Timed out"); }, 10000))
        << qPrintable(copy.statusOf(stalling));
    EXPECT_EQ(copy.statusOf(good), QStringLiteral("Busy...5"));
    EXPECT_FALSE(QFileInfo::exists(channel.partialPath()));
    EXPECT_TRUE(waitUntil([&] { return stallingPeer.closedByCopy == 1; }, kTimeoutMs));
    wizard.tmrConCheck_Timer();
    EXPECT_TRUE(waitUntil([&] { return copy.statusOf(good) == QLatin1String("Complete"); }, kTimeoutMs))
        << qPrintable(copy.statusOf(good));
    EXPECT_EQ(readFile(channel.downloadPath()), build);
}

TEST(SelfUpdateEndToEnd, APeerThatStopsReadingLosesTheServingSlot)
{
    const QString server = QStringLiteral("127.0.3.13");
    const QString stalled = QStringLiteral("127.0.3.14");
    const QString next = QStringLiteral("127.0.3.15");
    UpdatingCopy serving(server, next);
    makeLargeProgram(serving.programPath, kLargeProgram);
    UpdateChannel &channel = serving.update.channel();
    EXPECT_EQ(channel.tmrNoProgress.interval(), 30000);
    channel.tmrNoProgress.setInterval(1000);
    serving.presence.SetMyStatus(StatusCode::Online, false);

    StalledAsker peer(stalled, server);
    ASSERT_TRUE(peer.asked);
    ASSERT_TRUE(waitUntil([&] { return serving.host.captions.size() == 1; }, kTimeoutMs));
    // Once the socket takes no more, the connection is ended and the slot is free.
    EXPECT_TRUE(waitUntil([&] { return !serving.update.channel().isServing(); }, 10000));
    EXPECT_EQ(serving.host.captions.value(1), QStringLiteral("Varlo"));
    // The connection is reset, not left to the system to offer the rest for minutes: the
    // peer sees its end without reading on.
    EXPECT_TRUE(waitUntil([&] { return !tcpEstablished(peer.socket); }, 5000));
    EXPECT_LT(peer.readToTheEnd(), kLargeProgram);
    EXPECT_EQ(fetchProgram(next, server).size(), lengthHeader(kLargeProgram).size() + kLargeProgram);
}

// A client of a copy's update port that never lets go: once connected it says nothing
// (silent), or asks and then reads nothing; ended or refused by the copy, it connects
// again at once.
class PortHog : public QObject
{
public:
    PortHog(const QString &from, const QString &copy, bool asks)
        : m_from(from),
          m_copy(copy),
          m_asks(asks)
    {
        connectAgain();
    }

    int connections = 0; // made, in all

private:
    void connectAgain()
    {
        auto *socket = new QTcpSocket(this);
        m_socket = socket;
        // What arrives stays in the system's buffers: the copy's sends stall.
        socket->setReadBufferSize(1);
        socket->bind(QHostAddress(m_from), 0);
        connect(socket, &QTcpSocket::connected, this, [this, socket] {
            ++connections;
            if (m_asks)
                socket->write("UPDATE!");
        });
        const auto ended = [this, socket] {
            if (m_socket != socket)
                return;
            m_socket = nullptr;
            socket->deleteLater();
            QTimer::singleShot(10, this, [this] { connectAgain(); });
        };
        connect(socket, &QTcpSocket::disconnected, this, ended);
        connect(socket, &QTcpSocket::errorOccurred, this, ended);
        socket->connectToHost(QHostAddress(m_copy), PeerProtocol::kUpdatePort);
    }

    QString m_from;
    QString m_copy;
    bool m_asks;
    QPointer<QTcpSocket> m_socket;
};

// Asks copy for its program as the update wizard does: a connection attempt at each
// one-second tick while none is open, "UPDATE!" as soon as it is made, and the header
// expected before the next tick, else the attempt is dropped. The milliseconds until the
// header came (-1: not within limitMs) and everything that arrived.
std::pair<qint64, QByteArray> askLikeTheWizard(const QString &from, const QString &copy, qint64 limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        const qint64 tick = clock.elapsed();
        QTcpSocket asking;
        asking.bind(QHostAddress(from), 0);
        asking.connectToHost(QHostAddress(copy), PeerProtocol::kUpdatePort);
        QByteArray received;
        const auto tickLeft = [&] { return int(qMax<qint64>(1, tick + 1000 - clock.elapsed())); };
        waitUntil([&] { return asking.state() != QAbstractSocket::ConnectingState; }, tickLeft());
        if (asking.state() == QAbstractSocket::ConnectedState) {
            asking.write("UPDATE!");
            waitUntil(
                [&] {
                    received += asking.readAll();
                    return received.contains("%END%") || asking.state() == QAbstractSocket::UnconnectedState;
                },
                tickLeft());
            if (received.startsWith("%BEGIN%FILELEN!") && received.contains("%END%")) {
                const qint64 served = clock.elapsed();
                waitWhileMoving(
                    [&] {
                        received += asking.readAll();
                        return asking.state() == QAbstractSocket::UnconnectedState;
                    },
                    [&] { return received.size(); });
                return {served, received + asking.readAll()};
            }
        }
        asking.abort();
        waitUntil([] { return false; }, tickLeft());
    }
    return {-1, QByteArray()};
}

// A client that connects and says nothing, and one that asks and reads nothing, both
// reconnecting at once whenever the copy ends them, keep a real peer waiting a few ticks
// of its wizard at most: the silent one holds no slot, and the one that stalls loses its
// slot to the next peer that asks.
TEST(SelfUpdateEndToEnd, ASilentAndANonReadingClientKeepARealPeerWaitingAFewTicksAtMost)
{
    const QString server = QStringLiteral("127.0.13.20");
    const QString silent = QStringLiteral("127.0.13.21");
    const QString stalling = QStringLiteral("127.0.13.22");
    const QString asker = QStringLiteral("127.0.13.23");
    UpdatingCopy serving(server, asker);
    makeLargeProgram(serving.programPath, kLargeProgram);
    serving.presence.SetMyStatus(StatusCode::Online, false);

    PortHog silentHog(silent, server, false);
    PortHog stallingHog(stalling, server, true);
    ASSERT_TRUE(waitUntil([&] { return silentHog.connections > 0 && stallingHog.connections > 0; }, kTimeoutMs));
    // Both hold on while the peer comes.
    waitUntil([] { return false; }, 500);

    const auto [served, received] = askLikeTheWizard(asker, server, 20000);
    EXPECT_GE(served, 0) << "the peer was never served";
    // A few ticks: the stalled transfer first fills the system's buffers (bytes that do
    // go out), then stands still for the grace, then the next tick takes its slot.
    EXPECT_LT(served, 10000);
    EXPECT_EQ(received.size(), lengthHeader(kLargeProgram).size() + kLargeProgram);
}

// Ticks the wizard's connection check until its current host is marked "Busy", letting
// each refused connection come in before the next tick.
void tickUntilBusy(UpdatingCopy &copy, frmUpdate &wizard)
{
    const QString host = wizard.currentHost();
    for (int tick = 0; tick < 6 && copy.statusOf(host) != QLatin1String("Busy"); ++tick) {
        wizard.tmrConCheck_Timer();
        waitUntil([&] { return copy.update.channel().isClosed(); }, 2000);
        QCoreApplication::processEvents();
    }
}

TEST(SelfUpdateEndToEnd, AnAnnouncementStopsTheServingOnlyUntilEveryHostFailedOrTheWizardCloses)
{
    // The announcing address serves nothing: a spoofed announcement.
    const QString spoofed = QStringLiteral("127.0.3.17");
    const QString asking = QStringLiteral("127.0.3.18");
    UpdatingCopy copy(QStringLiteral("127.0.3.16"), spoofed);
    copy.host.publisherKey = TestSigningKey().publisherKey();
    copy.presence.SetMyStatus(StatusCode::Online, false);
    const QByteArray served = lengthHeader(copy.oldProgram.size()) + copy.oldProgram;
    ASSERT_EQ(fetchProgram(asking, copy.address), served);

    frmUpdate *heard = copy.hearNewerVersionFrom({spoofed});
    ASSERT_NE(heard, nullptr);
    EXPECT_TRUE(copy.update.channel().DownloadingUpdate());
    EXPECT_TRUE(fetchProgram(asking, copy.address).isEmpty());
    frmUpdate &wizard = *heard;
    wizard.tmrWait_Timer();
    tickUntilBusy(copy, wizard);
    EXPECT_EQ(copy.statusOf(spoofed), QStringLiteral("Busy"));
    // Every host has failed: the copy serves again, and the wizard waits for hosts.
    EXPECT_FALSE(copy.update.channel().DownloadingUpdate());
    EXPECT_FALSE(wizard.tmrConCheck.isActive());
    EXPECT_TRUE(wizard.RetryHosts);
    EXPECT_EQ(fetchProgram(asking, copy.address), served);

    // Announced again, the host is tried again; the wizard closed, the copy serves again.
    ASSERT_TRUE(announce(copy.address, spoofed, "1.0.1033"));
    ASSERT_TRUE(waitUntil([&] { return copy.update.channel().DownloadingUpdate(); }, kTimeoutMs));
    EXPECT_TRUE(wizard.tmrWait.isActive());
    wizard.tmrWait_Timer();
    EXPECT_EQ(copy.statusOf(spoofed), QStringLiteral("Connecting...5"));
    EXPECT_TRUE(wizard.tmrConCheck.isActive());
    wizard.close();
    EXPECT_FALSE(copy.update.channel().DownloadingUpdate());
    EXPECT_EQ(fetchProgram(asking, copy.address), served);
}

TEST(SelfUpdateEndToEnd, AWizardClosedDuringAConnectCollectsAfreshWhenShownAgain)
{
    const QString host = QStringLiteral("127.0.3.20");
    UpdatingCopy copy(QStringLiteral("127.0.3.19"), host);
    copy.host.publisherKey = TestSigningKey().publisherKey();
    QPointer<frmUpdate> first = copy.hearNewerVersionFrom({host});
    ASSERT_FALSE(first.isNull());
    first->tmrWait_Timer();
    // Connecting when the user closes the window; the refusal comes in after.
    first->tmrConCheck_Timer();
    first->close();
    waitUntil([&] { return copy.update.channel().isClosed(); }, 2000);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // Whatever window there is now has had its five seconds when the host announces again.
    if (frmUpdate *wizard = copy.wizardOnHand())
        wizard->tmrWait_Timer();

    ASSERT_TRUE(announce(copy.address, host, "1.0.1033"));
    ASSERT_TRUE(waitUntil([&] { return copy.update.wizard() && copy.update.wizard()->isVisible(); }, kTimeoutMs));
    frmUpdate &wizard = *copy.wizardOnHand();
    EXPECT_EQ(wizard.candidateRows(),
              (QList<frmUpdate::Row>{{host, QStringLiteral("Server 127.0.3.20"), QStringLiteral("1.0.1033")}}));
    EXPECT_TRUE(wizard.fraLocate->isVisibleTo(&wizard));
    EXPECT_EQ(wizard.lblLatest->text(), QStringLiteral("Waiting for Hosts to report in..."));
    wizard.tmrWait_Timer();
    EXPECT_EQ(copy.statusOf(host), QStringLiteral("Connecting...5"));
}

TEST(SelfUpdateEndToEnd, TheProgramDeletesAnUnfinishedDownloadAtExitAndAtItsNextStart)
{
    // The real program, run from a folder of its own, since the download lands beside it.
    const QString own = QStringLiteral("127.0.3.21");
    const QString peerAddress = QStringLiteral("127.0.3.22");
    QTemporaryDir programFolder;
    const QString program = programFolder.filePath(QStringLiteral("varlo"));
    const QString part = programFolder.filePath(QStringLiteral("varlo-new.part"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_BINARY), program));
    const TestSigningKey publisher;
    programrun::ProgramHome home(own, peerAddress, QStringLiteral("PublisherKey=") + publisher.publisherKey() + u'\n');
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(peerAddress), PeerProtocol::kDatagramPort));
    // The peer serves a header and 10 bytes of a newer build, then nothing more.
    ScriptedServingPeer server(peerAddress);
    ASSERT_TRUE(server.listening);
    server.announcedLength = 1000000;
    server.body = QByteArray(10, 'x');
    server.hold = true;

    // A run that ends while it downloads.
    {
        QProcess running;
        programrun::ProcessGuard guard{running};
        home.start(running, {}, program);
        ASSERT_FALSE(programrun::awaitDatagram(peer, "ALIVE?").isEmpty());
        ASSERT_GT(peer.writeDatagram(programrun::presenceDatagram("ALIVE!", peerAddress, QStringLiteral("Server"),
                                                                  QStringLiteral("people"), "1.0.1033"),
                                     QHostAddress(own), PeerProtocol::kDatagramPort),
                  0);
        // Five seconds of collecting, then the first tick connects.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 10; }, kTimeoutMs));
        EXPECT_EQ(programrun::folderMode(part), 0600);
        running.terminate();
        ASSERT_TRUE(running.waitForFinished(kTimeoutMs));
        EXPECT_EQ(running.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(part));
    }
    // A part left by a run that did not end in order goes at the next start.
    {
        QFile left(part);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("unfinished");
        left.close();
        QProcess running;
        programrun::ProcessGuard guard{running};
        home.start(running, {}, program);
        ASSERT_FALSE(programrun::awaitDatagram(peer, "ALIVE?").isEmpty());
        EXPECT_FALSE(QFileInfo::exists(part));
        running.terminate();
        ASSERT_TRUE(running.waitForFinished(kTimeoutMs));
        EXPECT_FALSE(QFileInfo::exists(part));
    }
    EXPECT_TRUE(QDir(programFolder.path()).entryList({QStringLiteral("varlo-new*")}, QDir::Files).isEmpty());
}

TEST(SelfUpdateEndToEnd, ACopyWithoutAPublisherKeyIgnoresNewerVersionsAndServesItself)
{
    const QString peer = QStringLiteral("127.0.0.104");
    UpdatingCopy copy(QStringLiteral("127.0.0.109"), peer);
    copy.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(announce(copy.address, peer, "1.0.1033"));
    ASSERT_TRUE(waitUntil([&] { return copy.network.userCollection().Item(peer) != nullptr; }, kTimeoutMs));
    EXPECT_EQ(copy.update.wizard(), nullptr);
    EXPECT_FALSE(copy.update.channel().DownloadingUpdate());

    // It still hands its own program file to a peer that asks.
    QTcpSocket asking;
    ASSERT_TRUE(askForProgram(asking, peer, copy.address, 0));
    QByteArray received;
    ASSERT_TRUE(waitUntil(
        [&] {
            received += asking.readAll();
            return asking.state() == QAbstractSocket::UnconnectedState;
        },
        kTimeoutMs));
    received += asking.readAll();
    EXPECT_EQ(received, lengthHeader(copy.oldProgram.size()) + copy.oldProgram);
}

} // namespace
