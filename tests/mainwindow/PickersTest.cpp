/*
 * Exercises the program's list pickers with real Qt widgets under Google Test. It covers the
 * shared PickerLists ordering and status-mark routines, the quick-send picker, the move-to-group
 * picker, the group editor, the conversation contact picker, and one full run through frmMain.
 * Fixtures build contacts and groups first, then open a picker and drive it with key presses,
 * clicks or direct slot calls. They then check what reached the recorded window calls, the group
 * collections, the settings store or the network send queue. Several tests change the contacts
 * between filling a picker and choosing, to show that entries follow their contact's key rather
 * than a row position.
 */
#include "ContactTestSupport.h"
#include "ContactLookups.h"
#include "ContactMenus.h"
#include "MessageWindowTestSupport.h"
#include "NetworkFakes.h"
#include "PickerLists.h"
#include "SettingsStore.h"
#include "WindowTexts.h"
#include "frmMain.h"
#include "frmManageGroup.h"
#include "frmMessage.h"
#include "frmMoveUserToGroup.h"
#include "frmSelectContacts.h"
#include "frmSendMsgToUser.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using contacttest::ContactListFixture;

namespace {

// Contact keys used throughout; expected results compare member lists, recorded calls and row keys
// against these constants.
const QString kAlice = QStringLiteral("10.0.0.2");
const QString kBob = QStringLiteral("10.0.0.3");
const QString kCarol = QStringLiteral("10.0.0.4");
const QString kDave = QStringLiteral("10.0.0.5");
const QString kEve = QStringLiteral("10.0.0.6");

// Collects the visible text of every row, top to bottom; an empty list gives an empty QStringList.
QStringList textsOf(const QListWidget &list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts.append(list.item(row)->text());
    return texts;
}

// Collects the key stored under PickerLists::kKeyRole for every row, top to bottom; rows with
// equal texts, such as two "Bob" entries, can only be told apart by these keys.
QStringList keysOf(const QListWidget &list)
{
    QStringList keys;
    for (int row = 0; row < list.count(); ++row)
        keys.append(list.item(row)->data(PickerLists::kKeyRole).toString());
    return keys;
}

// Selects exactly the entries with these texts, as Ctrl clicks would.
void selectTexts(QListWidget &list, const QStringList &texts)
{
    // Clearing first makes the outcome independent of any earlier or default selection.
    list.clearSelection();
    for (int row = 0; row < list.count(); ++row) {
        // Matching is by exact full text, so every row that shares a listed text is selected
        // together.
        if (texts.contains(list.item(row)->text()))
            list.item(row)->setSelected(true);
    }
}

// Ticks the entry with that text by moving onto it and pressing the space bar.
void tickWithSpace(QListWidget &list, const QString &text)
{
    const QList<QListWidgetItem *> found = list.findItems(text, Qt::MatchExactly);
    // The text must name exactly one row, otherwise the test stops here and reports the text.
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // NoUpdate moves only the current row and leaves the selection alone, so the Space press
    // reaches this row through the list's own key handling.
    list.setCurrentItem(found.first(), QItemSelectionModel::NoUpdate);
    QTest::keyClick(&list, Qt::Key_Space);
    // Fails unless the picker's rows are checkable and Space turned this one on.
    ASSERT_EQ(found.first()->checkState(), Qt::Checked) << text.toStdString();
}

// A double click as the window system delivers it: press, release, a second press
// that comes with the double-click notice, release.
void doubleClick(QWidget *widget, const QPoint &pos)
{
    // The click goes to the top-level QWindow at the position mapped into window coordinates, so
    // Qt's own hit-testing routes it to the widget, as it would a real click.
    QWidget *window = widget->window();
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, pos));
}

template <typename Window>
QList<Window *> openWindowsOf()
{
    QList<Window *> found;
    // Only visible windows of this type or a subclass count; a hidden picker that still exists is
    // left out.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget); window && window->isVisible())
            found.append(window);
    }
    return found;
}

} // namespace

// ---- shared list routines -------------------------------------------------------------

TEST(PickerLists, InsertionIsAlphabeticalWithoutRegardToCaseAndEqualNamesKeepTheirOrder)
{
    QListWidget list;
    // Seven entries added in a scrambled order; each key records its insertion position.
    const struct {
        const char *text;
        const char *key;
    } added[] = {{"dave", "1"}, {"Bob", "2"}, {"alice", "3"}, {"bob", "4"}, {"Carol", "5"}, {"BOB", "6"}, {"", "7"}};
    for (const auto &entry : added)
        PickerLists::AddItemToListInOrder(list, QLatin1String(entry.text), QLatin1String(entry.key));
    // The empty text sorts first; "Bob", "bob" and "BOB" compare equal without regard to case, so
    // they keep their insertion order (keys 2, 4, 6) between "alice" and "Carol".
    EXPECT_EQ(textsOf(list), (QStringList{"", "alice", "Bob", "bob", "BOB", "Carol", "dave"}));
    EXPECT_EQ(keysOf(list), (QStringList{"7", "3", "2", "4", "6", "5", "1"}));
}

TEST(PickerLists, StatusMarksAndTheirRemoval)
{
    // An AWAY or DND suffix is recognised in any letter case ("x.away" gives " [AWAY]"), while the
    // group mark needs the whole key to be "group" in some case, so "groups" gets none. OFFLINE
    // and plain keys get no mark.
    const struct {
        const char *iconKey;
        const char *mark;
    } marks[] = {{"people.gif", ""},
                 {"people.gif.OFFLINE", ""},
                 {"people.gif.AWAY", " [AWAY]"},
                 {"x.away", " [AWAY]"},
                 {"people.gif.DND", " [DND]"},
                 {"group", " [GROUP]"},
                 {"GROUP", " [GROUP]"},
                 {"groups", ""},
                 {"", ""}};
    for (const auto &m : marks)
        EXPECT_EQ(PickerLists::StatusMark(QLatin1String(m.iconKey)), QLatin1String(m.mark)) << m.iconKey;

    // One trailing status mark goes first, then one trailing " [GROUP]", each once and only in
    // exact case. In "Team [DND] [GROUP]" the [DND] is left, because the status check ran before
    // [GROUP] was taken off. A mark without a leading name ("[AWAY]") stays.
    const struct {
        const char *text;
        const char *stripped;
    } strips[] = {{"Bob [AWAY]", "Bob"},          {"Bob [DND]", "Bob"},
                  {"Team [GROUP]", "Team"},       {"Team [DND] [GROUP]", "Team [DND]"}, // each once, in its order
                  {"Team [GROUP] [DND]", "Team"}, {"Bob [away]", "Bob [away]"},         // exact letter case
                  {"[AWAY]", "[AWAY]"},           {"Bob", "Bob"}};
    for (const auto &s : strips)
        EXPECT_EQ(PickerLists::StripStatusSuffix(QLatin1String(s.text)), QLatin1String(s.stripped)) << s.text;
}

// ---- quick-send picker -----------------------------------------------------------------

class QuickSendTest : public ContactListFixture
{
protected:
    // Groups are shown and one empty group "Team" with icon key "group" exists; there is one
    // contact per status code, Online through Invisible.
    QuickSendTest()
    {
        settings.UseGroups = true;
        h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
        h.addContact(kAlice, QStringLiteral("Alice"), StatusCode::Online);
        h.addContact(kBob, QStringLiteral("Bob"), StatusCode::Away);
        h.addContact(kCarol, QStringLiteral("Carol"), StatusCode::DoNotDisturb);
        h.addContact(kDave, QStringLiteral("Dave"), StatusCode::Offline);
        h.addContact(kEve, QStringLiteral("Eve"), StatusCode::Invisible);
    }

    // Every call makes a new parentless picker; the QPointer lets a test see it turn null once the
    // picker has deleted itself after a choice.
    QPointer<frmSendMsgToUser> openPicker()
    {
        QPointer<frmSendMsgToUser> picker = new frmSendMsgToUser(list, h.windows, store, nullptr);
        picker->Form_Load(QIcon(), false);
        picker->show();
        return picker;
    }

    // Holds the sizes the pickers read on opening and write on closing; pickers must be gone
    // before the fixture destroys it.
    SettingsStore store;
};

TEST_F(QuickSendTest, ListsEveryRowMarkedAndEnterWritesToTheSelectedContactsInListOrder)
{
    QPointer<frmSendMsgToUser> picker = openPicker();
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Send Message to Contact"));
    EXPECT_EQ(picker->lstUsers->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Group rows come first, then contacts, each with its status mark; offline Dave and invisible
    // Eve carry none.
    EXPECT_EQ(textsOf(*picker->lstUsers),
              (QStringList{"Team [GROUP]", "Alice", "Bob [AWAY]", "Carol [DND]", "Dave", "Eve"}));

    // A group without members adds nobody; with contacts it sends to the contacts.
    selectTexts(*picker->lstUsers, {"Team [GROUP]", "Carol [DND]", "Alice"});
    // Return sends one call whose recipients are joined by commas in row order, Alice before
    // Carol; the memberless Team adds nobody.
    QTest::keyClick(picker->lstUsers, Qt::Key_Return);
    EXPECT_EQ(h.windows.calls, QStringList{QStringLiteral("message:10.0.0.2,10.0.0.4|")});
    // The picker's self-deletion arrives as a deferred delete, so it is flushed before the
    // QPointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isNull()) << "the picker closes after one choice";

    picker = openPicker();
    selectTexts(*picker->lstUsers, {"Team [GROUP]"});
    // Keypad Enter acts like Return; the call count stays at 1 because an empty group alone yields
    // no recipients.
    QTest::keyClick(picker->lstUsers, Qt::Key_Enter);
    EXPECT_EQ(h.windows.calls.size(), 1) << "an empty group alone opens nothing";

    picker = openPicker();
    selectTexts(*picker->lstUsers, {"Bob [AWAY]"});
    // Escape hides the picker without a choice, so no call is added.
    QTest::keyClick(picker->lstUsers, Qt::Key_Escape);
    EXPECT_EQ(h.windows.calls.size(), 1) << "Escape chooses nothing";
    EXPECT_FALSE(picker->isVisible());
}

// Every text of the two pickers: the caption and the entries, contacts marked with
// their status.
TEST_F(QuickSendTest, TextsOfThePickers)
{
    // Alpha is added after the contact list was filled, so RefreshUsersList rebuilds its rows
    // before the pickers copy them.
    h.groups.Add(QStringLiteral("Alpha"), QStringLiteral("group"));
    list.RefreshUsersList();
    QPointer<frmSendMsgToUser> send = openPicker();
    const QStringList sendTexts = {
        "title: Send Message to Contact",
        "entries lstUsers: Alpha [GROUP] | Team [GROUP] | Alice | Bob [AWAY] | Carol [DND] | Dave | Eve",
    };
    // differingTexts gives an empty string when every listed text matches the window.
    EXPECT_EQ(testsupport::differingTexts(*send, sendTexts), "");
    send->close();

    QPointer<frmMoveUserToGroup> move = new frmMoveUserToGroup(list, store, nullptr);
    move->Form_Load(QIcon(), false);
    const QStringList moveTexts = {
        "title: Add Contact to Group",
        "entries lstGroups: Alpha | Team",
    };
    EXPECT_EQ(testsupport::differingTexts(*move, moveTexts), "");
    move->close();
}

TEST_F(QuickSendTest, EntriesKeepTheirContactWhenTheListReSortsOrAContactGoes)
{
    QPointer<frmSendMsgToUser> picker = openPicker();
    selectTexts(*picker->lstUsers, {"Dave"});
    // Dave comes online and moves up; Alice goes offline and moves down: the rows the
    // picker was filled from now hold other contacts.
    h.addContact(kDave, QStringLiteral("Dave"), StatusCode::Online);
    h.addContact(kAlice, QStringLiteral("Alice"), StatusCode::Offline);
    // Dave stood at index 4 when the picker was filled; this guard makes sure his row really
    // moved, or the test could not tell key binding from row binding.
    ASSERT_NE(h.rowTexts().indexOf(QStringLiteral("Dave")), 4);
    QTest::keyClick(picker->lstUsers, Qt::Key_Return);
    EXPECT_EQ(h.windows.calls, QStringList{QStringLiteral("message:10.0.0.5|")});

    picker = openPicker();
    selectTexts(*picker->lstUsers, {"Bob [AWAY]", "Eve"});
    // Eve is deleted after being selected, so only Bob's key still resolves at the choice.
    h.users.Remove(kEve);
    QTest::keyClick(picker->lstUsers, Qt::Key_Return);
    EXPECT_EQ(h.windows.calls.last(), QStringLiteral("message:10.0.0.3|")) << "a deleted contact gets no window";
}

// Without pictures in the contact list no row has a picture key: no entry is marked, and
// the groups are still found by their rows having no contact.
TEST(PickerWindows, WithoutPicturesNothingIsMarkedAndGroupsAreStillListed)
{
    // A bare harness is used so DisplayIcons can be switched off before any contact is added.
    contacttest::ContactListHarness h;
    h.settings.DisplayIcons = false;
    h.settings.UseGroups = true;
    h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
    h.addContact(kAlice, QStringLiteral("Alice"), StatusCode::Away);
    h.addContact(kBob, QStringLiteral("Bob"), StatusCode::DoNotDisturb);
    SettingsStore store;
    frmSendMsgToUser send(h.list, h.windows, store, nullptr);
    send.Form_Load(QIcon(), false);
    // Without picture keys no entry carries a mark, the group included, and the entries come out
    // as Alice, Bob, Team.
    EXPECT_EQ(textsOf(*send.lstUsers), (QStringList{"Alice", "Bob", "Team"}));

    // The move picker acts on the contacts selected in the contact list, so Bob is selected there
    // before the picker opens.
    h.selectOnly({QStringLiteral("Bob")});
    frmMoveUserToGroup move(h.list, store, nullptr);
    // The spy exists before Form_Load, so no emission can be missed.
    QSignalSpy grouped(&move, &frmMoveUserToGroup::contactsGrouped);
    move.Form_Load(QIcon(), false);
    EXPECT_EQ(textsOf(*move.lstGroups), QStringList{"Team"});
    selectTexts(*move.lstGroups, {"Team"});
    move.lstGroups_DblClick();
    EXPECT_EQ(h.groups.Item(QStringLiteral("Team"))->UsersInGroup.Count(), 1);
    EXPECT_TRUE(h.groups.Item(QStringLiteral("Team"))->UsersInGroup.Item(kBob));
    // The user's act: Bob is one of the user's own from now on.
    ASSERT_EQ(grouped.size(), 1);
    // The signal's first argument lists the keys of the contacts just added.
    EXPECT_EQ(grouped.first().first().toStringList(), QStringList{kBob});
}

TEST_F(QuickSendTest, SizesAreWrittenToTheirKeysAndComeBack)
{
    const struct {
        const char *widthKey;
        const char *heightKey;
        // Both picker types are opened through their shared PickerWindow base, so one loop checks
        // both sets of keys.
        std::function<PickerWindow *()> open;
    } windows[] = {
        {"SendtoUserWidth", "SendtoUserHeight", [&]() -> PickerWindow * { return openPicker(); }},
        {"MoveToGroupWidth", "MoveToGroupHeight",
         [&]() -> PickerWindow * {
             auto *picker = new frmMoveUserToGroup(list, store, nullptr);
             picker->Form_Load(QIcon(), false);
             picker->show();
             return picker;
         }},
    };
    for (const auto &w : windows) {
        const QString widthKey = QLatin1String(w.widthKey);
        const QString heightKey = QLatin1String(w.heightKey);
        // A stored size that is no number gives the design size.
        store.setValue(SettingsSection::Settings, widthKey, QStringLiteral("wide"));
        QPointer<PickerWindow> picker = w.open();
        EXPECT_EQ(picker->width(), PickerWindow::kDesignWidth / 15) << w.widthKey;
        picker->resize(300, 200);
        picker->close();
        // Worked numbers: 300 by 200 pixels are stored as 4500 and 3000, fifteen stored units per
        // pixel.
        EXPECT_EQ(store.value(SettingsSection::Settings, widthKey), QStringLiteral("4500")) << w.widthKey;
        EXPECT_EQ(store.value(SettingsSection::Settings, heightKey), QStringLiteral("3000")) << w.heightKey;

        picker = w.open();
        // Reopening reads the stored units back to 300 by 200 and places the window centred on its
        // screen, within 3 pixels.
        EXPECT_EQ(picker->size(), QSize(300, 200)) << w.widthKey;
        const QRect screen = picker->screen()->geometry();
        EXPECT_NEAR(picker->geometry().center().x(), screen.center().x(), 3) << "centred";
        EXPECT_NEAR(picker->geometry().center().y(), screen.center().y(), 3) << "centred";
        // Closed while minimized, it keeps its normal size.
        picker->resize(320, 240);
        // Minimized before closing, the picker still stores its normal size: 320 by 240 become
        // 4800 and 3600.
        picker->showMinimized();
        picker->close();
        EXPECT_EQ(store.value(SettingsSection::Settings, widthKey), QStringLiteral("4800")) << w.widthKey;
        EXPECT_EQ(store.value(SettingsSection::Settings, heightKey), QStringLiteral("3600")) << w.heightKey;
    }
}

// A stored size larger than the screen (stored on a larger screen, or a hand-edited
// file) is cut to the screen's free area, frame included, and the window opens inside
// it. The frame's size is the owner's, as the program's pickers are the main window's.
TEST_F(QuickSendTest, StoredSizeLargerThanTheScreenIsCutToIt)
{
    // The pickers get this shown widget as owner; the assertion stops the test where the platform
    // draws no frames, since the frame is part of what must fit.
    QWidget owner;
    owner.show();
    ASSERT_NE(owner.frameGeometry().size(), owner.size()) << "the platform draws frames";
    const struct {
        const char *widthKey;
        const char *heightKey;
        std::function<PickerWindow *()> make;
    } windows[] = {
        {"SendtoUserWidth", "SendtoUserHeight",
         [&]() -> PickerWindow * {
             auto *picker = new frmSendMsgToUser(list, h.windows, store, &owner);
             picker->Form_Load(QIcon(), false);
             return picker;
         }},
        {"MoveToGroupWidth", "MoveToGroupHeight",
         [&]() -> PickerWindow * {
             auto *picker = new frmMoveUserToGroup(list, store, &owner);
             picker->Form_Load(QIcon(), false);
             return picker;
         }},
    };
    for (const auto &w : windows) {
        // At fifteen units per pixel these are 10000 by 6000 pixels, far beyond the available
        // area.
        store.setValue(SettingsSection::Settings, QLatin1String(w.widthKey), QStringLiteral("150000"));
        store.setValue(SettingsSection::Settings, QLatin1String(w.heightKey), QStringLiteral("90000"));
        QPointer<PickerWindow> picker = w.make();
        picker->show();
        const QRect area = picker->screen()->availableGeometry();
        // The whole frame, not just the client area, must lie inside the screen's available
        // geometry.
        EXPECT_TRUE(area.contains(picker->frameGeometry())) << w.widthKey;
        // More than half the area wide shows the size was cut to fit rather than replaced by the
        // design size.
        EXPECT_GT(picker->width(), area.width() / 2) << "as large as the area allows";
        delete picker;
    }
}

// A group row stands for its members, as it does in the contact list: double-clicking
// it writes to them, in the group's order, and with contacts chosen beside it to all of
// them, in list order; members that joined while the picker was open are written to.
TEST_F(QuickSendTest, AGroupWritesToItsMembers)
{
    // Team receives Dave, then Bob, before the picker opens.
    const colGroups::Pointer team = h.groups.Item(QStringLiteral("Team"));
    team->UsersInGroup.Add(kDave);
    team->UsersInGroup.Add(kBob);
    QPointer<frmSendMsgToUser> picker = openPicker();
    QListWidget *users = picker->lstUsers;
    // A real double click at the centre of the Team row.
    doubleClick(
        users->viewport(),
        users->visualItemRect(users->findItems(QStringLiteral("Team [GROUP]"), Qt::MatchExactly).value(0)).center());
    // Members are written to in the group's own order, Dave before Bob, not in list order.
    EXPECT_EQ(h.windows.calls, QStringList{QStringLiteral("message:10.0.0.5,10.0.0.3|")});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isNull());

    picker = openPicker();
    // Eve joins after the picker was filled and is still written to, so members are read at the
    // moment of choosing.
    team->UsersInGroup.Add(kEve);
    selectTexts(*picker->lstUsers, {"Alice", "Team [GROUP]"});
    QTest::keyClick(picker->lstUsers, Qt::Key_Return);
    // Team's row is above Alice, so its members Dave, Bob and Eve come first, then Alice.
    EXPECT_EQ(h.windows.calls.last(), QStringLiteral("message:10.0.0.5,10.0.0.3,10.0.0.6,10.0.0.2|"));
}

// A double click anywhere in the list chooses and closes the picker: on an entry (that
// entry is chosen), below the last entry, and in a list without entries.
TEST_F(QuickSendTest, DoubleClickAnywhereInTheListChoosesAndCloses)
{
    const struct {
        const char *where;
        // A null entry means the click lands below the last row.
        const char *entry; // the entry clicked; null: below the last one
        QStringList calls;
    } clicks[] = {
        {"on an entry", "Bob [AWAY]", {QStringLiteral("message:10.0.0.3|")}},
        {"below the last entry", nullptr, {QStringLiteral("message:10.0.0.3|")}},
    };
    for (const auto &c : clicks) {
        QPointer<frmSendMsgToUser> picker = openPicker();
        QListWidget *list = picker->lstUsers;
        // By default the point is 4 pixels above the viewport's bottom edge, below every row.
        QPoint at(10, list->viewport()->height() - 4);
        if (c.entry)
            at = list->visualItemRect(list->findItems(QLatin1String(c.entry), Qt::MatchExactly).value(0)).center();
        // Guards that the point really is on, or off, an entry as the case says.
        ASSERT_EQ(list->indexAt(at).isValid(), c.entry != nullptr) << c.where;
        doubleClick(list->viewport(), at);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(picker.isNull()) << c.where;
        // The recorded calls are not reset between rounds, so the same single call in the second
        // round shows that a click below the rows, with nothing selected, opens no window.
        EXPECT_EQ(h.windows.calls, c.calls) << c.where;
        // Deleting a null QPointer does nothing; this only removes a picker that stayed open.
        delete picker; // one left open must not outlive the fixture's store
    }
}

TEST(PickerWindows, DoubleClickInAnEmptyListCloses)
{
    // A harness with no contacts and no groups, so both pickers open with empty lists.
    contacttest::ContactListHarness h;
    SettingsStore store;
    QPointer<PickerWindow> pickers[] = {new frmSendMsgToUser(h.list, h.windows, store, nullptr),
                                        new frmMoveUserToGroup(h.list, store, nullptr)};
    // Each concrete type has its own Form_Load, reached through a cast from the shared base
    // pointer.
    static_cast<frmSendMsgToUser *>(pickers[0].data())->Form_Load(QIcon(), false);
    static_cast<frmMoveUserToGroup *>(pickers[1].data())->Form_Load(QIcon(), false);
    for (QPointer<PickerWindow> &picker : pickers) {
        picker->show();
        // Each picker has one list, so findChild finds it without knowing the member's name.
        QListWidget *list = picker->findChild<QListWidget *>();
        ASSERT_EQ(list->count(), 0);
        doubleClick(list->viewport(), list->viewport()->rect().center());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(picker.isNull());
        delete picker;
    }
    // Neither picker recorded any call.
    EXPECT_TRUE(h.windows.calls.isEmpty());
}

// ---- move-to-group picker ----------------------------------------------------------------

TEST_F(QuickSendTest, ChosenGroupsGetTheContactsSelectedInTheListButNoGroupRows)
{
    // Lower-case "beta" and "Alpha" check that group names sort without regard to case.
    h.groups.Add(QStringLiteral("beta"), QStringLiteral("group"));
    h.groups.Add(QStringLiteral("Alpha"), QStringLiteral("group"));
    // A name that ends like a status mark is a name like any other.
    h.groups.Add(QStringLiteral("gamma [DND]"), QStringLiteral("group"));
    list.RefreshUsersList();
    // The Team row is selected as well, but a group row adds no member.
    h.selectOnly({QStringLiteral("Alice"), QStringLiteral("Carol"), QStringLiteral("Team")});
    // The contact command only asks for the picker to be opened, recorded as "movetogroup"; the
    // test then opens the picker itself.
    commands.cmdMoveToGroup_Click();
    ASSERT_EQ(h.windows.calls, QStringList{QStringLiteral("movetogroup")});

    QPointer<frmMoveUserToGroup> picker = new frmMoveUserToGroup(list, store, nullptr);
    picker->Form_Load(QIcon(), false);
    picker->show();
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Add Contact to Group"));
    EXPECT_EQ(textsOf(*picker->lstGroups), (QStringList{"Alpha", "beta", "gamma [DND]", "Team"}));
    selectTexts(*picker->lstGroups, {"Alpha", "gamma [DND]"});
    // The list re-sorts before the choice; the selection stays with its contacts.
    h.addContact(kDave, QStringLiteral("Dave"), StatusCode::Online);
    h.addContact(kAlice, QStringLiteral("Alice"), StatusCode::Offline);
    QTest::keyClick(picker->lstGroups, Qt::Key_Return);

    for (const char *name : {"Alpha", "gamma [DND]"}) {
        QStringList members;
        for (const colUsers::Pointer &member : h.groups.Item(QLatin1String(name))->UsersInGroup)
            members.append(member->ipAddress);
        // In row order at the time of the choice: Alice, now offline, is below Carol.
        EXPECT_EQ(members, (QStringList{kCarol, kAlice})) << name;
    }
    // Unchosen groups, and the selected Team row itself, gained nobody.
    EXPECT_EQ(h.groups.Item(QStringLiteral("beta"))->UsersInGroup.Count(), 0);
    EXPECT_EQ(h.groups.Item(QStringLiteral("Team"))->UsersInGroup.Count(), 0);

    // Choosing again adds nobody twice; Escape adds nothing.
    picker = new frmMoveUserToGroup(list, store, nullptr);
    picker->Form_Load(QIcon(), false);
    picker->show();
    selectTexts(*picker->lstGroups, {"Alpha", "beta"});
    // Escape closes the picker with beta selected, and beta stays empty.
    QTest::keyClick(picker->lstGroups, Qt::Key_Escape);
    EXPECT_EQ(h.groups.Item(QStringLiteral("beta"))->UsersInGroup.Count(), 0);
    picker = new frmMoveUserToGroup(list, store, nullptr);
    picker->Form_Load(QIcon(), false);
    picker->show();
    selectTexts(*picker->lstGroups, {"Alpha"});
    QTest::keyClick(picker->lstGroups, Qt::Key_Return);
    // Alpha keeps two members: choosing it again does not add Carol or Alice a second time.
    EXPECT_EQ(h.groups.Item(QStringLiteral("Alpha"))->UsersInGroup.Count(), 2);
}

// The whole program: "Add to Group..." in the contact menu, the picker, and groups.dat
// read back at the next start.
TEST(frmMain, MembersAddedThroughThePickerAreKeptAcrossARestart)
{
    testsupport::ScopedXdgHome home;
    // Groups are on, there are no broadcast addresses and one connection address.
    contacttest::writeSettingsFile(QStringLiteral("[Me]\nLastKnownLocalIP=127.0.0.130\nShowHideHelp=False\n"
                                                  "UseGroups=True\n[Connections]\nMAXBroadcastAddresses=0\n"
                                                  "Address0=127.0.0.131\n"));
    {
        // The first window lives only inside this block, so its exit finishes before the second
        // window loads from the same files.
        frmMain window(std::make_unique<networktest::RecordingTransport>());
        ASSERT_TRUE(window.Form_Load(QString()));
        ContactList &list = window.contactList();
        window.AddUserToList(contacttest::makeContact(kAlice, QStringLiteral("Alice"), StatusCode::Online), false,
                             false);
        window.AddUserToList(contacttest::makeContact(kBob, QStringLiteral("Bob"), StatusCode::Online), false, false);
        window.AddUserToList(contacttest::makeContact(kCarol, QStringLiteral("Carol"), StatusCode::Online), false,
                             false);
        list.groupCollection().Add(QStringLiteral("Friends"), QStringLiteral("group"));
        list.RefreshUsersList();
        list.UserListSelectNone();
        // The contact-list row accessors count from 1 up to UserListGetCount inclusive.
        for (int index = 1; index <= list.UserListGetCount(); ++index) {
            const QString text = list.UserListGetText(index);
            if (text == QLatin1String("Carol") || text == QLatin1String("Alice"))
                list.UserListSetSelected(index);
        }
        // Triggering the menu action runs the program's own path to the picker.
        window.contactMenus().item(QStringLiteral("cmdMoveToGroup"))->trigger();
        const QList<frmMoveUserToGroup *> pickers = openWindowsOf<frmMoveUserToGroup>();
        ASSERT_EQ(pickers.size(), 1);
        selectTexts(*pickers.first()->lstGroups, {"Friends"});
        QTest::keyClick(pickers.first()->lstGroups, Qt::Key_Return);
        // Exiting writes what the second window reads back: the groups and the picker's stored
        // size.
        window.cmdExit_Click();
    }
    frmMain again(std::make_unique<networktest::RecordingTransport>());
    ASSERT_TRUE(again.Form_Load(QString()));
    const colGroups::Pointer friends = again.contactList().groupCollection().Item(QStringLiteral("Friends"));
    ASSERT_TRUE(friends);
    QStringList members;
    for (const colUsers::Pointer &member : friends->UsersInGroup)
        members.append(member->ipAddress);
    // Selected rows are added in row order: Alice above Carol.
    EXPECT_EQ(members, (QStringList{kAlice, kCarol}));
    // A fresh store loaded from disk shows the picker's width was saved when it closed.
    SettingsStore stored;
    ASSERT_TRUE(stored.load());
    EXPECT_TRUE(stored.contains(SettingsSection::Settings, QStringLiteral("MoveToGroupWidth")));
    again.cmdExit_Click();
}

// ---- group editor --------------------------------------------------------------------------

class GroupEditorTest : public ContactListFixture
{
protected:
    // Two contacts share the name "Bob": kBob, added first and offline, and kDave, added later and
    // online. The editor opens on the empty group "Team".
    GroupEditorTest()
    {
        h.addContact(kAlice, QStringLiteral("alice"), StatusCode::Online);
        h.addContact(kBob, QStringLiteral("Bob"), StatusCode::Offline);
        h.addContact(kCarol, QStringLiteral("carol"), StatusCode::Away);
        h.addContact(kDave, QStringLiteral("Bob"), StatusCode::Online); // same name, later position
        h.addContact(kEve, QStringLiteral("Eve"), StatusCode::Online);
        group = h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
        editor = new frmManageGroup(h.users, lookups);
        editor->Form_Load(QIcon(), false);
        editor->LoadGroup(group);
        editor->show();
    }
    // The QPointer is null if the editor already deleted itself, and deleting null does nothing.
    ~GroupEditorTest() override { delete editor; }

    // Member keys in the group's own order, as the editor changed them.
    QStringList members() const
    {
        QStringList addresses;
        for (const colUsers::Pointer &member : group->UsersInGroup)
            addresses.append(member->ipAddress);
        return addresses;
    }

    // Declared before group and editor, so it is constructed before the fixture's body hands it to
    // the editor.
    ContactLookups lookups{h.users, h.network, h.settings};
    colGroups::Pointer group;
    QPointer<frmManageGroup> editor;
};

TEST_F(GroupEditorTest, ArrowsMoveSelectedContactsBetweenTwoSortedLists)
{
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Manage Group"));
    EXPECT_EQ(editor->cmdRemoveFromGroup->text(), QStringLiteral("\u25B6"));
    EXPECT_EQ(editor->cmdMoveToGroup->text(), QStringLiteral("\u25C0"));
    EXPECT_EQ(editor->cmdRemoveFromGroup->toolTip(), QStringLiteral("Remove selected Users from this Group"));
    EXPECT_EQ(editor->cmdMoveToGroup->toolTip(), QStringLiteral("Add selected Users to this Group"));
    // The empty group leaves the members list without rows.
    EXPECT_TRUE(textsOf(*editor->lstGroupContents).isEmpty());
    // Case-insensitive order; the two Bobs in the order of the contact collection.
    EXPECT_EQ(textsOf(*editor->lstAvailableUsers), (QStringList{"alice", "Bob", "Bob", "carol", "Eve"}));
    // Equal texts keep the collection order: kBob's row comes before kDave's.
    EXPECT_EQ(keysOf(*editor->lstAvailableUsers), (QStringList{kAlice, kBob, kDave, kCarol, kEve}));

    // Nothing selected: nothing changes.
    QSignalSpy grouped(editor.data(), &frmManageGroup::contactsGrouped);
    // With nothing selected the button changes no member and emits nothing.
    QTest::mouseClick(editor->cmdMoveToGroup, Qt::LeftButton);
    EXPECT_TRUE(members().isEmpty());
    EXPECT_TRUE(grouped.isEmpty());

    selectTexts(*editor->lstAvailableUsers, {"Eve", "carol", "Bob"});
    QTest::mouseClick(editor->cmdMoveToGroup, Qt::LeftButton);
    // Added in available-list order, not in the order the texts were given for selection.
    EXPECT_EQ(members(), (QStringList{kBob, kDave, kCarol, kEve})) << "added in list order";
    // The user's act: they are the user's own from now on.
    ASSERT_EQ(grouped.size(), 1);
    EXPECT_EQ(grouped.first().first().toStringList(), (QStringList{kBob, kDave, kCarol, kEve}));
    EXPECT_EQ(textsOf(*editor->lstGroupContents), (QStringList{"Bob", "Bob", "carol", "Eve"}));
    EXPECT_EQ(textsOf(*editor->lstAvailableUsers), QStringList{"alice"});
    EXPECT_TRUE(editor->lstGroupContents->selectedItems().isEmpty()) << "the selection is lost";

    // Removing two members, one after the other, removes exactly those two.
    selectTexts(*editor->lstGroupContents, {"carol"});
    QTest::mouseClick(editor->cmdRemoveFromGroup, Qt::LeftButton);
    editor->lstGroupContents->clearSelection();
    // Row 1 is kDave's "Bob"; selecting by text would take both Bobs.
    editor->lstGroupContents->item(1)->setSelected(true); // the second Bob
    QTest::mouseClick(editor->cmdRemoveFromGroup, Qt::LeftButton);
    EXPECT_EQ(members(), (QStringList{kBob, kEve}));
    // Removed contacts go back into the available list in sorted place, keyed as before: kDave's
    // "Bob" between "alice" and "carol".
    EXPECT_EQ(textsOf(*editor->lstAvailableUsers), (QStringList{"alice", "Bob", "carol"}));
    EXPECT_EQ(keysOf(*editor->lstAvailableUsers), (QStringList{kAlice, kDave, kCarol}));

    // Escape closes the editor; every move has already changed the group.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(members(), (QStringList{kBob, kEve}));
}

TEST_F(GroupEditorTest, MembersShowTheLocalNameAvailableContactsTheAnnouncedOne)
{
    // Alice's local name now differs from her announced name "alice".
    h.users.Item(kAlice)->LocalUserName = QStringLiteral("Zoe at the desk");
    group->UsersInGroup.Add(kEve);
    // A member key with no contact behind it is listed by the key itself, which sorts ahead of
    // "Eve".
    group->UsersInGroup.Add(QStringLiteral("10.9.9.9")); // no longer a contact, its name unknown
    editor->LoadGroup(group);
    EXPECT_EQ(textsOf(*editor->lstGroupContents), (QStringList{"10.9.9.9", "Eve"}));
    EXPECT_EQ(textsOf(*editor->lstAvailableUsers), (QStringList{"alice", "Bob", "Bob", "carol"}));

    selectTexts(*editor->lstAvailableUsers, {"alice"});
    editor->cmdMoveToGroup_Click();
    // Once moved, Alice is listed by her local name, while the available list showed her announced
    // one.
    EXPECT_EQ(textsOf(*editor->lstGroupContents), (QStringList{"10.9.9.9", "Eve", "Zoe at the desk"}));

    // The member that is no contact can be removed.
    selectTexts(*editor->lstGroupContents, {"10.9.9.9"});
    editor->cmdRemoveFromGroup_Click();
    // The non-contact key is gone and the rest keep their order: Eve, then Alice.
    EXPECT_EQ(members(), (QStringList{kEve, kAlice}));
}

// A member deleted from the contact list stays in the group, and messages to the group
// still reach it: it is listed by the name it had, the one the user gave it first, and
// can still be removed.
TEST_F(GroupEditorTest, AMemberDeletedFromTheContactListKeepsTheNameItHad)
{
    h.users.Item(kAlice)->LocalUserName = QStringLiteral("Zoe at the desk");
    for (const QString &address : {kAlice, kBob, kEve})
        group->UsersInGroup.Add(address);
    list.RefreshUsersList();
    h.selectOnly({QStringLiteral("Zoe at the desk"), QStringLiteral("Eve")});
    // Deletes Alice and Eve through the contact list's own command, which leaves their group
    // membership in place.
    commands.cmdDelete_Click();
    ASSERT_FALSE(h.users.Item(kAlice));
    ASSERT_FALSE(h.users.Item(kEve));

    editor->LoadGroup(group);
    EXPECT_EQ(textsOf(*editor->lstGroupContents), (QStringList{"Bob", "Eve", "Zoe at the desk"}));
    // Keys stay with the remembered names: Bob, Eve, then Alice, listed under the local name she
    // had.
    EXPECT_EQ(keysOf(*editor->lstGroupContents), (QStringList{kBob, kEve, kAlice}));
    // Deleted contacts are no longer offered; only Bob and carol remain among non-members.
    EXPECT_EQ(textsOf(*editor->lstAvailableUsers), (QStringList{"Bob", "carol"}));

    selectTexts(*editor->lstGroupContents, {"Zoe at the desk"});
    editor->cmdRemoveFromGroup_Click();
    EXPECT_EQ(members(), (QStringList{kBob, kEve}));
}

TEST_F(GroupEditorTest, EntriesKeepTheirContactWhenTheCollectionChanges)
{
    selectTexts(*editor->lstAvailableUsers, {"carol", "Eve"});
    // Contacts before them go, one comes in: positions taken at filling would now
    // name other contacts or none.
    h.users.Remove(kAlice);
    h.users.Remove(kEve);
    h.addContact(QStringLiteral("10.0.0.7"), QStringLiteral("Frank"), StatusCode::Online);
    editor->cmdMoveToGroup_Click();
    // Eve's key no longer resolves and adds nothing; Carol is added although her position in the
    // collection shifted.
    EXPECT_EQ(members(), QStringList{kCarol}) << "a deleted contact adds nothing";
}

// ---- contact picker for conversations ----------------------------------------------------

class ContactPickerTest : public ::testing::Test
{
protected:
    ContactPickerTest()
    {
        // Contacts in every status, plus Bea and Zed. The conversation window opens with Zed and
        // Alice as recipients.
        rig.addContact(kAlice, StatusCode::Online, QStringLiteral("alice"));
        rig.addContact(kBob, StatusCode::Offline, QStringLiteral("Bob"));
        rig.addContact(kCarol, StatusCode::Away, QStringLiteral("Carol"));
        rig.addContact(kDave, StatusCode::Invisible, QStringLiteral("Dave"));
        rig.addContact(kEve, StatusCode::DoNotDisturb, QStringLiteral("eve"));
        rig.addContact(QStringLiteral("10.0.0.7"), StatusCode::Online, QStringLiteral("Bea"));
        rig.addContact(QStringLiteral("10.0.0.8"), StatusCode::Online, QStringLiteral("Zed"));
        window = rig.windows.SendMessageToUser(QStringLiteral("10.0.0.8,") + kAlice, true, QStringLiteral("5A"));
    }

    frmSelectContacts *openPicker()
    {
        // ShowFor returns the picker belonging to this window, reused on later calls.
        return frmSelectContacts::ShowFor(*window, rig.net.network.userCollection(), QIcon(), false);
    }

    // Gathers queued messages whose key starts with the invitation prefix, as destination and key,
    // in queue order.
    QStringList invitations() const
    {
        QStringList sent;
        for (const auto &entry : rig.net.network.sendQueue()) {
            if (entry->Key.startsWith(QLatin1String("MLTCT?")))
                sent << entry->DestinationIp + u' ' + entry->Key;
        }
        return sent;
    }

    messagingtest::MessageWindowRig rig;
    QPointer<frmMessage> window;
};

TEST_F(ContactPickerTest, OffersPresentContactsNotYetInTheWindowAlphabetically)
{
    frmSelectContacts *picker = openPicker();
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Select Contacts"));
    EXPECT_EQ(picker->parentWidget(), window.data());
    EXPECT_TRUE(picker->isVisible());
    // Offline Bob and invisible Dave are missing, and so are the recipients Alice and Zed.
    EXPECT_EQ(textsOf(*picker->lstUsers), (QStringList{"Bea", "Carol", "eve"}));
    EXPECT_EQ(keysOf(*picker->lstUsers), (QStringList{"10.0.0.7", kCarol, kEve}));

    tickWithSpace(*picker->lstUsers, QStringLiteral("eve"));
    tickWithSpace(*picker->lstUsers, QStringLiteral("Bea"));
    QTest::keyClick(picker->lstUsers, Qt::Key_Return);
    EXPECT_FALSE(picker->isVisible());
    // One invitation to each picked contact, in list order, with the recipient list as
    // it stands; the window's own list waits for the answers.
    EXPECT_EQ(invitations(),
              (QStringList{"10.0.0.7 MLTCT?5A~!@~10.0.0.8,10.0.0.2", "10.0.0.6 MLTCT?5A~!@~10.0.0.8,10.0.0.2"}));
    // The window's own recipient list is unchanged until answers arrive.
    EXPECT_EQ(window->Tag(), QStringLiteral("10.0.0.8,10.0.0.2"));

    // The same picker comes back, filled anew and nothing ticked.
    EXPECT_EQ(openPicker(), picker);
    EXPECT_EQ(textsOf(*picker->lstUsers), (QStringList{"Bea", "Carol", "eve"}));
    EXPECT_EQ(picker->lstUsers->item(0)->checkState(), Qt::Unchecked);
}

TEST_F(ContactPickerTest, NothingTickedOrEscapeSendsNothing)
{
    frmSelectContacts *picker = openPicker();
    // Return with nothing ticked only closes the picker.
    QTest::keyClick(picker->lstUsers, Qt::Key_Return);
    EXPECT_FALSE(picker->isVisible());
    picker = openPicker();
    tickWithSpace(*picker->lstUsers, QStringLiteral("Carol"));
    QTest::keyClick(picker->lstUsers, Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(invitations().isEmpty());
    // Neither queued nor immediately sent messages contain an invitation.
    EXPECT_TRUE(rig.sentAtOnce().filter(QStringLiteral("MLTCT")).isEmpty());
}

TEST_F(ContactPickerTest, TickedRowsKeepTheirContactWhenTheCollectionChanges)
{
    frmSelectContacts *picker = openPicker();
    tickWithSpace(*picker->lstUsers, QStringLiteral("eve"));
    tickWithSpace(*picker->lstUsers, QStringLiteral("Carol"));
    // Recipient Alice and ticked Carol are deleted; Carol's tick then yields nothing, and the
    // recipient list carried by the invitation still names Alice.
    rig.net.network.userCollection().Remove(kAlice);
    rig.net.network.userCollection().Remove(kCarol);
    QTest::keyClick(picker->lstUsers, Qt::Key_Return);
    EXPECT_EQ(invitations(), QStringList{"10.0.0.6 MLTCT?5A~!@~10.0.0.8,10.0.0.2"});
}

TEST_F(ContactPickerTest, ClosingTheWindowTakesItsPickerAlong)
{
    QPointer<frmSelectContacts> picker = openPicker();
    // The picker is a child of the conversation window, so closing the window leads to the
    // picker's deferred deletion, flushed below.
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isNull());
}
