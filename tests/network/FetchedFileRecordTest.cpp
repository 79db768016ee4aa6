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

TEST(FetchedFileRecord, WhatIsWrittenIsReadBack)
{
    QTemporaryDir folder;
    const FetchedFileRecord record(folder.path());
    EXPECT_TRUE(record.read().isEmpty()) << "no record yet";
    ASSERT_TRUE(record.append(kParty));
    ASSERT_TRUE(record.append(kPortrait));
    Line usedAgain = kParty;
    usedAgain.lastUse = 12;
    ASSERT_TRUE(record.append(usedAgain));
    EXPECT_EQ(record.read(), (QList<Line>{usedAgain, kPortrait}));
    EXPECT_EQ(QFileInfo(record.path()).fileName(), QStringLiteral(".fetched"));
    EXPECT_EQ(QFileInfo(record.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    ASSERT_TRUE(record.rewrite({kPortrait}));
    EXPECT_EQ(record.read(), QList<Line>{kPortrait});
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
        EXPECT_EQ(FetchedFileRecord::parse(c.text), c.read) << c.what;
}

} // namespace
