/*
 * Tests how own settings, broadcast addresses and window placement are read from and written to a
 * SettingsStore. Each test runs inside a ScopedXdgHome, so the settings file and the Images folder
 * live in a temporary home that goes away with the test. Helpers either write a settings file byte
 * for byte or drop picture files under PersonalPath before LoadMySettings runs. LoadMySettings
 * takes the current own status as its third argument: these tests show ManuallySetAway kept when
 * that status is Away and cleared when it is online. SaveMySettings writes the status it is given
 * rather than the one held in the settings.
 */
#include "MySettings.h"
#include "ProgramFolders.h"
#include "ScopedXdgHome.h"
#include "SettingsStore.h"
#include "SystemNames.h"
#include "UserImageName.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::ScopedXdgHome;

namespace {

// Own status values passed to LoadMySettings and SaveMySettings; kAway also appears in the file as
// the Status text "2".
constexpr qint32 kOnline = 0;
constexpr qint32 kAway = 2;

// Creates a small file starting with a GIF signature in the Images folder, so the own-picture
// check on load finds the name on disk. ASSERT_TRUE in a void helper returns only from this
// helper, not from the calling test.
void addPicture(const QString &name)
{
    QDir().mkpath(PersonalPath() + QStringLiteral("Images"));
    QFile file(PersonalPath() + QStringLiteral("Images/") + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GIF89a");
}

// Writes the bytes verbatim as the settings file at the default path, creating its folder first.
// The file is closed before load() so the whole content is on disk when a fresh store reads it.
SettingsStore storeWith(const QByteArray &content)
{
    QDir().mkpath(QFileInfo(SettingsStore::defaultFilePath()).absolutePath());
    QFile file(SettingsStore::defaultFilePath());
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    SettingsStore store;
    store.load();
    return store;
}

// Every "Me" value different from its default.
AppSettings changedSettings()
{
    AppSettings s;
    s.MyImage = QStringLiteral("mine.gif");
    s.MyName = QString(); // a stored empty name stays empty
    s.MyNameFull = QStringLiteral("Ann Example");
    s.MyDepartment = QStringLiteral("Sales\nand Marketing");
    s.MyLocation = QStringLiteral(" Room 101 ");
    s.MyPlayOffline = false;
    s.MyPlayOnline = false;
    s.MyPlayMessage = false;
    s.MyLastTab = 3;
    s.ShowMsgOnRecv = true;
    s.LaunchWithWindows = false;
    s.ShowHideHelp = false;
    s.SmallIcons = true;
    s.Horizontal = true;
    s.HighlightOnRecv = true;
    s.BeepOnRecv = true;
    // BeepFreq -1 is written as the text "-1" and reads back unchanged in the round-trip test. The
    // loader's fallback only replaces texts it cannot accept, such as 70000 below.
    s.BeepFreq = -1;
    s.BeepLength = 32767;
    s.CloseMessageOnSend = true;
    s.MinimizeMessageOnSend = true;
    s.ShowNotifierOnRecv = false;
    s.MessagesAlwaysOnTop = true;
    s.BrewMessage = QStringLiteral("Tea = 100% good");
    s.BrewQuestion = QStringLiteral("Tea?");
    s.MessageDesign = QStringLiteral(":Standard Text:");
    s.SendOnEnter = false;
    s.LastEmoteFileCount = 208;
    s.HideOfflineUsers = true;
    s.MoveOfflineToEnd = false;
    s.IdleTimeoutForAway = 6;
    s.MessageFont = QStringLiteral("DejaVu Sans");
    s.MessageSize = 12;
    // 0xFF8040 is stored as its decimal text, 16744512, as the round-trip test checks.
    s.MessageColor = 0xFF8040;
    s.UseGroups = true;
    s.SortAscending = false;
    s.DisplayIcons = false;
    s.MessageSplitPos = 55;
    s.MessageSplitLVPos = 65;
    s.LastKnownLocalIP = QStringLiteral("127.0.0.2");
    s.TruncateURLs = false;
    s.AutoHideNotifier = false;
    s.KeepHistory = false;
    s.ManuallySetAway = true;
    s.PreviewMessageInNotifer = false;
    s.AllowHistoryDeletion = false;
    s.ContactListAlwaysOnTop = false;
    s.UserImageLimitIndex = 5;
    s.TypeMessageHintRemainingCount = 0;
    s.LastKnownIPCount = 2;
    s.ChatLeaveNotification = false;
    s.CustomContactLabel = QStringLiteral("FullName (Department, Location)");
    s.SoundOnlyWhenNoFocus = false;
    // Chained assignment gives all three saved statuses the same Away value.
    s.SavedStatus = s.SessionSavedStatus = s.StandbySavedStatus = kAway;
    return s;
}

} // namespace

TEST(MySettings, AnEmptyStoreGivesEveryDefault)
{
    ScopedXdgHome home;
    addPicture(QStringLiteral("people.gif"));
    SettingsStore store;
    ASSERT_TRUE(store.load());
    AppSettings loaded = changedSettings();
    LoadMySettings(store, loaded, kOnline);

    AppSettings expected;
    expected.MyName = GetCurrentUserLoggedIn() + QStringLiteral(" on ") + GetCurrentComputerName();
    expected.MyNameFull = expected.MyName;
    // Guards against a default name that is only " on " plus the computer name.
    EXPECT_FALSE(GetCurrentUserLoggedIn().isEmpty());
    EXPECT_EQ(loaded, expected);
}

// mine.gif must exist so the stored picture name survives the existence check on load.
// MyVersionRaw is set before saving and must still be there afterwards, so SaveMySettings keeps
// keys it does not write itself.
TEST(MySettings, AFileWrittenByUsReadsBackTheSame)
{
    ScopedXdgHome home;
    addPicture(QStringLiteral("mine.gif"));
    const AppSettings original = changedSettings();
    SettingsStore store;
    store.setValue(QStringLiteral("Me"), QStringLiteral("MyVersionRaw"), QStringLiteral("1.0.1000"));
    ASSERT_TRUE(SaveMySettings(store, original, kAway));

    SettingsStore reread;
    ASSERT_TRUE(reread.load());
    AppSettings loaded;
    LoadMySettings(reread, loaded, kAway); // Away keeps ManuallySetAway
    EXPECT_EQ(loaded, original);
    EXPECT_EQ(reread.value(QStringLiteral("Me"), QStringLiteral("MyVersionRaw")), QStringLiteral("1.0.1000"));

    // The stored texts themselves.
    EXPECT_EQ(reread.value(QStringLiteral("Me"), QStringLiteral("SmallIcons")), QStringLiteral("True"));
    EXPECT_EQ(reread.value(QStringLiteral("Me"), QStringLiteral("MyPlayOnline")), QStringLiteral("False"));
    EXPECT_EQ(reread.value(QStringLiteral("Me"), QStringLiteral("BeepFreq")), QStringLiteral("-1"));
    EXPECT_EQ(reread.value(QStringLiteral("Me"), QStringLiteral("Status")), QStringLiteral("2"));
    EXPECT_EQ(reread.value(QStringLiteral("Me"), QStringLiteral("MessageColor")), QStringLiteral("16744512"));
}

// Status=2 from the file is copied into all three saved statuses. Loading with kOnline then clears
// the ManuallySetAway that the file had set.
TEST(MySettings, StatusAndTheAwayReset)
{
    ScopedXdgHome home;
    SettingsStore store = storeWith("[Me]\nStatus=2\nManuallySetAway=True\n");
    AppSettings loaded;
    LoadMySettings(store, loaded, kOnline);
    EXPECT_EQ(loaded.SavedStatus, kAway);
    EXPECT_EQ(loaded.SessionSavedStatus, kAway);
    EXPECT_EQ(loaded.StandbySavedStatus, kAway);
    EXPECT_FALSE(loaded.ManuallySetAway); // never survives a restart

    // Status is written from the current own status, not from the loaded one.
    ASSERT_TRUE(SaveMySettings(store, loaded, 3));
    SettingsStore reread;
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.value(QStringLiteral("Me"), QStringLiteral("Status")), QStringLiteral("3"));
}

// Section and key names match without regard to case ("[me]", "myname", "SORTASCENDING"). Decimals
// round to the nearest integer with ties to even: 12.5 gives 12, 13.5 gives 14, 2.5 gives 2. Texts
// that are not accepted give a fixed value: BeepFreq 70000 gives 1000, "12abc" gives 100, "abc"
// gives 70. For booleans, "0" is false and "-1" true. The same "yes" gives SmallIcons false and
// MyPlayOnline true, so it is not read as a boolean at all.
TEST(MySettings, StoredTextsConvertOrFallBack)
{
    ScopedXdgHome home;
    SettingsStore store = storeWith("[me]\n"
                                    "myname=\n"
                                    "MessageSize=12.5\n"
                                    "MessageColor=13.5\n"
                                    "BeepFreq=70000\n"
                                    "BeepLength=12abc\n"
                                    "SmallIcons=yes\n"
                                    "MyPlayOnline=yes\n"
                                    "MyPlayOffline=0\n"
                                    "ShowMsgOnRecv=-1\n"
                                    "MessageSplitPos=abc\n"
                                    "MessageSplitLVPos=55\n"
                                    "IdleTimeoutForAway=2.5\n"
                                    "SORTASCENDING=false\n");
    AppSettings loaded;
    LoadMySettings(store, loaded, kOnline);
    EXPECT_EQ(loaded.MyName, QString()); // a stored empty name is kept
    EXPECT_EQ(loaded.MyNameFull, QString());
    EXPECT_EQ(loaded.MessageSize, 12);
    EXPECT_EQ(loaded.MessageColor, 14);
    EXPECT_EQ(loaded.BeepFreq, 1000);
    EXPECT_EQ(loaded.BeepLength, 100);
    EXPECT_FALSE(loaded.SmallIcons);
    EXPECT_TRUE(loaded.MyPlayOnline);
    EXPECT_FALSE(loaded.MyPlayOffline);
    EXPECT_TRUE(loaded.ShowMsgOnRecv);
    EXPECT_EQ(loaded.MessageSplitPos, 70);
    EXPECT_EQ(loaded.MessageSplitLVPos, 55);
    EXPECT_EQ(loaded.IdleTimeoutForAway, 2);
    EXPECT_FALSE(loaded.SortAscending);
}

// The own texts are cut where they are read to what a row of a contact list shows, as
// every contact's are; a name much longer would make each presence datagram too large to
// send.
TEST(MySettings, OwnTextsAreCutToWhatARowShows)
{
    ScopedXdgHome home;
    // 70000 characters is far beyond kMaxOwnTextLength, while fitting is exactly that length, so
    // the boundary itself must come through uncut.
    const QString longText(70000, u'n');
    const QString fitting(kMaxOwnTextLength, u'f');
    SettingsStore store = storeWith("[Me]\nMyName=" + longText.toLatin1() + "\nMyDepartment=" + longText.toLatin1()
                                    + "\nMyLocation=" + fitting.toLatin1() + "\n");
    AppSettings loaded;
    LoadMySettings(store, loaded, kOnline);
    EXPECT_EQ(loaded.MyName, longText.left(kMaxOwnTextLength));
    EXPECT_EQ(loaded.MyNameFull, loaded.MyName) << "the full name falls back to the name";
    EXPECT_EQ(loaded.MyDepartment, longText.left(kMaxOwnTextLength));
    EXPECT_EQ(loaded.MyLocation, fitting);

    // A second load into the same object, with only MyNameFull stored, shows that a stored full
    // name is cut on its own too.
    store = storeWith("[Me]\nMyNameFull=" + longText.toLatin1() + "\n");
    LoadMySettings(store, loaded, kOnline);
    EXPECT_EQ(loaded.MyNameFull, longText.left(kMaxOwnTextLength));
}

TEST(MySettings, OwnPictureName)
{
    ScopedXdgHome home;
    struct Case {
        const char *stored;
        const char *loaded;
    };
    // On disk: "Images/people.gif", "Images/ann.gif" and "Images/bob.ico".
    addPicture(QStringLiteral("people.gif"));
    addPicture(QStringLiteral("ann.gif"));
    addPicture(QStringLiteral("bob.ico"));
    const Case cases[] = {
        {"people", "people"}, // without extension it stands for its ".gif"
        {"people.gif", "people.gif"}, {"gone.gif", "unknownimage.gif"}, {"ann.ico", "ann.gif"}, // the ".gif" twin wins
        {"ANN.ICO", "ANN.ICO"}, // twins are looked up by their exact name
        {"bob.ico", "bob.ico"},       {"gone.ico", "gone.ico"},         {"..\\people.gif", "unknownimage.gif"},
    };
    // Each case rewrites the settings file in the same home and loads into a new AppSettings, so
    // no case inherits values from the one before.
    for (const Case &c : cases) {
        SettingsStore store = storeWith("[Me]\nMyImage=" + QByteArray(c.stored) + "\n");
        AppSettings loaded;
        LoadMySettings(store, loaded, kOnline);
        EXPECT_EQ(loaded.MyImage, QLatin1String(c.loaded)) << c.stored;
    }
}

// The folder is made as lowercase "images", yet "ann.ico" still turns into its ".gif" twin, so the
// Images folder is found whatever its case.
TEST(MySettings, PictureFolderIsFoundInAnyCase)
{
    ScopedXdgHome home;
    QDir().mkpath(PersonalPath() + QStringLiteral("images"));
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(PersonalPath() + QStringLiteral("images/ann.gif")).open(QIODevice::WriteOnly);
    EXPECT_EQ(GetUserImageFilenameAsGifInsteadOfIco(QStringLiteral("ann.ico")), QStringLiteral("ann.gif"));
    EXPECT_EQ(GetUserImageFilenameAsGifInsteadOfIco(QStringLiteral("ann.gif")), QStringLiteral("ann.gif"));
}

// Read from the cases, MAXBroadcastAddresses is the highest index rather than a count. With 2,
// Address0 to Address2 are read, and the missing Address1 becomes the fallback. With -3, or with
// no section, only the fallback is returned and address0Stored is false. With 2000000000, only the
// stored Address0 comes back. address0Stored tells whether Address0 came from the file.
TEST(Connections, ReadWithDefaults)
{
    ScopedXdgHome home;
    const QString fallback = QStringLiteral("192.168.1.255");
    struct Case {
        const char *content;
        QStringList addresses;
        bool address0Stored;
    };
    const Case cases[] = {
        {"", {fallback}, false},
        {"[Connections]\nMAXBroadcastAddresses=0\nAddress0=10.1.2.255\n", {QStringLiteral("10.1.2.255")}, true},
        {"[Connections]\nMAXBroadcastAddresses=2\nAddress0=10.0.0.255\nAddress2=10.2.0.255\n",
         {QStringLiteral("10.0.0.255"), fallback, QStringLiteral("10.2.0.255")},
         true},
        {"[Connections]\nMAXBroadcastAddresses=-3\n", {fallback}, false},
        {"[Connections]\nMAXBroadcastAddresses=2000000000\nAddress0=10.1.2.255\n",
         {QStringLiteral("10.1.2.255")},
         true},
    };
    for (const Case &c : cases) {
        const SettingsStore store = storeWith(c.content);
        const BroadcastAddressList list = readBroadcastAddresses(store, fallback);
        EXPECT_EQ(list.addresses, c.addresses) << c.content;
        EXPECT_EQ(list.address0Stored, c.address0Stored) << c.content;
    }
}

TEST(Connections, WriteReplacesTheOldList)
{
    ScopedXdgHome home;
    SettingsStore store;
    QStringList longList;
    for (int i = 0; i < 6; ++i)
        longList += QStringLiteral("10.0.%1.255").arg(i);
    ASSERT_TRUE(writeBroadcastAddresses(store, longList));
    store.setValue(QStringLiteral("Connections"), QStringLiteral("Address101"), QStringLiteral("kept"));

    // The empty middle entry is skipped but keeps its index, so MAX becomes 2 and there is no
    // Address1. Address3 to Address5 from the six-entry list are removed, while Address101,
    // outside that list, stays.
    ASSERT_TRUE(writeBroadcastAddresses(store, {QStringLiteral("a"), QString(), QStringLiteral("c")}));
    SettingsStore reread;
    ASSERT_TRUE(reread.load());
    const QString section = QStringLiteral("Connections");
    EXPECT_EQ(reread.value(section, QStringLiteral("MAXBroadcastAddresses")), QStringLiteral("2"));
    EXPECT_EQ(reread.keys(section).size(), 0 + 1 + 2 + 1) << "MAX, Address0, Address2, Address101";
    EXPECT_FALSE(reread.contains(section, QStringLiteral("Address1")));
    EXPECT_FALSE(reread.contains(section, QStringLiteral("Address3")));
    EXPECT_EQ(reread.value(section, QStringLiteral("Address101")), QStringLiteral("kept"));

    // An empty list writes MAX 0 and no Address0 at all.
    ASSERT_TRUE(writeBroadcastAddresses(store, {}));
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.value(section, QStringLiteral("MAXBroadcastAddresses")), QStringLiteral("0"));
    EXPECT_FALSE(reread.contains(section, QStringLiteral("Address0")));
}

// Only keys that read correctly replace values from current: top=915 replaces the third value,
// 200. "narrow" is not a number, so every other value stays as given.
TEST(WindowPlacement, MissingKeysKeepTheWindowValues)
{
    ScopedXdgHome home;
    const WindowPlacement current{0, 100, 200, 3000, 4000, true};
    const SettingsStore store = storeWith("[Settings]\ntop=915\nWidth=narrow\n");
    EXPECT_EQ(readWindowPlacement(store, current), (WindowPlacement{0, 100, 915, 3000, 4000, true}));
}

// A negative fractional coordinate must come back exactly. The first value is written as
// WindowState "2" and the last as Visible "False".
TEST(WindowPlacement, WrittenPlacementReadsBack)
{
    ScopedXdgHome home;
    SettingsStore store;
    const WindowPlacement hidden{2, -1200.5f, 15, 4500, 7200, false};
    ASSERT_TRUE(writeWindowPlacement(store, hidden));
    SettingsStore reread;
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.value(QStringLiteral("Settings"), QStringLiteral("Visible")), QStringLiteral("False"));
    EXPECT_EQ(reread.value(QStringLiteral("Settings"), QStringLiteral("WindowState")), QStringLiteral("2"));
    EXPECT_EQ(readWindowPlacement(reread, WindowPlacement{}), hidden);
}

TEST(WindowPlacement, KeepOnMonitor)
{
    // Two monitors side by side: x 0 to 1920, then x 1920 to 3200 with y 0 to 1024. The first rect
    // spans x 3000 to 3800 and y 900 to 1500, so it overlaps the second monitor in the area
    // 3000..3200 by 900..1024.
    const QList<QRectF> monitors{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)};
    const QPointF remembered(50, 60);
    // Partly on the second monitor: stays.
    EXPECT_EQ(keepOnMonitor(QRectF(3000, 900, 800, 600), monitors, remembered), std::nullopt);
    // On a monitor that is gone, right of the second: to the second's corner.
    EXPECT_EQ(keepOnMonitor(QRectF(3500, 100, 800, 600), monitors, remembered), QPointF(1920, 0));
    // Far left: to the first's corner.
    EXPECT_EQ(keepOnMonitor(QRectF(-2000, 500, 800, 600), monitors, remembered), QPointF(0, 0));
    // No monitor at all: back where it was.
    EXPECT_EQ(keepOnMonitor(QRectF(-2000, 500, 800, 600), {}, remembered), remembered);
}
