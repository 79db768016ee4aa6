// What the history keeps of senders the user has not acted on: bounded for each of them
// and for all together, a flood from a few making room for a sender of little, a flood
// from many pushing out nobody, and the user's contacts never bounded.
#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HistoryTestSupport.h"
#include "KnownSenders.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

const QString kBob = QStringLiteral("10.0.0.2"); // the user wrote to him
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));
constexpr qint64 kMiB = 1024 * 1024;

QString stranger(int n)
{
    return QStringLiteral("10.2.%1.%2").arg(n / 250).arg(n % 250 + 1);
}

class HistoryRoomTest : public ::testing::Test
{
protected:
    HistoryRoomTest()
        : history(host)
    {
        history.setClock([this] { return now; });
        known.startRun(QString(), {kBob});
        history.setKnownSenders(&known);
        QDir().mkpath(host.path(QStringLiteral("History")));
    }

    QString file(const QString &address) const { return host.path(QStringLiteral("History/") + address); }
    qint64 sizeOf(const QString &address) const { return QFileInfo(file(address)).size(); }

    // A received record whose text is its number, of about recordBytes on disk.
    static QByteArray record(int number, qint64 recordBytes)
    {
        QByteArray text = QByteArray::number(number) + ' ';
        text += QByteArray(recordBytes - 15 - text.size(), 'x');
        return historyRecord(-1, text, "N", 45000.5);
    }
    // A history of records of recordBytes each, numbered from 0, bytes long in all.
    static QByteArray records(qint64 bytes, qint64 recordBytes)
    {
        QByteArray out;
        for (int n = 0; out.size() + 2 * recordBytes <= bytes; ++n)
            out += record(n, recordBytes);
        return out + record(-1, bytes - out.size());
    }
    // The number of the first record from byte from on.
    int firstNumber(const QString &address, qint64 from) const
    {
        const QByteArray bytes = readFile(file(address));
        const int length = int(uchar(bytes[from + 2])) | (int(uchar(bytes[from + 3])) << 8);
        return bytes.mid(from + 4, length).split(' ').first().toInt();
    }

    FakeHistoryHost host;
    HistoryFile history;
    KnownSenders known;
    QDateTime now = kNow;
};

// One stranger's messages take no more than its room in the history: beyond it they are
// refused, and what its history held before its standing was recorded does not count.
// The user's contacts take as much as comes, and a stranger the user writes to is
// bounded no more.
TEST_F(HistoryRoomTest, OneStrangersHistoryStopsAtItsRoomAndTheUsersContactsNever)
{
    const QString flooder = stranger(0);
    const QByteArray before = QByteArray("lehntcq000") + records(2 * kMiB, 8000);
    writeFile(file(flooder), before);
    known.setHistoryKeptBefore(flooder, before.size());
    const QString text(6000, u'x');
    HistoryRoom::Made made;
    int logged = 0;
    while (!(made = history.makeRoom(flooder, text)).refused()) {
        ASSERT_TRUE(history.AddHistoryEvent(true, flooder, text));
        ASSERT_LT(++logged, 5000) << "never refused";
    }
    EXPECT_EQ(made.full, HistoryRoom::Full::Sender);
    EXPECT_TRUE(made.gaveWay.isEmpty());
    const qint64 grown = sizeOf(flooder) - before.size();
    EXPECT_LE(grown, HistoryRoom::kBytesPerSender);
    EXPECT_GT(grown, HistoryRoom::kBytesPerSender - 3 * 8200) << "refused while there was room";
    EXPECT_EQ(readFile(file(flooder)).first(before.size()), before);

    for (int i = 0; i * 8000 < HistoryRoom::kBytesPerSender + 100000; ++i) {
        ASSERT_FALSE(history.makeRoom(kBob, text).refused()) << i;
        ASSERT_TRUE(history.AddHistoryEvent(true, kBob, text));
    }
    // The user writes to it.
    known.actedOn(flooder);
    ASSERT_TRUE(history.AddHistoryEvent(false, flooder, QStringLiteral("please stop")));
    EXPECT_FALSE(history.makeRoom(flooder, text).refused());
}

// Once a flood from a few strangers fills the room they share, the one holding the most
// gives way to a stranger of little: its oldest messages since its standing was
// recorded leave its file, and what it held before stays. It cannot push anyone out in
// turn. Many strangers holding a little each (each file takes at least a block) push
// out nobody: a newcomer is refused until files are deleted.
TEST_F(HistoryRoomTest, AFloodFromAFewGivesWayAndAFloodFromManyPushesOutNobody)
{
    // A full room: one stranger's beyond what it held before, others of nearly as much,
    // and one of few.
    constexpr qint64 few = HistoryRoom::kBytes / SharedRoom::kFewPart;
    constexpr int flooders = int(HistoryRoom::kBytes / HistoryRoom::kBytesPerSender);
    const QByteArray kept = QByteArray("lehntcq000") + records(kMiB, 8000);
    writeFile(file(stranger(0)), kept + records(HistoryRoom::kBytesPerSender, 8000));
    known.setHistoryKeptBefore(stranger(0), kept.size());
    for (int n = 1; n < flooders; ++n) {
        writeFile(file(stranger(n)),
                  QByteArray("lehntcq000") + records(HistoryRoom::kBytesPerSender - few / (flooders - 1) - 10, 8000));
    }
    writeFile(file(stranger(4)), QByteArray("lehntcq000") + records(few - 10, 8000));

    const HistoryRoom::Made made = history.makeRoom(stranger(5), QStringLiteral("hello"));
    EXPECT_FALSE(made.refused());
    EXPECT_EQ(made.gaveWay, QStringList{stranger(0)});
    EXPECT_EQ(readFile(file(stranger(0))).first(kept.size()), kept) << "what it held before stays";
    EXPECT_GT(firstNumber(stranger(0), kept.size()), 0) << "its oldest since then went";
    EXPECT_LE(sizeOf(stranger(0)) - kept.size(),
              HistoryRoom::kBytesPerSender - HistoryRoom::kBytesPerSender / 4 + 8000);
    ASSERT_TRUE(history.AddHistoryEvent(true, stranger(5), QStringLiteral("hello")));
    // The flooders fill what is left and then stop: none pushes out another, nor the
    // strangers of little.
    const qint64 little[] = {sizeOf(stranger(4)), sizeOf(stranger(5))};
    for (int n = 0; n < flooders; ++n) {
        for (int i = 0; !history.makeRoom(stranger(n), QString(6000, u'x')).refused(); ++i) {
            ASSERT_LT(i, 1000) << "never refused";
            ASSERT_TRUE(history.AddHistoryEvent(true, stranger(n), QString(6000, u'x')));
        }
    }
    EXPECT_EQ(sizeOf(stranger(4)), little[0]);
    EXPECT_EQ(sizeOf(stranger(5)), little[1]);

    // Many strangers of a little each fill the room of the next run: nobody gives way.
    for (const QFileInfo &f : QDir(host.path(QStringLiteral("History"))).entryInfoList(QDir::Files))
        QFile::remove(f.filePath());
    HistoryFile next(host);
    next.setClock([this] { return now; });
    next.setKnownSenders(&known);
    const qint64 many = HistoryRoom::kBytes / HistoryRoom::kBlock;
    for (int n = 10; n < 10 + many; ++n)
        writeFile(file(stranger(n)), QByteArray("lehntcq000") + record(n, 100));
    const HistoryRoom::Made refused = next.makeRoom(stranger(1), QStringLiteral("late"));
    EXPECT_EQ(refused.full, HistoryRoom::Full::All);
    EXPECT_TRUE(refused.gaveWay.isEmpty());
    EXPECT_FALSE(next.makeRoom(kBob, QStringLiteral("from Bob")).refused());
    // The user clears the history: there is room again, once it is counted anew.
    for (int n = 10; n < 10 + many; ++n)
        QFile::remove(file(stranger(n)));
    now = now.addSecs(2);
    EXPECT_FALSE(next.makeRoom(stranger(1), QStringLiteral("late")).refused());
}

} // namespace
