#include "AppSettings.h"
#include "HistoryCipher.h"
#include "IniFile.h"
#include "ProgramHome.h"
#include "RecordReader.h"
#include "StoredMessage.h"
#include "mdlCipher.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace programrun;

namespace {

// The texts and session ids of an "Incoming" file's records, "text|session" each,
// one record a line.
std::string unreadRecords(const QString &path)
{
    const QByteArray bytes = fileBytes(path);
    HistoryCipher cipher{QString(kDefaultHistoryKey)};
    QStringList records;
    RecordReader reader(bytes);
    StoredMessage record;
    while (!reader.atEnd() && record.read(reader))
        records << cipher.decryptText(record.field(StoredMessage::messageData)) + u'|'
                + record.text(StoredMessage::UniqueSessionId);
    return records.join(u'\n').toStdString();
}

// Waits until the file exists and is not empty; false at the deadline.
bool awaitFile(const QString &path)
{
    QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired()) {
        if (QFileInfo(path).size() > 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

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
    ASSERT_GT(peer.writeDatagram(presenceDatagram("ALIVE!", peerAddress, QStringLiteral("Tester")), QHostAddress(own),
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

// Killed at any moment, the program loses no unread message and shows none twice: a
// message that waits unread is in its sender's "Incoming" file as soon as it was taken
// in, stays there when the next start puts it back into the unread queue, and is there
// once after an orderly end.
TEST(ProgramRun, UnreadMessagesOutliveTheProgramBeingKilled)
{
    const QString own = QStringLiteral("127.0.0.46");
    const QString peerAddress = QStringLiteral("127.0.0.47");
    CopyWithPeer copy(own, peerAddress);
    ASSERT_TRUE(copy.peerBound && copy.started);
    ProgramHome &home = copy.home;
    QUdpSocket &peer = copy.peer;
    ASSERT_FALSE(awaitDatagram(peer, "ALIVE?").isEmpty()) << "the copy did not start";
    const QByteArray alive = presenceDatagram("ALIVE!", peerAddress, QStringLiteral("Tester"));
    ASSERT_GT(peer.writeDatagram(alive, QHostAddress(own), kDatagramPort), 0);

    const QString text = QStringLiteral("read me later");
    const QString datagram =
        QStringLiteral("MESSG!%1~!@~%2~!@~5A5A~!@~%3").arg(peerAddress, mdlCipher::EncryptText(own, text), own);
    ASSERT_GT(peer.writeDatagram(datagram.toLatin1(), QHostAddress(own), kDatagramPort), 0);
    // The history is written as the message is taken in.
    ASSERT_TRUE(awaitFile(home.programData(QStringLiteral("History/") + peerAddress)));
    copy.program.kill();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs));

    const QString unread = home.programData(QStringLiteral("Incoming/") + peerAddress);
    const std::string expected = "read me later|5A5A";
    EXPECT_EQ(unreadRecords(unread), expected) << "killed while the message waited";

    // The next start puts it back once its start-up is complete (then it asks the peer
    // for stored messages); killed then, before anyone read it.
    for (const bool killed : {true, false}) {
        QProcess next;
        ProcessGuard guard{next};
        home.start(next);
        ASSERT_TRUE(next.waitForStarted(kTimeoutMs));
        ASSERT_FALSE(awaitDatagram(peer, "ALIVE?").isEmpty());
        ASSERT_GT(peer.writeDatagram(alive, QHostAddress(own), kDatagramPort), 0);
        ASSERT_FALSE(awaitDatagram(peer, "OFFMG?").isEmpty()) << "the start-up did not complete";
        if (killed) {
            next.kill();
        } else {
            next.terminate();
            ASSERT_FALSE(awaitDatagram(peer, "DYING!").isEmpty());
        }
        ASSERT_TRUE(next.waitForFinished(kTimeoutMs));
        EXPECT_EQ(unreadRecords(unread), expected) << (killed ? "killed after it was put back" : "orderly end");
    }
}

// A settings file of 200,000 keys (about 5.4 MB) is read at once: the copy starts,
// ends in order on SIGTERM and writes every key back, in its order and spelling.
TEST(ProgramRun, StartsWithAHugeSettingsFileAndKeepsEveryKey)
{
    constexpr int kKeys = 200000;
    QByteArray section("[Kept]\n");
    section.reserve(kKeys * 28);
    for (int i = 0; i < kKeys; ++i)
        section +=
            "Key" + QByteArray::number(i).rightJustified(6, '0') + "=value of key " + QByteArray::number(i) + '\n';
    section += '\n';
    CopyWithPeer copy(QStringLiteral("127.0.0.44"), QStringLiteral("127.0.0.45"), QString::fromLatin1(section));
    ASSERT_TRUE(copy.probedItsPeer()) << "the copy did not finish its start";

    copy.program.terminate();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs)) << "SIGTERM did not end the copy";
    EXPECT_EQ(copy.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.program.exitCode(), 0);

    const QByteArray saved = fileBytes(copy.home.configPath() + QStringLiteral("/Orvane/Varlo.ini"));
    EXPECT_TRUE(saved.contains(section)) << "the section was not written back as it was read";
    IniFile settings(copy.home.configPath() + QStringLiteral("/Orvane/Varlo.ini"));
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.keys(QStringLiteral("Kept")).size(), kKeys);
    EXPECT_EQ(settings.value(QStringLiteral("kept"), QStringLiteral("KEY123456")),
              QStringLiteral("value of key 123456"));
    EXPECT_EQ(settings.value(QStringLiteral("Me"), QStringLiteral("MyVersionRaw")), QStringLiteral("1.0.1032"));
}
