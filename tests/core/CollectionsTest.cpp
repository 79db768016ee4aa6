/*
 * Pins the behaviour of three keyed collections: users, groups and a queue of outgoing messages.
 * Each hands out shared records, finds them by a key that ignores letter case or by a position
 * counted from 1, and answers a miss with a null record or a false result rather than failing. The
 * user tests also fix how the ActiveMode codes decide who counts as online, how online users are
 * indexed and how their addresses are listed. makeUsers builds a collection from a compact table,
 * and addressesOf reads it back in member order.
 */
#include "colGroups.h"
#include "colUsers.h"
#include "colWinsockMessages.h"

#include <gtest/gtest.h>

namespace {

// Walks the members in collection order, so comparing the result also checks their order.
QStringList addressesOf(const colUsers &users)
{
    QStringList out;
    for (const auto &u : users)
        out.append(u->ipAddress);
    return out;
}

struct Contact {
    const char *ip;
    qint32 mode;
};

// Add returns a null record for an empty or repeated address, so each address given here must be
// distinct and non-empty.
colUsers makeUsers(std::initializer_list<Contact> contacts)
{
    colUsers users;
    for (const Contact &c : contacts)
        users.Add(QString::fromLatin1(c.ip))->ActiveMode = c.mode;
    return users;
}

TEST(colUsers, AddRefusesEmptyAndDuplicateAddresses)
{
    colUsers users;
    // Add returns the stored record itself: the Username written through first is what Item(1)
    // later reads.
    const auto first = users.Add(QStringLiteral("10.0.0.9"));
    ASSERT_TRUE(first);
    first->Username = QStringLiteral("Bob");

    EXPECT_FALSE(users.Add(QString()));
    EXPECT_FALSE(users.Add(QStringLiteral("10.0.0.9")));
    EXPECT_EQ(users.Count(), 1);
    // The first record stays, with what was written to it.
    EXPECT_EQ(users.Item(QStringLiteral("10.0.0.9")), first);
    EXPECT_EQ(users.Item(1)->Username, QStringLiteral("Bob"));

    // A record that already has a member's key is not added either.
    auto other = std::make_shared<clsUser>();
    other->ipAddress = QStringLiteral("10.0.0.9");
    EXPECT_FALSE(users.AddExisting(other));
    auto unnamed = std::make_shared<clsUser>();
    EXPECT_FALSE(users.AddExisting(unnamed));
    EXPECT_FALSE(users.AddExisting(nullptr));
    EXPECT_EQ(users.Count(), 1);
}

TEST(colUsers, RecordsAreSharedBetweenCollectionsAndCallers)
{
    colUsers all;
    colUsers subset;
    const auto bob = all.Add(QStringLiteral("10.0.0.2"));
    // AddExisting hands back the same pointer, so both collections share one record and a change
    // through either shows in both.
    EXPECT_EQ(subset.AddExisting(bob), bob);

    bob->ActiveMode = 2;
    EXPECT_EQ(subset.Item(1)->ActiveMode, 2);

    // A record outlives the collection it came from while a caller still holds it.
    std::shared_ptr<clsUser> held;
    {
        colUsers temporary;
        held = temporary.Add(QStringLiteral("10.0.0.3"));
    }
    EXPECT_EQ(held->ipAddress, QStringLiteral("10.0.0.3"));
}

TEST(colUsers, KeysIgnoreLetterCaseAndLookupsNeverFail)
{
    colUsers users;
    const auto host = users.Add(QStringLiteral("Host-A"));
    EXPECT_EQ(users.Item(QStringLiteral("host-a")), host);
    EXPECT_FALSE(users.Add(QStringLiteral("HOST-A")));

    EXPECT_FALSE(users.Item(QStringLiteral("10.9.9.9")));
    EXPECT_FALSE(users.Item(QString()));
    // With one member only position 1 is valid. Zero, negatives and anything past Count are
    // misses.
    for (int position : {0, -1, 2, 1000})
        EXPECT_FALSE(users.Item(position)) << position;

    // Removing a missing key or position leaves the collection unchanged; colUsers gives no result
    // to check, unlike colGroups.
    users.Remove(QStringLiteral("10.9.9.9"));
    users.Remove(0);
    users.Remove(2);
    EXPECT_EQ(users.Count(), 1);
    users.Remove(QStringLiteral("HOST-a"));
    EXPECT_EQ(users.Count(), 0);
}

TEST(colUsers, KeepsOrderOfAdditionThroughRemovals)
{
    colUsers users = makeUsers({{"10.0.0.5", 0}, {"10.0.0.1", 0}, {"10.0.0.3", 0}, {"10.0.0.2", 0}});
    users.Remove(2);
    users.Remove(QStringLiteral("10.0.0.2"));
    EXPECT_EQ(addressesOf(users), (QStringList{"10.0.0.5", "10.0.0.3"}));

    // A removed key is free again and its new record goes to the end.
    users.Add(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(addressesOf(users), (QStringList{"10.0.0.5", "10.0.0.3", "10.0.0.1"}));
    EXPECT_EQ(users.Item(3)->ipAddress, QStringLiteral("10.0.0.1"));

    // The member list is a copy, so removing while walking it is safe.
    for (const auto &u : users.NewEnum())
        users.Remove(u->ipAddress);
    EXPECT_EQ(users.Count(), 0);
}

TEST(colUsers, OnlineCountsOnlineAwayAndDoNotDisturb)
{
    // Modes 0, 1, 2, 3, 4, 0 give a, c, d and f as online, a count of 4. Modes 1 and 4 are left
    // out.
    const colUsers users = makeUsers({{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}, {"f", 0}});
    EXPECT_EQ(users.OnlineCount(), 4);
    EXPECT_EQ(colUsers().OnlineCount(), 0);
}

TEST(colUsers, GetItemFromOnlineIndex)
{
    // The online index counts from 0, not 1, in order of addition, skipping modes 1 and 4. Index 0
    // is "online", 1 is "away", 2 is "dnd", and 3 is past the end.
    const colUsers users = makeUsers({{"offline", 1}, {"online", 0}, {"away", 2}, {"invisible", 4}, {"dnd", 3}});
    const struct {
        int index;
        const char *expected; // nullptr: no record
    } cases[] = {
        {0, "online"}, {1, "away"}, {2, "dnd"}, {3, nullptr}, {-1, nullptr}, {100, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        const auto found = users.GetItemFromOnlineIndex(c.index);
        if (c.expected)
            EXPECT_EQ(found ? found->ipAddress : QString(), QLatin1String(c.expected));
        else
            EXPECT_FALSE(found);
    }
    EXPECT_FALSE(makeUsers({{"a", 1}, {"b", 4}}).GetItemFromOnlineIndex(0));
}

TEST(colUsers, GetSortedListOfIps)
{
    const struct {
        const char *name;
        colUsers users;
        const char *theirIP;
        const char *ourIP;
        const char *expected;
    } cases[] = {
        {"example: text order, offline and invisible and theirs left out",
         makeUsers({{"10.0.0.9", 0}, {"10.0.0.10", 2}, {"10.0.0.2", 1}, {"192.168.1.5", 3}, {"10.0.0.7", 4}}),
         "192.168.1.5", "10.0.0.1", "10.0.0.10,10.0.0.9,"},
        {"ours left out, prefix first, text not number order",
         makeUsers({{"192.168.10.2", 0}, {"10.0.0.1", 0}, {"192.168.1.5", 3}, {"10.0.0.10", 0}, {"10.0.0.3", 2}}), "",
         "10.0.0.3", "10.0.0.1,10.0.0.10,192.168.1.5,192.168.10.2,"},
        {"only offline and invisible", makeUsers({{"10.0.0.2", 1}, {"10.0.0.3", 4}}), "", "", ""},
        {"only theirs and ours", makeUsers({{"10.0.0.2", 0}, {"10.0.0.3", 2}}), "10.0.0.3", "10.0.0.2", ""},
        {"empty collection", colUsers(), "10.0.0.3", "10.0.0.2", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.users.GetSortedListOfIps(QLatin1String(c.theirIP), QLatin1String(c.ourIP)),
                  QLatin1String(c.expected));
    }
}

TEST(colGroups, AddRefusesEmptyAndNamesDifferingOnlyInCase)
{
    colGroups groups;
    const auto friends = groups.Add(QStringLiteral("Friends"), QStringLiteral("star"));
    ASSERT_TRUE(friends);
    EXPECT_EQ(friends->GroupName, QStringLiteral("Friends"));
    EXPECT_EQ(friends->IconName, QStringLiteral("star"));
    EXPECT_EQ(friends->UsersInGroup.Count(), 0);

    // Group names are keys that ignore case, so "FRIENDS" clashes with "Friends". An empty icon
    // alone is not what refuses an Add, since the groups test adds "A" with one.
    EXPECT_FALSE(groups.Add(QStringLiteral("FRIENDS"), QString()));
    EXPECT_FALSE(groups.Add(QString(), QStringLiteral("star")));
    auto copy = std::make_shared<clsGroup>();
    copy->GroupName = QStringLiteral("friends");
    EXPECT_FALSE(groups.AddExisting(copy));
    EXPECT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.Item(QStringLiteral("fRiEnDs")), friends);

    // The refused copy was never stored, so it can be renamed and added. It lands at position 2,
    // after Friends.
    copy->GroupName = QStringLiteral("Work");
    EXPECT_EQ(groups.AddExisting(copy), copy);
    EXPECT_EQ(groups.Item(2), copy);
}

TEST(colGroups, MembersOfEachGroupAreSeparate)
{
    colGroups groups;
    const auto a = groups.Add(QStringLiteral("A"), QString());
    const auto b = groups.Add(QStringLiteral("B"), QString());
    // Each group carries its own user collection, so adding to A leaves B empty.
    a->UsersInGroup.Add(QStringLiteral("10.0.0.2"));
    EXPECT_EQ(a->UsersInGroup.Count(), 1);
    EXPECT_EQ(b->UsersInGroup.Count(), 0);
    // The group handed out is the member: its list is the group's list.
    EXPECT_EQ(groups.Item(QStringLiteral("a"))->UsersInGroup.Item(1)->ipAddress, QStringLiteral("10.0.0.2"));
}

TEST(colGroups, MissingItemIsNullAndMissingRemoveIsReported)
{
    colGroups groups;
    groups.Add(QStringLiteral("A"), QString());
    groups.Add(QStringLiteral("B"), QString());
    EXPECT_FALSE(groups.Item(QStringLiteral("C")));
    EXPECT_FALSE(groups.Item(3));

    // Unlike colUsers, colGroups reports a missing key or position with false.
    EXPECT_FALSE(groups.Remove(QStringLiteral("C")));
    EXPECT_FALSE(groups.Remove(0));
    EXPECT_FALSE(groups.Remove(3));
    EXPECT_EQ(groups.Count(), 2);

    // Removing "a" takes out "A", which moves B to position 1 for the next Remove.
    EXPECT_TRUE(groups.Remove(QStringLiteral("a")));
    EXPECT_TRUE(groups.Remove(1));
    EXPECT_EQ(groups.Count(), 0);
}

TEST(colWinsockMessages, QueuesInOrderOfArrival)
{
    colWinsockMessages queue;
    // The two-argument Add gives an unkeyed entry with a Timeout of 5 and an empty session id.
    const auto first = queue.Add(QStringLiteral("ALIVE?"), QStringLiteral("10.0.0.2"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Key, QStringLiteral("ALIVE?"));
    EXPECT_EQ(first->DestinationIp, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(first->Timeout, 5);
    EXPECT_TRUE(first->UniqueSessionId.isEmpty());

    // Unkeyed entries may repeat.
    queue.Add(QStringLiteral("ALIVE?"), QStringLiteral("10.0.0.2"));
    // An empty third argument acts as no key, so the entry is taken like the repeated unkeyed
    // ones.
    queue.Add(QStringLiteral("OFFMG?"), QStringLiteral("10.0.0.3"), QString());
    ASSERT_EQ(queue.Count(), 3);

    // Draining from the front, as the send timer does.
    QStringList sent;
    // Each Remove(1) shifts the rest down, so Item(1) is always the oldest entry left.
    while (queue.Count() > 0) {
        sent.append(queue.Item(1)->Key + QLatin1Char('>') + queue.Item(1)->DestinationIp);
        EXPECT_TRUE(queue.Remove(1));
    }
    EXPECT_EQ(sent, (QStringList{"ALIVE?>10.0.0.2", "ALIVE?>10.0.0.2", "OFFMG?>10.0.0.3"}));
}

TEST(colWinsockMessages, KeyedEntriesAndReportedErrors)
{
    colWinsockMessages queue;
    const auto keyed = queue.Add(QStringLiteral("A"), QStringLiteral("10.0.0.2"), QStringLiteral("k1"));
    ASSERT_TRUE(keyed);
    // A session key is refused when it repeats in any letter case, and the queue keeps its first
    // entry.
    EXPECT_FALSE(queue.Add(QStringLiteral("B"), QStringLiteral("10.0.0.2"), QStringLiteral("K1")));
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Item(QStringLiteral("K1")), keyed);

    EXPECT_FALSE(queue.Item(0));
    EXPECT_FALSE(queue.Item(2));
    EXPECT_FALSE(queue.Item(QStringLiteral("k2")));
    EXPECT_FALSE(queue.Remove(2));
    EXPECT_FALSE(queue.Remove(QStringLiteral("k2")));
    EXPECT_EQ(queue.Count(), 1);

    EXPECT_TRUE(queue.Remove(QStringLiteral("k1")));
    EXPECT_EQ(queue.Count(), 0);
    // The key is free again once its entry has gone.
    EXPECT_TRUE(queue.Add(QStringLiteral("C"), QStringLiteral("10.0.0.2"), QStringLiteral("k1")));
}

} // namespace
