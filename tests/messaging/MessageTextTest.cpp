#include "MessageText.h"

#include <gtest/gtest.h>

namespace {

// What the user typed becomes text that shows as typed wherever markup is drawn.
TEST(MessageText, TypedAmpersandsThatCouldBeginAReferenceAreEscaped)
{
    const struct {
        const char *typed;
        const char *escaped;
    } cases[] = {
        {"a & b", "a & b"},
        {"AT&T", "AT&amp;T"},
        {"&#1055; &#x41f; &amp; &lt;", "&amp;#1055; &amp;#x41f; &amp;amp; &amp;lt;"},
        {"&", "&"},
        {"&&x", "&&amp;x"},
        {"&1 &; &_", "&1 &; &_"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageText::escapeTypedAmpersands(QString::fromUtf8(c.typed)), QString::fromUtf8(c.escaped))
            << c.typed;
}

// The conversation view takes references to characters beyond markup as the characters;
// everything that could be or end markup, or is no whole reference, stays as written.
TEST(MessageText, ReferencesToCharactersBeyondMarkupBecomeTheCharacters)
{
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"&#1055;&#x440;&#X438;", "При"},
        {"&#128512;;)", "😀;)"},
        {"&#160;&#159;&#60;&#38;&#34;", "\u00A0&#159;&#60;&#38;&#34;"},
        {"&amp;#1055; &#1055 &#; &#x; &#1114112; &#55357;", "&amp;#1055; &#1055 &#; &#x; &#1114112; &#55357;"},
        {"no references & text", "no references & text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageText::withReferencedCharacters(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown))
            << c.text;
}

// Places that show plain text decode every reference.
TEST(MessageText, PlainTextDecodesReferences)
{
    EXPECT_EQ(MessageText::plainText(QStringLiteral("&#1055; &amp;#1055; a &lt;b&gt; AT&amp;T &#128512; & x")),
              QString::fromUtf8("П &#1055; a <b> AT&T 😀 & x"));
}

// How much to cut, in typed characters, for a room in wire characters: a line break,
// an escaped "&" and a character beyond the 16-bit range are one character each.
TEST(MessageText, CharactersOverCountsTypedCharacters)
{
    const auto sameText = [](const QString &text) { return text; };
    const auto sevenEach = [](const QString &text) { return QString(text.size() * 7, u'x'); };
    const QString emoji = QString::fromUtf8("😀");
    const struct {
        QString text;
        qsizetype room;
        std::function<QString(const QString &)> wire;
        qsizetype over;
    } cases[] = {
        {QStringLiteral("abcdef"), 6, sameText, 0},
        {QStringLiteral("abcdef"), 4, sameText, 2},
        {QStringLiteral("abcdef"), 0, sameText, 6},
        {QStringLiteral("ab\r\ncd"), 4, sameText, 2}, // "cd" goes, then the line break
        {QStringLiteral("ab\r\ncd"), 3, sameText, 3},
        {QStringLiteral("a&amp;b"), 2, sameText, 2}, // "&amp;" cannot be kept in part
        {QStringLiteral("ab") + emoji + emoji, 4, sameText, 1},
        {QStringLiteral("ab") + emoji + emoji, 3, sameText, 2},
        {QStringLiteral("abcd"), 14, sevenEach, 2},
        {QStringLiteral("abcd"), 20, sevenEach, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MessageText::charactersOver(c.text, c.room, c.wire), c.over)
            << c.text.toStdString() << " in " << c.room;
    }
}

// Markup is isolated by its text alone: tags and attribute values count for nothing,
// references count as the characters the browser makes of them (with or without
// their ";"), and a stray closer is left out in whichever form it came.
TEST(MessageText, MarkupIsIsolatedByItsText)
{
    const QString L(QChar(0x2066)), P(QChar(0x2069)), pdf(QChar(0x202C)), rlo(QChar(0x202E));
    using BidiText::Direction;
    const struct {
        QString markup;
        QString isolated;
    } cases[] = {
        {QStringLiteral("<b title=\"&#8238;\">x</b> <a href=\"http://h/&#1488;\">y</a>"),
         QStringLiteral("<b title=\"&#8238;\">x</b> <a href=\"http://h/&#1488;\">y</a>")},
        {QStringLiteral("a&#8238;b"), L + QStringLiteral("a&#8238;b") + pdf + P},
        {QStringLiteral("a&#x202E b"), L + QStringLiteral("a&#x202E b") + pdf + P},
        {QStringLiteral("&#8297;a") + rlo + QStringLiteral("<i>b</i>"),
         L + QStringLiteral("a") + rlo + QStringLiteral("<i>b</i>") + pdf + P},
        {P + QStringLiteral("<br>&#x2069;&#1488;"), L + QStringLiteral("<br>&#1488;") + P},
        {QStringLiteral("<span title=\"&#8295;\">&#8297;</span>") + rlo,
         L + QStringLiteral("<span title=\"&#8295;\"></span>") + rlo + pdf + P},
        {QStringLiteral("&rlm;x <b"), L + QStringLiteral("&rlm;x <b") + P},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageText::isolatedMarkup(c.markup, Direction::LeftToRight).toStdString(), c.isolated.toStdString())
            << c.markup.toStdString();
    EXPECT_EQ(MessageText::isolatedMarkup(QStringLiteral("&#1488;"), Direction::FirstStrong),
              QChar(0x2068) + QStringLiteral("&#1488;") + P);
}

} // namespace
