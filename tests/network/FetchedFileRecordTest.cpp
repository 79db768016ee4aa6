// The record a folder keeps of the files fetched into it: read back as written, the
// latest line of a name standing for it, and nothing taken from a line or a record
// that is not as the program writes it.

#include "FetchedFileRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Line = FetchedFileRecord::Line;

const Line kParty{QStringLiteral("party.gif"), QStringLiteral("10.0.0.2"), 2048, 1765843200123456789, 131077, 4, true};
const Line kPortrait{QStringLiteral("Porträt.gif"), QStringLiteral("192.168.1.20"), 204800, -5, 9, 7, false};
// Lines read at most.
constexpr qsizetype kBound = 20;

TEST(FetchedFileRecord, WhatIsWrittenIsReadBack)
{
    QTemporaryDir folder;
    const FetchedFileRecord record(folder.path());
    EXPECT_TRUE(record.read(kBound).lines.isEmpty()) << "no record yet";
    ASSERT_TRUE(record.append(kParty));
    ASSERT_TRUE(record.append(kPortrait));
    Line usedAgain = kParty;
    usedAgain.lastUse = 12;
    ASSERT_TRUE(record.append(usedAgain));
    EXPECT_EQ(record.read(kBound).lines, (QList<Line>{usedAgain, kPortrait}));
    EXPECT_EQ(QFileInfo(record.path()).fileName(), QStringLiteral(".fetched"));
    EXPECT_EQ(QFileInfo(record.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    ASSERT_TRUE(record.rewrite({kPortrait}));
    EXPECT_EQ(record.read(kBound).lines, QList<Line>{kPortrait});
    EXPECT_FALSE(FetchedFileRecord().append(kParty)) << "a record of no folder";
}

TEST(FetchedFileRecord, LinesNotAsWrittenAreLeftOut)
{
    const QByteArray good = FetchedFileRecord::lineText(kParty);
    const struct {
        const char *what;
        QByteArray text;
        QList<Line> read;
    } cases[] = {
        {"as written", "varlo fetched files 1\n" + good, {kParty}},
        {"no version line", good, {}},
        {"another version", "varlo fetched files 2\n" + good, {}},
        {"a name that is no plain name", "varlo fetched files 1\n../x.gif\t10.0.0.2\t1\t1\t1\t1\t1\n" + good, {kParty}},
        {"an empty name", "varlo fetched files 1\n\t10.0.0.2\t1\t1\t1\t1\t1\n", {}},
        {"a name that is no UTF-8", "varlo fetched files 1\nparty\xe7.gif\t10.0.0.2\t1\t1\t1\t1\t1\n", {}},
        {"a name longer than a file's",
         "varlo fetched files 1\n" + QByteArray(252, 'n') + ".gif\t10.0.0.2\t1\t1\t1\t1\t1\n",
         {}},
        {"an address that is none", "varlo fetched files 1\na.gif\tname\t1\t1\t1\t1\t1\n", {}},
        {"a negative size", "varlo fetched files 1\na.gif\t10.0.0.2\t-1\t1\t1\t1\n", {}},
        {"a number that is none", "varlo fetched files 1\na.gif\t10.0.0.2\t1\tx\t1\t1\n", {}},
        {"a number with a sign", "varlo fetched files 1\na.gif\t10.0.0.2\t+1\t1\t1\t1\t1\n", {}},
        {"a sender's share that is none", "varlo fetched files 1\na.gif\t10.0.0.2\t1\t1\t1\t1\tyes\n", {}},
        {"a field missing", "varlo fetched files 1\na.gif\t10.0.0.2\t1\t1\t1\n", {}},
        {"a field too many", "varlo fetched files 1\na.gif\t10.0.0.2\t1\t1\t1\t1\t1\t1\n", {}},
        {"a line cut short at the end", "varlo fetched files 1\n" + good + good.left(12), {kParty}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FetchedFileRecord::parse(c.text, kBound).lines, c.read) << c.what;
}

// A line is appended whole at the end: after a last line that a kill cut short, it
// still starts a line of its own, so neither it nor a complete line before the cut is
// lost.
TEST(FetchedFileRecord, AnAppendedLineStartsALineOfItsOwn)
{
    const QByteArray version = "varlo fetched files 1\n";
    const QByteArray party = FetchedFileRecord::lineText(kParty);
    Line third = kParty;
    third.name = QStringLiteral("third.gif");
    const struct {
        const char *what;
        QByteArray before;
        QList<Line> read;
    } cases[] = {
        {"whole lines", version + party, {kParty, third}},
        {"a last line without its line end", version + party.chopped(1), {kParty, third}},
        {"a last line cut inside", version + party + FetchedFileRecord::lineText(kPortrait).left(12), {kParty, third}},
        {"a version line without its line end", version.chopped(1), {third}},
    };
    for (const auto &c : cases) {
        QTemporaryDir folder;
        const FetchedFileRecord record(folder.path());
        QFile file(record.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.before) == c.before.size());
        file.close();
        ASSERT_TRUE(record.append(third)) << c.what;
        EXPECT_EQ(record.read(kBound).lines, c.read) << c.what;
    }
}

// Reading takes at most a bounded number of lines, and the bytes that many lines may
// take, from the front: a record far larger than the room it describes gives only what
// is within the bound and says that it is damaged. So is one with lines that are not as
// written; the lines counted are those read, a last one cut short included.
TEST(FetchedFileRecord, ARecordIsReadWithinABound)
{
    const QByteArray version = "varlo fetched files 1\n";
    const QByteArray party = FetchedFileRecord::lineText(kParty);
    const QByteArray portrait = FetchedFileRecord::lineText(kPortrait);
    // Longer with its line end than a line may be.
    const QByteArray overlong = QByteArray(FetchedFileRecord::kMaxLineBytes, 'x') + '\n';
    const struct {
        const char *what;
        QByteArray text;
        QList<Line> read;
        qsizetype lines;
        bool damaged;
    } cases[] = {
        {"within the bound", version + party + portrait, {kParty, kPortrait}, 2, false},
        {"as many lines as the bound",
         version + party.repeated(kBound - 1) + portrait,
         {kParty, kPortrait},
         kBound,
         false},
        {"a line beyond it", version + party.repeated(kBound) + portrait, {kParty}, kBound, true},
        {"a large record", version + party.repeated(100000) + portrait, {kParty}, kBound, true},
        {"a line longer than any written", version + overlong + portrait, {kPortrait}, 2, true},
        {"one long line beyond the bytes of the bound",
         version + QByteArray((kBound + 1) * FetchedFileRecord::kMaxLineBytes, 'x') + '\n' + portrait,
         {},
         1,
         true},
        {"a line not as written", version + "x\n" + portrait, {kPortrait}, 2, true},
        {"a last line cut short", version + party + portrait.left(12), {kParty}, 2, true},
        {"another version", "varlo fetched files 2\n" + party, {}, 0, true},
        {"empty", "", {}, 0, false},
    };
    for (const auto &c : cases) {
        const FetchedFileRecord::Contents read = FetchedFileRecord::parse(c.text, kBound);
        EXPECT_EQ(read.lines, c.read) << c.what;
        EXPECT_EQ(read.lineCount, c.lines) << c.what;
        EXPECT_EQ(read.damaged, c.damaged) << c.what;
        QTemporaryDir folder;
        const FetchedFileRecord record(folder.path());
        QFile file(record.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.text) == c.text.size());
        file.close();
        EXPECT_EQ(record.read(kBound), read) << c.what;
    }
}

} // namespace
