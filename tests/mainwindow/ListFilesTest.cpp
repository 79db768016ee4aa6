#include "ContactListFiles.h"
#include "ContactTestSupport.h"
#include "GroupListFile.h"
#include "ListFileReader.h"
#include "UserListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDate kToday(2008, 6, 27);

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

colUsers::Pointer contact(const QString &address, const QString &name, const QString &lastSeen,
                          const QString &localName = {})
{
    auto user = std::make_shared<clsUser>();
    user->ipAddress = address;
    user->IconName = QStringLiteral("people.gif");
    user->ClientVersion = QStringLiteral("1.0.1032");
    user->Username = name;
    user->LocalUserName = localName;
    user->LastDateOnline = lastSeen;
    user->ActiveMode = StatusCode::Online;
    return user;
}

class ListFiles : public ::testing::Test
{
protected:
    QString userPath() const { return dir.filePath(QStringLiteral("userlist.dat")); }
    QString groupPath() const { return dir.filePath(QStringLiteral("groups.dat")); }

    // The contacts the reader hands over, in order.
    QList<colUsers::Pointer> readUsers() const
    {
        QList<colUsers::Pointer> users;
        UserListFile(userPath()).ContactListReader([&](const colUsers::Pointer &u) { users.append(u); }, kToday);
        return users;
    }

    QTemporaryDir dir;
};

} // namespace

TEST(ListFileReader, CountLines)
{
    const struct {
        const char *line;
        std::optional<qint16> count;
    } cases[] = {
        {" 12 ", 12},    {"12", 12},          {"", 0},      {"abc", 0}, {" 1 2 ", 12},
        {"7 people", 7}, {"2.5", 2},          {"3.5", 4},   {"-3", -3}, {"32767", 32767},
        {"32768", {}},   {"-32768", -32768},  {"1e2", 100}, {"4e", 4},  {"0x10", 0},
        {"\t5\t", 5},    {"99999999999", {}}, {".5", 0},    {"1.5", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListFileReader::readCount(QString::fromLatin1(c.line)), c.count) << c.line;
}

TEST_F(ListFiles, UserListWrittenByteForByteAndReadBack)
{
    colUsers users;
    users.AddExisting(contact(QStringLiteral("10.0.0.5"), QStringLiteral("Zoë"), QStringLiteral("27-06-2008"),
                              QStringLiteral("Boss")));
    auto grouped = contact(QStringLiteral("10.0.0.6"), QStringLiteral("Ann"), QStringLiteral("20-06-2008"));
    grouped->GroupName = QStringLiteral("Team");
    users.AddExisting(grouped);

    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday));
    EXPECT_EQ(readBytes(userPath()),
              QByteArray("version1.2\r\n 2 \r\n"
                         "10.0.0.5\r\npeople.gif\r\n1.0.1032\r\nZo\xEB\r\nBoss\r\n27-06-2008\r\n\r\n"
                         "10.0.0.6\r\npeople.gif\r\n1.0.1032\r\nAnn\r\n\r\n20-06-2008\r\nTeam\r\n"));
    EXPECT_EQ(QFile::permissions(userPath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    const QList<colUsers::Pointer> back = readUsers();
    ASSERT_EQ(back.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const colUsers::Pointer &original = users.Item(i + 1);
        EXPECT_EQ(back[i]->ipAddress, original->ipAddress);
        EXPECT_EQ(back[i]->IconName, original->IconName);
        EXPECT_EQ(back[i]->ClientVersion, original->ClientVersion);
        EXPECT_EQ(back[i]->Username, original->Username);
        EXPECT_EQ(back[i]->LocalUserName, original->LocalUserName);
        EXPECT_EQ(back[i]->LastDateOnline, original->LastDateOnline);
        EXPECT_EQ(back[i]->ActiveMode, StatusCode::Offline);
        EXPECT_EQ(back[i]->LastActiveMode, StatusCode::Offline);
        EXPECT_TRUE(back[i]->GroupName.isEmpty());
    }
}

TEST_F(ListFiles, ContactsOlderThanFourteenDaysAreLeftOut)
{
    const struct {
        const char *lastSeen;
        bool kept;
        const char *written;
    } cases[] = {
        {"14-06-2008", true, "14-06-2008"},                                     // 13 days
        {"13-06-2008", false, nullptr},                                         // 14 days
        {"01-01-2008", false, nullptr},     {"27-06-2008", true, "27-06-2008"}, // today
        {"30-07-2008", true, "30-07-2008"},                                     // in the future
        {"", true, "27-06-2008"},                                               // no day: today
        {"yesterday", true, "27-06-2008"},                                      // no date: today
        {"1-6-2008", false, nullptr},       {"15-6-2008", true, "15-06-2008"},
    };
    for (const auto &c : cases) {
        colUsers users;
        users.AddExisting(contact(QStringLiteral("10.0.0.9"), QStringLiteral("Bob"), QString::fromLatin1(c.lastSeen)));
        ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday));
        const QList<colUsers::Pointer> back = readUsers();
        ASSERT_EQ(back.size(), c.kept ? 1 : 0) << c.lastSeen;
        EXPECT_TRUE(readBytes(userPath()).startsWith(c.kept ? "version1.2\r\n 1 \r\n" : "version1.2\r\n 0 \r\n"));
        if (c.kept) {
            EXPECT_EQ(back[0]->LastDateOnline, QString::fromLatin1(c.written)) << c.lastSeen;
        }
    }
}

TEST_F(ListFiles, UserListHeadersAndCounts)
{
    const QByteArray sixLines = "10.0.0.1\r\nann.gif\r\n1.0\r\nAnn\r\n\r\n20-06-2008\r\n"
                                "10.0.0.2\r\nbob.gif\r\n1.0\r\nBob\r\n\r\n21-06-2008\r\n";
    const QByteArray sevenLines = "10.0.0.1\r\nann.gif\r\n1.0\r\nAnn\r\n\r\n20-06-2008\r\nG\r\n"
                                  "10.0.0.2\r\nbob.gif\r\n1.0\r\nBob\r\n\r\n21-06-2008\r\nG\r\n";
    const struct {
        const char *name;
        QByteArray file;
        QStringList names;
        bool keptAside; // a file that cannot be read
    } cases[] = {
        {"current", "version1.2\r\n 2 \r\n" + sevenLines, {"Ann", "Bob"}, false},
        {"older, six lines", "version1.1\r\n 2 \r\n" + sixLines, {"Ann", "Bob"}, false},
        {"newer, six lines", "version1.3\r\n 2 \r\n" + sixLines, {"Ann", "Bob"}, false},
        {"letter case differs", "Version1.2\r\n 2 \r\n" + sevenLines, {}, true},
        {"unknown version", "version2.0\r\n 2 \r\n" + sevenLines, {}, true},
        {"empty file", "", {}, false},
        {"header only", "version1.2\r\n", {}, false},
        {"count above the records", "version1.2\r\n 5 \r\n" + sevenLines, {"Ann", "Bob"}, false},
        {"count below the records", "version1.2\r\n 1 \r\n" + sevenLines, {"Ann"}, false},
        {"count no number", "version1.2\r\nmany\r\n" + sevenLines, {}, true},
        {"count no number and nothing after it", "version1.2\r\nmany\r\n", {}, false},
        {"count beyond 16 bits", "version1.2\r\n 40000 \r\n" + sevenLines, {}, true},
        {"lines end in LF alone",
         "version1.2\n 2 \n" + QByteArray(sevenLines).replace("\r\n", "\n"),
         {"Ann", "Bob"},
         false},
        {"last record cut short",
         "version1.2\r\n 2 \r\n" + sevenLines.left(sevenLines.indexOf("Bob")),
         {"Ann", ""},
         false},
    };
    for (const auto &c : cases) {
        writeBytes(userPath(), c.file);
        QStringList names;
        for (const colUsers::Pointer &u : readUsers())
            names.append(u->Username);
        EXPECT_EQ(names, c.names) << c.name;
        const QString kept = userPath() + QStringLiteral(".damaged");
        if (c.keptAside) {
            EXPECT_EQ(readBytes(kept), c.file) << c.name << ": kept aside as it was";
            QFile::remove(kept);
        } else {
            EXPECT_EQ(readBytes(userPath()), c.file) << c.name << ": the reader changes nothing";
            EXPECT_FALSE(QFile::exists(kept)) << c.name;
        }
    }
}

// The largest count a count line holds still bounds what is read: records beyond it
// are not taken, in either file.
TEST_F(ListFiles, LargestCountStillBoundsTheRecordsRead)
{
    const int extra = 2;
    QByteArray users = "version1.1\r\n 32767 \r\n";
    for (int i = 0; i < 32767 + extra; ++i)
        users += QByteArray("10.") + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256)
            + ".1\r\np.gif\r\n1.0\r\nU\r\n\r\n20-06-2008\r\n";
    writeBytes(userPath(), users);
    const QList<colUsers::Pointer> read = readUsers();
    ASSERT_EQ(read.size(), 32767);
    EXPECT_EQ(read.last()->ipAddress, QStringLiteral("10.127.254.1"));

    QByteArray members = "version1.1\r\n 1 \r\nBig\r\ngroup\r\n 32767 \r\n";
    for (int i = 0; i < 32767 + extra; ++i)
        members += QByteArray("10.") + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256) + ".1\r\n";
    writeBytes(groupPath(), members);
    colGroups big;
    GroupListFile(groupPath()).GroupListReader(big);
    ASSERT_EQ(big.Count(), 1);
    EXPECT_EQ(big.Item(1)->UsersInGroup.Count(), 32767);

    QByteArray groups = "version1.1\r\n 32767 \r\n";
    for (int i = 0; i < 32767 + extra; ++i)
        groups += "G" + QByteArray::number(i) + "\r\ngroup\r\n 0 \r\n";
    writeBytes(groupPath(), groups);
    colGroups many;
    GroupListFile(groupPath()).GroupListReader(many);
    EXPECT_EQ(many.Count(), 32767);
}

TEST_F(ListFiles, OlderVersionIsRewrittenAsCurrent)
{
    writeBytes(userPath(), "version1.1\r\n 1 \r\n10.0.0.1\r\nann.gif\r\n1.0\r\nAnn\r\nANN\r\n\r\n");
    colUsers users;
    for (const colUsers::Pointer &u : readUsers())
        users.AddExisting(u);
    ASSERT_EQ(users.Count(), 1);
    EXPECT_TRUE(users.Item(1)->LocalUserName.isEmpty()) << "a local name equal to the own name is dropped";
    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday));
    EXPECT_EQ(readBytes(userPath()),
              QByteArray("version1.2\r\n 1 \r\n10.0.0.1\r\nann.gif\r\n1.0\r\nAnn\r\n\r\n27-06-2008\r\n\r\n"));
}

TEST_F(ListFiles, NamesCannotPlantRecords)
{
    colUsers users;
    users.AddExisting(contact(QStringLiteral("10.0.0.1"),
                              QStringLiteral("Eve\r\n10.9.9.9\r\nx.gif\r\n1\r\nFake\r\n\r\n27-06-2008\r\n"),
                              QStringLiteral("27-06-2008"), QStringLiteral("E\nv\0e")));
    users.Item(1)->IconName = QStringLiteral("p\reople.gif");
    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday));
    const QList<colUsers::Pointer> back = readUsers();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->ipAddress, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(back[0]->Username, QStringLiteral("Eve10.9.9.9x.gif1Fake27-06-2008"));
    EXPECT_EQ(back[0]->LocalUserName, QStringLiteral("Eve"));
    EXPECT_EQ(back[0]->IconName, QStringLiteral("people.gif"));
}

TEST_F(ListFiles, PictureNamesReadBackMustBePlainNames)
{
    for (const char *icon : {"../../x.gif", "a\\b.gif", "", "..", "c:x.gif"}) {
        writeBytes(userPath(),
                   QByteArray("version1.2\r\n 1 \r\n10.0.0.1\r\n") + icon + "\r\n1.0\r\nAnn\r\n\r\n20-06-2008\r\n\r\n");
        const QList<colUsers::Pointer> back = readUsers();
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0]->IconName, QStringLiteral("people")) << icon;
    }
}

TEST_F(ListFiles, RecordsWithoutAddressAreDroppedAndEmptyDayIsToday)
{
    writeBytes(userPath(),
               "version1.2\r\n 2 \r\n\r\nann.gif\r\n1.0\r\nAnn\r\n\r\n\r\n\r\n"
               "10.0.0.2\r\nbob.gif\r\n1.0\r\nBob\r\n\r\n\r\n\r\n");
    const QList<colUsers::Pointer> back = readUsers();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->Username, QStringLiteral("Bob"));
    EXPECT_EQ(back[0]->LastDateOnline, QStringLiteral("27-06-2008"));
}

// The address becomes a datagram destination and a file name: anything but a
// canonical dotted IPv4 address makes no contact.
TEST_F(ListFiles, RecordsWhoseAddressIsNoAddressAreDropped)
{
    const QByteArray record = "\r\nann.gif\r\n1.0\r\nAnn\r\n\r\n\r\n\r\n";
    for (const QByteArray &address : {QByteArray(3, '\0'), QByteArray("host"), QByteArray("10.0.0.01"),
                                      QByteArray("10.0.0.1 x"), QByteArray("10.0.0"), QByteArray("::1")}) {
        writeBytes(userPath(), "version1.2\r\n 2 \r\n" + address + record + "10.0.0.2" + record);
        const QList<colUsers::Pointer> back = readUsers();
        ASSERT_EQ(back.size(), 1) << address.toHex().constData();
        EXPECT_EQ(back[0]->ipAddress, QStringLiteral("10.0.0.2"));
    }
}

TEST_F(ListFiles, MissingFilesAreCreatedEmpty)
{
    EXPECT_TRUE(readUsers().isEmpty());
    colGroups groups;
    GroupListFile(groupPath()).GroupListReader(groups);
    EXPECT_EQ(groups.Count(), 0);
    for (const QString &path : {userPath(), groupPath()}) {
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(QFileInfo(path).size(), 0);
    }
}

TEST_F(ListFiles, FailedWriteIsReportedAndChangesNothing)
{
    // A folder in the way of the file: the write fails and the folder stays.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inner")));
    colUsers users;
    users.AddExisting(contact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), QStringLiteral("27-06-2008")));
    EXPECT_FALSE(UserListFile(blocked).SaveUserList(users, kToday));
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/inner")).isDir());
    colGroups groups;
    EXPECT_FALSE(GroupListFile(dir.filePath(QStringLiteral("missing/groups.dat"))).SaveGroups(groups));
}

TEST_F(ListFiles, GroupsWrittenByteForByteAndReadBack)
{
    colGroups groups;
    const colGroups::Pointer team = groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
    team->UsersInGroup.Add(QStringLiteral("10.0.0.1"));
    team->UsersInGroup.Add(QStringLiteral("10.0.0.2"));
    groups.Add(QStringLiteral("Empty"), QStringLiteral("special"));
    groups.Add(QStringLiteral("Bad\r\n 9 "), QStringLiteral("group"));

    ASSERT_TRUE(GroupListFile(groupPath()).SaveGroups(groups));
    EXPECT_EQ(readBytes(groupPath()),
              QByteArray("version1.1\r\n 3 \r\n"
                         "Team\r\ngroup\r\n 2 \r\n10.0.0.1\r\n10.0.0.2\r\n"
                         "Empty\r\nspecial\r\n 0 \r\n"
                         "Bad 9 \r\ngroup\r\n 0 \r\n"));

    colGroups back;
    GroupListFile(groupPath()).GroupListReader(back);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Item(1)->GroupName, QStringLiteral("Team"));
    EXPECT_EQ(back.Item(1)->UsersInGroup.Count(), 2);
    EXPECT_EQ(back.Item(1)->UsersInGroup.Item(2)->ipAddress, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(back.Item(2)->IconName, QStringLiteral("special"));
    EXPECT_EQ(back.Item(2)->UsersInGroup.Count(), 0);
    EXPECT_EQ(back.Item(3)->GroupName, QStringLiteral("Bad 9 "));
}

TEST_F(ListFiles, GroupFileEdgeCases)
{
    const struct {
        const char *name;
        QByteArray file;
        QStringList groups; // name:member,member
    } cases[] = {
        {"repeated name keeps the first",
         "version1.1\r\n 2 \r\nA\r\ngroup\r\n 1 \r\n1.1.1.1\r\na\r\ngroup\r\n 1 \r\n2.2.2.2\r\n",
         {"A:1.1.1.1"}},
        {"repeated and empty members",
         "version1.1\r\n 1 \r\nA\r\ngroup\r\n 3 \r\n1.1.1.1\r\n1.1.1.1\r\n\r\n",
         {"A:1.1.1.1"}},
        {"members that are no address",
         QByteArray("version1.1\r\n 1 \r\nA\r\ngroup\r\n 4 \r\n010.0.0.1\r\nhost\r\n"
                    "\0\0\0\r\n1.1.1.1\r\n",
                    63),
         {"A:1.1.1.1"}},
        {"other version", "version1.2\r\n 1 \r\nA\r\ngroup\r\n 0 \r\n", {}},
        {"letter case differs", "Version1.1\r\n 1 \r\nA\r\ngroup\r\n 0 \r\n", {}},
        {"count above the groups", "version1.1\r\n 4 \r\nA\r\ngroup\r\n 0 \r\nB\r\ngroup\r\n 0 \r\n", {"A:", "B:"}},
        {"cut short keeps what was read", "version1.1\r\n 1 \r\nA\r\ngroup\r\n 3 \r\n1.1.1.1\r\n", {"A:1.1.1.1"}},
        {"member count beyond 16 bits", "version1.1\r\n 2 \r\nA\r\ngroup\r\n 70000 \r\nB\r\ngroup\r\n 0 \r\n", {"A:"}},
    };
    for (const auto &c : cases) {
        writeBytes(groupPath(), c.file);
        colGroups groups;
        GroupListFile(groupPath()).GroupListReader(groups);
        QStringList seen;
        for (const colGroups::Pointer &g : groups) {
            QStringList members;
            for (const colUsers::Pointer &m : g->UsersInGroup)
                members.append(m->ipAddress);
            seen.append(g->GroupName + u':' + members.join(u','));
        }
        EXPECT_EQ(seen, c.groups) << c.name;
    }
}

// A list file that cannot be read (its version or count line damaged, another program's
// file) is kept aside byte for byte under a name of its own, so that the next exit,
// which writes a new list, cannot write over it; a file kept aside earlier is never
// replaced by a later one.
TEST_F(ListFiles, UnreadableListFilesAreKeptAsideUnchanged)
{
    const QByteArray users = "10.0.0.1\r\nann.gif\r\n1.0\r\nAnn\r\n\r\n20-06-2008\r\n\r\n"
                             "10.0.0.2\r\nbob.gif\r\n1.0\r\nBob\r\n\r\n21-06-2008\r\n\r\n";
    const QByteArray team = "Team\r\ngroup\r\n 2 \r\n10.0.0.1\r\n10.0.0.2\r\n";
    const struct {
        const char *name;
        bool groupFile;
        QByteArray bytes;
    } cases[] = {
        {"one byte of the version line changed", false, "versiom1.2\r\n 2 \r\n" + users},
        {"version line in another letter case", false, "Version1.2\r\n 2 \r\n" + users},
        {"unknown version", false, "version2.0\r\n 2 \r\n" + users},
        {"count line without a number", false, "version1.2\r\n x \r\n" + users},
        {"count line negative", false, "version1.2\r\n-2 \r\n" + users},
        {"count beyond 16 bits", false, "version1.2\r\n 70000 \r\n" + users},
        {"no text at all", false, QByteArray("\0\x01\xff\xfe", 4) + users},
        {"group version line changed", true, "versiom1.1\r\n 1 \r\n" + team},
        {"group count line without a number", true, "version1.1\r\n ? \r\n" + team},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.groupFile ? groupPath() : userPath();
        const QString kept = path + QStringLiteral(".damaged");
        for (const QString &earlier : {kept, kept + QStringLiteral(".2")})
            QFile::remove(earlier);
        for (const QString &keptAs : {kept, kept + QStringLiteral(".2")}) {
            writeBytes(path, c.bytes);
            colGroups groups;
            QList<colUsers::Pointer> users;
            const ListFileReader::Outcome outcome = c.groupFile
                ? GroupListFile(path).GroupListReader(groups)
                : UserListFile(path).ContactListReader([&](const colUsers::Pointer &u) { users << u; }, kToday);
            EXPECT_TRUE(groups.Count() == 0 && users.isEmpty()) << "the list starts empty";
            EXPECT_TRUE(outcome.unreadable);
            EXPECT_EQ(outcome.keptAs, keptAs);
            EXPECT_EQ(readBytes(keptAs).toStdString(), c.bytes.toStdString()) << qPrintable(keptAs);
            // The exit writes a new list; what was kept aside stays as it is.
            ASSERT_TRUE(c.groupFile ? GroupListFile(path).SaveGroups(groups)
                                    : UserListFile(path).SaveUserList(colUsers(), kToday));
            EXPECT_EQ(readBytes(kept).toStdString(), c.bytes.toStdString());
        }
    }
}

// When every name for a kept file is taken, the file stays where it is and is never
// written over; the user is told so. Otherwise the notice says where it was kept, once:
// the next start finds the new list.
TEST_F(ListFiles, StartUpTellsOnceWhereAnUnreadableListWasKept)
{
    const QByteArray damaged = "versiom1.2\r\n 1 \r\n10.0.0.1\r\nann.gif\r\n1.0\r\nAnn\r\n\r\n20-06-2008\r\n\r\n";
    for (const bool namesTaken : {false, true}) {
        SCOPED_TRACE(namesTaken ? "every name taken" : "kept aside");
        QTemporaryDir data;
        const QString users = data.filePath(QStringLiteral("userlist.dat"));
        writeBytes(users, damaged);
        if (namesTaken) {
            writeBytes(users + QStringLiteral(".damaged"), "first");
            for (int n = 2; n <= 100; ++n)
                writeBytes(users + QStringLiteral(".damaged.") + QString::number(n), "earlier");
        }
        for (const int start : {1, 2}) {
            SCOPED_TRACE(start);
            contacttest::FakePrompts prompts;
            ContactListFiles files(data.path() + u'/', prompts);
            colUsers contacts;
            colGroups groups;
            files.read([&](const colUsers::Pointer &u) { contacts.AddExisting(u); }, groups, kToday);
            // The first start begins empty; the second reads what the first one saved.
            EXPECT_EQ(contacts.Count(), start == 2 && !namesTaken ? 1 : 0);
            if (start == 1 || namesTaken) {
                ASSERT_EQ(prompts.notices.size(), 1);
                const QString told = prompts.notices.first().text;
                EXPECT_EQ(prompts.notices.first().title, QStringLiteral("Varlo"));
                EXPECT_TRUE(told.contains(users)) << qPrintable(told);
                EXPECT_EQ(told.contains(users + QStringLiteral(".damaged")), !namesTaken) << qPrintable(told);
                EXPECT_EQ(told.contains(QStringLiteral("will not write over it")), namesTaken) << qPrintable(told);
            } else {
                EXPECT_TRUE(prompts.notices.isEmpty()) << "told once";
            }
            if (contacts.Count() == 0)
                contacts.AddExisting(
                    contact(QStringLiteral("10.0.0.7"), QStringLiteral("Eve"), QStringLiteral("27-06-2008")));
            EXPECT_EQ(files.saveUserList(contacts, kToday), !namesTaken);
            EXPECT_TRUE(files.saveGroups(groups)) << "a list that was read is written";
            EXPECT_EQ(readBytes(namesTaken ? users : users + QStringLiteral(".damaged")), damaged);
        }
    }
}
