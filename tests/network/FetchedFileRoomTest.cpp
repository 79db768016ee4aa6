// The room files fetched from peers may take: one file's size, and the count and bytes
// per sender and in total, held from the moment a fetch knows its size.

#include "FetchedFileRoom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

const QString kA = QStringLiteral("10.0.0.2");
const QString kB = QStringLiteral("10.0.0.3");

// One file of 100 bytes at most; 3 files or 200 bytes from one sender; 4 files or 300
// bytes in all, all of which senders new to the user may take.
constexpr FetchedFileRoom::Limits kLimits{100, 3, 200, 4, 300, 4, 300};

TEST(FetchedFileRoom, FetchesTakeRoomPerSenderAndInTotal)
{
    struct Step {
        const char *what;
        std::function<bool(FetchedFileRoom &)> act; // what it returns
        bool expected;
        int files; // in total afterwards
        qint64 bytes;
    };
    const Step steps[] = {
        {"too large for one file", [](FetchedFileRoom &r) { return r.reserve(kA, "big.gif", 101); }, false, 0, 0},
        {"a negative size", [](FetchedFileRoom &r) { return r.reserve(kA, "odd.gif", -1); }, false, 0, 0},
        {"one", [](FetchedFileRoom &r) { return r.reserve(kA, "one.gif", 100); }, true, 1, 100},
        {"held again, smaller", [](FetchedFileRoom &r) { return r.reserve(kA, "one.gif", 60); }, true, 1, 60},
        {"two", [](FetchedFileRoom &r) { return r.reserve(kA, "two.gif", 100); }, true, 2, 160},
        {"beyond the sender's bytes", [](FetchedFileRoom &r) { return r.reserve(kA, "three.gif", 41); }, false, 2, 160},
        {"within them", [](FetchedFileRoom &r) { return r.reserve(kA, "three.gif", 40); }, true, 3, 200},
        {"beyond the sender's count", [](FetchedFileRoom &r) { return r.mayFetch(kA); }, false, 3, 200},
        {"another sender", [](FetchedFileRoom &r) { return r.reserve(kB, "four.gif", 100); }, true, 4, 300},
        {"beyond the total", [](FetchedFileRoom &r) { return r.mayFetch(kB); }, false, 4, 300},
        {"a failed fetch frees its room",
         [](FetchedFileRoom &r) {
             r.release(kA, "two.gif");
             return r.mayFetch(kA) && r.mayFetch(kB);
         },
         true, 3, 200},
        {"stored: the room held becomes the file's",
         [](FetchedFileRoom &r) {
             r.stored(kA, "one.gif", 60);
             return r.mayFetch(kB);
         },
         true, 3, 200},
        {"stored again under its name counts once",
         [](FetchedFileRoom &r) {
             r.stored(kA, "one.gif", 70);
             return true;
         },
         true, 3, 210},
        {"a removed file frees its room and its sender's",
         [](FetchedFileRoom &r) {
             r.removed("one.gif");
             return r.reserve(kA, "five.gif", 100);
         },
         true, 3, 240},
        {"releasing what is not held changes nothing",
         [](FetchedFileRoom &r) {
             r.release(kB, "five.gif");
             r.removed("never.gif");
             return true;
         },
         true, 3, 240},
        {"a name in other letter case is a file of its own",
         [](FetchedFileRoom &r) {
             r.stored(kA, "Five.gif", 10);
             return r.mayFetch(kA);
         },
         false, 4, 250},
        {"and is freed only by its own name",
         [](FetchedFileRoom &r) {
             r.removed("five.gif");
             r.removed("FIVE.gif");
             r.release(kA, "FIVE.gif");
             return r.mayFetch(kA);
         },
         false, 4, 250},
        {"freed by its own name",
         [](FetchedFileRoom &r) {
             r.removed("Five.gif");
             return r.mayFetch(kA);
         },
         true, 3, 240},
    };
    FetchedFileRoom room(kLimits);
    for (const Step &step : steps) {
        EXPECT_EQ(step.act(room), step.expected) << step.what;
        EXPECT_EQ(room.totalFiles(), step.files) << step.what;
        EXPECT_EQ(room.totalBytes(), step.bytes) << step.what;
    }
}

// Writes a file of size bytes, each of them fill.
void writeFile(const QTemporaryDir &folder, const QString &name, qint64 size, char fill = 'x')
{
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, fill));
}

// A file fetched from peer: held, written, stored.
void fetch(FetchedFileRoom &room, const QTemporaryDir &folder, const QString &peer, const QString &name, qint64 size)
{
    ASSERT_TRUE(room.reserve(peer, name, size)) << name.toStdString();
    writeFile(folder, name, size);
    room.stored(peer, name, size);
}

const auto kNoneNotFetched = [](const QString &) { return false; };

// What earlier runs fetched is known from the record the folder keeps of it: it counts
// against the total (not against a sender of this run) while it is there as it was
// stored, and goes in the order of its last use. A file the record does not name
// (shipped, placed by the user) never counts nor goes, and neither does one the owner
// no longer takes for fetched (the user chose it meanwhile).
TEST(FetchedFileRoom, WhatEarlierRunsFetchedIsKnownFromTheRecord)
{
    QTemporaryDir folder;
    constexpr FetchedFileRoom::Limits limits{300, 10, 1000, 6, 300, 6, 300};
    {
        FetchedFileRoom earlier(limits);
        earlier.open(folder.path(), kNoneNotFetched);
        for (const char *name : {"used.gif", "older.gif", "chosen.gif", "gone.gif", "changed.gif"})
            fetch(earlier, folder, kA, QLatin1String(name), 50);
        earlier.used(QStringLiteral("used.gif"));
    } // its record is written as it ends
    writeFile(folder, QStringLiteral("placed.gif"), 100);
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("gone.gif"))));
    writeFile(folder, QStringLiteral("changed.gif"), 60, 'y');

    FetchedFileRoom room(limits);
    room.open(folder.path(), [](const QString &name) { return name == QLatin1String("chosen.gif"); });
    EXPECT_TRUE(room.isOpen());
    EXPECT_EQ(room.totalFiles(), 2);
    EXPECT_EQ(room.totalBytes(), 100);
    // Opened once a run.
    room.open(folder.path(), kNoneNotFetched);
    EXPECT_EQ(room.totalFiles(), 2);

    // Room for 250 more: the one used least recently goes.
    EXPECT_TRUE(room.reserve(kA, QStringLiteral("new.gif"), 250));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("older.gif"))));
    for (const char *name : {"used.gif", "chosen.gif", "changed.gif", "placed.gif"})
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QLatin1String(name)))) << name;
    EXPECT_EQ(room.totalBytes(), 300);
    EXPECT_FALSE(room.reserve(kB, QStringLiteral("more.gif"), 51))
        << "only what was fetched goes, and not enough of it";
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("used.gif")))) << "nothing goes for nothing";
    // The record is hidden: no list of pictures shows it.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.gif")}, QDir::Files).size(), 4);
}

// Senders new to the user (a flood from many addresses) share a part of the room, files
// of earlier runs from such senders included; the rest stays for the senders the user
// already had. A new sender makes room only by dropping what new senders fetched. A
// file counts by its sender's standing now: one fetched from a sender the user acts on
// later leaves the share.
TEST(FetchedFileRoom, SendersNewToTheUserLeaveRoomForThoseItHad)
{
    QTemporaryDir folder;
    // 6 files or 600 bytes in all, 3 files or 250 bytes of them for new senders.
    constexpr FetchedFileRoom::Limits limits{100, 3, 200, 6, 600, 3, 250};
    {
        FetchedFileRoom earlier(limits);
        earlier.open(folder.path(), kNoneNotFetched);
        fetch(earlier, folder, QStringLiteral("10.9.0.8"), QStringLiteral("earlier.gif"), 50);
    }

    FetchedFileRoom room(limits);
    QSet<QString> had{kA};
    room.setAlreadyHad([&had](const QString &peer) { return had.contains(peer); });
    room.open(folder.path(), kNoneNotFetched);

    const QString flood[] = {QStringLiteral("10.9.0.1"), QStringLiteral("10.9.0.2"), QStringLiteral("10.9.0.3")};
    EXPECT_TRUE(room.reserve(flood[0], "f1.gif", 100));
    EXPECT_TRUE(room.reserve(flood[1], "f2.gif", 100));
    EXPECT_FALSE(room.reserve(flood[2], "f3.gif", 100)) << "50 + 200 of the new senders' 250 taken, 200 of it held";
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("earlier.gif")))) << "dropped for nothing";
    EXPECT_TRUE(room.mayFetch(flood[2])) << "a small file fits once the earlier one goes";
    EXPECT_TRUE(room.reserve(kA, "a1.gif", 100)) << "a sender of before keeps its room";
    EXPECT_TRUE(room.reserve(kA, "a2.gif", 100));

    // Written to while its fetch was under way: its file is no longer in the share.
    had.insert(flood[1]);
    room.stored(flood[1], "f2.gif", 100);
    room.release(flood[0], "f1.gif");
    EXPECT_TRUE(room.reserve(flood[2], "f3.gif", 100)) << "f1 failed and f2 left the share";
    EXPECT_TRUE(room.reserve(flood[0], "f4.gif", 100)) << "the share holds earlier, f3 and f4";
    room.removed("f2.gif");
    EXPECT_EQ(room.totalFiles(), 5);
    EXPECT_EQ(room.totalBytes(), 450);
    EXPECT_TRUE(room.reserve(QStringLiteral("10.9.0.9"), "f5.gif", 50)) << "the earlier file goes";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("earlier.gif"))));
    EXPECT_FALSE(room.mayFetch(QStringLiteral("10.9.0.10"))) << "what is held never goes";
}

// A file counts by its sender's standing now, asked each time room is made and the
// shares are counted, whatever it was when the file was fetched and whatever the record
// of an earlier run says of it: once the user acts on a sender, what was fetched from it
// before leaves the share of the senders new to the user and never gives way to their
// files; a file recorded as a sender of before's counts as a new sender's while the user
// does not have that sender.
TEST(FetchedFileRoom, AFileCountsByItsSendersStandingNow)
{
    QTemporaryDir folder;
    // 6 files or 600 bytes in all, 3 files or 300 bytes of them for new senders.
    constexpr FetchedFileRoom::Limits limits{100, 3, 300, 6, 600, 3, 300};
    const QString bob = QStringLiteral("10.0.0.5");
    const QString carol = QStringLiteral("10.0.0.6");
    const QString dave = QStringLiteral("10.0.0.7");
    {
        FetchedFileRoom earlier(limits);
        earlier.setAlreadyHad([&dave](const QString &peer) { return peer == dave; });
        earlier.open(folder.path(), kNoneNotFetched);
        fetch(earlier, folder, carol, QStringLiteral("carol.gif"), 100);
        fetch(earlier, folder, dave, QStringLiteral("dave.gif"), 100);
    }
    FetchedFileRoom room(limits);
    QSet<QString> had;
    room.setAlreadyHad([&had](const QString &peer) { return had.contains(peer); });
    room.open(folder.path(), kNoneNotFetched);
    fetch(room, folder, bob, QStringLiteral("bob.gif"), 100);
    const auto stranger = [](int i) { return QStringLiteral("10.9.0.%1").arg(i); };
    EXPECT_FALSE(room.reserve(stranger(0), "x.gif", 1, [](const QString &) { return true; }))
        << "the share is full: carol, dave and bob";

    // The user writes to bob and to carol: only dave's file is in the share now.
    had.insert(bob);
    had.insert(carol);
    const auto there = [&](const char *name) { return QFileInfo::exists(folder.filePath(QLatin1String(name))); };
    fetch(room, folder, stranger(1), QStringLiteral("s1.gif"), 100);
    fetch(room, folder, stranger(2), QStringLiteral("s2.gif"), 100);
    EXPECT_TRUE(there("carol.gif") && there("dave.gif") && there("bob.gif") && there("s1.gif"))
        << "nothing goes while the share has room";
    for (int i = 3; i <= 8; ++i)
        fetch(room, folder, stranger(i), QStringLiteral("s%1.gif").arg(i), 100);
    EXPECT_TRUE(there("bob.gif") && there("carol.gif")) << "the user's senders' files never give way to strangers'";
    EXPECT_FALSE(there("dave.gif") || there("s5.gif"));
    EXPECT_TRUE(there("s6.gif") && there("s7.gif") && there("s8.gif"));
    EXPECT_EQ(room.totalFiles(), 5) << "the strangers' files stay within their share";
    EXPECT_EQ(room.totalBytes(), 500);
}

// A full room makes space for a new file by dropping the stored files used least
// recently, as few as it takes: never one in use (shown) or one the owner keeps, never
// a file that changed since it was stored (it is no longer the one fetched: it stays and
// counts no more), and nothing at all when even every file that may go leaves too little
// room. A sender of before drops what any sender fetched.
TEST(FetchedFileRoom, AFullRoomDropsTheFilesUsedLeastRecently)
{
    QTemporaryDir folder;
    constexpr FetchedFileRoom::Limits limits{100, 10, 1000, 10, 500, 10, 300};
    FetchedFileRoom room(limits);
    QSet<QString> had{kA};
    room.setAlreadyHad([&had](const QString &peer) { return had.contains(peer); });
    QSet<QString> inUse;
    room.setInUse([&inUse] { return inUse; });
    room.open(folder.path(), kNoneNotFetched);
    const auto there = [&](const char *name) { return QFileInfo::exists(folder.filePath(QLatin1String(name))); };

    fetch(room, folder, kA, QStringLiteral("had.gif"), 100);
    for (const char *name : {"n1.gif", "n2.gif", "n3.gif"})
        fetch(room, folder, kB, QLatin1String(name), 100);
    room.used(QStringLiteral("n1.gif"));
    inUse.insert(QStringLiteral("n2.gif"));
    writeFile(folder, QStringLiteral("n3.gif"), 60, 'y');

    // The new senders' share is full. n3, used least recently, has changed: it stays
    // and counts no more, which makes the room; n1 was used since, n2 is shown.
    EXPECT_TRUE(room.reserve(QStringLiteral("10.9.0.1"), QStringLiteral("x1.gif"), 100));
    EXPECT_TRUE(there("n1.gif") && there("n2.gif") && there("n3.gif") && there("had.gif"));
    EXPECT_EQ(room.totalFiles(), 4) << "had, n1, n2 and x1";

    // Kept by the owner or shown: nothing may go, so nothing goes.
    EXPECT_FALSE(room.reserve(QStringLiteral("10.9.0.2"), QStringLiteral("x2.gif"), 100,
                              [](const QString &name) { return name == QLatin1String("n1.gif"); }));
    EXPECT_TRUE(there("n1.gif") && there("n2.gif"));
    EXPECT_TRUE(room.reserve(QStringLiteral("10.9.0.2"), QStringLiteral("x2.gif"), 100));
    EXPECT_FALSE(there("n1.gif"));

    // A sender of before fills the whole room, then drops the least used of all.
    fetch(room, folder, kA, QStringLiteral("a1.gif"), 100);
    room.used(QStringLiteral("had.gif"));
    EXPECT_TRUE(room.reserve(kA, QStringLiteral("a2.gif"), 100));
    EXPECT_FALSE(there("a1.gif"));
    EXPECT_TRUE(there("had.gif") && there("n2.gif"));
    EXPECT_EQ(room.totalBytes(), 500);
}

// The record stays as small as the room it describes. One far larger (made by hand, or
// grown by a fault) is read only as far as a full room's record reaches, and written
// anew at once: a file it names only beyond that counts as not fetched. A file stored
// again and again grows it only until it is written anew.
TEST(FetchedFileRoom, TheRecordStaysAsSmallAsTheRoom)
{
    QTemporaryDir folder;
    constexpr FetchedFileRoom::Limits limits{100, 1000, 100000, 4, 400, 4, 400};
    const auto lineOf = [&folder](const QString &name) {
        const std::optional<FetchedFileRoom::Stamp> stamp = FetchedFileRoom::Stamp::of(folder.filePath(name));
        return FetchedFileRecord::Line{name, kA, stamp->size, stamp->modified, stamp->fileNumber, 1, true};
    };
    writeFile(folder, QStringLiteral("a.gif"), 10);
    writeFile(folder, QStringLiteral("b.gif"), 10);
    const FetchedFileRecord::Line a = lineOf(QStringLiteral("a.gif"));
    {
        QFile file(folder.filePath(FetchedFileRecord::kFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("varlo fetched files 1\n" + FetchedFileRecord::lineText(a).repeated(100000)
                   + FetchedFileRecord::lineText(lineOf(QStringLiteral("b.gif"))));
    }
    const qsizetype bound = FetchedFileRoom::recordLinesRead(limits);
    EXPECT_LE(bound, 2 * limits.totalFiles + 64) << "what a full room's record takes, with room for appends";

    FetchedFileRoom room(limits);
    room.open(folder.path(), kNoneNotFetched);
    EXPECT_TRUE(room.holds(QStringLiteral("a.gif")));
    EXPECT_FALSE(room.holds(QStringLiteral("b.gif"))) << "named only beyond what is read";
    const FetchedFileRecord record(folder.path());
    EXPECT_EQ(record.read(bound), (FetchedFileRecord::Contents{{a}, 1, false})) << "written anew at once";

    for (int i = 0; i < 1000; ++i) {
        writeFile(folder, QStringLiteral("c.gif"), 10 + i % 2);
        room.stored(kB, QStringLiteral("c.gif"), 10 + i % 2);
        ASSERT_LE(record.read(bound).lineCount, 2 * 2 + 33) << i;
    }
    const FetchedFileRecord::Contents read = record.read(bound);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.lines.size(), 2);
}

} // namespace
