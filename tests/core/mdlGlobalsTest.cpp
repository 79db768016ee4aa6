/*
 * Tests helpers in mdlGlobals: splitting backslash-separated paths into name, folder and extension
 * parts, zero padding, splitting a colour number into red, green and blue, and formatting file
 * sizes with the default locale's number format. It also tests FileExists, which accepts plain
 * files, folders that hold a visible plain file, and wildcard patterns. ScopedLocale changes the
 * process-wide default locale for one test and restores it when destroyed, and touch creates the
 * one-byte files the FileExists cases look for.
 */
#include "mdlGlobals.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mdlGlobals;

namespace {

void touch(const QString &path)
{
    QFile file(path);
    // An ASSERT in a void helper returns only from the helper, so the calling test carries on even
    // when a file could not be made.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// Sets the default locale for one test and puts the old one back.
class ScopedLocale
{
public:
    // m_old is constructed before the body runs, so it captures the previous default locale before
    // setDefault replaces it.
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

} // namespace

TEST(mdlGlobals, WireNameParts)
{
    struct Case {
        const char *path;
        const char *fileName;
        const char *filePath;
        const char *withoutExtension;
        const char *withBackslash;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", "b.txt", "C:\\a", "C:\\a\\b", "C:\\a\\b.txt\\"},
        {"", "", "", "", "\\"},
        {"name", "name", "", "", "name\\"},
        {"Images\\people.gif", "people.gif", "Images", "Images\\people", "Images\\people.gif\\"},
        {"a.b\\c", "c", "a.b", "a", "a.b\\c\\"},
        {"Incoming\\", "", "Incoming", "", "Incoming\\"},
        {"\\", "", "", "", "\\"},
        {"archive.tar.gz", "archive.tar.gz", "", "archive.tar", "archive.tar.gz\\"},
    };
    // The cut for an extension falls at the last dot anywhere in the path, so "a.b\c" gives "a"
    // and a name with no dot gives an empty string. AddBackslash adds one only when the path does
    // not already end in a backslash.
    for (const Case &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(GetFileName(path), QLatin1String(c.fileName)) << c.path;
        EXPECT_EQ(GetFilePath(path), QLatin1String(c.filePath)) << c.path;
        EXPECT_EQ(RemoveFileExtension(path), QLatin1String(c.withoutExtension)) << c.path;
        EXPECT_EQ(AddBackslash(path), QLatin1String(c.withBackslash)) << c.path;
    }
}

TEST(mdlGlobals, PadWithZeros)
{
    EXPECT_EQ(PadWithZeros(QStringLiteral("7"), 3), QStringLiteral("007"));
    EXPECT_EQ(PadWithZeros(QStringLiteral("1234"), 3), QStringLiteral("1234"));
    EXPECT_EQ(PadWithZeros(QStringLiteral("123"), 3), QStringLiteral("123"));
    // Empty text becomes all zeros, and a width of 0 or below leaves the text as it is.
    EXPECT_EQ(PadWithZeros(QString(), 2), QStringLiteral("00"));
    EXPECT_EQ(PadWithZeros(QStringLiteral("5"), 0), QStringLiteral("5"));
    EXPECT_EQ(PadWithZeros(QStringLiteral("5"), -4), QStringLiteral("5"));
}

TEST(mdlGlobals, LongToRGBTruncatesTowardZero)
{
    struct Case {
        qint32 colour;
        qint16 red, green, blue;
    };
    const Case cases[] = {
        {0x123456, 0x56, 0x34, 0x12},
        {0, 0, 0, 0},
        {16777215, 255, 255, 255},
        {0x7FFFFFFF, 255, 255, 255}, // the top byte is not a colour part
        {-1, -1, 0, 0},
        {-70000, -112, -17, -1},
    };
    // The expected parts follow truncating division: red = c % 256, green = (c / 256) % 256 and
    // blue = (c / 65536) % 256. For -70000 that gives -112, then -273 % 256 = -17, then -1.
    for (const Case &c : cases) {
        // Starting each part at 99 shows that every output is written, even when it becomes 0.
        qint16 r = 99, g = 99, b = 99;
        EXPECT_TRUE(LongToRGB(c.colour, r, g, b));
        EXPECT_EQ(r, c.red) << c.colour;
        EXPECT_EQ(g, c.green) << c.colour;
        EXPECT_EQ(b, c.blue) << c.colour;
    }
}

TEST(mdlGlobals, FormatFileSize)
{
    const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        qint64 size;
        const char *text;
    };
    const Case cases[] = {
        {0, "0 B"},
        {-5, "-5 B"},
        {1024, "1024 B"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1,024.00 KB"},
        {1048577, "1.00 MB"},
        {1073741824, "1,024.00 MB"},
        {2147483647, "2.00 GB"},
        {4294967297LL, "4.00 GB"}, // past 32 bits
        {5368709120LL, "5.00 GB"},
        {3298534883328LL, "3,072.00 GB"}, // GB is the largest unit
    };
    // Up to 1024, a size stays in bytes. Past that, it is divided by 1024 per unit and shown with
    // two decimals, so 1536 gives 1.50 KB and 1048576 gives 1,024.00 KB, since MB starts only
    // above 1024 KB.
    for (const Case &c : cases)
        EXPECT_EQ(FormatFileSize(c.size), QLatin1String(c.text)) << c.size;
}

TEST(mdlGlobals, FormatFileSizeFollowsTheUserNumberFormat)
{
    const ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    // German swaps the separators, with "." grouping thousands and "," marking decimals, while a
    // plain byte count has no grouping.
    EXPECT_EQ(FormatFileSize(1048576), QStringLiteral("1.024,00 KB"));
    EXPECT_EQ(FormatFileSize(1536), QStringLiteral("1,50 KB"));
    EXPECT_EQ(FormatFileSize(1000), QStringLiteral("1000 B"));
}

TEST(mdlGlobals, FileExistsFindsNormalFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + u'/';
    touch(root + QStringLiteral("a.txt"));
    touch(root + QStringLiteral(".hidden"));
    touch(root + QStringLiteral("x[1].txt"));
    QDir(root).mkpath(QStringLiteral("pictures"));
    touch(root + QStringLiteral("pictures/smile.gif"));
    QDir(root).mkpath(QStringLiteral("empty"));
    QDir(root).mkpath(QStringLiteral("onlyhidden"));
    touch(root + QStringLiteral("onlyhidden/.secret"));
    QDir(root).mkpath(QStringLiteral("onlyfolders/sub"));
    QDir(root).mkpath(QStringLiteral("special"));
    // A named pipe is a file-system entry that is not a regular file, so FileExists must reject it
    // and not count it for its folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("special/pipe")).constData(), 0600), 0);
    // A symbolic link to a.txt, which counts as the normal file it points to.
    QFile::link(root + QStringLiteral("a.txt"), root + QStringLiteral("link.txt"));

    struct Case {
        const char *relative;
        bool exists;
    };
    const Case cases[] = {
        {"a.txt", true},         {"A.TXT", false},                            // names on disk keep their case
        {"link.txt", true},                                                   // a link to a normal file
        {"missing.txt", false},  {".hidden", false},     {"pictures", false}, // a folder is no file
        {"pictures/", true},                                                  // a folder holding a file
        {"empty/", false},       {"onlyhidden/", false}, {"onlyfolders/", false},  {"missing/", false},
        {"special/pipe", false}, {"special/", false},    {"*.txt", true},          {"?.txt", true},
        {"??.txt", false},       {"*.gif", false},       {"pictures/*.gif", true}, {"pictures/s?ile.*", true},
        {"onlyhidden/*", false}, // a wildcard does not reveal hidden files
        {"x[1]*", true},         // brackets are ordinary characters
        {"x[0-9]*", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileExists(root + QLatin1String(c.relative)), c.exists) << c.relative;
    // An empty path counts as missing.
    EXPECT_FALSE(FileExists(QString()));
}
