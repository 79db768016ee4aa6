// The pictures fetched from one contact take a bounded room in "Images": when another
// one arrives, the older ones go, unless something else still has a use for them.

#include "FileTransfers.h"
#include "PresenceRig.h"
#include "TransferNames.h"
#include "TransferRig.h"
#include "WholeFileTransfers.h"
#include "mdlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

const QString kA = QStringLiteral("10.0.0.2");
const QString kB = QStringLiteral("10.0.0.3");
const QString kC = QStringLiteral("10.0.0.4");

// The removals the main window was asked for since the last call.
QStringList takeRemovals(RecordingMainWindow &mainWindow)
{
    QStringList removed;
    for (const QString &call : std::as_const(mainWindow.calls)) {
        if (call.startsWith(QLatin1String("RemoveImageFile ")))
            removed << call.mid(16);
    }
    mainWindow.calls.clear();
    return removed;
}

TEST(ContactPictureRoom, AContactKeepsOnlyItsNewestFetchedPicture)
{
    NetworkRig rig;
    rig.goOnline();
    rig.network.pictureRoom().setShippedPictures({QStringLiteral("bear.gif")});
    rig.settings.MyImage = QStringLiteral("mine");
    rig.addContact(kA, StatusCode::Online);
    rig.addContact(kB, StatusCode::Offline)->IconName = QStringLiteral("shown.gif");
    rig.addContact(kC, StatusCode::Online);
    auto group = std::make_shared<clsGroup>();
    group->GroupName = QStringLiteral("Team");
    group->IconName = QStringLiteral("team.GIF");
    rig.network.groupCollection().AddExisting(group);
    rig.network.pictureRoom().setPicturesInUse([] { return QSet<QString>{QStringLiteral("window.ico")}; });

    const struct {
        const QString &peer;
        const char *arrived;
        const char *removed; // blank-separated; "" for none
    } steps[] = {
        {kA, "one.gif", ""},
        {kA, "two.gif", "one.gif"},
        {kA, "two.gif", ""}, // the same again
        {kA, "two.ico", ""}, // twins (a ".gif" and an ".ico" of one name) count as one picture
        {kA, "shown.gif", "two.gif two.ico"},
        {kA, "three.gif", ""}, // another contact shows it, offline or not
        {kA, "mine.ICO", "three.gif"},
        {kA, "mine.gif", ""}, // the user's own, whatever its extension
        {kA, "MINE.gif", ""},
        {kA, "bear.gif", "MINE.gif"}, // a name in other letter case is another picture
        {kA, "five.gif", ""},         // shipped
        {kA, "team.gif", "five.gif"},
        {kA, "six.gif", ""}, // a group's ("team.GIF"), whatever the case of its extension
        {kC, "both.gif", ""},
        {kA, "both.gif", "six.gif"},
        {kA, "seven.gif", ""}, // fetched from another contact too
        {kC, "eight.gif", "both.gif"},
        {kA, "window.gif", "seven.gif"},
        {kA, "nine.gif", ""}, // an open message window shows it
    };
    for (const auto &step : steps) {
        // The contact list gives the contact the picture, as it does once it is in.
        rig.network.userCollection().Item(step.peer)->IconName = QLatin1String(step.arrived);
        rig.network.PictureArrived(step.peer, QLatin1String(step.arrived), 100);
        EXPECT_EQ(takeRemovals(rig.mainWindow), QString::fromLatin1(step.removed).split(u' ', Qt::SkipEmptyParts))
            << step.peer.toStdString() << ' ' << step.arrived;
    }
}

// The network with both ways a contact picture arrives: whole (".ico") and in pieces
// (".gif", stored in a data folder of its own).
struct PictureRig : PresenceRig {
    QTemporaryDir data;
    FileTransfers files{network, messageWindows};
    WholeFileTransfers whole{network, presence};
    const QString own = transport.address;

    PictureRig()
    {
        goOnline();
        files.setDataFolder(data.path());
        // Pictures fetched in pieces are files of the data folder, whole ones the main
        // window's; both are removed, and the main window is asked either way.
        network.pictureRoom().setRemoveFile([this](const QString &name) {
            const bool removed = QFile::remove(data.filePath(QStringLiteral("images/") + name));
            return mainWindow.RemoveImageFile(name) || removed;
        });
        addContact(kA, StatusCode::Online);
        addContact(kB, StatusCode::Online);
    }

    // peer is asked for name and answers with bytes in one datagram.
    void fetchWhole(const QString &peer, const QString &name, const QByteArray &bytes)
    {
        network.SendWinsockData(peer, TransferNames::requestDatagram(PeerProtocol::Command::Image, own, peer, name));
        transport.arrive(peer,
                         QStringLiteral("IMAGE!") + mdlCipher::EncryptText(own, name) + QStringLiteral("~!@~")
                             + QString::fromLatin1(bytes));
    }
    // peer is asked for name and answers with bytes piece by piece.
    void fetchInPieces(const QString &peer, const QString &name, const QByteArray &bytes)
    {
        network.SendWinsockData(peer, TransferNames::requestDatagram(PeerProtocol::Command::FileSize, own, peer, name));
        const QString field = mdlCipher::EncryptText(own, name);
        const QString total = QString::number(bytes.size());
        transport.arrive(peer, QStringLiteral("FILES!") + field + QStringLiteral("~!@~") + total);
        for (qsizetype at = 0; at < bytes.size(); at += FileTransfers::kChunkSize)
            transport.arrive(peer,
                             QStringLiteral("FLCNK!") + field + QStringLiteral("~!@~")
                                 + QString::fromLatin1(bytes.mid(at, FileTransfers::kChunkSize).toBase64())
                                 + QStringLiteral("~!@~") + total);
        transport.arrive(peer, QStringLiteral("FLCNK!") + field + QStringLiteral("~!@~EOF~!@~") + total);
    }
    bool stored(const QString &relative) const { return QFileInfo::exists(data.filePath(relative)); }
    QByteArray content(const QString &relative) const
    {
        QFile file(data.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Both ways a contact picture arrives take the room: an ".ico" whole, a ".gif" in
// pieces; an emoticon is no contact's picture.
TEST(ContactPictureRoom, EveryArrivingContactPictureTakesTheRoom)
{
    PictureRig rig;
    rig.mainWindow.calls.clear();
    rig.fetchWhole(kA, QStringLiteral("one.ico"), "\x01\x02");
    rig.fetchInPieces(kA, QStringLiteral("images\\two.gif"), "GIF8a");
    EXPECT_EQ(takeRemovals(rig.mainWindow), QStringList{QStringLiteral("one.ico")});
    rig.fetchInPieces(kA, QStringLiteral("emotes\\wave.gif"), "GIF8a");
    rig.fetchWhole(kA, QStringLiteral("three.ico"), "\x01\x02");
    EXPECT_EQ(takeRemovals(rig.mainWindow), QStringList{QStringLiteral("two.gif")});
}

// All fetched pictures together stay within the picture room, whichever way they come;
// what earlier runs fetched counts (the folder's record names it), the shipped
// pictures, the user's own, the groups' and those the user placed do not; a picture for
// which no room can be made is not stored and its contact keeps the picture that stands
// for one not fetched. A contact the user already had has room of its own.
TEST(ContactPictureRoom, FetchedPicturesStayWithinTheRoom)
{
    PictureRig rig;
    rig.network.pictureRoom().setShippedPictures({QStringLiteral("bear.gif")});
    rig.settings.MyImage = QStringLiteral("mine");
    auto group = std::make_shared<clsGroup>();
    group->GroupName = QStringLiteral("Team");
    group->IconName = QStringLiteral("team.gif");
    rig.network.groupCollection().AddExisting(group);
    const QString known = QStringLiteral("10.0.0.9");
    rig.addContact(known, StatusCode::Online);
    rig.network.pictureRoom().setAlreadyHad([&known](const QString &peer) { return peer == known; });
    // Each as large as the whole room; only the one an earlier run fetched from a
    // stranger counts, and leaves 5 bytes of what senders new to the user may take.
    // An open window shows it, so it stays.
    const QString images = rig.data.filePath(QStringLiteral("images"));
    QDir(rig.data.path()).mkdir(QStringLiteral("images"));
    const struct {
        const char *name;
        qint64 size;
    } there[] = {{"bear.gif", ContactPictureRoom::kRoomBytes},
                 {"mine.gif", ContactPictureRoom::kRoomBytes},
                 {"team.gif", ContactPictureRoom::kRoomBytes},
                 {"placed.gif", ContactPictureRoom::kRoomBytes},
                 {"earlier.gif", ContactPictureRoom::kNewSendersBytes - 5}};
    for (const auto &file : there) {
        QFile picture(images + u'/' + QLatin1String(file.name));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly) && picture.resize(file.size));
    }
    for (const char *name : {"bear.gif", "mine.gif", "team.gif", "earlier.gif"})
        ASSERT_TRUE(recordAsFetched(images, QLatin1String(name), QStringLiteral("10.9.9.9")));
    rig.network.pictureRoom().setPicturesInUse([] { return QSet<QString>{QStringLiteral("earlier.gif")}; });

    rig.mainWindow.calls.clear();
    rig.fetchWhole(known, QStringLiteral("one.ico"), "12345");
    EXPECT_EQ(rig.mainWindow.calls,
              (QStringList{"WriteImageFileBytes one.ico", "LoadUserImageIntoImageLists one.ico",
                           "RefreshUserIcons 10.0.0.9 one.ico"}));

    // No room can be made: not fetched, not stored, the contact's picture left as it is.
    rig.mainWindow.calls.clear();
    rig.transport.sent.clear();
    rig.fetchInPieces(kB, QStringLiteral("images\\two.gif"), "GIF89a");
    EXPECT_FALSE(rig.stored(QStringLiteral("images/two.gif")));
    rig.fetchWhole(kB, QStringLiteral("two.ico"), "123456");
    EXPECT_TRUE(rig.mainWindow.calls.filter(QStringLiteral("FileBytes")).isEmpty())
        << rig.mainWindow.calls.join(u'\n').toStdString();
    EXPECT_TRUE(rig.mainWindow.calls.filter(QStringLiteral("RefreshUserIcons")).isEmpty());
    EXPECT_EQ(rig.transport.sent.size(), 2) << "only the requests: no piece is asked for";

    // A contact's newer picture fits, and its older one makes room when it goes.
    rig.fetchWhole(known, QStringLiteral("three.ico"), "12345");
    EXPECT_EQ(takeRemovals(rig.mainWindow), QStringList{QStringLiteral("one.ico")});
    rig.fetchInPieces(kB, QStringLiteral("images\\two.gif"), "GIF8a");
    EXPECT_TRUE(rig.stored(QStringLiteral("images/two.gif")));
    EXPECT_EQ(rig.network.pictureRoom().room().totalBytes(), ContactPictureRoom::kNewSendersBytes + 5);

    // The contact the user already had has room of its own beyond that share.
    rig.fetchInPieces(known, QStringLiteral("images\\six.gif"), "GIF89a");
    EXPECT_TRUE(rig.stored(QStringLiteral("images/six.gif")));
}

// One contact's pictures whose names differ only in letter case are separate
// files in "Images"; those it keeps must be counted, or the older ones removed.
TEST(ContactPictureRoom, PicturesOfNamesInOtherCasesAreCountedOrRemoved)
{
    NetworkRig rig;
    rig.goOnline();
    rig.network.pictureRoom().setShippedPictures({});
    rig.addContact(kA, StatusCode::Online);
    const QString base = QStringLiteral("abcdefg");
    int removed = 0;
    const int arrivals = 100;
    for (int variant = 0; variant < arrivals; ++variant) {
        QString name = base;
        for (int bit = 0; bit < base.size(); ++bit) {
            if (variant & (1 << bit))
                name[bit] = name.at(bit).toUpper();
        }
        name += QStringLiteral(".gif");
        rig.network.userCollection().Item(kA)->IconName = name;
        ASSERT_TRUE(rig.network.ReservePictureRoom(kA, name, ContactPictureRoom::kMaxPictureSize));
        // Stored first, as a fetch does, so that its removal finds it.
        rig.mainWindow.imageFiles.insert(name, QByteArray(ContactPictureRoom::kMaxPictureSize, 'x'));
        rig.network.PictureArrived(kA, name, ContactPictureRoom::kMaxPictureSize);
        removed += int(takeRemovals(rig.mainWindow).size());
    }
    const int kept = arrivals - removed;
    EXPECT_EQ(rig.network.pictureRoom().room().totalFiles(), kept);
    EXPECT_EQ(rig.network.pictureRoom().room().totalBytes(), kept * ContactPictureRoom::kMaxPictureSize);
}

constexpr qint64 kMiB = 1024 * 1024;

QByteArray gifOf(qint64 size, char fill)
{
    return "GIF89a" + QByteArray(size - 6, fill);
}

// A contact's picture of the size users pick, a ".gif" of up to 1 MiB, is fetched and
// shown; a larger one is not asked for piece by piece.
TEST(ContactPictureRoom, PicturesOfTheSizesUsersPickAreFetchedAndShown)
{
    const struct {
        qint64 size;
        bool fetched;
    } cases[] = {{200 * 1024, true}, {kMiB, true}, {kMiB + 1, false}};
    for (const auto &c : cases) {
        PictureRig rig;
        rig.mainWindow.calls.clear();
        const QByteArray picture = gifOf(c.size, 'p');
        rig.fetchInPieces(kA, QStringLiteral("images\\portrait.gif"), picture);
        EXPECT_EQ(rig.content(QStringLiteral("images/portrait.gif")) == picture, c.fetched) << c.size;
        EXPECT_EQ(rig.mainWindow.calls.contains(QStringLiteral("RefreshUserIcons 10.0.0.2 portrait.gif")), c.fetched)
            << c.size;
    }
}

// The picture room gives way to new pictures: once senders new to the user have filled
// their share, another one's picture still arrives and the picture used least recently
// goes; never the current picture of a contact the user already had, one shown in an
// open message window, or a picture the user placed in the folder, which takes no room.
TEST(ContactPictureRoom, ThePictureRoomGivesWayToNewPictures)
{
    PictureRig rig;
    const QString known = QStringLiteral("10.0.0.9");
    rig.addContact(known, StatusCode::Online)->IconName = QStringLiteral("known.gif");
    rig.network.pictureRoom().setAlreadyHad([&known](const QString &peer) { return peer == known; });
    QDir(rig.data.path()).mkdir(QStringLiteral("images"));
    QFile placed(rig.data.filePath(QStringLiteral("images/placed.gif")));
    ASSERT_TRUE(placed.open(QIODevice::WriteOnly) && placed.resize(ContactPictureRoom::kNewSendersBytes));
    placed.close();

    const auto stranger = [](int i) { return QStringLiteral("10.1.0.%1").arg(i + 1); };
    const auto fetch = [&](const QString &peer, const QString &name) {
        colUsers::Pointer contact = rig.network.userCollection().Item(peer);
        (contact ? contact : rig.addContact(peer, StatusCode::Online))->IconName = name;
        rig.fetchInPieces(peer, QStringLiteral("images\\") + name, gifOf(kMiB, 's'));
        return rig.stored(QStringLiteral("images/") + name);
    };
    ASSERT_TRUE(fetch(known, QStringLiteral("known.gif")));
    const int fill = int(ContactPictureRoom::kNewSendersBytes / kMiB);
    for (int i = 0; i < fill; ++i)
        ASSERT_TRUE(fetch(stranger(i), QStringLiteral("s%1.gif").arg(i))) << i;

    // The first is drawn again in a window; the second is shown in an open one.
    rig.network.PictureShown(QStringLiteral("s0.gif"));
    rig.network.pictureRoom().setPicturesInUse([] { return QSet<QString>{QStringLiteral("s1.gif")}; });
    rig.mainWindow.calls.clear();
    EXPECT_TRUE(fetch(stranger(fill), QStringLiteral("late.gif")));
    EXPECT_EQ(takeRemovals(rig.mainWindow), QStringList{QStringLiteral("s2.gif")});
    for (const char *name : {"known.gif", "placed.gif", "s0.gif", "s1.gif", "s3.gif"})
        EXPECT_TRUE(rig.stored(QStringLiteral("images/") + QLatin1String(name))) << name;
    EXPECT_EQ(rig.network.pictureRoom().room().totalBytes(), (fill + 1) * kMiB);
}

// What senders new to the user fetched in an earlier run stays in their share, though a
// restart lists those senders again: a newcomer's picture takes the place of the one
// used least recently, though its contact shows it. Only the user's acts take a picture
// out of the share, in this run as in the one it was fetched.
TEST(ContactPictureRoom, AnEarlierFloodGivesWayAfterARestart)
{
    PictureRig rig;
    const QString images = rig.data.filePath(QStringLiteral("images"));
    QDir(rig.data.path()).mkdir(QStringLiteral("images"));
    const int fill = int(ContactPictureRoom::kNewSendersBytes / kMiB);
    const auto sender = [](int i) { return QStringLiteral("10.1.0.%1").arg(i + 1); };
    for (int i = 0; i < fill; ++i) {
        const QString name = QStringLiteral("s%1.gif").arg(i);
        QFile picture(images + u'/' + name);
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly) && picture.resize(kMiB));
        picture.close();
        ASSERT_TRUE(recordAsFetched(images, name, sender(i)));
        rig.addContact(sender(i), StatusCode::Online)->IconName = name;
    }
    QSet<QString> had;
    rig.network.pictureRoom().setAlreadyHad([&had](const QString &peer) { return had.contains(peer); });

    // All were used as long ago: they go in the order of their names.
    rig.fetchInPieces(kA, QStringLiteral("images\\newcomer.gif"), gifOf(kMiB, 'n'));
    EXPECT_TRUE(rig.stored(QStringLiteral("images/newcomer.gif")));
    EXPECT_FALSE(rig.stored(QStringLiteral("images/s0.gif")));
    EXPECT_EQ(rig.network.pictureRoom().room().totalBytes(), fill * kMiB);

    // The user writes to the sender of s1: its picture leaves the share and stays.
    had.insert(sender(1));
    rig.fetchInPieces(kB, QStringLiteral("images\\second.gif"), gifOf(kMiB, 'n'));
    EXPECT_TRUE(rig.stored(QStringLiteral("images/second.gif")));
    EXPECT_TRUE(rig.stored(QStringLiteral("images/s1.gif")));
    EXPECT_TRUE(rig.stored(QStringLiteral("images/s10.gif"))) << "the share had room again";
    EXPECT_EQ(rig.network.pictureRoom().room().totalBytes(), (fill + 1) * kMiB);
}

// A contact's picture is fetched when it announces itself, mostly before the user first
// writes to it: once the user has, the picture counts as that contact's and never gives
// way to the pictures of senders the user has not acted on, however many fill the room;
// theirs stay within their share.
TEST(ContactPictureRoom, AContactsPictureFetchedBeforeTheUserWroteToItStays)
{
    PictureRig rig;
    const QString bob = QStringLiteral("10.0.0.9");
    QSet<QString> had;
    rig.network.pictureRoom().setAlreadyHad([&had](const QString &peer) { return had.contains(peer); });
    rig.addContact(bob, StatusCode::Online)->IconName = QStringLiteral("bob.gif");
    const QByteArray bobs = gifOf(300 * 1024, 'b');
    rig.fetchInPieces(bob, QStringLiteral("images\\bob.gif"), bobs);
    ASSERT_EQ(rig.content(QStringLiteral("images/bob.gif")), bobs);
    had.insert(bob);

    const int strangers = int(ContactPictureRoom::kNewSendersBytes / kMiB) + 44;
    QString last;
    for (int i = 0; i < strangers; ++i) {
        const QString stranger = QStringLiteral("10.1.%1.%2").arg(i / 200).arg(i % 200 + 1);
        last = QStringLiteral("s%1.gif").arg(i);
        rig.addContact(stranger, StatusCode::Online)->IconName = last;
        rig.fetchInPieces(stranger, QStringLiteral("images\\") + last, gifOf(kMiB, 's'));
    }
    EXPECT_EQ(rig.content(QStringLiteral("images/bob.gif")), bobs);
    EXPECT_TRUE(rig.stored(QStringLiteral("images/") + last)) << "the newest still arrives";
    EXPECT_EQ(rig.network.pictureRoom().room().totalBytes(), bobs.size() + ContactPictureRoom::kNewSendersBytes);
}

} // namespace
