/*
 * Tests the contact list's commands and the address-based name lookups, each by driving one
 * command and then reading what the harness `h` recorded. The commands covered are adding by
 * address, deleting, renaming contacts and groups, making a group, and turning the selection into
 * an address string, along with double clicks, menus, status choices and sending a file. `h` keeps
 * the prompts answered and shown, the datagrams sent and the calls made on the windows. Tests that
 * need groups set `settings.UseGroups` before adding rows, since the rows are laid out when the
 * list is refreshed. Some commands only post their work, so those tests run the posted events
 * before they check the window calls.
 */
#include "ContactTestSupport.h"

#include "ClientVersion.h"
#include "ContactLookups.h"
#include "ContactMenus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace contacttest;

namespace {

// Fixture with helpers shared by the command tests: running deferred work, reading removal notices
// off the network record, and building a small list that has one group.
class ContactCommandsTest : public ContactListFixture
{
protected:
    // Runs the work the commands left for after the pending events.
    static void runPostedWork()
    {
        // Repeated so that work which a posted event posts in turn is also delivered, up to three
        // rounds deep.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    // Returns the addresses of the datagrams sent on the "dying" queue, in the order they were
    // sent, which the tests read as the notices that a contact was removed.
    QStringList dyingNotices() const
    {
        QStringList addresses;
        for (const SentDatagram &d : h.network.sent) {
            if (d.queue == QLatin1String("dying"))
                addresses.append(d.address);
        }
        return addresses;
    }

    // Adds Ann, Bob and Cid, then a group "Team" holding Cid before Ann. Member order therefore
    // differs from address order, which the selection test relies on.
    void addThreeContactsAndATeam()
    {
        h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
        h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
        h.addContact(QStringLiteral("10.0.0.3"), QStringLiteral("Cid"), StatusCode::Online);
        const colGroups::Pointer team = h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
        team->UsersInGroup.Add(QStringLiteral("10.0.0.3"));
        team->UsersInGroup.Add(QStringLiteral("10.0.0.1"));
        // Without this refresh the new group would have no row, and tests that select "Team" would
        // find nothing.
        list.RefreshUsersList();
    }
};

} // namespace

// Feeds each answer to the add prompt in turn and checks that every malformed address gets exactly
// one exclamation notice, while an empty answer counts as a cancel.
TEST_F(ContactCommandsTest, AddAsksForAnAddressAndRefusesAnythingElse)
{
    // Refused cases cover a missing dot, a name that is not an address, too few parts, a leading
    // zero, a part above 255 and a leading space.
    const struct {
        const char *answer;
        bool refused;
    } cases[] = {
        {"", false},            // cancelled: nothing at all
        {"server", true},       // no dot
        {"host.example", true}, // never looked up
        {"10.0.0", true},
        {"010.0.0.5", true},
        {"10.0.0.256", true},
        {" 10.0.0.5", true},
    };
    for (const auto &c : cases) {
        // Cleared for each case so that the count checked below belongs to this answer alone.
        h.prompts.notices.clear();
        h.prompts.answers = {QLatin1String(c.answer)};
        commands.cmdAdd_Click();
        ASSERT_EQ(h.prompts.notices.size(), c.refused ? 1 : 0) << c.answer;
        if (c.refused) {
            EXPECT_EQ(h.prompts.notices.at(0).text, QStringLiteral("The entered address was not a valid IP Address."));
            EXPECT_EQ(h.prompts.notices.at(0).title, QStringLiteral("Not a valid IP Address"));
            EXPECT_EQ(h.prompts.notices.at(0).icon, ContactListPrompts::Icon::Exclamation);
        }
    }
    // The recorded question joins the prompt text and its title with a bar.
    EXPECT_EQ(h.prompts.questions.first(), QStringLiteral("Enter IP Address of User to Add|Varlo"));
    // None of the seven answers, the cancel included, may leave a contact behind or send a
    // datagram.
    EXPECT_EQ(h.users.Count(), 0);
    EXPECT_TRUE(h.network.sent.isEmpty());
}

// A new address becomes an offline record whose name is the address itself, with the placeholder
// icon and version. It gets one "alive" datagram with an empty payload.
TEST_F(ContactCommandsTest, AnAddedAddressBecomesAnOfflinePlaceholderAndIsAsked)
{
    // A fixed clock makes the last-online date predictable: it is written day, month, year with
    // dashes.
    list.setClock([] { return QDate(2023, 12, 1); });
    h.prompts.answers = {QStringLiteral("10.0.0.5")};
    commands.cmdAdd_Click();
    const colUsers::Pointer added = h.users.Item(QStringLiteral("10.0.0.5"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->Username, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(added->IconName, QStringLiteral("people"));
    EXPECT_EQ(added->ClientVersion, QStringLiteral("0.0.0"));
    EXPECT_EQ(added->ActiveMode, StatusCode::Offline);
    EXPECT_EQ(added->LastActiveMode, StatusCode::Offline);
    EXPECT_EQ(added->LastDateOnline, QStringLiteral("01-12-2023"));
    EXPECT_EQ(h.network.sent, (QList<SentDatagram>{{QStringLiteral("alive"), QStringLiteral("10.0.0.5"), {}}}));
    // The list is refreshed later by a timer, not during the add.
    EXPECT_TRUE(list.tmrDelayedListRefresh.isActive());
}

// Adding a contact by hand and giving one a name are acts of the user's, which make it
// one of the user's own (the main window keeps them); a contact that only announced
// itself, a refused address and a name taken back are none.
TEST_F(ContactCommandsTest, AddingByHandAndNamingAreTheUsersActs)
{
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    // Three answers for three clicks; the middle one is refused, so only .5 and .6 are added.
    h.prompts.answers = {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0"), QStringLiteral("10.0.0.6")};
    for (int i = 0; i < 3; ++i)
        commands.cmdAdd_Click();
    commands.LVUsers_AfterLabelEdit(h.indexOfText(QStringLiteral("Ann")), QStringLiteral("My Ann"));
    // An empty name on a contact that had none gives nothing, so Bob is not reported.
    commands.LVUsers_AfterLabelEdit(h.indexOfText(QStringLiteral("Bob")), QString());
    // Reports come in the order of the acts: the two adds, then Ann's rename.
    EXPECT_EQ(h.windows.calls, (QStringList{"actedon:10.0.0.5", "actedon:10.0.0.6", "actedon:10.0.0.1"}));
}

// Re-adding a known address reuses its record, so the count stays 1, and resets its announced
// fields while keeping the name the user gave.
TEST_F(ContactCommandsTest, AddingAKnownContactResetsItToThePlaceholdersButKeepsItsLocalName)
{
    const colUsers::Pointer known = h.addContact(QStringLiteral("10.0.0.5"), QStringLiteral("Eve"), StatusCode::Online);
    known->LocalUserName = QStringLiteral("Evie");
    h.prompts.answers = {QStringLiteral("10.0.0.5")};
    commands.cmdAdd_Click();
    EXPECT_EQ(h.users.Count(), 1);
    EXPECT_EQ(known->Username, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(known->IconName, QStringLiteral("people"));
    EXPECT_EQ(known->ActiveMode, StatusCode::Offline);
    EXPECT_EQ(known->LocalUserName, QStringLiteral("Evie"));
}

// Without groups, one delete removes every selected contact at once and leaves the group record
// alone, since it has no row.
TEST_F(ContactCommandsTest, WithoutGroupsOneDeleteRemovesEverySelectedContact)
{
    addThreeContactsAndATeam();
    h.selectOnly({QStringLiteral("Cid"), QStringLiteral("Ann"), QStringLiteral("Bob")});
    commands.cmdDelete_Click();
    EXPECT_EQ(h.users.Count(), 0);
    EXPECT_EQ(list.UserListGetCount(), 0);
    // Told in the collection's order, at once.
    EXPECT_EQ(dyingNotices(), (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(h.groups.Count(), 1);
}

// With groups, each delete removes one selected row. Contacts go first and the group last, and
// removing the group keeps Ann, its remaining member, as a contact with no notice sent.
TEST_F(ContactCommandsTest, WithGroupsEachDeleteRemovesOneContactThenTheGroup)
{
    settings.UseGroups = true;
    addThreeContactsAndATeam();
    // The group row comes first, then contacts by name.
    ASSERT_EQ(h.rowTexts(), (QStringList{"Team", "Ann", "Bob", "Cid"}));
    h.selectOnly({QStringLiteral("Team"), QStringLiteral("Bob"), QStringLiteral("Cid")});

    commands.cmdDelete_Click();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Team", "Ann", "Cid"}));
    commands.cmdDelete_Click();
    EXPECT_EQ(h.rowTexts(), (QStringList{"Team", "Ann"}));
    EXPECT_EQ(dyingNotices(), (QStringList{"10.0.0.2", "10.0.0.3"}));

    commands.cmdDelete_Click();
    EXPECT_EQ(h.rowTexts(), QStringList{"Ann"});
    EXPECT_EQ(h.groups.Count(), 0);
    EXPECT_EQ(h.users.Count(), 1);
    EXPECT_EQ(dyingNotices().size(), 2);
}

// A contact whose key is not an address is deleted without a "dying" datagram, while Bob in the
// same delete is still told.
TEST_F(ContactCommandsTest, AContactWhoseAddressIsNoAddressIsRemovedUntold)
{
    // Contact list files of old versions may hold names instead of addresses.
    h.addContact(QStringLiteral("printer.local"), QStringLiteral("Printer"), StatusCode::Offline);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    h.selectOnly({QStringLiteral("Printer"), QStringLiteral("Bob")});
    commands.cmdDelete_Click();
    EXPECT_EQ(h.users.Count(), 0);
    EXPECT_EQ(list.UserListGetCount(), 0);
    EXPECT_EQ(dyingNotices(), QStringList{"10.0.0.2"});
}

// A rename through the model stores a local name, and an empty one forgets it so the row shows the
// announced name again. Either way the re-sort timer starts.
TEST_F(ContactCommandsTest, RenamingAContactSetsOrForgetsItsLocalName)
{
    const colUsers::Pointer ann = h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    // The view finishes an edit through the model.
    ASSERT_TRUE(list.model().setData(list.model().index(0), QStringLiteral("My Ann")));
    EXPECT_EQ(ann->LocalUserName, QStringLiteral("My Ann"));
    EXPECT_EQ(list.UserListGetText(1), QStringLiteral("My Ann"));
    EXPECT_TRUE(list.tmrAfterRenameResort.isActive());

    // Stopped so that the check after the second edit shows that the second edit started it again.
    list.tmrAfterRenameResort.stop();
    ASSERT_TRUE(list.model().setData(list.model().index(0), QString()));
    EXPECT_TRUE(ann->LocalUserName.isEmpty());
    EXPECT_EQ(list.UserListGetText(1), QStringLiteral("Ann"));
    EXPECT_TRUE(list.tmrAfterRenameResort.isActive());
}

// A name given is the user's act on the contact, kept whatever the contact announces
// later. An edit that leaves the shown name as it was (F2, then Return or a click
// elsewhere) gives no name: the row keeps following the names the contact announces,
// and the contact does not become one of the user's own by it.
TEST_F(ContactCommandsTest, OnlyANameTheUserChangesIsGiven)
{
    // Submitting the shown text unchanged gives no name and reports nothing. A change in letter
    // case does count as a change, and once given, the same text again keeps the name.
    const colUsers::Pointer ann = h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    ASSERT_TRUE(list.model().setData(list.model().index(0), QStringLiteral("Ann")));
    EXPECT_TRUE(ann->LocalUserName.isEmpty());
    EXPECT_EQ(list.UserListGetText(1), QStringLiteral("Ann"));
    EXPECT_TRUE(h.windows.calls.isEmpty()) << qPrintable(h.windows.calls.join(u' '));

    ASSERT_TRUE(list.model().setData(list.model().index(0), QStringLiteral("ann")));
    EXPECT_EQ(ann->LocalUserName, QStringLiteral("ann"));
    EXPECT_EQ(h.windows.calls, QStringList{"actedon:10.0.0.1"});
    // Given, the same name again stays given.
    ASSERT_TRUE(list.model().setData(list.model().index(0), QStringLiteral("ann")));
    EXPECT_EQ(ann->LocalUserName, QStringLiteral("ann"));
}

// Group renames compare names without regard to case against the other groups. A refusal returns
// the old text and shows one information notice. An accepted rename moves the same record object
// under its new key.
TEST_F(ContactCommandsTest, RenamingAGroupRefusesTakenNamesAndMovesItsRecord)
{
    settings.UseGroups = true;
    addThreeContactsAndATeam();
    h.groups.Add(QStringLiteral("Admins"), QStringLiteral("group"));
    list.RefreshUsersList();
    // Row index of the group, reused for every case below.
    const int team = h.indexOfText(QStringLiteral("Team"));

    // Kept to prove later that renames move this object rather than making a new one.
    const colGroups::Pointer record = h.groups.Item(QStringLiteral("Team"));
    const struct {
        const char *entered;
        const char *shown;
        bool refused;
    } cases[] = {
        {"Team", "Team", false},                       // Enter without a change: the group's own name is no other's
        {"ADMINS", "Team", true},                      // names compare without regard to letter case
        {"admins", "Team", true}, {"", "Team", false}, // an empty name keeps the old one
        {"TEAM", "TEAM", false},                       // only the letter case changes
        {"Team", "Team", false},
    };
    for (const auto &c : cases) {
        h.prompts.notices.clear();
        EXPECT_EQ(commands.LVUsers_AfterLabelEdit(team, QLatin1String(c.entered)), QLatin1String(c.shown)) << c.entered;
        ASSERT_EQ(h.prompts.notices.size(), c.refused ? 1 : 0) << c.entered;
        if (c.refused) {
            EXPECT_EQ(h.prompts.notices.at(0).text, QStringLiteral("A group with that name already exists."));
            EXPECT_EQ(h.prompts.notices.at(0).title, QStringLiteral("Varlo"));
            EXPECT_EQ(h.prompts.notices.at(0).icon, ContactListPrompts::Icon::Information);
        }
        // The test writes the returned text back into the row itself, standing in for the view.
        list.UserListSetText(team, QLatin1String(c.shown)); // as the view leaves the row
        // Two groups remain after each case: the original Team record under its shown name, plus
        // Admins.
        EXPECT_EQ(h.groups.Count(), 2) << c.entered;
        EXPECT_EQ(h.groups.Item(QLatin1String(c.shown)), record) << c.entered;
        EXPECT_EQ(record->GroupName, QLatin1String(c.shown)) << c.entered;
    }

    // The final rename to an unused name drops the old key and keeps both members.
    EXPECT_EQ(commands.LVUsers_AfterLabelEdit(team, QStringLiteral("Crew")), QStringLiteral("Crew"));
    EXPECT_FALSE(h.groups.Item(QStringLiteral("Team")));
    EXPECT_EQ(h.groups.Item(QStringLiteral("Crew")), record);
    EXPECT_EQ(record->GroupName, QStringLiteral("Crew"));
    // Team's members are Cid and Ann, added by the fixture helper.
    EXPECT_EQ(record->UsersInGroup.Count(), 2);
}

// The contact and group list files keep names in their own character set: a rename to
// a name with other characters is refused, the user told which of them the list cannot
// keep, and the name stays what it was (the view opens the edit again with the name as
// typed).
TEST_F(ContactCommandsTest, RenameToCharactersTheListFilesCannotKeepIsRefused)
{
    // The same rejected text is tried on a contact row and on a group row. Each time the row keeps
    // its old text, one exclamation notice appears, and nothing is stored.
    settings.UseGroups = true;
    const colUsers::Pointer ann = h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
    list.RefreshUsersList();
    const QString entered = QString::fromUtf8("Анна ü 😀");
    // Each character the list cannot keep is listed once, space separated, in the order first met.
    // The doubled letter appears once, and ü does not appear because it can be kept.
    const QString notice = QString::fromUtf8("The contact list cannot keep these characters of the name: А н а 😀\n\n"
                                             "Change the name, or press Escape to keep the old one.");
    for (const QString &row : {QStringLiteral("Ann"), QStringLiteral("Team")}) {
        SCOPED_TRACE(row.toStdString());
        h.prompts.notices.clear();
        EXPECT_EQ(commands.LVUsers_AfterLabelEdit(h.indexOfText(row), entered), row);
        ASSERT_EQ(h.prompts.notices.size(), 1);
        EXPECT_EQ(h.prompts.notices.at(0).text, notice);
        EXPECT_EQ(h.prompts.notices.at(0).icon, ContactListPrompts::Icon::Exclamation);
    }
    EXPECT_TRUE(ann->LocalUserName.isEmpty());
    EXPECT_TRUE(h.groups.Item(QStringLiteral("Team")));
    // A name whose characters can all be kept, ü among them, is accepted and stored.
    EXPECT_EQ(commands.LVUsers_AfterLabelEdit(h.indexOfText(QStringLiteral("Ann")), QString::fromUtf8("Änne")),
              QString::fromUtf8("Änne"));
    EXPECT_EQ(ann->LocalUserName, QString::fromUtf8("Änne"));
}

// Return in the label of a group just made, its name left as it was, keeps the new group
// under that name, without a word.
TEST_F(ContactCommandsTest, ReturnOnANewGroupKeepsItAsItIs)
{
    // A new group's row is selected for editing. Submitting its own name unchanged must not
    // conflict with itself, so there is no notice and no second group.
    settings.UseGroups = true;
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    commands.cmdNewGroup_Click();
    const int row = h.indexOfText(QStringLiteral("New Group"));
    // Greater than 0 because list rows count from 1; the model index below is row minus one.
    ASSERT_GT(row, 0);
    ASSERT_TRUE(list.UserListGetSelected(row));
    // The view finishes the edit through the model, with the text the editor holds.
    ASSERT_TRUE(list.model().setData(list.model().index(row - 1), QStringLiteral("New Group")));
    EXPECT_TRUE(h.prompts.notices.isEmpty());
    EXPECT_EQ(h.groups.Count(), 1);
    ASSERT_TRUE(h.groups.Item(QStringLiteral("New Group")));
    EXPECT_EQ(h.groups.Item(QStringLiteral("New Group"))->GroupName, QStringLiteral("New Group"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"New Group", "Ann"}));
}

// A name typed or pasted into a row's label is kept only as long as a row shows.
TEST_F(ContactCommandsTest, ALongNameGivenInTheListIsCutToWhatARowShows)
{
    // Both a contact's local name and a group name are cut to `kMaxShownTextLength` characters,
    // and the group record is stored under the cut key.
    settings.UseGroups = true;
    addThreeContactsAndATeam();
    // Far longer than the limit, so the cut is certain to apply.
    const QString longName(60000, u'x');
    const QString shown = longName.left(kMaxShownTextLength);

    const int ann = h.indexOfText(QStringLiteral("Ann"));
    EXPECT_EQ(commands.LVUsers_AfterLabelEdit(ann, longName), shown);
    EXPECT_EQ(h.users.Item(QStringLiteral("10.0.0.1"))->LocalUserName, shown);

    const int team = h.indexOfText(QStringLiteral("Team"));
    EXPECT_EQ(commands.LVUsers_AfterLabelEdit(team, QStringLiteral("T") + longName),
              (QStringLiteral("T") + longName).left(kMaxShownTextLength));
    EXPECT_TRUE(h.groups.Item((QStringLiteral("T") + longName).left(kMaxShownTextLength)));
}

// The refusal's message box lets presence messages and timers run, and a refresh may
// move the rows meanwhile.
TEST_F(ContactCommandsTest, ARefusedGroupRenameRestoresTheTextOfTheRowThatWasEdited)
{
    // While the refusal notice is open, a contact sorting before every row is added, which shifts
    // the rows down by one. The old text must go back into the edited group's row wherever it has
    // moved, not into the row now at its former index.
    settings.UseGroups = true;
    settings.DisplayIcons = false; // group rows keep their place in the text order
    h.groups.Add(QStringLiteral("Team"), QStringLiteral("group"));
    h.groups.Add(QStringLiteral("Yak"), QStringLiteral("group"));
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.3"), QStringLiteral("Zed"), StatusCode::Online);
    ASSERT_EQ(h.rowTexts(), (QStringList{"Bob", "Team", "Yak", "Zed"}));

    // Runs while the notice is showing, standing in for a refresh that arrives during the message
    // box.
    h.prompts.whileNoticeOpen = [this] {
        h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Aaron"), StatusCode::Online);
    };
    // Model index 1 is "Team", and "YAK" clashes with "Yak" regardless of case.
    ASSERT_TRUE(list.model().setData(list.model().index(1), QStringLiteral("YAK")));
    ASSERT_EQ(h.prompts.notices.size(), 1);
    EXPECT_EQ(h.rowTexts(), (QStringList{"Aaron", "Bob", "Team", "Yak", "Zed"}));
}

// New Group makes one group, selects its row and asks the view to edit it. A second click while
// that group exists makes no new group and asks for the edit again.
TEST_F(ContactCommandsTest, NewGroupCreatesOneGroupAndStartsItsRename)
{
    settings.UseGroups = true;
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    QList<int> edits;
    QObject::connect(&list, &ContactList::labelEditRequested, [&](int row) { edits.append(row); });

    commands.cmdNewGroup_Click();
    ASSERT_TRUE(h.groups.Item(QStringLiteral("New Group")));
    EXPECT_EQ(h.groups.Item(QStringLiteral("New Group"))->IconName, QStringLiteral("group"));
    ASSERT_EQ(h.rowTexts(), (QStringList{"New Group", "Ann"}));
    // The signal carries the 0-based model row, while the selection accessor below counts from 1.
    EXPECT_EQ(edits, QList<int>{0});
    EXPECT_TRUE(list.UserListGetSelected(1));

    commands.cmdNewGroup_Click();
    EXPECT_EQ(h.groups.Count(), 1);
    EXPECT_EQ(list.UserListGetCount(), 2);
    EXPECT_EQ(edits, (QList<int>{0, 0}));
}

// The address string follows row order. A selected group contributes its members in member order,
// and an address that appears twice stays twice.
TEST_F(ContactCommandsTest, TheSelectionGivesItsContactsAndTheMembersOfItsGroups)
{
    settings.UseGroups = true;
    addThreeContactsAndATeam();
    // Nothing is selected yet, so the string is empty.
    EXPECT_TRUE(commands.GetStringOfIpsFromSelectedUsers().isEmpty());
    h.selectOnly({QStringLiteral("Bob"), QStringLiteral("Team")});
    // Row order: the group first, its members in their order, duplicates left in.
    EXPECT_EQ(commands.GetStringOfIpsFromSelectedUsers(), QStringLiteral("10.0.0.3,10.0.0.1,10.0.0.2"));

    // Send Brew announces at once, while the conversation is only posted and appears after the
    // posted events.
    commands.cmdSendBrew_Click();
    commands.cmdConversation_Click();
    EXPECT_EQ(h.windows.calls, QStringList{"announce:10.0.0.3,10.0.0.1,10.0.0.2"});
    runPostedWork();
    EXPECT_EQ(h.windows.calls.last(), QStringLiteral("conversation:10.0.0.3,10.0.0.1,10.0.0.2|"));

    h.windows.calls.clear();
    // History takes only the selected contact row, not the group's members.
    commands.cmdHistory_Click();
    EXPECT_EQ(h.windows.calls, QStringList{"history:10.0.0.2"});
}

// Move-to-group acts only on a contact row and Manage Group only on a group row; each does nothing
// on the other kind.
TEST_F(ContactCommandsTest, GroupCommandsActOnTheSelectedRowsKind)
{
    settings.UseGroups = true;
    addThreeContactsAndATeam();
    h.selectOnly({QStringLiteral("Team")});
    commands.cmdMoveToGroup_Click();
    commands.cmdManageGroup_Click();
    EXPECT_EQ(h.windows.calls, QStringList{"groupeditor:Team"});

    h.windows.calls.clear();
    h.selectOnly({QStringLiteral("Ann")});
    commands.cmdMoveToGroup_Click();
    commands.cmdManageGroup_Click();
    EXPECT_EQ(h.windows.calls, QStringList{"movetogroup"});
}

// A row whose small icon was set to "message" shows the next waiting message when one exists.
// Otherwise a message window opens, and only after the posted events.
TEST_F(ContactCommandsTest, DoubleClickShowsAWaitingMessageOrOpensAMessageWindow)
{
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    // Row 1 is Ann's row.
    list.UserListSetSmallIcon(1, QStringLiteral("message"));
    h.windows.messageWaiting = true;
    h.selectOnly({QStringLiteral("Ann")});

    commands.LVUsers_DblClick();
    EXPECT_EQ(h.windows.calls, QStringList{"next:10.0.0.1"});

    h.windows.calls.clear();
    h.windows.messageWaiting = false;
    commands.LVUsers_KeyPress(Qt::Key_Return);
    EXPECT_TRUE(h.windows.calls.isEmpty()); // the window opens after the pending events
    runPostedWork();
    EXPECT_EQ(h.windows.calls, QStringList{"message:10.0.0.1|"});

    h.windows.calls.clear();
    h.windows.messageWaiting = true;
    // Bob's icon was never set, so a waiting message does not apply to his row.
    h.selectOnly({QStringLiteral("Bob")});
    commands.LVUsers_DblClick();
    runPostedWork();
    EXPECT_EQ(h.windows.calls, QStringList{"message:10.0.0.2|"});
}

// A row's small icon alone follows status changes, so a contact whose status changed
// since its row was made has two different icons without any message of its own.
TEST_F(ContactCommandsTest, DoubleClickShowsMessagesOnlyOfABlinkingRow)
{
    // Ann's status change makes her two icons differ without any message. Only the rows whose
    // small icon was set to one of the two message names show waiting messages.
    const colUsers::Pointer ann = h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    h.addContact(QStringLiteral("10.0.0.3"), QStringLiteral("Cid"), StatusCode::Online);
    ann->ActiveMode = StatusCode::Away;
    list.RefreshUsersList();
    ASSERT_EQ(h.rowTexts(), (QStringList{"Ann", "Bob", "Cid"}));
    ASSERT_NE(list.UserListGetSmallIcon(1), list.UserListGetIcon(1));
    list.UserListSetSmallIcon(2, QStringLiteral("message"));
    list.UserListSetSmallIcon(3, QStringLiteral("messageflash"));
    h.windows.messageWaiting = true;

    const struct {
        const char *row;
        const char *call;
    } cases[] = {
        {"Ann", "message:10.0.0.1|"},
        {"Bob", "next:10.0.0.2"},
        {"Cid", "next:10.0.0.3"},
    };
    for (const auto &c : cases) {
        h.windows.calls.clear();
        h.selectOnly({QLatin1String(c.row)});
        commands.LVUsers_DblClick();
        runPostedWork();
        EXPECT_EQ(h.windows.calls, QStringList{QLatin1String(c.call)}) << c.row;
    }
}

// A right click opens the contact menu also over an empty list, which is where a new
// user finds Add; the commands that need a contact are greyed until there is one.
TEST_F(ContactCommandsTest, TheContactMenuPopsUpAlsoOverAnEmptyList)
{
    // Built to read the enabled and visible state of the menu items.
    ContactMenus menuBar(list, commands);
    QList<QPoint> menus;
    QObject::connect(&commands, &ContactCommands::contactMenuRequested, [&](const QPoint &p) { menus.append(p); });
    // The items that need a contact; they are greyed while the list is empty.
    const char *contactItems[] = {"cmdSendMessage", "cmdConversation", "cmdSendBrew", "cmdSendFile",
                                  "cmdHistory",     "cmdRename",       "cmdDelete"};

    commands.LVUsers_MouseUp(Qt::RightButton, QPoint(5, 6));
    EXPECT_EQ(menus, QList<QPoint>{QPoint(5, 6)});
    ASSERT_NE(menuBar.item(QStringLiteral("cmdAdd")), nullptr);
    EXPECT_TRUE(menuBar.item(QStringLiteral("cmdAdd"))->isVisible());
    EXPECT_TRUE(menuBar.item(QStringLiteral("cmdAdd"))->isEnabled());
    for (const char *name : contactItems)
        EXPECT_FALSE(menuBar.item(QLatin1String(name))->isEnabled()) << name;

    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    commands.LVUsers_MouseUp(Qt::LeftButton, QPoint(5, 6));
    EXPECT_EQ(menus.size(), 1) << "only the right button opens the menu";
    commands.LVUsers_MouseUp(Qt::RightButton, QPoint(7, 8));
    EXPECT_EQ(menus.last(), QPoint(7, 8));
    for (const char *name : contactItems)
        EXPECT_TRUE(menuBar.item(QLatin1String(name))->isEnabled()) << name;
    // One "menulook" per right click: the menu's look is refreshed before each popup, and the left
    // click adds none.
    EXPECT_EQ(h.windows.calls, (QStringList{"menulook", "menulook"}));
}

TEST_F(ContactCommandsTest, StatusCommandsChooseTheirStatus)
{
    // Each status command is called through a member pointer, and the test checks that it chose
    // the expected status.
    const struct {
        void (ContactCommands::*command)();
        qint32 status;
    } cases[] = {
        {&ContactCommands::cmdStatusAway_Click, StatusCode::Away},
        {&ContactCommands::cmdStatusOnline_Click, StatusCode::Online},
        {&ContactCommands::cmdStatusDND_Click, StatusCode::DoNotDisturb},
        {&ContactCommands::cmdStatusInvisible_Click, StatusCode::Invisible},
        {&ContactCommands::cmdStatusOffline_Click, StatusCode::Offline},
    };
    for (const auto &c : cases) {
        std::invoke(c.command, commands);
        EXPECT_EQ(h.network.chosenStatuses.last(), c.status);
    }
    // Statuses are chosen through the network layer; none is set around it.
    EXPECT_TRUE(h.network.statusChanges.isEmpty()) << "the status is chosen, not set around the network layer";
}

TEST_F(ContactCommandsTest, TheOwnPictureAndNameOpenTheirPreferencesPages)
{
    QList<QPoint> systemMenus;
    QList<QPoint> statusMenus;
    QObject::connect(&commands, &ContactCommands::systemMenuRequested, [&](const QPoint &p) { systemMenus.append(p); });
    QObject::connect(&commands, &ContactCommands::statusMenuRequested, [&](const QPoint &p) { statusMenus.append(p); });

    // Double clicks on the own picture and name open preferences at different pages; the other two
    // open them with no page.
    commands.imgMe_DblClick();
    commands.lblMyName_DblClick();
    commands.picMe_DblClick();
    commands.Status_DblClick();
    commands.cmdAddUserFromIP_Click();
    commands.cmdsubSend_Click();
    commands.cmdShowLatestNews_Click();
    commands.cmdHelp_Click();
    EXPECT_EQ(h.windows.calls,
              (QStringList{"preferences:2", "preferences:1", "preferences:", "preferences:", "connections", "quicksend",
                           "news", "help"}));

    // Only a right click opens a menu. The picture opens the system menu; the status label and
    // picture open the status menu.
    commands.picMe_MouseUp(Qt::LeftButton, QPoint(1, 1));
    commands.picMe_MouseUp(Qt::RightButton, QPoint(1, 2));
    commands.Status_MouseUp(Qt::RightButton, QPoint(3, 4));
    commands.picStatus_MouseUp(Qt::RightButton, QPoint(5, 6));
    commands.picStatus_MouseUp(Qt::MiddleButton, QPoint(7, 8));
    EXPECT_EQ(systemMenus, QList<QPoint>{QPoint(1, 2)});
    EXPECT_EQ(statusMenus, (QList<QPoint>{QPoint(3, 4), QPoint(5, 6)}));
}

// The chosen file goes to the message windows, which copy it into "Sent files" and
// offer that copy (tested with them).
TEST_F(ContactCommandsTest, SendFileOffersTheChosenFileToTheSelection)
{
    // Sending a file needs a selection. A cancelled dialog sends nothing, and a chosen file goes
    // to the message windows and remembers its folder for the next dialog.
    h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online);
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("report.txt"));

    // With nothing selected, no dialog title is recorded.
    commands.cmdSendFile_Click(); // nothing selected: no dialog
    EXPECT_TRUE(h.prompts.fileDialogTitle.isEmpty());

    h.selectOnly({QStringLiteral("Ann")});
    commands.LastImageSendDir = QStringLiteral("/start");
    commands.cmdSendFile_Click(); // cancelled
    EXPECT_EQ(h.prompts.fileDialogTitle, QStringLiteral("Send a file to names of 10.0.0.1"));
    EXPECT_EQ(h.prompts.fileDialogFolder, QStringLiteral("/start"));
    EXPECT_TRUE(h.windows.calls.isEmpty());

    h.prompts.fileToOpen = source;
    commands.cmdSendFile_Click();
    EXPECT_EQ(h.windows.calls, QStringList{QStringLiteral("file:10.0.0.1|") + source});
    // The remembered folder becomes the chosen file's directory.
    EXPECT_EQ(commands.LastImageSendDir, outside.path());
}

TEST_F(ContactCommandsTest, NameLookupsByAddress)
{
    // Lookups prefer a contact's local name and give the own name for the own address even when a
    // record exists there. Unknown addresses give empty or null results.
    settings.MyName = QStringLiteral("Myself");
    const colUsers::Pointer ann =
        h.addContact(QStringLiteral("10.0.0.1"), QStringLiteral("Ann"), StatusCode::Online, QStringLiteral("cat.gif"));
    ann->LocalUserName = QStringLiteral("Annie");
    h.addContact(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"), StatusCode::Online);
    // A contact record under the own address does not hide the own name.
    h.addContact(h.network.localIp, QStringLiteral("Echo"), StatusCode::Online);

    const ContactLookups lookups(h.users, h.network, h.settings);
    EXPECT_EQ(lookups.GetNameFromIP(QStringLiteral("10.0.0.1")), QStringLiteral("Annie"));
    EXPECT_EQ(lookups.GetNameFromIP(QStringLiteral("10.0.0.2")), QStringLiteral("Bob"));
    EXPECT_EQ(lookups.GetNameFromIP(h.network.localIp), QStringLiteral("Myself"));
    EXPECT_EQ(lookups.GetNameFromIP(QStringLiteral("10.0.0.9")), QString());
    EXPECT_EQ(lookups.GetUserClassFromIP(QStringLiteral("10.0.0.1")), ann);
    EXPECT_FALSE(lookups.GetUserClassFromIP(QStringLiteral("10.0.0.9")));
    EXPECT_EQ(lookups.GetImageNameFromIP(QStringLiteral("10.0.0.1")), ann->IconName);
    EXPECT_EQ(lookups.GetImageNameFromIP(QStringLiteral("10.0.0.9")), QString());

    ann->ClientVersion = QStringLiteral("1.0.400");
    // Revision 400 is old, while Bob's version as set by `addContact` is not, and an unknown
    // address is never old.
    EXPECT_TRUE(lookups.GetIsReallyOldVersionFromIP(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(lookups.GetIsReallyOldVersionFromIP(QStringLiteral("10.0.0.2")));
    EXPECT_FALSE(lookups.GetIsReallyOldVersionFromIP(QStringLiteral("10.0.0.9")));
}

// Only the third dot-separated part, taken as a number, decides: 1 through 558 is old, whatever
// the leading parts. Zero, 559 and above, a missing or non-numeric part, a negative part and one
// too large to parse are all not old.
TEST(ContactLookups, ReallyOldVersionsByRevision)
{
    const struct {
        const char *version;
        bool old;
    } table[] = {
        {"1.0.1", true},        {"1.0.558", true},  {"2.5.300.7", true},
        {"1.0.300beta", false}, // a revision that is not a number is not old
        {"1.0.0", false},       {"1.0.559", false}, {"1.0.1032", false},
        {"1.0", false},         {"", false},        {"1.0.", false},
        {"1.0.abc", false},     {"1.0.-5", false},  {"1.0.99999999999999999999999", false},
    };
    for (const auto &row : table)
        EXPECT_EQ(IsReallyOldVersion(QLatin1String(row.version)), row.old) << row.version;
}
