#include "LoopbackCopy.h"
#include "PresenceExchange.h"
#include "SelfUpdate.h"
#include "SelfUpdateFakes.h"
#include "TcpUpdateSocket.h"
#include "UdpPeerTransport.h"
#include "frmUpdate.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

constexpr int kTimeoutMs = 60000;

// A long interval: the wizard's timers are fired by hand.
constexpr int kNever = 24 * 3600 * 1000;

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

// A peer's presence answer announcing version to copy, sent from its datagram port.
bool announce(const QString &copy, const QString &peer, const QByteArray &version)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(peer), PeerProtocol::kDatagramPort))
        return false;
    const QByteArray datagram =
        "ALIVE!" + peer.toLatin1() + "~!@~Server " + peer.toLatin1() + "~!@~people~!@~" + version + "~!@~0";
    return socket.writeDatagram(datagram, QHostAddress(copy), PeerProtocol::kDatagramPort) == datagram.size();
}

// A peer that answers "UPDATE!" with whatever the test sets: a header announcing
// announcedLength and then body, in one go, and then closes.
class ScriptedServingPeer : public QObject
{
public:
    qint64 announcedLength = 0;
    QByteArray body;

    explicit ScriptedServingPeer(const QString &address)
    {
        listening = server.listen(QHostAddress(address), PeerProtocol::kUpdatePort);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *connection = server.nextPendingConnection()) {
                connect(connection, &QTcpSocket::readyRead, connection, [this, connection] {
                    if (!connection->readAll().startsWith("UPDATE!"))
                        return;
                    connection->write(lengthHeader(announcedLength) + body);
                    connection->disconnectFromHost();
                });
                connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
            }
        });
    }

    QTcpServer server;
    bool listening = false;
};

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

    copy.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(announce(copy.address, peer, "1.0.1033"));
    ASSERT_TRUE(waitUntil([&] { return copy.wizardOnHand() != nullptr; }, kTimeoutMs));
    frmUpdate &wizard = *copy.wizardOnHand();
    EXPECT_TRUE(copy.update.channel().DownloadingUpdate());

    wizard.tmrWait_Timer();
    EXPECT_EQ(wizard.lblLatest->text(), QStringLiteral("Latest version found is: 1.0.1033"));
    wizard.tmrConCheck_Timer();
    ASSERT_TRUE(waitUntil([&] { return copy.statusOf(peer) == QLatin1String("Complete"); }, kTimeoutMs))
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
    copy.presence.SetMyStatus(StatusCode::Online, false);
    ASSERT_TRUE(announce(copy.address, first, "1.0.1033"));
    ASSERT_TRUE(waitUntil([&] { return copy.wizardOnHand() != nullptr; }, kTimeoutMs));
    ASSERT_TRUE(announce(copy.address, second, "1.0.1033"));
    ASSERT_TRUE(waitUntil([&] { return copy.update.wizard()->candidateRows().size() == 2; }, kTimeoutMs));
    frmUpdate &wizard = *copy.wizardOnHand();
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
        const QString host = wizard.currentHost();
        ScriptedServingPeer &peer = host == first ? firstPeer : secondPeer;
        peer.body = c.body;
        peer.announcedLength = c.announced;
        // The tick connects to the current host.
        wizard.tmrConCheck_Timer();
        ASSERT_TRUE(waitUntil([&] { return copy.statusOf(host) == c.reason; }, kTimeoutMs))
            << c.name << ": " << qPrintable(copy.statusOf(host));
        EXPECT_EQ(copy.statusOf(host == first ? second : first), QStringLiteral("Busy...5")) << c.name;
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
    asking.bind(QHostAddress(peer), 0);
    asking.connectToHost(QHostAddress(copy.address), PeerProtocol::kUpdatePort);
    ASSERT_TRUE(waitUntil([&] { return asking.state() == QAbstractSocket::ConnectedState; }, kTimeoutMs));
    asking.write("UPDATE!");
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
