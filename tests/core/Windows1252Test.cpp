#include "Windows1252.h"

#include <gtest/gtest.h>

namespace {

struct HighByte {
    unsigned char byte;
    char16_t ch;
};

// The range where Windows-1252 differs from Latin-1.
const HighByte kHighBytes[] = {
    {0x80, 0x20AC},
    {0x82, 0x201A},
    {0x83, 0x0192},
    {0x84, 0x201E},
    {0x85, 0x2026},
    {0x86, 0x2020},
    {0x87, 0x2021},
    {0x88, 0x02C6},
    {0x89, 0x2030},
    {0x8A, 0x0160},
    {0x8B, 0x2039},
    {0x8C, 0x0152},
    {0x8E, 0x017D},
    {0x91, 0x2018},
    {0x92, 0x2019},
    {0x93, 0x201C},
    {0x94, 0x201D},
    {0x95, 0x2022},
    {0x96, 0x2013},
    {0x97, 0x2014},
    {0x98, 0x02DC},
    {0x99, 0x2122},
    {0x9A, 0x0161},
    {0x9B, 0x203A},
    {0x9C, 0x0153},
    {0x9E, 0x017E},
    {0x9F, 0x0178},
    // Bytes without a character keep their value as a C1 control.
    {0x81, 0x0081},
    {0x8D, 0x008D},
    {0x8F, 0x008F},
    {0x90, 0x0090},
    {0x9D, 0x009D},
};

TEST(Windows1252, HighRangeBothDirections)
{
    for (const auto &c : kHighBytes) {
        SCOPED_TRACE(int(c.byte));
        const QByteArray bytes(1, char(c.byte));
        EXPECT_EQ(Windows1252::toUnicode(bytes), QString(QChar(c.ch)));
        EXPECT_EQ(Windows1252::fromUnicode(QString(QChar(c.ch))), bytes);
    }
}

TEST(Windows1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(Windows1252::fromUnicode(Windows1252::toUnicode(all)), all);
}

TEST(Windows1252, LatinRangeAndUnencodable)
{
    EXPECT_EQ(Windows1252::fromUnicode(u"caf\u00e9 \u00ff"), QByteArray("caf\xe9 \xff"));
    // Latin-1 controls 0x80-0x9F that Windows-1252 replaced have no byte.
    EXPECT_EQ(Windows1252::fromUnicode(u"a\u0080b"), QByteArray("a?b"));
    EXPECT_EQ(Windows1252::fromUnicode(u"\u4e2d\u0100"), QByteArray("??"));
    // A character outside the BMP is one "?", not two.
    EXPECT_EQ(Windows1252::fromUnicode(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    EXPECT_TRUE(Windows1252::fromUnicode(u"").isEmpty());
}

// What has no byte: told to the user character by character, written as decimal
// references for texts shown as markup, or replaced where a name must do without it;
// one per character, a lone half as U+FFFD.
TEST(Windows1252, CharactersWithoutAByte)
{
    const struct {
        QString text;
        bool encodable;
        QStringList missing;
        QString references;
        QString replaced;
    } cases[] = {
        {QString::fromUtf8("café € ½ & a&#1055;"),
         true,
         {},
         QString::fromUtf8("café € ½ & a&#1055;"),
         QString::fromUtf8("café € ½ & a&#1055;")},
        {QString::fromUtf8("Привет, пр"), false, QString::fromUtf8("П р и в е т п").split(u' '),
         QStringLiteral("&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;, &#1087;&#1088;"), QStringLiteral("______, __")},
        {QString::fromUtf8("😀x😀"),
         false,
         {QString::fromUtf8("😀"), QString(QChar(0x80))},
         QStringLiteral("&#128512;x&#128512;&#128;"),
         QStringLiteral("_x__")},
        {QString(QChar(0xD83D)) + u'a' + QChar(0xDE00),
         false,
         {QString(QChar(0xFFFD))},
         QStringLiteral("&#65533;a&#65533;"),
         QStringLiteral("_a_")},
        {QString(), true, {}, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Windows1252::canEncode(c.text), c.encodable);
        EXPECT_EQ(Windows1252::missingCharacters(c.text), c.missing);
        EXPECT_EQ(Windows1252::withCharacterReferences(c.text), c.references);
        EXPECT_EQ(Windows1252::withMissingReplaced(c.text, u'_'), c.replaced);
        EXPECT_FALSE(Windows1252::fromUnicode(Windows1252::withCharacterReferences(c.text)).contains('?'));
    }
}

} // namespace
