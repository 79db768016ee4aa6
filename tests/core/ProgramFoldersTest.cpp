/*
 * Checks where the program keeps its folders inside a ScopedXdgHome. The personal path is the XDG
 * data folder plus a fixed two-level subfolder ending in a separator, and it is computed anew for
 * each home. Missing private folders are created with owner-only access. Backslash-separated wire
 * paths are turned into native paths below a base folder, matching existing folders without regard
 * to case and refusing anything that would step outside.
 */
#include "ProgramFolders.h"
#include "ScopedXdgHome.h"
#include "mdlSpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ScopedXdgHome;

TEST(ProgramFolders, FollowTheXdgFolders)
{
    ScopedXdgHome home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.path(QStringLiteral("data"));
    EXPECT_EQ(mdlSpecialFolders::GetSpecialFolder(mdlSpecialFolders::kAppDataFolderId), data);
    EXPECT_FALSE(mdlSpecialFolders::GetSpecialFolder(mdlSpecialFolders::kPersonalFolderId).isEmpty());
    EXPECT_FALSE(mdlSpecialFolders::GetSpecialFolder(mdlSpecialFolders::kPersonalFolderId).endsWith(u'/'));
    // An id outside the known ones gives an empty string.
    EXPECT_EQ(mdlSpecialFolders::GetSpecialFolder(3), QString());
    EXPECT_EQ(defaultPersonalPath(), data + QStringLiteral("/Orvane/Varlo/"));
    EXPECT_EQ(PersonalPath(), defaultPersonalPath());
}

TEST(ProgramFolders, DefaultsEndWithTheSeparatorAndFollowEachHome)
{
    QString first;
    {
        ScopedXdgHome home;
        const ProgramFolders folders = ProgramFolders::defaults();
        EXPECT_EQ(folders.personal, home.path(QStringLiteral("data")) + QStringLiteral("/Orvane/Varlo/"));
        EXPECT_TRUE(folders.app.endsWith(u'/'));
        EXPECT_EQ(folders.app, defaultAppPath());
        first = PersonalPath();
    }
    ScopedXdgHome other;
    EXPECT_EQ(PersonalPath(), other.path(QStringLiteral("data")) + QStringLiteral("/Orvane/Varlo/"));
    // PersonalPath follows the current home instead of keeping the first one it returned.
    EXPECT_NE(PersonalPath(), first) << "nothing of the earlier home is kept";
}

TEST(ProgramFolders, PrivateFoldersAreForTheUserOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Orvane/Varlo"));
    // The parent subfolder is created too, and a trailing separator is accepted; the mode checked
    // is that of the final folder.
    ASSERT_TRUE(createPrivateFolder(folder + u'/'));
    EXPECT_EQ(testsupport::unixMode(folder), 0700);

    // An existing folder is left as it is.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(
        shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(createPrivateFolder(shared));
    // 0705 is owner read, write and execute plus read and execute for others; createPrivateFolder
    // reports success but leaves it unchanged.
    EXPECT_EQ(testsupport::unixMode(shared), 0705);
    EXPECT_FALSE(createPrivateFolder(QString()));
}

TEST(ProgramFolders, WireNamesResolveFoldersWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + u'/';
    QDir(base).mkpath(QStringLiteral("Images"));
    QDir(base).mkpath(QStringLiteral("Sent files"));
    QDir(base).mkpath(QStringLiteral("MessageWindow/Aqua Lines"));
    QFile(base + QStringLiteral("Images/foo.gif")).open(QIODevice::WriteOnly);

    struct Case {
        const char *wire;
        const char *native; // relative to base; nullptr = refused
    };
    // An existing folder is matched whatever its case, even as the last part, while a file name
    // keeps the given case. Missing folders keep the given name, and an empty wire path gives the
    // base. Dot parts, a leading or doubled backslash, a drive colon, a forward slash and control
    // characters all give an empty string.
    const Case cases[] = {
        {"Images\\foo.gif", "Images/foo.gif"},
        {"images\\foo.gif", "Images/foo.gif"},
        {"IMAGES\\FOO.GIF", "Images/FOO.GIF"}, // a file name keeps its case
        {"images\\", "Images/"},
        {"images", "Images"},
        {"sent FILES\\report.doc", "Sent files/report.doc"},
        {"messagewindow\\aqua lines\\header.html", "MessageWindow/Aqua Lines/header.html"},
        {"Incoming\\", "Incoming/"}, // a folder not made yet keeps the given name
        {"New\\x", "New/x"},
        {"", ""},
        {"..", nullptr},
        {"Images\\..\\..\\etc", nullptr},
        {"Images\\.", nullptr},
        {"\\Images", nullptr},
        {"Images\\\\foo", nullptr},
        {"C:\\x", nullptr},
        {"Images\\a/b", nullptr},
        {"Images\\a\nb", nullptr},
    };
    for (const Case &c : cases) {
        const QString expected = c.native ? base + QString::fromUtf8(c.native) : QString();
        EXPECT_EQ(nativePathFromWire(base, QString::fromUtf8(c.wire)), expected) << c.wire;
    }
    // A base without the trailing separator gives the same.
    EXPECT_EQ(nativePathFromWire(dir.path(), QStringLiteral("images\\foo.gif")),
              base + QStringLiteral("Images/foo.gif"));
}

TEST(ProgramFolders, DataAndProgramFolderPaths)
{
    ScopedXdgHome home;
    // "emotes" resolves to "Emotes" only because the folder exists by then; a missing folder would
    // keep the lowercase name.
    ASSERT_TRUE(createPrivateFolder(PersonalPath() + QStringLiteral("Emotes")));
    EXPECT_EQ(dataFolderPath(QStringLiteral("emotes\\emotes.ini")),
              PersonalPath() + QStringLiteral("Emotes/emotes.ini"));
    EXPECT_EQ(nativePathFromWire(home.programFolder(), QStringLiteral("VarloIdleCheck.dll")),
              home.programFolder() + QStringLiteral("VarloIdleCheck.dll"));
}
