#include "ContactListFiles.h"
#include "ContactTestSupport.h"
#include "GroupListFile.h"
#include "ListFileReader.h"
#include "UserListFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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

// One start of the program on a data folder: the lists as it reads them, and what it
// told the user.
struct ListsAtStart {
    explicit ListsAtStart(const QString &dataFolder)
        : files(dataFolder + u'/', prompts)
    {
        files.read([&](const colUsers::Pointer &u) { contacts.AddExisting(u); }, groups, kToday);
    }

    contacttest::FakePrompts prompts;
    ContactListFiles files;
    colUsers contacts;
    colGroups groups;
};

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

// A count line is read as the program writes it, the number in decimal digits with
// blanks around it; anything else is no count, so a damaged one is never taken for
// another number.
TEST(ListFileReader, CountLines)
{
    const struct {
        const char *line;
        std::optional<qint16> count;
    } cases[] = {
        {" 12 ", 12},     {"12", 12},    {" 0 ", 0},   {"007", 7},          {"\t5\t", 5},
        {"32767", 32767}, {"", {}},      {"abc", {}},  {" 1 2 ", {}},       {"7 people", {}},
        {"2.5", {}},      {"-3", {}},    {"+3", {}},   {"32768", {}},       {" 99999 ", {}},
        {"1e2", {}},      {" 1e2 ", {}}, {"0x10", {}}, {"99999999999", {}}, {".5", {}},
        {"\xb2", {}},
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

// The contacts the user acted on stay in the file however long they were not seen, with
// the day they were last seen: their names come back with them. Only the others are
// forgotten after fourteen days.
TEST_F(ListFiles, ContactsOlderThanFourteenDaysAreLeftOutUnlessTheUserActedOnThem)
{
    const struct {
        const char *lastSeen;
        bool own;
        bool kept;
        const char *written;
    } cases[] = {
        {"14-06-2008", false, true, "14-06-2008"}, // 13 days
        {"13-06-2008", false, false, nullptr},     // 14 days
        {"01-01-2008", false, false, nullptr},
        {"27-06-2008", false, true, "27-06-2008"}, // today
        {"30-07-2008", false, true, "30-07-2008"}, // in the future
        {"", false, true, "27-06-2008"},           // no day: today
        {"yesterday", false, true, "27-06-2008"},  // no date: today
        {"1-6-2008", false, false, nullptr},
        {"15-6-2008", false, true, "15-06-2008"},
        {"13-06-2008", true, true, "13-06-2008"},
        {"01-01-2001", true, true, "01-01-2001"},
        {"", true, true, "27-06-2008"},
    };
    for (const auto &c : cases) {
        colUsers users;
        users.AddExisting(contact(QStringLiteral("10.0.0.9"), QStringLiteral("Bob"), QString::fromLatin1(c.lastSeen),
                                  c.own ? QStringLiteral("Boss") : QString()));
        const auto actedOn = [&](const QString &address) { return c.own && address == QStringLiteral("10.0.0.9"); };
        ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday, actedOn));
        const QList<colUsers::Pointer> back = readUsers();
        ASSERT_EQ(back.size(), c.kept ? 1 : 0) << c.lastSeen << c.own;
        EXPECT_TRUE(readBytes(userPath()).startsWith(c.kept ? "version1.2\r\n 1 \r\n" : "version1.2\r\n 0 \r\n"));
        if (c.kept) {
            EXPECT_EQ(back[0]->LastDateOnline, QString::fromLatin1(c.written)) << c.lastSeen;
            EXPECT_EQ(back[0]->GetUserName(false, QString()), c.own ? QStringLiteral("Boss") : QStringLiteral("Bob"));
        }
    }
}

// More contacts than the count line can hold, as 33,000 addresses announcing themselves
// leave: the file keeps every contact the user acted on, then the most recently seen
// (the later day, then the later presence message of this run), in collection order.
// The first that announced themselves give way, and so does a contact last seen the day
// before, which no one acted on.
TEST_F(ListFiles, AFullListKeepsTheUsersContactsFirstThenTheMostRecentlySeen)
{
    constexpr int kStrangers = 33000;
    colUsers users;
    users.AddExisting(contact(QStringLiteral("10.0.0.1"), QStringLiteral("Old friend"), QStringLiteral("25-06-2008")));
    users.AddExisting(contact(QStringLiteral("10.0.0.3"), QStringLiteral("Dave"), QStringLiteral("26-06-2008")));
    for (int i = 0; i < kStrangers; ++i) {
        const colUsers::Pointer stranger = contact(QStringLiteral("10.3.%1.%2").arg(i / 250).arg(i % 250 + 1),
                                                   QStringLiteral("x%1").arg(i), QStringLiteral("27-06-2008"));
        stranger->LastHeard = quint64(i) + 1;
        users.AddExisting(stranger);
    }
    const colUsers::Pointer carol = contact(QStringLiteral("10.0.0.2"), QStringLiteral("carol"),
                                            QStringLiteral("27-06-2008"), QStringLiteral("Friend"));
    carol->LastHeard = kStrangers + 1;
    users.AddExisting(carol);
    QSet<QString> own{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")};

    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday, [&](const QString &address) {
        return own.contains(address);
    }));
    const QList<colUsers::Pointer> back = readUsers();
    ASSERT_EQ(back.size(), UserListFile::kMaxContacts);
    EXPECT_EQ(back.first()->ipAddress, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(back.last()->ipAddress, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(back.last()->GetUserName(false, QString()), QStringLiteral("Friend"));
    const int firstKept = kStrangers - (UserListFile::kMaxContacts - 2);
    EXPECT_EQ(back.at(1)->Username, QStringLiteral("x%1").arg(firstKept)) << "the strangers heard last, in order";
    EXPECT_EQ(back.at(back.size() - 2)->Username, QStringLiteral("x%1").arg(kStrangers - 1));

    // The user's names survive any flood: with more contacts acted on than the file can
    // count, the others all give way and the most recently seen of the user's stay.
    for (const colUsers::Pointer &user : users)
        own.insert(user->ipAddress);
    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday, [&](const QString &address) {
        return own.contains(address);
    }));
    const QList<colUsers::Pointer> allOwn = readUsers();
    ASSERT_EQ(allOwn.size(), UserListFile::kMaxContacts);
    EXPECT_EQ(allOwn.last()->GetUserName(false, QString()), QStringLiteral("Friend"));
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
        {"count above the records", "version1.2\r\n 5 \r\n" + sevenLines, {"Ann", "Bob"}, true},
        {"count below the records", "version1.2\r\n 1 \r\n" + sevenLines, {"Ann"}, true},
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
         true},
        {"count in another form", "version1.2\r\n 2e0 \r\n" + sevenLines, {}, true},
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
    EXPECT_EQ(users.Item(1)->LocalUserName, QStringLiteral("ANN")) << "the name the user gave is kept";
    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday));
    EXPECT_EQ(readBytes(userPath()),
              QByteArray("version1.2\r\n 1 \r\n10.0.0.1\r\nann.gif\r\n1.0\r\nAnn\r\nANN\r\n27-06-2008\r\n\r\n"));
}

// The name the user gave a contact is the user's whatever the contact announces: kept
// also while it equals the contact's own name (in any letter case), so that the contact
// still shows it after announcing another name, and read and written again byte for byte.
TEST_F(ListFiles, TheUsersNameForAContactIsKeptWhateverTheContactAnnounces)
{
    const QByteArray file("version1.2\r\n 3 \r\n"
                          "10.0.0.2\r\npeople.gif\r\n1.0.1032\r\nBoss\r\nBoss\r\n27-06-2008\r\n\r\n"
                          "10.0.0.3\r\npeople.gif\r\n1.0.1032\r\nann\r\nANN\r\n27-06-2008\r\n\r\n"
                          "10.0.0.4\r\npeople.gif\r\n1.0.1032\r\nEve\r\n\r\n27-06-2008\r\n\r\n");
    writeBytes(userPath(), file);
    colUsers users;
    for (const colUsers::Pointer &u : readUsers())
        users.AddExisting(u);
    ASSERT_EQ(users.Count(), 3);
    EXPECT_EQ(users.Item(1)->LocalUserName, QStringLiteral("Boss"));
    EXPECT_EQ(users.Item(2)->LocalUserName, QStringLiteral("ANN"));
    EXPECT_TRUE(users.Item(3)->LocalUserName.isEmpty());
    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday));
    EXPECT_EQ(readBytes(userPath()), file);

    // Bob announces another name: the list still shows the user's, through the next start.
    users.Item(1)->Username = QStringLiteral("Mallory");
    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday));
    const QList<colUsers::Pointer> back = readUsers();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0]->Username, QStringLiteral("Mallory"));
    EXPECT_EQ(back[0]->GetUserName(false, QString()), QStringLiteral("Boss"));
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
            ListsAtStart lists(data.path());
            // The first start begins empty; the second reads what the first one saved.
            EXPECT_EQ(lists.contacts.Count(), start == 2 && !namesTaken ? 1 : 0);
            if (start == 1 || namesTaken) {
                ASSERT_EQ(lists.prompts.notices.size(), 1);
                const QString told = lists.prompts.notices.first().text;
                EXPECT_EQ(lists.prompts.notices.first().title, QStringLiteral("Varlo"));
                EXPECT_TRUE(told.contains(users)) << qPrintable(told);
                EXPECT_EQ(told.contains(users + QStringLiteral(".damaged")), !namesTaken) << qPrintable(told);
                EXPECT_EQ(told.contains(QStringLiteral("will not write over it")), namesTaken) << qPrintable(told);
            } else {
                EXPECT_TRUE(lists.prompts.notices.isEmpty()) << "told once";
            }
            if (lists.contacts.Count() == 0)
                lists.contacts.AddExisting(
                    contact(QStringLiteral("10.0.0.7"), QStringLiteral("Eve"), QStringLiteral("27-06-2008")));
            EXPECT_EQ(lists.files.saveUserList(lists.contacts, kToday), !namesTaken);
            EXPECT_TRUE(lists.files.saveGroups(lists.groups)) << "a list that was read is written";
            EXPECT_EQ(readBytes(namesTaken ? users : users + QStringLiteral(".damaged")), damaged);
        }
    }
}

namespace {

// A list file as lines, to damage one of them; joined again with the program's line ends.
QList<QByteArray> linesOf(const QByteArray &file)
{
    QList<QByteArray> lines = file.split('\n');
    lines.removeLast(); // what follows the last line end
    for (QByteArray &line : lines)
        line.chop(1); // the CR
    return lines;
}

QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray file;
    for (const QByteArray &line : lines)
        file += line + "\r\n";
    return file;
}

} // namespace

// A list that cannot be read to its end exactly as the program writes it is set aside
// byte for byte, like one whose first lines are damaged; what was read before the
// damage showed stays in use. Ten contacts and four groups of two, written by the
// program, then one line of them changed, missing or added.
TEST_F(ListFiles, AListDamagedPastItsFirstLinesIsSetAsideAndWhatWasReadStaysInUse)
{
    colUsers ten;
    for (int i = 1; i <= 10; ++i)
        ten.AddExisting(contact(QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("User %1").arg(i),
                                QStringLiteral("20-06-2008")));
    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(ten, kToday));
    const QList<QByteArray> users = linesOf(readBytes(userPath()));
    colGroups four;
    for (int g = 1; g <= 4; ++g) {
        const colGroups::Pointer group = four.Add(QStringLiteral("Group %1").arg(g), QStringLiteral("group"));
        group->UsersInGroup.Add(QStringLiteral("10.0.0.%1").arg(2 * g - 1));
        group->UsersInGroup.Add(QStringLiteral("10.0.0.%1").arg(2 * g));
    }
    ASSERT_TRUE(GroupListFile(groupPath()).SaveGroups(four));
    const QList<QByteArray> groups = linesOf(readBytes(groupPath()));
    // Line numbers from 0: contact k (from 1) begins at line 2 + 7 (k - 1) with its
    // address, then picture, version, name, local name, day, group; group g (from 1)
    // at line 2 + 5 (g - 1) with its name, then picture, member count, two members.
    const auto contactLine = [](int k, int field) { return 2 + 7 * (k - 1) + field; };
    const auto groupLine = [](int g, int field) { return 2 + 5 * (g - 1) + field; };

    using Damage = std::function<void(QList<QByteArray> &)>;
    const struct {
        const char *name;
        bool groupFile;
        Damage damage;
        QStringList inUse; // contact addresses' last numbers, or "group:members"
    } cases[] = {
        // The lines after the damage slide against their fields: the reading stops at
        // the contact where that shows, which is not kept with fields not its own.
        {"a contact's picture line missing", false, [&](auto &l) { l.removeAt(contactLine(4, 1)); }, {"1", "2", "3"}},
        {"a contact's address line missing", false, [&](auto &l) { l.removeAt(contactLine(4, 0)); }, {"1", "2", "3"}},
        {"a line too many in a contact",
         false,
         [&](auto &l) { l.insert(contactLine(4, 4), "extra"); },
         {"1", "2", "3"}},
        {"an empty line too many in a contact",
         false,
         [&](auto &l) { l.insert(contactLine(4, 4), ""); },
         {"1", "2", "3"}},
        {"an older list's line missing",
         false,
         [&](auto &l) {
             l[0] = "version1.1";
             for (int k = 10; k >= 1; --k)
                 l.removeAt(contactLine(k, 6));
             l.removeAt(2 + 6 * 3 + 1); // contact 4's picture line
         },
         {"1", "2", "3"}},
        {"a contact's address emptied",
         false,
         [&](auto &l) { l[contactLine(5, 0)] = ""; },
         {"1", "2", "3", "4", "6", "7", "8", "9", "10"}},
        {"the count above the contacts",
         false,
         [&](auto &l) { l[1] = " 12 "; },
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"the count below the contacts",
         false,
         [&](auto &l) { l[1] = " 8 "; },
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"the last contact cut short",
         false,
         [&](auto &l) { l.resize(l.size() - 3); },
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"text after the last contact",
         false,
         [&](auto &l) { l.append("10.0.0.11"); },
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"a member count beyond 16 bits",
         true,
         [&](auto &l) { l[groupLine(2, 2)] = " 99999 "; },
         {"Group 1:2", "Group 2:0"}},
        {"a member count in another form",
         true,
         [&](auto &l) { l[groupLine(2, 2)] = " 1e2 "; },
         {"Group 1:2", "Group 2:0"}},
        {"a member line missing",
         true,
         [&](auto &l) { l.removeAt(groupLine(2, 3)); },
         {"Group 1:2", "Group 2:1", "group:0"}},
        {"the count above the groups",
         true,
         [&](auto &l) { l[1] = " 5 "; },
         {"Group 1:2", "Group 2:2", "Group 3:2", "Group 4:2"}},
        {"the last group cut short",
         true,
         [&](auto &l) { l.removeLast(); },
         {"Group 1:2", "Group 2:2", "Group 3:2", "Group 4:1"}},
        {"text after the last group",
         true,
         [&](auto &l) { l.append("Group 5"); },
         {"Group 1:2", "Group 2:2", "Group 3:2", "Group 4:2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> lines = c.groupFile ? groups : users;
        c.damage(lines);
        const QByteArray damaged = joined(lines);
        const QString path = c.groupFile ? groupPath() : userPath();
        writeBytes(path, damaged);

        QStringList inUse;
        ListFileReader::Outcome outcome;
        if (c.groupFile) {
            colGroups read;
            outcome = GroupListFile(path).GroupListReader(read);
            for (const colGroups::Pointer &g : read)
                inUse << g->GroupName + u':' + QString::number(g->UsersInGroup.Count());
        } else {
            outcome = UserListFile(path).ContactListReader(
                [&](const colUsers::Pointer &u) { inUse << u->ipAddress.section(u'.', 3); }, kToday);
        }
        EXPECT_EQ(inUse, c.inUse);
        EXPECT_TRUE(outcome.unreadable);
        EXPECT_EQ(outcome.kept, c.inUse.size());
        EXPECT_EQ(outcome.keptAs, path + QStringLiteral(".damaged"));
        EXPECT_EQ(readBytes(path + QStringLiteral(".damaged")).toStdString(), damaged.toStdString());
        EXPECT_FALSE(QFile::exists(path)) << "the next save writes a new list beside it";
        QFile::remove(path + QStringLiteral(".damaged"));
    }
}

// A false alarm is as bad as a missed one: every list this program writes, and every
// list its older releases wrote (six lines per contact, empty fields, names of any
// characters, even names that look like counts or version lines), reads to its end.
TEST_F(ListFiles, ListsAsTheProgramWritesThemAlwaysReadToTheirEnd)
{
    colUsers odd;
    const char *names[] = {"",         " 12 ",       "version1.2", "10.0.0.9", "~!@~", "\tTab\t",
                           " Blanks ", "Zo\xC3\xAB", "1e2",        "-",        "0"};
    int n = 0;
    for (const char *name : names) {
        ++n;
        const colUsers::Pointer u =
            contact(QStringLiteral("10.0.1.%1").arg(n), QString::fromUtf8(name), QStringLiteral("27-06-2008"));
        u->LocalUserName = n % 2 ? QString() : QString::fromUtf8(name) + QStringLiteral(" (mine)");
        u->ClientVersion = n % 3 ? QString() : QStringLiteral("0.0.0");
        u->IconName = n % 4 ? QStringLiteral("people") : QString::fromUtf8("\xE4\xB8\xAD.gif"); // no 1252 form
        odd.AddExisting(u);
    }
    // An old release's contact added by a name, and one never seen on a day.
    odd.AddExisting(contact(QStringLiteral("printer.local"), QStringLiteral("Printer"), QString()));
    odd.AddExisting(contact(QStringLiteral("10.0.1.99"), QStringLiteral("Nobody"), QStringLiteral("yesterday")));
    colGroups groups;
    groups.Add(QStringLiteral(" 3 "), QStringLiteral("group"));
    groups.Add(QStringLiteral("0"), QStringLiteral("group"))->UsersInGroup.Add(QStringLiteral("10.0.1.1"));
    groups.Add(QStringLiteral("version1.1"), QStringLiteral(""))->UsersInGroup.Add(QStringLiteral("printer.local"));

    const QByteArray six = "10.0.0.1\r\nann.gif\r\n\r\nAnn\r\n\r\n\r\n10.0.0.2\r\n\r\n1.0\r\n\r\nBee\r\n20-06-2008\r\n";
    const struct {
        const char *name;
        std::function<QByteArray()> file;
        int contacts;
    } cases[] = {
        {"odd contacts as written now",
         [&] {
             EXPECT_TRUE(UserListFile(userPath()).SaveUserList(odd, kToday));
             return readBytes(userPath());
         },
         int(std::size(names)) + 1}, // the printer is no contact the program keeps
        {"no contacts", [&] { return QByteArray("version1.2\r\n 0 \r\n"); }, 0},
        {"an older release: version1.1", [&] { return "version1.1\r\n 2 \r\n" + six; }, 2},
        {"a newer release: version1.3", [&] { return "version1.3\r\n 2 \r\n" + six; }, 2},
        {"lines ended by LF alone", [&] { return QByteArray("version1.3\r\n 2 \r\n" + six).replace("\r\n", "\n"); }, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.file();
        writeBytes(userPath(), file);
        int read = 0;
        const ListFileReader::Outcome outcome =
            UserListFile(userPath()).ContactListReader([&](const colUsers::Pointer &) { ++read; }, kToday);
        EXPECT_FALSE(outcome.unreadable);
        EXPECT_EQ(read, c.contacts);
        EXPECT_EQ(readBytes(userPath()), file);
    }

    ASSERT_TRUE(GroupListFile(groupPath()).SaveGroups(groups));
    colGroups back;
    EXPECT_FALSE(GroupListFile(groupPath()).GroupListReader(back).unreadable);
    EXPECT_EQ(back.Count(), 3);
    writeBytes(groupPath(), "version1.1\r\n 0 \r\n");
    EXPECT_FALSE(GroupListFile(groupPath()).GroupListReader(back).unreadable);
    EXPECT_FALSE(QFile::exists(groupPath() + QStringLiteral(".damaged")));
    EXPECT_FALSE(QFile::exists(userPath() + QStringLiteral(".damaged")));
}

// Names from before texts were cut (strangers' 60,000-character names, kept 14 days)
// are cut as the list is read; such a file reads to its end and is no damaged one. The
// next save writes 200 such contacts in less than 2 MB.
TEST_F(ListFiles, LongTextsOfAStoredListAreCutAsTheyAreRead)
{
    const QByteArray name(60000, 'n');
    const QByteArray version = "1.0.1032." + QByteArray(1000, '7');
    const QByteArray picture = QByteArray(kMaxShownTextLength - 3, 'p') + ".gif";
    QByteArray file = "version1.2\r\n 200 \r\n";
    for (int i = 0; i < 200; ++i)
        file += "10.0." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250 + 1) + "\r\n" + picture
            + "\r\n" + version + "\r\n" + name + "\r\nL" + name + "\r\n20-06-2008\r\n\r\n";
    writeBytes(userPath(), file);

    colUsers users;
    const ListFileReader::Outcome outcome =
        UserListFile(userPath()).ContactListReader([&](const colUsers::Pointer &u) { users.AddExisting(u); }, kToday);
    EXPECT_FALSE(outcome.unreadable);
    ASSERT_EQ(users.Count(), 200);
    int asShown = 0;
    for (const colUsers::Pointer &u : users) {
        asShown += u->Username == QString::fromLatin1(name.left(kMaxShownTextLength))
            && u->LocalUserName == QString::fromLatin1(("L" + name).left(kMaxShownTextLength))
            && u->ClientVersion == QString::fromLatin1(version.left(kMaxShownTextLength))
            && u->IconName == QStringLiteral("people"); // a picture name longer than a row shows
    }
    EXPECT_EQ(asShown, 200);
    ASSERT_TRUE(UserListFile(userPath()).SaveUserList(users, kToday));
    EXPECT_LT(QFileInfo(userPath()).size(), 2 * 1024 * 1024);
}

// The notice for a list read only in part says how much of it the run starts with; the
// next start reads what the exit saved and says nothing.
TEST_F(ListFiles, TheNoticeForAListReadInPartSaysWhatTheRunStartsWith)
{
    QTemporaryDir data;
    const QString users = data.filePath(QStringLiteral("userlist.dat"));
    const QString groups = data.filePath(QStringLiteral("groups.dat"));
    const QByteArray record = "\r\npeople\r\n1.0\r\nU\r\n\r\n20-06-2008\r\n\r\n";
    writeBytes(users, "version1.2\r\n 3 \r\n10.0.0.1" + record + "10.0.0.2" + record + "10.0.0.3" + record.left(9));
    writeBytes(groups, "version1.1\r\n 2 \r\nA\r\ngroup\r\n 0 \r\nB\r\ngroup\r\n 1e2 \r\n10.0.0.1\r\n");
    for (const int start : {1, 2}) {
        SCOPED_TRACE(start);
        ListsAtStart lists(data.path());
        EXPECT_EQ(lists.contacts.Count(), 3);
        EXPECT_EQ(lists.groups.Count(), 2);
        if (start == 1) {
            ASSERT_EQ(lists.prompts.notices.size(), 1);
            const QString told = lists.prompts.notices.first().text;
            EXPECT_TRUE(told.contains(QStringLiteral("starts with the 3 contacts it could read"))) << qPrintable(told);
            EXPECT_TRUE(told.contains(QStringLiteral("starts with the 2 groups it could read"))) << qPrintable(told);
            EXPECT_TRUE(told.contains(users + QStringLiteral(".damaged"))) << qPrintable(told);
            EXPECT_TRUE(told.contains(groups + QStringLiteral(".damaged"))) << qPrintable(told);
        } else {
            EXPECT_TRUE(lists.prompts.notices.isEmpty()) << "told once";
        }
        EXPECT_TRUE(lists.files.saveUserList(lists.contacts, kToday));
        EXPECT_TRUE(lists.files.saveGroups(lists.groups));
    }
}
