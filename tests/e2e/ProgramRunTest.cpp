#include "IniFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr quint16 kDatagramPort = 3878;
constexpr int kTimeoutMs = 60000; // generous: the first start unpacks every resource

// A private home for one copy of the program: settings, data and runtime folders, the
// settings naming the copy's own address and its one peer.
class ProgramHome
{
public:
    ProgramHome(const QString &ownAddress, const QString &peerAddress)
    {
        QDir().mkpath(configPath() + QStringLiteral("/Orvane"));
        QDir().mkpath(dataPath());
        QDir().mkpath(runtimePath());
        QFile::setPermissions(runtimePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(configPath() + QStringLiteral("/Orvane/Varlo.ini"));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write(QStringLiteral("[Me]\nLastKnownLocalIP=%1\n[Connections]\nMAXBroadcastAddresses=0\n"
                                          "Address0=%2\n")
                               .arg(ownAddress, peerAddress)
                               .toUtf8());
        }
    }

    QString configPath() const { return m_dir.filePath(QStringLiteral("config")); }
    QString dataPath() const { return m_dir.filePath(QStringLiteral("data")); }
    QString runtimePath() const { return m_dir.filePath(QStringLiteral("runtime")); }
    QString programData(const QString &relative) const
    {
        return dataPath() + QStringLiteral("/Orvane/Varlo/") + relative;
    }

    void start(QProcess &process, const QStringList &arguments = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configPath());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataPath());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimePath());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VARLO_BINARY), arguments);
    }

    // Every file and folder of the settings and data homes: path, bytes and time.
    QStringList snapshot() const
    {
        QStringList entries;
        for (const QString &root : {configPath(), dataPath()}) {
            QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                QByteArray digest;
                QFile file(info.filePath());
                if (info.isFile() && file.open(QIODevice::ReadOnly))
                    digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
                entries.append(info.filePath() + u'|' + QString::fromLatin1(digest) + u'|'
                               + QString::number(info.lastModified().toMSecsSinceEpoch()));
            }
        }
        entries.sort();
        return entries;
    }

private:
    QTemporaryDir m_dir;
};

// Reads datagrams until one starts with prefix; its text, or "" at the deadline.
QString awaitDatagram(QUdpSocket &socket, const QByteArray &prefix, QHostAddress *sender = nullptr)
{
    QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired()) {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            if (datagram.data().startsWith(prefix)) {
                if (sender)
                    *sender = datagram.senderAddress();
                return QString::fromLatin1(datagram.data());
            }
        }
        socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
    }
    return QString();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int folderMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Ends a copy that a failed check left running.
struct ProcessGuard {
    QProcess &process;
    ~ProcessGuard()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// A copy of the program in its own home, its peer's socket bound, the copy started.
struct CopyWithPeer {
    CopyWithPeer(const QString &own, const QString &peerAddress)
        : home(own, peerAddress)
    {
        peerBound = peer.bind(QHostAddress(peerAddress), kDatagramPort);
        home.start(program);
        started = program.waitForStarted(kTimeoutMs);
    }

    ProgramHome home;
    QUdpSocket peer;
    QProcess program;
    ProcessGuard guard{program};
    bool peerBound = false;
    bool started = false;
};

} // namespace

TEST(ProgramRun, StartsUpProbesThePeerAndEndsInOrderOnSigterm)
{
    const QString own = QStringLiteral("127.0.0.40");
    const QString peerAddress = QStringLiteral("127.0.0.41");
    CopyWithPeer copy(own, peerAddress);
    ASSERT_TRUE(copy.peerBound && copy.started);
    ProgramHome &home = copy.home;
    QUdpSocket &peer = copy.peer;
    QProcess &program = copy.program;

    QHostAddress sender;
    const QString probe = awaitDatagram(peer, "ALIVE?", &sender);
    ASSERT_FALSE(probe.isEmpty()) << "no presence request reached the peer";
    EXPECT_EQ(sender, QHostAddress(own));
    EXPECT_TRUE(probe.startsWith(QStringLiteral("ALIVE?127.0.0.40~!@~"))) << qPrintable(probe);

    // The folders, the registry values and the unpacked resources are in place.
    for (const char *folder : {"", "Incoming", "Outgoing", "History"})
        EXPECT_EQ(folderMode(home.programData(QLatin1String(folder))), 0700) << folder;
    for (const char *file : {"Emotes/emotes.ini", "Sounds/online.wav", "MessageWindow/Default/header.html"})
        EXPECT_TRUE(QFileInfo(home.programData(QLatin1String(file))).size() > 0) << file;
    IniFile registry(home.configPath() + QStringLiteral("/Orvane/registry.ini"));
    ASSERT_TRUE(registry.load());
    EXPECT_EQ(registry.value(QStringLiteral("SOFTWARE\\Orvane\\Varlo"), QStringLiteral("Version")),
              QStringLiteral("1.0.1032"));
    EXPECT_EQ(registry.value(QStringLiteral("SOFTWARE\\Orvane\\Varlo"), QString()),
              QFileInfo(QStringLiteral(VARLO_BINARY)).absoluteFilePath());

    // Answering makes the peer an online contact; the end of the start-up then asks it
    // for its stored messages.
    ASSERT_GT(peer.writeDatagram("ALIVE!127.0.0.41~!@~Tester~!@~people~!@~1.0.1032~!@~0", QHostAddress(own),
                                 kDatagramPort),
              0);
    ASSERT_FALSE(awaitDatagram(peer, "OFFMG?").isEmpty()) << "the peer did not become an online contact";

    program.terminate();
    const QString dying = awaitDatagram(peer, "DYING!");
    EXPECT_TRUE(dying.startsWith(QStringLiteral("DYING!127.0.0.40~!@~"))) << qPrintable(dying);
    ASSERT_TRUE(program.waitForFinished(kTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const QByteArray userList = fileBytes(home.programData(QStringLiteral("userlist.dat")));
    EXPECT_TRUE(userList.startsWith("version1.2\r\n 1 \r\n127.0.0.41\r\npeople\r\n1.0.1032\r\nTester\r\n\r\n"))
        << userList.constData();
    EXPECT_EQ(fileBytes(home.programData(QStringLiteral("groups.dat"))), QByteArray("version1.1\r\n 0 \r\n"));
    IniFile settings(home.configPath() + QStringLiteral("/Orvane/Varlo.ini"));
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.value(QStringLiteral("Me"), QStringLiteral("Status")), QStringLiteral("0"));
    EXPECT_EQ(settings.value(QStringLiteral("Me"), QStringLiteral("MyVersionRaw")), QStringLiteral("1.0.1032"));
    EXPECT_EQ(settings.value(QStringLiteral("Connections"), QStringLiteral("Address0")), peerAddress);
    EXPECT_TRUE(settings.value(QStringLiteral("Settings"), QStringLiteral("Width")).has_value());
}

TEST(ProgramRun, SecondCopyEndsAtOnceAndTouchesNoFile)
{
    CopyWithPeer copy(QStringLiteral("127.0.0.42"), QStringLiteral("127.0.0.43"));
    ASSERT_TRUE(copy.peerBound && copy.started);
    ProgramHome &home = copy.home;
    QProcess &first = copy.program;
    ASSERT_FALSE(awaitDatagram(copy.peer, "ALIVE?").isEmpty()) << "the first copy did not start";
    const QStringList before = home.snapshot();

    for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("some"), QStringLiteral("words")}}) {
        QProcess second;
        ProcessGuard secondGuard{second};
        home.start(second, arguments);
        ASSERT_TRUE(second.waitForFinished(kTimeoutMs));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(home.snapshot(), before) << qPrintable(arguments.join(u' '));
    }
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(kTimeoutMs));
    EXPECT_EQ(first.exitCode(), 0);
}
