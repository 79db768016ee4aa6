#include "ProgramHome.h"
#include "mdlCipher.h"

#include <gtest/gtest.h>

using namespace programrun;

namespace {

bool mapped(qint64 pid, const QString &path)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

// An update replaces the program file and nothing else: the program of the new release
// runs beside the browser and sound modules of the release before. It draws its
// conversations with the engine and plays its sounds all the same.
TEST(UpdatedProgram, UsesTheModulesOfTheReleaseItReplaced)
{
    const QString own = QStringLiteral("127.0.13.1");
    const QString peerAddress = QStringLiteral("127.0.13.2");
    QTemporaryDir programFolder;
    const QString program = programFolder.filePath(QStringLiteral("varlo"));
    const QString browser = programFolder.filePath(QStringLiteral("libvarlo_webengine.so"));
    const QString sound = programFolder.filePath(QStringLiteral("libvarlo_sound.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_BINARY), program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_EARLIER_ENGINE_MODULE), browser));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_EARLIER_SOUND_MODULE), sound));

    CopyWithPeer copy(own, peerAddress,
                      QStringLiteral("ShowMsgOnRecv=True\nMessageDesign=Default\nMyPlayMessage=True\n"
                                     "SoundOnlyWhenNoFocus=False\n"),
                      QProcess::SeparateChannels, {}, program);
    ASSERT_TRUE(copy.peerBound && copy.started);
    QUdpSocket &peer = copy.peer;
    QProcess &running = copy.program;
    const qint64 pid = running.processId();

    ASSERT_FALSE(awaitDatagram(peer, "ALIVE?").isEmpty()) << "the copy did not start";
    ASSERT_GT(peer.writeDatagram(presenceDatagram("ALIVE!", peerAddress, QStringLiteral("Tester")), QHostAddress(own),
                                 kDatagramPort),
              0);
    ASSERT_FALSE(awaitDatagram(peer, "OFFMG?").isEmpty()) << "the peer did not become an online contact";
    const QString message = QStringLiteral("MESSG!%1~!@~%2~!@~%3~!@~%4")
                                .arg(peerAddress, mdlCipher::EncryptText(own, QStringLiteral("after the update")),
                                     QStringLiteral("e2e-updated-session"), own);
    ASSERT_GT(peer.writeDatagram(message.toLatin1(), QHostAddress(own), kDatagramPort), 0);

    // The message window draws the conversation with the engine of the module beside it,
    // and the message sound opens the sound module beside it.
    EXPECT_TRUE(waitFor([&] { return mapped(pid, browser) && mapped(pid, QStringLiteral("libQt6WebEngineCore")); }))
        << "the browser module was not loaded";
    EXPECT_TRUE(waitFor([&] { return mapped(pid, sound); })) << "the sound module was not loaded";

    running.terminate();
    ASSERT_TRUE(running.waitForFinished(kTimeoutMs));
    EXPECT_EQ(running.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(running.readAllStandardError());
    EXPECT_FALSE(log.contains(QLatin1String("module"))) << qPrintable(log);
}

} // namespace
