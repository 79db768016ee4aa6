// The pictures fetched from one contact take a bounded room in "Images": when another
// one arrives, the older ones go, unless something else still has a use for them.

#include "FileTransfers.h"
#include "PresenceRig.h"
#include "TransferNames.h"
#include "WholeFileTransfers.h"
#include "mdlCipher.h"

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
        {kA, "MINE.gif", "three.gif"},
        {kA, "four.gif", ""}, // the user's own, whatever its extension and case
        {kA, "bear.gif", "four.gif"},
        {kA, "five.gif", ""}, // shipped
        {kA, "Team.gif", "five.gif"},
        {kA, "six.gif", ""}, // a group's
        {kC, "both.gif", ""},
        {kA, "both.gif", "six.gif"},
        {kA, "seven.gif", ""}, // fetched from another contact too
        {kC, "eight.gif", "both.gif"},
    };
    for (const auto &step : steps) {
        // The contact list gives the contact the picture, as it does once it is in.
        rig.network.userCollection().Item(step.peer)->IconName = QLatin1String(step.arrived);
        rig.network.PictureArrived(step.peer, QLatin1String(step.arrived));
        EXPECT_EQ(takeRemovals(rig.mainWindow), QString::fromLatin1(step.removed).split(u' ', Qt::SkipEmptyParts))
            << step.peer.toStdString() << ' ' << step.arrived;
    }
}

// Both ways a contact picture arrives take the room: an ".ico" whole, a ".gif" in
// pieces; an emoticon is no contact's picture.
TEST(ContactPictureRoom, EveryArrivingContactPictureTakesTheRoom)
{
    PresenceRig rig;
    rig.goOnline();
    QTemporaryDir data;
    FileTransfers files{rig.network, rig.messageWindows};
    WholeFileTransfers whole{rig.network, rig.presence};
    files.setDataFolder(data.path());
    rig.addContact(kA, StatusCode::Online);
    const QString own = rig.transport.address;

    const auto fetchWhole = [&](const QString &name) {
        rig.network.SendWinsockData(kA, TransferNames::requestDatagram(PeerProtocol::Command::Image, own, kA, name));
        rig.transport.arrive(
            kA, QStringLiteral("IMAGE!") + mdlCipher::EncryptText(own, name) + QStringLiteral("~!@~\x01\x02"));
    };
    const auto fetchInPieces = [&](const QString &name) {
        rig.network.SendWinsockData(kA, TransferNames::requestDatagram(PeerProtocol::Command::FileSize, own, kA, name));
        const QString field = mdlCipher::EncryptText(own, name);
        rig.transport.arrive(kA, QStringLiteral("FILES!") + field + QStringLiteral("~!@~6"));
        rig.transport.arrive(kA, QStringLiteral("FLCNK!") + field + QStringLiteral("~!@~R0lGODlh~!@~6"));
        rig.transport.arrive(kA, QStringLiteral("FLCNK!") + field + QStringLiteral("~!@~EOF~!@~6"));
    };

    rig.mainWindow.calls.clear();
    fetchWhole(QStringLiteral("one.ico"));
    fetchInPieces(QStringLiteral("images\\two.gif"));
    EXPECT_EQ(takeRemovals(rig.mainWindow), QStringList{QStringLiteral("one.ico")});
    fetchInPieces(QStringLiteral("emotes\\wave.gif"));
    fetchWhole(QStringLiteral("three.ico"));
    EXPECT_EQ(takeRemovals(rig.mainWindow), QStringList{QStringLiteral("two.gif")});
}

} // namespace
