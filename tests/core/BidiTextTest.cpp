#include "BidiText.h"

#include <gtest/gtest.h>

namespace {

// Written with letters for the controls, so the cases read: ">" right-to-left
// override, "]" right-to-left embedding, "{" right-to-left isolate, "~" first strong
// isolate, "." pop of an embedding, "}" pop of an isolate; "L" a left-to-right
// isolate, "H" a Hebrew letter.
QString spelled(const char *text)
{
    QString out;
    for (const char *c = text; *c; ++c) {
        switch (*c) {
        case '>': out += QChar(0x202E); break;
        case ']': out += QChar(0x202B); break;
        case '{': out += QChar(0x2067); break;
        case '~': out += QChar(0x2068); break;
        case '.': out += QChar(0x202C); break;
        case '}': out += QChar(0x2069); break;
        case 'L': out += QChar(0x2066); break;
        case 'H': out += QChar(0x05D0); break;
        default: out += QLatin1Char(*c);
        }
    }
    return out;
}

TEST(BidiText, WhatCanReorderOtherText)
{
    EXPECT_FALSE(BidiText::canReorderOutside(QStringLiteral("Bob 123 (x) - é ß \u200E")));
    EXPECT_FALSE(BidiText::canReorderOutside(QString()));
    for (const char16_t c : {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066', u'\u2067', u'\u2068',
                             u'\u2069', u'\u05D0', u'\u0627', u'\u0661', u'\u200F'})
        EXPECT_TRUE(BidiText::canReorderOutside(QStringLiteral("a") + QChar(c) + QStringLiteral("b"))) << int(c);
    // A right-to-left letter beyond the 16-bit range (Adlam).
    EXPECT_TRUE(BidiText::canReorderOutside(QString::fromUcs4(U"\U0001E900")));
}

// Whatever a text leaves open is closed at its end, innermost first; a closer with
// nothing of the text's own to close is left out; what is balanced stays as it is.
TEST(BidiText, ContainedTextsCloseWhatTheyOpen)
{
    const struct {
        const char *text;
        const char *contained;
    } cases[] = {
        {"abc", "abc"},
        {"a>b", "a>b."},
        {"a>b.c", "a>b.c"},
        {"}>x", ">x."},       // a stray isolate closer would end the isolation early
        {".x", "x"},          // a stray embedding closer would close something outside
        {"{a]b}c", "{a]b}c"}, // the isolate's closer closes the embedding inside it too
        {"]a{b", "]a{b}."},   // innermost first
        {"{a.b", "{ab}"},     // an embedding closer does not reach across an isolate
        {"~a>b>c.", "~a>b>c..}"},
        {">>>", ">>>..."},
        {"H}H", "HH"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BidiText::contained(spelled(c.text)), spelled(c.contained)) << c.text;
}

TEST(BidiText, IsolatedOnlyWhenItCouldReorderOthers)
{
    EXPECT_EQ(BidiText::isolated(QStringLiteral("Bob")), QStringLiteral("Bob"));
    EXPECT_EQ(BidiText::isolated(spelled("HHH")), spelled("~HHH}"));
    EXPECT_EQ(BidiText::isolated(spelled("a>b"), BidiText::Direction::LeftToRight), spelled("La>b.}"));
    EXPECT_EQ(BidiText::isolated(spelled("}a>b")), spelled("~a>b.}"));
    // A pair of 16-bit units stays whole.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    EXPECT_EQ(BidiText::isolated(emoji + spelled(">")), spelled("~") + emoji + spelled(">.}"));
}

} // namespace
