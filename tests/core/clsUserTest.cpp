/*
 * Tests how clsUser::GetUserName builds a contact's label from a pattern in which the words
 * NickName, FullName, Department and Location are replaced by the user's fields, matched without
 * regard to letter case. The fixture builds users from C strings and reads labels with the local
 * name ignored. The last test turns that flag off to show that a set LocalUserName replaces the
 * whole pattern.
 */
#include "clsUser.h"

#include <gtest/gtest.h>

namespace {

class ContactLabel : public ::testing::Test
{
protected:
    // Passes true as the first argument, which the last test shows makes LocalUserName play no
    // part in the label.
    static QString labelOf(const char *pattern, const clsUser &user)
    {
        return user.GetUserName(true, QString::fromUtf8(pattern));
    }

    static clsUser contact(const char *nick, const char *full = "", const char *department = "",
                           const char *location = "")
    {
        clsUser u;
        u.Username = QString::fromUtf8(nick);
        u.FullName = QString::fromUtf8(full);
        u.Department = QString::fromUtf8(department);
        u.Location = QString::fromUtf8(location);
        return u;
    }
};

TEST_F(ContactLabel, Templates)
{
    // Bob has only a nickname: the cases expect an empty FullName to show as the nickname, while
    // an empty Department or Location stays empty, giving "Bob (, )".
    const clsUser bob = contact("Bob");
    const clsUser robert = contact("Bob", "Robert Smith", "Sales", "Berlin");
    const struct {
        const char *pattern;
        const clsUser &user;
        const char *expected;
    } cases[] = {
        {"NickName", bob, "Bob"},
        {"", bob, "Bob"},
        {"FullName - NickName", bob, "Bob - Bob"},
        {"FullName (Department, Location)", bob, "Bob (, )"},
        {"nickname", bob, "Bob"},
        {"NICKNAME (fullName)", robert, "Bob (Robert Smith)"},
        {"FullName", robert, "Robert Smith"},
        {"FullName (Department)", robert, "Robert Smith (Sales)"},
        {"FullName (Department, Location)", robert, "Robert Smith (Sales, Berlin)"},
        {"[NickName] NickName", robert, "[Bob] Bob"},
        {"no placeholder", robert, "no placeholder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(labelOf(c.pattern, c.user), QString::fromUtf8(c.expected));
    }
}

TEST_F(ContactLabel, NamesContainingPlaceholderWordsAreShownAsTheyAre)
{
    // A field's value is inserted as it is and not searched again for placeholders, so placeholder
    // words inside a name stay plain text.
    EXPECT_EQ(labelOf("NickName", contact("Location Bob")), QStringLiteral("Location Bob"));
    EXPECT_EQ(labelOf("FullName", contact("Department Head")), QStringLiteral("Department Head"));
    EXPECT_EQ(labelOf("FullName - NickName", contact("x", "The NickName Co", "", "")),
              QStringLiteral("The NickName Co - x"));
}

TEST_F(ContactLabel, LocalNameWinsUnlessIgnored)
{
    const QString pattern = QStringLiteral("FullName (Department)");
    clsUser u = contact("Bob", "Robert Smith", "Sales");
    EXPECT_EQ(u.GetUserName(false, pattern), QStringLiteral("Robert Smith (Sales)"));
    u.LocalUserName = QStringLiteral("Bobby");
    // Once a local name is set, it replaces the whole label, department included, unless the first
    // argument asks to ignore it.
    EXPECT_EQ(u.GetUserName(false, pattern), QStringLiteral("Bobby"));
    EXPECT_EQ(u.GetUserName(true, pattern), QStringLiteral("Robert Smith (Sales)"));
}

} // namespace
