#include "ProgramHome.h"
#include "mdlCipher.h"

#include <gtest/gtest.h>

using namespace programrun;

namespace {

// The libraries that come with the browser engine; none belongs in a copy that shows
// no page.
const QStringList kEngineLibraries{QStringLiteral("libQt6WebEngineCore"), QStringLiteral("libQt6WebEngineWidgets"),
                                   QStringLiteral("libQt6Quick"),         QStringLiteral("libQt6Qml"),
                                   QStringLiteral("libQt6Positioning"),   QStringLiteral("libvarlo_webengine")};

// Libraries the program opens when a sound plays or a download is checked, not at start.
const QStringList kOnDemandLibraries{QStringLiteral("libQt6Multimedia"), QStringLiteral("libpulse"),
                                     QStringLiteral("libvarlo_sound"), QStringLiteral("libcrypto.so")};

// Those of the libraries the process has mapped.
QStringList mappedEngineLibraries(qint64 pid, const QStringList &libraries = kEngineLibraries)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    QStringList found;
    const QString text = QString::fromLocal8Bit(maps.readAll());
    for (const QString &library : libraries) {
        if (text.contains(library))
            found.append(library);
    }
    return found;
}

// Children of the process whose command name starts with prefix.
int childrenNamed(qint64 pid, const QString &prefix)
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const qsizetype open = line.indexOf(u'('), close = line.lastIndexOf(u')');
        if (open < 0 || close < open)
            continue;
        const QStringList rest = line.mid(close + 2).split(u' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == pid
            && line.mid(open + 1, close - open - 1).startsWith(prefix))
            ++count;
    }
    return count;
}

} // namespace

TEST(EngineOnDemand, IdleCopyHasNoEngineAndItsFirstDesignedWindowLoadsIt)
{
    const QString own = QStringLiteral("127.0.0.90");
    const QString peerAddress = QStringLiteral("127.0.0.91");
    CopyWithPeer copy(own, peerAddress, QStringLiteral("ShowMsgOnRecv=True\nMessageDesign=Default\n"),
                      QProcess::SeparateChannels);
    ASSERT_TRUE(copy.peerBound && copy.started);
    QUdpSocket &peer = copy.peer;
    QProcess &program = copy.program;
    const qint64 pid = program.processId();

    ASSERT_FALSE(awaitDatagram(peer, "ALIVE?").isEmpty()) << "the copy did not start";
    // Its presence sent, it has no sound output and no cryptography loaded either.
    EXPECT_EQ(mappedEngineLibraries(pid, kOnDemandLibraries), QStringList());
    ASSERT_GT(peer.writeDatagram(presenceDatagram("ALIVE!", peerAddress, QStringLiteral("Tester")), QHostAddress(own),
                                 kDatagramPort),
              0);
    // Started, its peer online and its start-up over: still no engine in the process.
    ASSERT_FALSE(awaitDatagram(peer, "OFFMG?").isEmpty()) << "the peer did not become an online contact";
    EXPECT_EQ(mappedEngineLibraries(pid), QStringList());
    EXPECT_EQ(childrenNamed(pid, QStringLiteral("QtWebEngine")), 0);

    // A message opens a window in the design: the engine comes in and draws its page
    // in a renderer process of its own.
    const QString message = QStringLiteral("MESSG!%1~!@~%2~!@~%3~!@~%4")
                                .arg(peerAddress, mdlCipher::EncryptText(own, QStringLiteral("hello there")),
                                     QStringLiteral("e2e-engine-session"), own);
    ASSERT_GT(peer.writeDatagram(message.toLatin1(), QHostAddress(own), kDatagramPort), 0);
    EXPECT_TRUE(waitFor([&] { return mappedEngineLibraries(pid).contains(QStringLiteral("libQt6WebEngineCore")); }))
        << "the engine was not loaded for the message window";
    EXPECT_TRUE(waitFor([&] { return childrenNamed(pid, QStringLiteral("QtWebEngine")) > 0; }))
        << "the engine started no page process";

    program.terminate();
    EXPECT_FALSE(awaitDatagram(peer, "DYING!").isEmpty());
    ASSERT_TRUE(program.waitForFinished(kTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The engine came in late by design, and without the toolkit's complaint about it.
    const QString log = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_FALSE(log.contains(QLatin1String("AA_ShareOpenGLContexts"))) << qPrintable(log);
}
