/*
 * Tests the packed-file unpacker. VPF_UnpackBuffer splits a buffer of records, each a name, '?', a
 * decimal size, '?', that many bytes and a zero byte, into files in a target folder.
 * UnpackResourceFiles runs the resource update steps on a data folder and a program folder.
 * RecordingQuestion answers every error question with a fixed yes or no and keeps what was asked,
 * and RecordingProgress keeps the progress calls in order. Each test checks the files written, the
 * questions asked and the returned UnpackOutcome. shouldUnpackResources decides from two version
 * strings and the emotes list whether the update runs.
 */
#include "UnpackTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mdlVarloPackedFile;

namespace {

// One packed record, written the way the format describes it.
QByteArray rec(const QByteArray &name, const QByteArray &data)
{
    // Concatenation keeps '?' and zero bytes in the name or data as given. The unpacker therefore
    // has to rely on the size field, not on separators, to find where the data ends.
    return name + '?' + QByteArray::number(data.size()) + '?' + data + '\0';
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed, so names starting with a dot would show up. Folders made by a test
    // are left out.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class VpfUnpackBuffer : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingQuestion question;
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    UnpackOutcome unpack(const QByteArray &buffer) { return VPF_UnpackBuffer(buffer, folder(), question); }
};

} // namespace

TEST_F(VpfUnpackBuffer, WritesEveryRecordByteForByteWithOrWithoutTrailingZeros)
{
    // The data holds '?', zero bytes and something shaped like a size field, which would derail a
    // reader that searched for separators. The length 12 is passed so the embedded zeros are kept.
    const QByteArray binary("a?b\0c?\0\0?9?", 12);
    const QByteArray records = rec("one.txt", "first") + rec("bin.dat", binary) + rec("empty.gif", "");
    // Buffers ending in no extra zeros, in three or in one are all accepted.
    for (const QByteArray &tail : {QByteArray(), QByteArray(3, '\0'), QByteArray(1, '\0')}) {
        QTemporaryDir target;
        EXPECT_EQ(VPF_UnpackBuffer(records + tail, target.path(), question), UnpackOutcome::Continue);
        EXPECT_EQ(filesIn(target.path()), (QStringList{"bin.dat", "empty.gif", "one.txt"}));
        EXPECT_EQ(readFile(target.filePath("one.txt")), "first");
        EXPECT_EQ(readFile(target.filePath("bin.dat")), binary);
        EXPECT_TRUE(QFile::exists(target.filePath("empty.gif")));
        // A record of size zero still creates an empty file.
        EXPECT_EQ(QFileInfo(target.filePath("empty.gif")).size(), 0);
    }
    EXPECT_TRUE(question.asked.empty());
}

TEST_F(VpfUnpackBuffer, ReplacesAnExistingFileWholeEvenWhenShorter)
{
    // 1000 bytes replaced by 5 must leave a 5-byte file, so the file is truncated, not overwritten
    // in place.
    writeFile(dir.filePath("page.html"), QByteArray(1000, 'x'));
    unpack(rec("page.html", "short"));
    EXPECT_EQ(readFile(dir.filePath("page.html")), "short");
}

TEST_F(VpfUnpackBuffer, SkipsReadOnlyTargetSilentlyAndWritesTheNextRecord)
{
    writeFile(dir.filePath("locked.gif"), "old");
    // locked.gif is read-only and folder.gif is a directory, so neither can be opened for writing.
    // Both are skipped without a question, and next.gif is still written.
    QFile::setPermissions(dir.filePath("locked.gif"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QDir(dir.path()).mkdir(QStringLiteral("folder.gif"));

    EXPECT_EQ(unpack(rec("locked.gif", "new") + rec("folder.gif", "x") + rec("next.gif", "written")),
              UnpackOutcome::Continue);
    EXPECT_EQ(readFile(dir.filePath("locked.gif")), "old");
    EXPECT_EQ(readFile(dir.filePath("next.gif")), "written");
    EXPECT_TRUE(question.asked.empty());
}

TEST_F(VpfUnpackBuffer, SkipsRecordsWhoseNameIsNoPlainFileName)
{
    QTemporaryDir outside;
    // escape is the path from dir to a file in a sibling temporary folder, so it climbs out with
    // .. parts.
    const QByteArray escape = QDir(dir.path()).relativeFilePath(outside.filePath("escaped")).toUtf8();
    // These names are empty, dot names, or carry path separators, a drive prefix, NUL, tab or
    // other control bytes. Each is skipped silently, and the good record after them is still
    // written.
    const QByteArray hostile[] = {
        "",          ".",         "..",
        "../up.txt", "sub/x.txt", "sub\\x.txt",
        "C:x.txt",   escape,      QByteArray("nul\0x", 5),
        "tab\tx",    "bell\x07",  "c1\x81x",
    };
    QByteArray buffer;
    for (const QByteArray &name : hostile)
        buffer += rec(name, "evil");
    buffer += rec("good.txt", "kept");

    EXPECT_EQ(unpack(buffer), UnpackOutcome::Continue);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"good.txt"});
    EXPECT_TRUE(filesIn(outside.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("../up.txt")));
    EXPECT_TRUE(question.asked.empty());
}

TEST_F(VpfUnpackBuffer, MalformedRecordAsksOnceAndEndsTheWalk)
{
    struct Case {
        const char *label;
        QByteArray bad;
    };
    // Each bad record sits between a good one before and one after it. A size that is not plain
    // decimal digits, runs past the buffer or misses the zero terminator counts as bad format.
    // Size 2 over xyz leaves z where the zero should be.
    const Case cases[] = {
        {"negative size", "bad.txt?-1?x\0"},
        {"blank in size", "bad.txt? 1?x\0"},
        {"letters in size", "bad.txt?1a?x\0"},
        {"hex size", "bad.txt?0x1?x\0"},
        {"empty size", "bad.txt??x\0"},
        {"size past the end", "bad.txt?50?short\0"},
        {"huge size", "bad.txt?99999999999999999999?x\0"},
        {"no second separator", "bad.txt?12"},
        {"size that misses the terminator", QByteArray("bad.txt?2?xyz\0", 14)},
    };
    for (const Case &c : cases) {
        for (const bool answer : {true, false}) {
            QTemporaryDir target;
            RecordingQuestion ask;
            ask.answer = answer;
            const QByteArray buffer = rec("before.txt", "1") + c.bad + rec("after.txt", "2");
            const UnpackOutcome outcome = VPF_UnpackBuffer(buffer, target.path(), ask);
            // Either answer ends the walk at the bad record, so after.txt is never written. The
            // answer only chooses between Continue and EndProgram.
            EXPECT_EQ(outcome, answer ? UnpackOutcome::Continue : UnpackOutcome::EndProgram) << c.label;
            EXPECT_EQ(ask.asked, std::vector<int>{ErrorBadFormat}) << c.label;
            EXPECT_EQ(filesIn(target.path()), QStringList{"before.txt"}) << c.label;
        }
    }
}

TEST_F(VpfUnpackBuffer, MissingFolderAsksForEveryRecordUntilTheUserStops)
{
    const QString missing = dir.filePath("missing");
    const QByteArray buffer = rec("a.txt", "1") + rec("b.txt", "2");

    EXPECT_EQ(VPF_UnpackBuffer(buffer, missing, question), UnpackOutcome::Continue);
    // With a yes each time, the missing folder is asked about once per record, and the folder is
    // never created.
    EXPECT_EQ(question.asked, (std::vector<int>{ErrorPathNotFound, ErrorPathNotFound}));

    RecordingQuestion stop;
    stop.answer = false;
    EXPECT_EQ(VPF_UnpackBuffer(buffer, missing, stop), UnpackOutcome::EndProgram);
    // A no to the first question ends the walk at once.
    EXPECT_EQ(stop.asked.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A full disk is asked about once, in its own words, naming the folder; going on
// writes what still fits and skips the rest without asking again. Files that lead to
// /dev/full fail as on a full disk.
TEST_F(VpfUnpackBuffer, FullDiskIsAskedAboutOnceNamingTheFolder)
{
    // Symlinks to /dev/full make writes to a.gif, b.gif and c.gif fail as on a full disk, while
    // fits.gif is an ordinary new file.
    for (const char *full : {"a.gif", "b.gif", "c.gif"})
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dir.filePath(QLatin1String(full))));
    const QByteArray buffer = rec("a.gif", "1") + rec("fits.gif", "2") + rec("b.gif", "3") + rec("c.gif", "4");
    for (const bool answer : {true, false}) {
        RecordingQuestion ask;
        ask.answer = answer;
        // A yes returns DiskFull rather than Continue. A no ends the program before fits.gif is
        // written.
        EXPECT_EQ(VPF_UnpackBuffer(buffer, folder(), ask),
                  answer ? UnpackOutcome::DiskFull : UnpackOutcome::EndProgram);
        EXPECT_EQ(ask.fullDisks, QStringList{folder()});
        EXPECT_TRUE(ask.asked.empty()) << "no general error question";
        EXPECT_EQ(QFile::exists(dir.filePath("fits.gif")), answer);
        // fits.gif is removed so the second pass starts from the same state.
        QFile::remove(dir.filePath("fits.gif"));
    }
    const QString text = diskFullQuestionText(dir.path());
    EXPECT_TRUE(text.startsWith(QStringLiteral("The disk is full: Varlo could not write its files in\n") + dir.path()))
        << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("Do you want to continue without these files?"))) << qPrintable(text);
}

TEST(VpfErrorQuestion, TextNamesTheErrorAndAsksToContinue)
{
    // Title and message are compared exactly, CRLF line breaks included.
    EXPECT_EQ(errorQuestionTitle(), QStringLiteral("VPF_UnpackBuffer - Error occured"));
    EXPECT_EQ(errorQuestionText(76, QStringLiteral("Path not found")),
              QStringLiteral("Error Occured!\r\n76: Path not found\r\n\r\nDo you want to continue?"));
}

namespace {

class UnpackResources : public ::testing::Test
{
protected:
    QTemporaryDir data;
    QTemporaryDir program;
    RecordingProgress progress;
    RecordingQuestion question;

    // Both folders are passed with a trailing slash.
    UnpackOutcome run() { return UnpackResourceFiles(data.path() + '/', program.path() + '/', progress, question); }
};

} // namespace

TEST_F(UnpackResources, StepsReportProgressInOrderAndReachTheMaximumAfterTheSystemFiles)
{
    ASSERT_EQ(run(), UnpackOutcome::Continue);
    // The maximum is 9 and exactly 9 steps follow: five during the window designs and one after
    // each later label. The removal of old images reports on its own images counter.
    const QStringList expected = {
        "max 9", "Updating Message Window Designs...",
        "step",  "step",
        "step",  "step",
        "step",  "Updating User Images to .GIF...",
        "step",  "Updating Sounds...",
        "step",  "Updating Emotes...",
        "step",  "Updating System Files...",
        "step",  "Removing old User Images...",
    };
    EXPECT_EQ(progress.events, expected);
    EXPECT_TRUE(question.asked.empty());
}

TEST_F(UnpackResources, RemovesOldIconsThatHaveAGifTwinAndKeepsTheRest)
{
    // An icon goes only when a GIF with the same base name exists, compared without regard to
    // case. bar.ico has no twin and stays.
    const QDir images(data.filePath("Images"));
    ASSERT_TRUE(images.mkpath(QStringLiteral(".")));
    writeFile(images.filePath("foo.ico"), "icon");
    writeFile(images.filePath("foo.gif"), "gif");
    writeFile(images.filePath("Mixed.Case.ICO"), "icon");
    writeFile(images.filePath("mixed.case.GIF"), "gif");
    writeFile(images.filePath("bar.ico"), "icon");

    ASSERT_EQ(run(), UnpackOutcome::Continue);
    EXPECT_FALSE(images.exists(QStringLiteral("foo.ico")));
    EXPECT_FALSE(images.exists(QStringLiteral("Mixed.Case.ICO")));
    EXPECT_TRUE(images.exists(QStringLiteral("bar.ico")));
    EXPECT_TRUE(images.exists(QStringLiteral("foo.gif")));
    const QStringList tail = progress.events.mid(progress.events.indexOf("Removing old User Images..."));
    // The removal phase sets its own maximum to the 3 icons found and ticks once per icon, removed
    // or not.
    EXPECT_EQ(tail, (QStringList{"Removing old User Images...", "images max 3", "image", "image", "image"}));
}

TEST_F(UnpackResources, ReusesAnExistingDataSubFolderWrittenInOtherLetterCase)
{
    // An existing lowercase images folder is used instead of creating Images, and the unpacked
    // people.gif lands in it.
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("images")));
    ASSERT_EQ(run(), UnpackOutcome::Continue);
    EXPECT_FALSE(QDir(data.path()).entryList(QDir::Dirs).contains(QStringLiteral("Images")));
    EXPECT_TRUE(QFile::exists(data.filePath("images/people.gif")));
}

TEST_F(UnpackResources, MissingDataFolderAsksAndIsNeverCreatedHere)
{
    const QString missing = data.filePath("gone");
    // A no to the path question ends the run before any step.
    question.answer = false;
    EXPECT_EQ(UnpackResourceFiles(missing, program.path(), progress, question), UnpackOutcome::EndProgram);
    EXPECT_EQ(question.asked, std::vector<int>{ErrorPathNotFound});
    EXPECT_EQ(progress.steps, 0);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(ShouldUnpackResources, UnpacksOnNewVersionOrMissingEmoticonList)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("Emotes")));
    // Even when the versions match, a missing Emotes/emotes.ini forces an unpack.
    EXPECT_TRUE(shouldUnpackResources(QStringLiteral("1.0.1032"), QStringLiteral("1.0.1032"), data.path()))
        << "emotes.ini is missing";
    writeFile(data.filePath("Emotes/emotes.ini"), "smile.gif=:)\r\n");

    struct Case {
        const char *stored;
        bool expected;
    };
    // Once the list exists, only an exact version match skips the unpack. An empty stored version,
    // an older one, and 1.0.10320, which shares 1.0.1032 as a prefix, all unpack.
    for (const Case &c : {Case{"1.0.1032", false}, Case{"", true}, Case{"1.0.1031", true}, Case{"1.0.10320", true}})
        EXPECT_EQ(shouldUnpackResources(QString::fromLatin1(c.stored), QStringLiteral("1.0.1032"), data.path()),
                  c.expected)
            << c.stored;
}
