#pragma once

#include "LoopbackCopy.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <functional>
#include <map>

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

// A presence datagram as a peer at address sends it ("ALIVE?" asks, "ALIVE!" answers):
// its name, picture and version, and the status online.
inline QByteArray presenceDatagram(const char *command, const QString &address,
                                   const QString &name = QStringLiteral("Peer"),
                                   const QString &picture = QStringLiteral("people"),
                                   const QByteArray &version = QByteArrayLiteral("1.0.1032"))
{
    return QByteArray(command) + address.toLatin1() + "~!@~" + name.toLatin1() + "~!@~" + picture.toLatin1() + "~!@~"
        + version + "~!@~0";
}

// A socket at the datagram port of an address of its own, standing in for a peer or a
// stranger: it sends to a copy and counts every byte that comes back to it. It reads
// with the test's event loop running, so a copy in the test's own process is served
// meanwhile.
struct PeerSocket {
    static constexpr int kWaitMs = 20000;

    // name: the name its probes announce.
    explicit PeerSocket(const QString &own, const QString &name = QStringLiteral("Peer"))
        : address(own),
          name(name)
    {
        bound = socket.bind(QHostAddress(address), kDatagramPort);
    }

    void send(const QString &to, const QByteArray &datagram)
    {
        socket.writeDatagram(datagram, QHostAddress(to), kDatagramPort);
    }

    // Takes what has come back so far: true at the first datagram starting with prefix
    // (an empty prefix: none), the bytes of the others counted by their command.
    bool take(const QByteArray &prefix)
    {
        while (socket.hasPendingDatagrams()) {
            const QByteArray bytes = socket.receiveDatagram().data();
            if (!prefix.isEmpty() && bytes.startsWith(prefix))
                return true;
            received[bytes.left(6)] += bytes.size();
        }
        return false;
    }

    // Reads what comes back until a datagram starting with prefix arrives (take); false
    // at the deadline.
    bool readUntil(const QByteArray &prefix, int milliseconds = kWaitMs)
    {
        return networktest::waitUntil([&] { return take(prefix); }, milliseconds);
    }

    // Probes the copy at copy, once what came back before is taken: the milliseconds
    // until it answered, -1 when it did not within the wait. Datagrams are handled in
    // order, so the answer also says that everything sent before it was handled.
    qint64 probe(const QString &copy, int milliseconds = kWaitMs)
    {
        take(QByteArray());
        QElapsedTimer took;
        took.start();
        send(copy, presenceDatagram("ALIVE?", address, name));
        return readUntil("ALIVE!", milliseconds) ? took.elapsed() : -1;
    }

    QString address;
    QString name;
    QUdpSocket socket;
    bool bound = false;
    std::map<QByteArray, qint64> received; // command -> bytes
};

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
// log and the program file as ProgramHome::start says. beforeStart puts in the home what
// the start is to find there.
struct CopyWithPeer {
    CopyWithPeer(const QString &own, const QString &peerAddress, const QString &extraMe = QString(),
                 QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel,
                 const std::function<void(const ProgramHome &)> &beforeStart = {},
                 const QString &programFile = QStringLiteral(VARLO_BINARY))
        : home(own, peerAddress, extraMe)
    {
        if (beforeStart)
            beforeStart(home);
        peerBound = peer.bind(QHostAddress(peerAddress), kDatagramPort);
        home.start(program, {}, programFile, errors);
        started = program.waitForStarted(kTimeoutMs);
    }

    // Whether the copy started and sent its peer the probe that every start sends once
    // its socket is open.
    bool probedItsPeer() { return peerBound && started && !awaitDatagram(peer, "ALIVE?").isEmpty(); }

    ProgramHome home;
    QUdpSocket peer;
    QProcess program;
    ProcessGuard guard{program};
    bool peerBound = false;
    bool started = false;
};

} // namespace programrun
