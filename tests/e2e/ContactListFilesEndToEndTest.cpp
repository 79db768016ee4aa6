// The contact and group lists of the real program: what strangers announce and what
// the stored lists hold, as the program keeps and writes them, and a damaged list at
// start-up.

#include "GroupListFile.h"
#include "LoopbackCopy.h"
#include "ProgramHome.h"
#include "UserListFile.h"
#include "clsUser.h"

#include <QDate>
#include <QDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace programrun;
using networktest::waitUntil;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray today()
{
    return QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
}

QList<colUsers::Pointer> contactsIn(const QString &path)
{
    QList<colUsers::Pointer> users;
    UserListFile(path).ContactListReader([&](const colUsers::Pointer &u) { users.append(u); }, QDate::currentDate());
    return users;
}

} // namespace

// Strangers that announce 60,000-character names, and a contact of the stored list that
// has one from before, are kept with names as long as a row shows: the list file the
// exit writes stays small. A probe after a stranger's "DYING!" is still answered.
TEST(ContactListFilesEndToEnd, LongNamesOfStrangersAndOfTheStoredListAreCut)
{
    const QString own = QStringLiteral("127.0.14.1");
    const QString peerAddress = QStringLiteral("127.0.14.2");
    const QString longName(60000, u'n');
    CopyWithPeer copy(own, peerAddress, QString(), QProcess::ForwardedErrorChannel, [&](const ProgramHome &home) {
        writeFile(home.programData(QStringLiteral("userlist.dat")),
                  "version1.2\r\n 1 \r\n127.0.14.3\r\npeople\r\n1.0.1032\r\n" + longName.toLatin1() + "\r\n\r\n"
                      + today() + "\r\n\r\n");
    });
    ASSERT_TRUE(copy.probedItsPeer()) << "the copy did not start";

    std::vector<std::unique_ptr<QUdpSocket>> strangers;
    for (int i = 10; i < 20; ++i) {
        const QString address = QStringLiteral("127.0.14.%1").arg(i);
        auto stranger = std::make_unique<QUdpSocket>();
        ASSERT_TRUE(stranger->bind(QHostAddress(address), kDatagramPort)) << qPrintable(address);
        stranger->writeDatagram(presenceDatagram("ALIVE?", address, longName), QHostAddress(own), kDatagramPort);
        ASSERT_FALSE(awaitDatagram(*stranger, "ALIVE!").isEmpty()) << qPrintable(address);
        strangers.push_back(std::move(stranger));
    }
    strangers[0]->writeDatagram("DYING!127.0.14.10~!@~host", QHostAddress(own), kDatagramPort);
    strangers[1]->writeDatagram(presenceDatagram("ALIVE?", QStringLiteral("127.0.14.11"), QStringLiteral("Back")),
                                QHostAddress(own), kDatagramPort);
    EXPECT_FALSE(awaitDatagram(*strangers[1], "ALIVE!").isEmpty()) << "a probe after a DYING! is not answered";

    copy.program.terminate();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs));
    const QString listFile = copy.home.programData(QStringLiteral("userlist.dat"));
    const QList<colUsers::Pointer> kept = contactsIn(listFile);
    ASSERT_EQ(kept.size(), 11);
    int cut = 0;
    for (const colUsers::Pointer &user : kept)
        cut += user->Username == longName.left(kMaxShownTextLength) ? 1 : 0;
    EXPECT_EQ(cut, 10) << "the stored contact and nine strangers keep their names cut";
    EXPECT_LT(QFileInfo(listFile).size(), 11 * 1024);
}

// A list file damaged past its first lines is set aside unchanged before the start-up
// says so; the contacts and groups read before the damage are kept and saved at the
// exit; the next start finds the new lists and says nothing.
TEST(ContactListFilesEndToEnd, AListDamagedPastItsFirstLinesIsSetAsideAndWhatWasReadKept)
{
    const QString own = QStringLiteral("127.0.14.20");
    const QString peerAddress = QStringLiteral("127.0.14.21");
    QByteArray users = "version1.2\r\n 10 \r\n";
    for (int i = 1; i <= 10; ++i) {
        users += "127.0.14." + QByteArray::number(100 + i) + "\r\n";
        if (i != 4) // contact 4 lost its picture line
            users += "people\r\n";
        users += "1.0.1032\r\nUser " + QByteArray::number(i) + "\r\n\r\n" + today() + "\r\n\r\n";
    }
    QByteArray groups = "version1.1\r\n 4 \r\n";
    for (int g = 1; g <= 4; ++g) {
        groups += "Group " + QByteArray::number(g) + "\r\ngroup\r\n" + (g == 2 ? " 1e2 " : " 2 ") + "\r\n";
        groups += "127.0.14." + QByteArray::number(100 + 2 * g - 1) + "\r\n127.0.14." + QByteArray::number(100 + 2 * g)
            + "\r\n";
    }
    CopyWithPeer copy(own, peerAddress, QString(), QProcess::ForwardedErrorChannel, [&](const ProgramHome &home) {
        writeFile(home.programData(QStringLiteral("userlist.dat")), users);
        writeFile(home.programData(QStringLiteral("groups.dat")), groups);
    });
    ASSERT_TRUE(copy.peerBound && copy.started);
    const QString userPath = copy.home.programData(QStringLiteral("userlist.dat"));
    const QString groupPath = copy.home.programData(QStringLiteral("groups.dat"));
    // Both files are set aside before the notice opens; the start-up waits on it.
    ASSERT_TRUE(waitUntil(
        [&] {
            return QFile::exists(userPath + QStringLiteral(".damaged"))
                && QFile::exists(groupPath + QStringLiteral(".damaged"));
        },
        kTimeoutMs));
    copy.program.terminate();
    ASSERT_TRUE(copy.program.waitForFinished(kTimeoutMs));
    EXPECT_EQ(copy.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fileBytes(userPath + QStringLiteral(".damaged")), users);
    EXPECT_EQ(fileBytes(groupPath + QStringLiteral(".damaged")), groups);
    QStringList addresses;
    for (const colUsers::Pointer &user : contactsIn(userPath))
        addresses << user->ipAddress;
    EXPECT_EQ(addresses, (QStringList{"127.0.14.101", "127.0.14.102", "127.0.14.103"}));
    colGroups kept;
    EXPECT_FALSE(GroupListFile(groupPath).GroupListReader(kept).unreadable);
    ASSERT_EQ(kept.Count(), 2);
    EXPECT_EQ(kept.Item(1)->UsersInGroup.Count(), 2);

    // The next start is not held by a notice: it goes online and probes its peer.
    while (copy.peer.hasPendingDatagrams())
        copy.peer.receiveDatagram();
    QProcess again;
    ProcessGuard guard{again};
    copy.home.start(again);
    ASSERT_TRUE(again.waitForStarted(kTimeoutMs));
    EXPECT_FALSE(awaitDatagram(copy.peer, "ALIVE?").isEmpty()) << "the second start was held";
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(kTimeoutMs));
    EXPECT_FALSE(QFile::exists(userPath + QStringLiteral(".damaged.2")));
    EXPECT_FALSE(QFile::exists(groupPath + QStringLiteral(".damaged.2")));
    EXPECT_EQ(contactsIn(userPath).size(), 3);
}
