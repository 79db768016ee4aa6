/*
 * Exercises the contact list through a fixture that provides `list`, `settings` and a harness `h`
 * holding the users, groups, pictures, network and window stubs. Each test drives the list only
 * through its public entry points (UserListAdd, AddUserToList, RefreshUsersList,
 * UserListResetSorting, RefreshUserStatus, RefreshUserIcons and the two timer slots) and then
 * checks the model's rows, their icons and colours, the datagrams the stub network recorded, and
 * the timers' state. Contacts entered with AddUserToList get rows only at the next refresh, while
 * h.addContact leaves a shown row at once. The cost test builds its own harness and counts the
 * rows the model reads per step.
 */
#include "ContactTestSupport.h"

#include "UserListFile.h"
#include "mdlCipher.h"

#include <gtest/gtest.h>

using namespace contacttest;

namespace {

// Adds one helper to the shared fixture; every test starts from a fresh list, settings and
// harness.
class ContactListTest : public ContactListFixture
{
protected:
    // Collects each row's small icon key in row order. The list API counts rows from 1 to
    // UserListGetCount(), unlike model().rowAt(), which counts from 0.
    QStringList smallIcons() const
    {
        QStringList icons;
        for (int index = 1; index <= list.UserListGetCount(); ++index)
            icons.append(list.UserListGetSmallIcon(index));
        return icons;
    }
};

} // namespace

// UserListAdd puts a row in at once and reports success. The row keys are "ip" plus the address,
// and group rows are entered with an empty key and the last argument true.
TEST_F(ContactListTest, UserListAddRefusesLoopbackDuplicatesAndGroupsWhileGroupingIsOff)
{
    // The loopback key is refused, so the program's own entry can never get a row.
    EXPECT_FALSE(
        list.UserListAdd(QStringLiteral("ip127.0.0.1"), QStringLiteral("me"), QStringLiteral("people.gif"), {}, false));
    EXPECT_TRUE(
        list.UserListAdd(QStringLiteral("ip10.0.0.1"), QStringLiteral("Ann"), QStringLiteral("people.gif"), {}, false));
    // Duplicates are judged by key: a second row for the same address is refused even under
    // another name.
    EXPECT_FALSE(list.UserListAdd(QStringLiteral("ip10.0.0.1"), QStringLiteral("Other"), QStringLiteral("people.gif"),
                                  {}, false));
    // A group row is refused while grouping is off.
    EXPECT_FALSE(list.UserListAdd({}, QStringLiteral("Team"), QStringLiteral("group"), {}, true));

    settings.UseGroups = true;
    EXPECT_TRUE(list.UserListAdd({}, QStringLiteral("Team"), QStringLiteral("group"), {}, true));
    // Group names compare without regard to letter case; a contact may share the text.
    EXPECT_FALSE(list.UserListAdd({}, QStringLiteral("TEAM"), QStringLiteral("group"), {}, true));
    EXPECT_TRUE(list.UserListAdd(QStringLiteral("ip10.0.0.2"), QStringLiteral("Team"), QStringLiteral("people.gif"), {},
                                 false));
    // UserListAdd appends without sorting, so rows stay in the order they were added, and a group
    // and a contact may show the same text.
    EXPECT_EQ(h.rowTexts(), (QStringList{"Ann", "Team", "Team"}));

    // rowAt(1) is the second row, the group. Group rows carry no key, are bold and use the group
    // colour, while contact rows are not bold.
    const ContactRow &group = list.model().rowAt(1);
    EXPECT_TRUE(group.key.isEmpty());
    EXPECT_TRUE(group.bold);
    EXPECT_EQ(group.foreColor, ContactList::kGroupColour);
    EXPECT_FALSE(list.model().rowAt(0).bold);
}

// Each case gives a picture key to UserListAdd and the key it is expected to store. A key the
// picture lists hold is kept as it is, e.g. "people.gif.AWAY". An unknown base name becomes
// "unknownimage.gif" but keeps its status suffix, so "cat.gif.DND" becomes "unknownimage.gif.DND",
// and an empty key becomes the plain fallback.
TEST_F(ContactListTest, UserListAddReplacesKeysThatNoPictureListHolds)
{
    const struct {
        const char *given;
        const char *stored;
    } cases[] = {
        {"people.gif.AWAY", "people.gif.AWAY"},          {"cat.gif", "unknownimage.gif"},
        {"cat.gif.OFFLINE", "unknownimage.gif.OFFLINE"}, {"cat.gif.DND", "unknownimage.gif.DND"},
        {"cat.gif.AWAY", "unknownimage.gif.AWAY"},       {"", "unknownimage.gif"},
    };
    int n = 0;
    for (const auto &c : cases) {
        // The new row is appended, so its 1-based index is the current count plus one.
        const int index = list.UserListGetCount() + 1;
        ASSERT_TRUE(list.UserListAdd(QStringLiteral("ip10.0.1.%1").arg(++n), QStringLiteral("x"),
                                     QLatin1String(c.given), {}, false));
        // The large and the small icon both receive the stored key.
        EXPECT_EQ(list.UserListGetIcon(index), QLatin1String(c.stored)) << c.given;
        EXPECT_EQ(list.UserListGetSmallIcon(index), QLatin1String(c.stored)) << c.given;
    }

    // The single-icon setters map an unknown key to the plain fallback.
    list.UserListSetSmallIcon(1, QStringLiteral("cat.gif.AWAY"));
    // Unlike UserListAdd, the setter drops the ".AWAY" suffix and stores only the plain fallback.
    EXPECT_EQ(list.UserListGetSmallIcon(1), QStringLiteral("unknownimage.gif"));
    // Indices 0 and -1 lie outside the 1-based range. The test only requires that these calls
    // return normally.
    list.UserListSetIcon(0, QStringLiteral("people.gif"));
    list.UserListSetSmallIcon(-1, QStringLiteral("people.gif"));

    // With pictures off, a newly added row gets an empty icon key.
    settings.DisplayIcons = false;
    ASSERT_TRUE(
        list.UserListAdd(QStringLiteral("ip10.0.2.1"), QStringLiteral("y"), QStringLiteral("people.gif"), {}, false));
    EXPECT_TRUE(list.UserListGetIcon(list.UserListGetCount()).isEmpty());
}

// AddUserToList stores both contacts in h.users, the loopback one included, but builds no rows
// until RefreshUsersList runs.
TEST_F(ContactListTest, ContactsGetRowsOnlyAtTheNextRefreshAndNeverForTheLoopbackAddress)
{
    list.AddUserToList(makeContact(QStringLiteral("10.0.0.1"), QStringLiteral("  Ann "), StatusCode::Online), true,
                       true);
    list.AddUserToList(makeContact(QStringLiteral("127.0.0.1"), QStringLiteral("Me"), StatusCode::Online), true, true);
    EXPECT_EQ(list.UserListGetCount(), 0);
    EXPECT_EQ(h.users.Count(), 2);

    // The refresh trims the name, so "  Ann " shows as "Ann", and the loopback contact never gets
    // a row.
    list.RefreshUsersList();
    EXPECT_EQ(h.rowTexts(), QStringList{"Ann"});
    EXPECT_EQ(list.UserListGetKey(1), QStringLiteral("ip10.0.0.1"));
    EXPECT_EQ(list.UserListGetIPAddress(1), QStringLiteral("10.0.0.1"));
    // GetListIndexFromIP returns the 1-based row index, or 0 when the address has no row.
    EXPECT_EQ(list.GetListIndexFromIP(QStringLiteral("10.0.0.1")), 1);
    EXPECT_EQ(list.GetListIndexFromIP(QStringLiteral("127.0.0.1")), 0);
    // An online contact's row is drawn in black.
    EXPECT_EQ(list.model().data(list.model().index(0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
}

// The display text is the peer's name verbatim, with no markup interpretation, and the row sets no
// tooltip.
TEST_F(ContactListTest, PeerTextIsShownAsItIs)
{
    const QString name = QStringLiteral("<b>Bold</b> & <img src=x>");
    h.addContact(QStringLiteral("10.0.0.1"), name, StatusCode::Online);
    EXPECT_EQ(list.model().data(list.model().index(0), Qt::DisplayRole).toString(), name);
    EXPECT_FALSE(list.model().data(list.model().index(0), Qt::ToolTipRole).isValid());
}

// While offline contacts are hidden, a contact in a hidden state loses its row at the next
// refresh. When it comes back as Away, it regains its place in text order with the visible colour
// and the away picture.
TEST_F(ContactListTest, HiddenOfflineContactsLeaveAndComeBackInBlack)
{
    settings.HideOfflineUsers = true;
    const colUsers::Pointer ann = h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    ASSERT_EQ(h.rowTexts(), (QStringList{"Ann", "Bob"}));

    // Both Offline and Invisible count as hidden, so the loop runs once for each of them.
    for (const qint32 hidden : {StatusCode::Offline, StatusCode::Invisible}) {
        ann->ActiveMode = hidden;
        list.RefreshUsersList();
        EXPECT_EQ(h.rowTexts(), QStringList{"Bob"}) << hidden;
        ann->ActiveMode = StatusCode::Away;
        list.RefreshUsersList();
        ASSERT_EQ(h.rowTexts(), (QStringList{"Ann", "Bob"}));
        EXPECT_EQ(list.model().rowAt(0).foreColor, ContactList::kVisibleColour);
        EXPECT_EQ(list.UserListGetSmallIcon(1), QStringLiteral("people.gif.AWAY"));
    }

    // With hiding off, an offline contact stays listed but moves behind the visible part and takes
    // the offline colour.
    settings.HideOfflineUsers = false;
    ann->ActiveMode = StatusCode::Offline;
    list.RefreshUsersList();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Bob", "Ann"}));
    EXPECT_EQ(list.model().rowAt(1).foreColor, ContactList::kOfflineColour);
}

// With grouping on, each group gets one row above the contacts, and group rows are sorted by text,
// so "Admins" comes before "Team".
TEST_F(ContactListTest, EachGroupGetsOneRowAtTheTopWhileGroupingIsOn)
{
    settings.UseGroups = true;
    h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
    h.groups.Add(QStringLiteral("Admins"), QStringLiteral("group"));
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    // Repeated refreshes must not add a second row for a group that is already shown.
    for (int i = 0; i < 3; ++i)
        list.RefreshUsersList();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Admins", "Team", "Ann"}));
    // A group row shows the group's picture key as both its large and its small icon.
    EXPECT_EQ(list.UserListGetIcon(1), QStringLiteral("group"));
    EXPECT_EQ(list.UserListGetSmallIcon(2), QStringLiteral("group"));

    // When grouping is turned off, the next refresh removes the group rows.
    settings.UseGroups = false;
    list.RefreshUsersList();
    EXPECT_EQ(h.rowTexts(), QStringList{"Ann"});
}

// A contact removed from the user collection loses its row at the next refresh.
TEST_F(ContactListTest, ContactRowsOfForgottenContactsAreRemoved)
{
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    h.users.Remove(QStringLiteral("10.0.0.1"));
    list.RefreshUsersList();
    EXPECT_EQ(h.rowTexts(), QStringList{"Bob"});
}

// The ascending sort ignores letter case and splits the list into a visible part and an offline
// part. Online and DoNotDisturb are visible, while Offline and Invisible go to the end, giving
// Bert, Carl | anna, dora.
TEST_F(ContactListTest, SortingPutsOfflineContactsLastKeepingTheirOrder)
{
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("dora"), StatusCode::Offline);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bert"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.3"), QStringLiteral("anna"), StatusCode::Invisible);
    h.addContact(QStringLiteral("10.0.0.4"), QStringLiteral("Carl"), StatusCode::DoNotDisturb);
    EXPECT_EQ(h.rowTexts(), (QStringList{"Bert", "Carl", "anna", "dora"}));

    // A descending sort keeps the same split but reverses each part: Carl, Bert | dora, anna.
    settings.SortAscending = false;
    list.UserListResetSorting();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Carl", "Bert", "dora", "anna"}));
    // Moved rows keep their colours.
    EXPECT_EQ(list.model().rowAt(2).foreColor, ContactList::kOfflineColour);

    // Without the offline split, the list is one descending sort by text, whatever the status.
    settings.MoveOfflineToEnd = false;
    list.UserListResetSorting();
    EXPECT_EQ(h.rowTexts(), (QStringList{"dora", "Carl", "Bert", "anna"}));
}

// A list view lays out every row again, measuring each row's text, whenever the model
// says its layout changed. It says so only when rows really move: a contact going
// offline moves one row behind the others; a refresh or a re-sort that moves no row,
// as for a contact going away, changes no layout.
TEST_F(ContactListTest, TheLayoutChangesOnlyWhenRowsMove)
{
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.3"), QStringLiteral("Cid"), StatusCode::Online);
    int layouts = 0;
    // Counts every layoutChanged signal the model emits from this point on.
    QObject::connect(&list.model(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });

    // The rows are already in order, so neither the refresh nor the re-sort may report a layout
    // change.
    list.RefreshUsersList();
    list.UserListResetSorting();
    EXPECT_EQ(layouts, 0) << "nothing moved";

    // Going Away changes only the picture, and Bob stays in the visible part.
    h.users.Item(QStringLiteral("10.0.0.2"))->ActiveMode = StatusCode::Away;
    list.RefreshUsersList();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(layouts, 0) << "a new picture moves no row";

    // Going offline moves Ann behind Cid, and that single move gives exactly one layout change.
    h.users.Item(QStringLiteral("10.0.0.1"))->ActiveMode = StatusCode::Offline;
    list.RefreshUsersList();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Bob", "Cid", "Ann"}));
    EXPECT_EQ(layouts, 1) << "one row moved";

    // Once the list is in order again, further refreshes and re-sorts emit nothing.
    list.RefreshUsersList();
    list.UserListResetSorting();
    EXPECT_EQ(layouts, 1);
}

// Both contacts are offline and the offline split is off. reorder puts the rows out of text order,
// so that any re-sort by these calls would show.
TEST_F(ContactListTest, MovingOfflineRowsChangesNothingWhenAllAreOffline)
{
    settings.MoveOfflineToEnd = false;
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Zoe"), StatusCode::Offline);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Abe"), StatusCode::Offline);
    list.model().reorder({1, 0});
    const QStringList before = h.rowTexts();
    // Both calls move offline rows behind the visible ones without sorting. With no visible row
    // present, neither changes the order.
    list.MoveOfflineUsersToEnd();
    EXPECT_EQ(h.rowTexts(), before);
    list.UserListMoveOfflineToEnd();
    EXPECT_EQ(h.rowTexts(), before);
}

// A contact whose status changed after its row was drawn still shows the old picture.
// The offline rows are taken as they show at the start of the pass; the moved row then
// shows its new status.
TEST_F(ContactListTest, MovingOfflineRowsEndsWhenARowsStatusChangedBeforeThePass)
{
    // Before the status change the rows read Carl | Anna, Bert, with both Anna and Bert in the
    // offline part.
    const colUsers::Pointer anna =
        h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Anna"), StatusCode::Offline);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bert"), StatusCode::Offline);
    h.addContact(QStringLiteral("10.0.0.3"), QStringLiteral("Carl"), StatusCode::Online);
    ASSERT_EQ(h.rowTexts(), (QStringList{"Carl", "Anna", "Bert"}));

    // The re-sort judges Anna by the offline picture her row still shows, so she stays in place.
    // During the same pass her row is redrawn with the online picture and the visible colour,
    // while Bert keeps ".OFFLINE".
    anna->ActiveMode = StatusCode::Online;
    list.UserListResetSorting();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Carl", "Anna", "Bert"}));
    EXPECT_EQ(smallIcons(), (QStringList{"people.gif", "people.gif", "people.gif.OFFLINE"}));
    EXPECT_EQ(list.model().rowAt(1).foreColor, ContactList::kVisibleColour);

    // The next sort puts the row where its new status belongs.
    list.UserListResetSorting();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Anna", "Carl", "Bert"}));
}

// A row shown anew outside a refresh, as a status message's row update does, that moves
// between the visible and the offline part of the list: the list is sorted again by a
// refresh that comes by itself, and a refresh that finds the row already shown sorts it
// too. (A contact back from offline no longer waits at the end until something else
// changes, and one gone offline leaves a list that hides offline contacts.)
TEST_F(ContactListTest, ARowShownOnlineOrOfflineOutsideARefreshIsSortedIntoPlace)
{
    // Both contacts start offline, so they are sorted by text and no delayed refresh is pending.
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Offline);
    const colUsers::Pointer zed = h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Zed"), StatusCode::Offline);
    ASSERT_EQ(h.rowTexts(), (QStringList{"Ann", "Zed"}));
    ASSERT_FALSE(list.tmrDelayedListRefresh.isActive());

    // Redrawing Zed as online moves him across the split, so RefreshUserStatus returns true and
    // arms the delayed refresh. A refresh that runs in the meantime sorts him to the top as well.
    zed->ActiveMode = StatusCode::Online;
    EXPECT_TRUE(list.RefreshUserStatus(QStringLiteral("10.0.0.2")));
    EXPECT_TRUE(list.tmrDelayedListRefresh.isActive());
    list.RefreshUsersList();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Zed", "Ann"}));

    // Going offline again crosses the split the other way. Firing the timer slot directly sorts
    // Zed back behind Ann.
    zed->ActiveMode = StatusCode::Offline;
    list.RefreshUserStatus(QStringLiteral("10.0.0.2"));
    list.tmrDelayedListRefresh_Timer();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Ann", "Zed"}));

    // Away or back from away moves no row: nothing more is due.
    h.users.Item(QStringLiteral("10.0.0.1"))->ActiveMode = StatusCode::Online;
    list.RefreshUsersList();
    zed->ActiveMode = StatusCode::Online;
    list.RefreshUsersList();
    ASSERT_EQ(h.rowTexts(), (QStringList{"Ann", "Zed"}));
    zed->ActiveMode = StatusCode::Away;
    // Online to Away stays inside the visible part, so no delayed refresh is armed.
    EXPECT_TRUE(list.RefreshUserStatus(QStringLiteral("10.0.0.2")));
    EXPECT_FALSE(list.tmrDelayedListRefresh.isActive());

    // While offline contacts are hidden, a row shown offline leaves by itself, also
    // without pictures.
    settings.HideOfflineUsers = true;
    settings.DisplayIcons = false;
    zed->ActiveMode = StatusCode::Offline;
    list.RefreshUserStatus(QStringLiteral("10.0.0.2"));
    ASSERT_TRUE(list.tmrDelayedListRefresh.isActive());
    list.tmrDelayedListRefresh_Timer();
    EXPECT_EQ(h.rowTexts(), QStringList{"Ann"});
}

// A contact whose picture key contains the word "group" is sorted in among the group rows.
// writePicture puts mygroup.gif in place so that the key is kept rather than replaced by the
// fallback.
TEST_F(ContactListTest, MovingGroupRowsEndsWhenARowsPictureChangedBeforeThePass)
{
    settings.UseGroups = true;
    writePicture(QStringLiteral("mygroup.gif"), Qt::blue);
    h.groups.Add(QStringLiteral("Alpha"), QStringLiteral("group"));
    const colUsers::Pointer zed = h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Zed"), StatusCode::Online,
                                               QStringLiteral("mygroup.gif"));
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    // A picture name holding the word moves the contact among the groups.
    ASSERT_EQ(h.rowTexts(), (QStringList{"Alpha", "Zed", "Bob"}));

    // The first re-sort still sees the row's old group picture, so Zed stays among the groups
    // while his row is redrawn with people.gif. The second re-sort moves him behind Bob.
    zed->IconName = QStringLiteral("people.gif");
    list.UserListResetSorting();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Alpha", "Zed", "Bob"}));
    EXPECT_EQ(list.UserListGetSmallIcon(2), QStringLiteral("people.gif"));
    list.UserListResetSorting();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Alpha", "Bob", "Zed"}));
}

// Without pictures, group rows cannot be told apart by their icon and stay where the text sort
// puts them: "Team" falls between Ann and the offline Zed.
TEST_F(ContactListTest, GroupRowsStayWhereTheTextSortPutsThemWithoutPictures)
{
    settings.UseGroups = true;
    settings.DisplayIcons = false;
    h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Zed"), StatusCode::Offline);
    EXPECT_EQ(h.rowTexts(), (QStringList{"Ann", "Team", "Zed"}));
}

// The first presence message that names a missing picture sends one "fetch" datagram and sets
// RequestingImage.
TEST_F(ContactListTest, AMissingPictureIsRequestedOncePerContact)
{
    const QString address = QStringLiteral("10.0.0.7");
    const colUsers::Pointer cat =
        makeContact(address, QStringLiteral("Cat"), StatusCode::Online, QStringLiteral("cat.gif"));
    list.AddUserToList(cat, true, true);
    // Every later presence message names the picture again.
    for (int i = 0; i < 3; ++i) {
        // AddUserToList swaps a requested name for the fallback, as the picture table below shows.
        // Setting it again models each new message naming cat.gif anew, and none of these may send
        // another request.
        cat->IconName = QStringLiteral("cat.gif");
        list.AddUserToList(cat, true, true);
    }
    // The payload is "FILES?", the harness's local address, the separator, and the
    // "images\\"-prefixed name encrypted against the contact's address.
    const QString expected =
        QStringLiteral("FILES?127.0.0.2~!@~") + mdlCipher::EncryptText(address, QStringLiteral("images\\cat.gif"));
    EXPECT_EQ(h.network.sent, (QList<SentDatagram>{{QStringLiteral("fetch"), address, expected}}));
    EXPECT_TRUE(cat->RequestingImage);

    // Once the picture is in, a later missing picture may be asked for again.
    writePicture(QStringLiteral("cat.gif"), Qt::red);
    // Once the picture is loaded and RefreshUserIcons runs, the flag clears and the contact's icon
    // name returns to cat.gif.
    h.pictures.LoadUserImageIntoImageLists(QStringLiteral("cat.gif"));
    list.RefreshUserIcons(address, QStringLiteral("cat.gif"));
    EXPECT_FALSE(cat->RequestingImage);
    EXPECT_EQ(cat->IconName, QStringLiteral("cat.gif"));
    // With the flag cleared, a different missing picture sends a second request.
    cat->IconName = QStringLiteral("dog.gif");
    list.AddUserToList(cat, true, true);
    EXPECT_EQ(h.network.sent.size(), 2);
}

// Each case gives a contact's picture name and the request flag it arrives with. It records which
// queue, if any, gets a datagram, the name asked for, and the icon name left on the contact
// afterwards.
TEST_F(ContactListTest, PictureRequestsByKindOfPicture)
{
    writePicture(QStringLiteral("here.gif"), Qt::green);
    const struct {
        const char *icon;
        bool requestFlag;
        const char *queue; // "" = no request
        const char *asked;
        const char *iconAfter;
    } cases[] = {
        {"face.ico", true, "image", "face.ico", "unknownimage"},
        {"Face.ICO", true, "image", "Face.ICO", "unknownimage"},
        {"face.gif", true, "fetch", "images\\face.gif", "unknownimage"},
        {"face.gif", false, "", "", "face.gif"},
        {"here.gif", true, "", "", "here.gif"},             // the file is there: loaded instead
        {"people", true, "", "", "people"},                 // a built-in picture
        {"..\\secret.gif", true, "", "", "..\\secret.gif"}, // no plain file name: never asked for
        {"report.pdf", true, "", "", "report.pdf"},         // no picture: never asked for
        {".bashrc", true, "", "", ".bashrc"},
        {"Varlo.ini", true, "", "", "Varlo.ini"},
        {"run-me.gif.sh", true, "", "", "run-me.gif.sh"},
        {"cat", true, "", "", "cat"},
        {"", true, "", "", ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString address = QStringLiteral("10.0.3.%1").arg(++n);
        // Cleared so that each case sees only its own datagrams.
        h.network.sent.clear();
        const colUsers::Pointer contact =
            makeContact(address, QStringLiteral("x"), StatusCode::Online, QLatin1String(c.icon));
        // Passing false as the first flag keeps the delayed refresh out of this test; the second
        // flag is the case's request flag.
        list.AddUserToList(contact, false, c.requestFlag);
        EXPECT_EQ(contact->IconName, QLatin1String(c.iconAfter)) << c.icon;
        if (QLatin1String(c.queue).isEmpty()) {
            EXPECT_TRUE(h.network.sent.isEmpty()) << c.icon;
            continue;
        }
        // The head word follows the queue: "IMAGE?" for icon requests and "FILES?" for fetches.
        const QString head = QLatin1String(qstrcmp(c.queue, "image") == 0 ? "IMAGE?" : "FILES?");
        const SentDatagram expected{QLatin1String(c.queue), address,
                                    head + h.network.localIp + QStringLiteral("~!@~")
                                        + mdlCipher::EncryptText(address, QLatin1String(c.asked))};
        EXPECT_EQ(h.network.sent, QList<SentDatagram>{expected}) << c.icon;
    }
    // here.gif existed on disk, so it was loaded into the picture list instead of being requested.
    EXPECT_NE(h.pictures.GetImageListIndexFromKey(QStringLiteral("here.gif")), -1);
}

// The delayed refresh is a 500 ms single-shot timer that is idle at the start.
TEST_F(ContactListTest, ABurstOfPresenceMessagesLeadsToOneRefresh)
{
    EXPECT_EQ(list.tmrDelayedListRefresh.interval(), 500);
    EXPECT_TRUE(list.tmrDelayedListRefresh.isSingleShot());
    EXPECT_FALSE(list.tmrDelayedListRefresh.isActive());

    // Five presence messages arm the timer without building any row.
    for (int i = 1; i <= 5; ++i)
        list.AddUserToList(
            makeContact(QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("u%1").arg(i), StatusCode::Online), true,
            true);
    EXPECT_TRUE(list.tmrDelayedListRefresh.isActive());
    EXPECT_EQ(list.UserListGetCount(), 0);

    // One firing builds all five rows, stops the timer and sends a single online-count update for
    // the whole burst.
    list.tmrDelayedListRefresh_Timer();
    EXPECT_FALSE(list.tmrDelayedListRefresh.isActive());
    EXPECT_EQ(list.UserListGetCount(), 5);
    EXPECT_EQ(h.network.onlineCountUpdates, 1);

    // While the start-up-complete timer is armed, that timer refreshes the list.
    h.network.startupPending = true;
    list.AddUserToList(makeContact(QStringLiteral("10.0.0.9"), QStringLiteral("late"), StatusCode::Online), true, true);
    EXPECT_FALSE(list.tmrDelayedListRefresh.isActive());
    // The contact list reader asks for no refresh.
    h.network.startupPending = false;
    // An entry read from the stored list passes false for both flags and arms nothing.
    list.AddUserToList(makeContact(QStringLiteral("10.0.0.10"), QStringLiteral("read"), StatusCode::Offline), false,
                       false);
    EXPECT_FALSE(list.tmrDelayedListRefresh.isActive());
}

// An update for a known address changes the stored record in place: name, client version, picture
// and mode are taken over, while the locally given name is kept.
TEST_F(ContactListTest, AContactComingBackIsAnnouncedAndAnUpdateTakesTheNewFields)
{
    const colUsers::Pointer stored =
        h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Offline);
    stored->LocalUserName = QStringLiteral("Annie");

    colUsers::Pointer update = makeContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann B"), StatusCode::Online,
                                           QStringLiteral("unknownimage.gif"));
    // The update's previous mode is Invisible, so turning Online counts as coming back: one sound
    // plays and one notice is sent for the address.
    update->LastActiveMode = StatusCode::Invisible;
    update->ClientVersion = QStringLiteral("2.0.0");
    list.AddUserToList(update, false, false);
    EXPECT_EQ(h.users.Count(), 1);
    EXPECT_EQ(stored->Username, QStringLiteral("Ann B"));
    EXPECT_EQ(stored->ClientVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(stored->IconName, QStringLiteral("unknownimage.gif"));
    EXPECT_EQ(stored->ActiveMode, StatusCode::Online);
    EXPECT_EQ(stored->LocalUserName, QStringLiteral("Annie"));
    EXPECT_EQ(h.network.onlineSounds, 1);
    EXPECT_EQ(h.network.onlineNotices, QStringList{"10.0.0.1"});

    // Staying visible is no news.
    stored->LastActiveMode = StatusCode::Online;
    stored->ActiveMode = StatusCode::Away;
    list.AddUserToList(stored, false, false);
    EXPECT_EQ(h.network.onlineSounds, 1);
}

// Each presence message marks its contact as the one heard last (the contact list file
// keeps the most recently seen when it cannot keep all); the stored list and the add
// command, which enter contacts as offline, hear no one.
TEST_F(ContactListTest, PresenceMessagesMarkTheContactHeardLast)
{
    // Each presence message stamps a LastHeard value larger than any stamped before, so Bob's
    // exceeds Ann's.
    const colUsers::Pointer ann = makeContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    const colUsers::Pointer bob = makeContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Invisible);
    list.AddUserToList(ann, true, true);
    list.AddUserToList(bob, true, true);
    EXPECT_GT(ann->LastHeard, 0u);
    EXPECT_GT(bob->LastHeard, ann->LastHeard);
    // A fresh message for Ann makes her the contact heard last again.
    list.AddUserToList(makeContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Away), true, true);
    EXPECT_GT(ann->LastHeard, bob->LastHeard);

    const colUsers::Pointer read = makeContact(QStringLiteral("10.0.0.3"), QStringLiteral("Cid"), StatusCode::Offline);
    // An entry with both flags false, as from the stored list, leaves LastHeard at 0.
    list.AddUserToList(read, false, false);
    EXPECT_EQ(read->LastHeard, 0u);
}

TEST_F(ContactListTest, AWaitingMessageKeepsItsBlinkingIconThroughRefreshes)
{
    // The injected clock fixes today's date. LastDateOnline is stored as day-month-year, so 5
    // March 2024 becomes "05-03-2024".
    list.setClock([] { return QDate(2024, 3, 5); });
    const colUsers::Pointer ann = h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    EXPECT_EQ(ann->LastDateOnline, QStringLiteral("05-03-2024"));

    // A waiting message sets the small icon to "messageflash". A status change then returns false
    // and keeps that icon through refreshes, and the large icon keeps its old picture as well.
    list.UserListSetSmallIcon(1, QStringLiteral("messageflash"));
    ann->ActiveMode = StatusCode::Away;
    EXPECT_FALSE(list.RefreshUserStatus(QStringLiteral("10.0.0.1")));
    list.RefreshUsersList();
    EXPECT_EQ(list.UserListGetSmallIcon(1), QStringLiteral("messageflash"));
    EXPECT_EQ(list.UserListGetIcon(1), QStringLiteral("people.gif"));

    // Showing the message gives the row its picture back.
    list.RefreshUserIcons(QStringLiteral("10.0.0.1"), QString());
    EXPECT_EQ(list.UserListGetSmallIcon(1), QStringLiteral("people.gif.AWAY"));
    EXPECT_EQ(list.UserListGetIcon(1), QStringLiteral("people.gif.AWAY"));
    EXPECT_FALSE(list.RefreshUserStatus(QStringLiteral("10.0.0.1")));

    // Going offline returns true but leaves the stored LastDateOnline unchanged, and an address
    // with no row returns false.
    ann->ActiveMode = StatusCode::Offline;
    ann->LastDateOnline = QStringLiteral("01-01-2020");
    EXPECT_TRUE(list.RefreshUserStatus(QStringLiteral("10.0.0.1")));
    EXPECT_EQ(ann->LastDateOnline, QStringLiteral("01-01-2020"));
    EXPECT_FALSE(list.RefreshUserStatus(QStringLiteral("10.9.9.9")));
}

// While the windows stub reports that the program must quit, a refresh builds no rows even though
// a contact is stored.
TEST_F(ContactListTest, NothingIsRefreshedWhileTheProgramEnds)
{
    list.AddUserToList(makeContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online), false,
                       false);
    h.windows.mustQuit = true;
    list.RefreshUsersList();
    EXPECT_EQ(list.UserListGetCount(), 0);
}

// The rename timer is a 100 ms single-shot timer. Its slot stops the timer and re-sorts by the
// shown name, so Ann, renamed "Zoe", moves behind Bob.
TEST_F(ContactListTest, TheRenameTimerResortsAndRefreshes)
{
    EXPECT_EQ(list.tmrAfterRenameResort.interval(), 100);
    EXPECT_TRUE(list.tmrAfterRenameResort.isSingleShot());
    const colUsers::Pointer ann = h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    ann->LocalUserName = QStringLiteral("Zoe");
    list.tmrAfterRenameResort.start();
    list.tmrAfterRenameResort_Timer();
    EXPECT_FALSE(list.tmrAfterRenameResort.isActive());
    EXPECT_EQ(h.rowTexts(), (QStringList{"Bob", "Zoe"}));
}

TEST_F(ContactListTest, SetupListViewAttachesAPictureListOnlyWhenItMustChange)
{
    // Records every picture-list size the list announces through pictureListAttached.
    QList<ContactList::ImageSize> attached;
    QObject::connect(&list, &ContactList::pictureListAttached,
                     [&](ContactList::ImageSize size) { attached.append(size); });
    // By default the large 32-pixel list is attached and announced once. Calling SetupListView
    // again with unchanged settings announces nothing.
    list.SetupListView();
    ASSERT_EQ(attached, QList<ContactList::ImageSize>{ContactList::ImageSize::Large32});
    EXPECT_EQ(list.ListImageSize(), ContactList::ImageSize::Large32);
    EXPECT_EQ(list.model().pictureList(), &h.pictures.IL);

    list.SetupListView();
    EXPECT_EQ(attached.size(), 1);

    // Small icons switch the model to the small list and announce it; the same call also takes
    // over the horizontal layout and the font name.
    settings.SmallIcons = true;
    settings.Horizontal = true;
    settings.MessageFont = QStringLiteral("Serif");
    list.SetupListView();
    EXPECT_EQ(attached.size(), 2);
    EXPECT_EQ(list.model().pictureList(), &h.pictures.ILSmall);
    EXPECT_TRUE(list.horizontalLayout());
    EXPECT_EQ(list.listFontName(), QStringLiteral("Serif"));

    // With pictures off, the model holds no picture list. Detaching announces nothing, so the
    // count stays at 2.
    settings.DisplayIcons = false;
    list.SetupListView();
    EXPECT_EQ(attached.size(), 2);
    EXPECT_EQ(list.model().pictureList(), nullptr);
    EXPECT_FALSE(list.ListIconsShown());

    // Turning pictures back on attaches the small list again, which counts as a change and is
    // announced.
    settings.DisplayIcons = true;
    list.SetupListView();
    EXPECT_EQ(attached.size(), 3);
    EXPECT_EQ(list.model().pictureList(), &h.pictures.ILSmall);
}

TEST_F(ContactListTest, MenuItemsFollowGroupingAndTheSelectedRow)
{
    settings.UseGroups = true;
    h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);

    // With grouping on and a contact selected, the menu differs from the default in showing
    // break4, "new group" and "move to group".
    h.selectOnly({QStringLiteral("Ann")});
    list.RefreshUserMenuItems();
    ContactMenuItems contactSelected;
    contactSelected.break4 = contactSelected.cmdNewGroup = contactSelected.cmdMoveToGroup = true;
    EXPECT_EQ(list.menuItems(), contactSelected);

    // With a group row selected, "manage group" replaces "move to group", and break3, history and
    // add are hidden, which shows their default is visible.
    h.selectOnly({QStringLiteral("Team")});
    list.RefreshUserMenuItems();
    ContactMenuItems groupSelected;
    groupSelected.break4 = groupSelected.cmdNewGroup = groupSelected.cmdManageGroup = true;
    groupSelected.break3 = groupSelected.cmdHistory = groupSelected.cmdAdd = false;
    EXPECT_EQ(list.menuItems(), groupSelected);

    // With grouping off and nothing selected, the menu returns to the default item set.
    settings.UseGroups = false;
    list.UserListSelectNone();
    list.SetupListView();
    list.RefreshUserMenuItems();
    EXPECT_EQ(list.menuItems(), ContactMenuItems());
}

// What the list costs per contact does not grow with the list, up to the largest list the
// file can hold: the start on a stored list, the refresh after a burst of presence
// messages, one more contact, a rename's re-sort and hiding the contacts that went
// offline each read every row a bounded number of times, never once per other contact.
TEST(ContactListCost, EachStepReadsEveryRowABoundedNumberOfTimesWhateverTheListsSize)
{
    // The allowed number of row reads per contact for each step, whatever the list's size.
    constexpr qint64 kReadsPerRow = 16;
    const auto address = [](int i) {
        return QStringLiteral("10.%1.%2.%3").arg(i / 62500).arg(i / 250 % 250).arg(i % 250 + 1);
    };
    // Each size gets a fresh harness, so the counts for 1000 contacts and for the largest file
    // size do not mix.
    for (const int size : {1000, UserListFile::kMaxContacts}) {
        SCOPED_TRACE(size);
        ContactListHarness h;
        ContactList &list = h.list;
        const auto readsPerRow = [&](const std::function<void()> &step) {
            const qint64 before = list.model().rowsRead();
            step();
            // The model's row-read counter before and after the step, divided by the list size
            // with integer division, so any fraction of a read per row is dropped.
            return (list.model().rowsRead() - before) / size;
        };

        // Every contact entered as the stored list (offline) or a presence message does.
        const auto enterAll = [&](qint32 status, bool fromPeer) {
            for (int i = 0; i < size; ++i)
                list.AddUserToList(makeContact(address(i), QStringLiteral("x%1").arg(i), status), fromPeer, fromPeer);
        };

        // Start on a stored list: every contact is entered offline with no flags, then one refresh
        // builds all rows.
        EXPECT_LE(readsPerRow([&] {
                      enterAll(StatusCode::Offline, false);
                      list.RefreshUsersList();
                  }),
                  kReadsPerRow);
        ASSERT_EQ(list.UserListGetCount(), size);
        // A presence message for every contact, followed by the single delayed refresh.
        EXPECT_LE(readsPerRow([&] {
                      enterAll(StatusCode::Online, true);
                      list.tmrDelayedListRefresh_Timer();
                  }),
                  kReadsPerRow);
        // address(size) is not used by any existing contact, so this adds one new row. "late"
        // sorts before every "x…" name, which puts it first.
        EXPECT_LE(readsPerRow([&] {
                      list.AddUserToList(makeContact(address(size), QStringLiteral("late"), StatusCode::Online), true,
                                         true);
                      list.tmrDelayedListRefresh_Timer();
                  }),
                  kReadsPerRow);
        EXPECT_EQ(list.UserListGetText(1), QStringLiteral("late")) << "sorted in";
        EXPECT_LE(readsPerRow([&] { list.tmrAfterRenameResort_Timer(); }), kReadsPerRow);
        // Marks every contact with an even index offline while hiding is on. With an even size
        // this removes size/2 rows and leaves the odd-indexed contacts plus "late", so address(0)
        // has no row.
        EXPECT_LE(readsPerRow([&] {
                      h.settings.HideOfflineUsers = true;
                      for (int i = 0; i < size; i += 2)
                          h.users.Item(address(i))->ActiveMode = StatusCode::Offline;
                      list.RefreshUsersList();
                  }),
                  kReadsPerRow);
        EXPECT_EQ(list.UserListGetCount(), size / 2 + 1);
        EXPECT_EQ(list.GetListIndexFromIP(address(0)), 0);
        EXPECT_GT(list.GetListIndexFromIP(address(1)), 0);
    }
}
