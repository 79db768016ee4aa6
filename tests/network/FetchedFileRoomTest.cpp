// The room files fetched from peers may take: one file's size, and the count and bytes
// per sender and in total, held from the moment a fetch knows its size.

#include "FetchedFileRoom.h"

#include <QDir>
#include <QSet>
#include <QFile>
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

// What earlier runs fetched counts against the total from the start, but not against
// any sender of this run; files that are no peer's are never counted.
TEST(FetchedFileRoom, FilesOfEarlierRunsCountAgainstTheTotal)
{
    QTemporaryDir folder;
    const auto write = [&](const QString &name, qint64 size) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    };
    write(QStringLiteral("earlier.gif"), 150);
    write(QStringLiteral("Earlier2.GIF"), 100);
    write(QStringLiteral("shipped.gif"), 100);
    write(QStringLiteral("notes.txt"), 100);
    QDir(folder.path()).mkdir(QStringLiteral("folder.gif"));

    FetchedFileRoom room(kLimits);
    const auto notFetched = [](const QString &name) { return name == QLatin1String("shipped.gif"); };
    room.countFolder(folder.path(), {QStringLiteral("*.gif")}, notFetched);
    EXPECT_EQ(room.totalFiles(), 2);
    EXPECT_EQ(room.totalBytes(), 250);
    EXPECT_TRUE(room.folderCounted());

    EXPECT_FALSE(room.reserve(kA, "new.gif", 51));
    EXPECT_TRUE(room.reserve(kA, "new.gif", 50));
    // Counted once a run.
    room.countFolder(folder.path(), {QStringLiteral("*.gif")}, notFetched);
    EXPECT_EQ(room.totalBytes(), 300);
    // A file of an earlier run fetched again takes its place.
    room.stored(kB, "earlier.gif", 10);
    EXPECT_EQ(room.totalFiles(), 3);
    EXPECT_EQ(room.totalBytes(), 160);
}

// Senders new to the user (a flood from many addresses) share a part of the room, files
// of earlier runs included; the rest stays for the senders the user already had. What a
// fetch was counted as when it held its room is what its file counts as, whatever the
// user does meanwhile.
TEST(FetchedFileRoom, SendersNewToTheUserLeaveRoomForThoseItHad)
{
    QTemporaryDir folder;
    QFile earlier(folder.filePath(QStringLiteral("earlier.gif")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(QByteArray(50, 'x'));
    earlier.close();

    // 6 files or 600 bytes in all, 3 files or 250 bytes of them for new senders.
    FetchedFileRoom room({100, 3, 200, 6, 600, 3, 250});
    QSet<QString> had{kA};
    room.setAlreadyHad([&had](const QString &peer) { return had.contains(peer); });
    room.countFolder(folder.path(), {QStringLiteral("*.gif")}, [](const QString &) { return false; });

    const QString flood[] = {QStringLiteral("10.9.0.1"), QStringLiteral("10.9.0.2"), QStringLiteral("10.9.0.3")};
    EXPECT_TRUE(room.reserve(flood[0], "f1.gif", 100));
    EXPECT_TRUE(room.reserve(flood[1], "f2.gif", 100));
    EXPECT_FALSE(room.reserve(flood[2], "f3.gif", 100)) << "50 + 200 of the new senders' 250 taken";
    EXPECT_FALSE(room.mayFetch(flood[2])) << "the new senders' count: the earlier file and two";
    EXPECT_TRUE(room.reserve(kA, "a1.gif", 100)) << "a sender of before keeps its room";
    EXPECT_TRUE(room.reserve(kA, "a2.gif", 100));

    // Written to now: it was a new sender when its fetch began, and its file stays one.
    had.insert(flood[1]);
    room.stored(flood[1], "f2.gif", 100);
    room.release(flood[0], "f1.gif");
    EXPECT_TRUE(room.reserve(flood[2], "f3.gif", 100)) << "f1 failed: its share is free again";
    room.removed("f2.gif");
    room.release(flood[2], "f3.gif");
    EXPECT_EQ(room.totalFiles(), 3);
    EXPECT_EQ(room.totalBytes(), 250);
    EXPECT_TRUE(room.reserve(flood[2], "f3.gif", 100));
    EXPECT_TRUE(room.reserve(flood[0], "f4.gif", 100));
    EXPECT_FALSE(room.mayFetch(QStringLiteral("10.9.0.9")));
}

} // namespace
