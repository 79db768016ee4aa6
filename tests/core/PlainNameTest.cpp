/*
 * Tests isPlainName, which accepts one file-name component and nothing that could leave a folder
 * or carry control characters, and plainNameFrom, which turns any text into such a name.
 */
#include "PlainName.h"

#include <QString>

#include <gtest/gtest.h>

TEST(PlainName, AcceptsOrdinaryFileNames)
{
    for (const char16_t *name : {u"people.gif", u"smile", u"My file (2).txt", u"caf\u00e9.gif", u"...gif"})
        EXPECT_TRUE(isPlainName(name)) << QString::fromUtf16(name).toStdString();
}

TEST(PlainName, RefusesHostileNames)
{
    // Refused: empty, "." and "..", any slash or backslash, a drive colon, and control characters
    // including DEL and U+0085.
    const char16_t *hostile[] = {
        u"",     u".",    u"..",        u"..\\x",     u"Sent files\\..\\x", u"C:x", u"images\\a/b", u"/etc/passwd",
        u"a\nb", u"a\rb", u"tab\there", u"del\u007f", u"c1\u0085",
    };
    for (const char16_t *name : hostile)
        EXPECT_FALSE(isPlainName(name)) << QString::fromUtf16(name).toStdString();
    // The embedded NUL needs an explicit length of 5; a plain literal would end at the NUL and
    // test only "nul".
    EXPECT_FALSE(isPlainName(QStringView(u"nul\u0000x", 5)));
}

// What the check refuses becomes "_", one for each character; the rest stays, so the
// result passes the check unless it is empty, "." or "..".
TEST(PlainName, PlainNameFromReplacesWhatTheCheckRefuses)
{
    EXPECT_EQ(plainNameFrom(u"History [Bob].txt"), QStringLiteral("History [Bob].txt"));
    // Each of '/', '\\', ':', tab, DEL and U+0085 becomes one '_', while the accented letter is
    // kept.
    EXPECT_EQ(plainNameFrom(u"a/b\\c:d\te\u007f\u0085f\u00e9"), QString::fromUtf16(u"a_b_c_d_e__f\u00e9"));
    EXPECT_TRUE(plainNameFrom(u"").isEmpty());
    for (const char16_t *name : {u"..\\x", u"/etc/passwd", u"a\nb"})
        EXPECT_TRUE(isPlainName(plainNameFrom(name))) << QString::fromUtf16(name).toStdString();
}
