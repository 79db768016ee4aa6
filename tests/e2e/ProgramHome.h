#pragma once

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <sys/stat.h>

// The real program started as a process in a home of its own, and a test socket
// standing in for its one peer.
namespace programrun {

inline constexpr quint16 kDatagramPort = 3878;
inline constexpr int kTimeoutMs = 60000; // generous: the first start unpacks every resource

// A private home for one copy of the program: settings, data and runtime folders, the
// settings naming the copy's own address and its one peer.
class ProgramHome
{
public:
    // extraMe: more lines of the "Me" section ("ShowMsgOnRecv=True\n").
    ProgramHome(const QString &ownAddress, const QString &peerAddress, const QString &extraMe = QString())
    {
        QDir().mkpath(configPath() + QStringLiteral("/Orvane"));
        QDir().mkpath(dataPath());
        QDir().mkpath(runtimePath());
        QFile::setPermissions(runtimePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(configPath() + QStringLiteral("/Orvane/Varlo.ini"));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write(QStringLiteral("[Me]\nLastKnownLocalIP=%1\n%3[Connections]\nMAXBroadcastAddresses=0\n"
                                          "Address0=%2\n")
                               .arg(ownAddress, peerAddress, extraMe)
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

    // program: the built program, unless a copy of it elsewhere is to run. Its log goes to
    // the test's own, unless errors keeps it for the test to read (QProcess::SeparateChannels).
    void start(QProcess &process, const QStringList &arguments = {},
               const QString &program = QStringLiteral(VARLO_BINARY),
               QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configPath());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataPath());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimePath());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(errors);
        process.start(program, arguments);
    }

    // Every file and folder of the settings and data homes: path, bytes and time.
    QStringList snapshot() const
    {
        QStringList entries;
        for (const QString &root : {configPath(), dataPath()}) {
            QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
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
inline QString awaitDatagram(QUdpSocket &socket, const QByteArray &prefix, QHostAddress *sender = nullptr)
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

// Looks at something outside the test's event loop (another process) every 50 ms until
// it holds; false at the deadline.
template <typename Condition>
bool waitFor(Condition condition)
{
    QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline int folderMode(const QString &path)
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

// A copy of the program in its own home, its peer's socket bound, the copy started; its
// log as ProgramHome::start says.
struct CopyWithPeer {
    CopyWithPeer(const QString &own, const QString &peerAddress, const QString &extraMe = QString(),
                 QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel)
        : home(own, peerAddress, extraMe)
    {
        peerBound = peer.bind(QHostAddress(peerAddress), kDatagramPort);
        home.start(program, {}, QStringLiteral(VARLO_BINARY), errors);
        started = program.waitForStarted(kTimeoutMs);
    }

    ProgramHome home;
    QUdpSocket peer;
    QProcess program;
    ProcessGuard guard{program};
    bool peerBound = false;
    bool started = false;
};

} // namespace programrun
