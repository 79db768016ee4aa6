/*
 * Checks EmoteFolder against an unpacked data folder in four ways: reading the shipped emoticon
 * list, rewriting typed codes as brace picture codes for sending, drawing codes as img tags while
 * reporting picture names that have no file, and turning picture codes back into typed codes for
 * plain text. Tests that remove emotes.ini or write pictures do so in the fixture's folder. The
 * sending, drawing and plain-text paths are each also checked without the list.
 */
#include "ConversationTestSupport.h"
#include "EmoteFolder.h"

#include <gtest/gtest.h>

using testsupport::UnpackedDataFolder;

namespace {

QString picture(const QString &file)
{
    // Builds the expected tag for a picture file, pointing two folders up into Emotes.
    return QStringLiteral("<img src=\"../../Emotes/") + file + QStringLiteral("\">");
}

class EmoteFolderTest : public ::testing::Test
{
protected:
    // Renders text, collecting the names asked for.
    std::optional<QString> render(const QString &text)
    {
        // Cleared first, so each call's requested names can be compared on their own.
        requested.clear();
        return EmoteFolder::ReplaceEmoteCodesWithImages(text, [this](const QString &name) { requested << name; });
    }

    UnpackedDataFolder data;
    QStringList requested;
};

} // namespace

TEST_F(EmoteFolderTest, ShippedListIsReadInFileOrder)
{
    const std::optional<QList<EmoteFolder::ListLine>> list = EmoteFolder::readList();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 76);
    EXPECT_EQ(list->first().picture, QStringLiteral("angel_smile.gif"));
    EXPECT_EQ(list->first().code, QStringLiteral("(A)"));
    EXPECT_EQ(list->last().picture, QStringLiteral("wink_smile.gif"));
    EXPECT_EQ(list->last().code, QStringLiteral(";)"));
}

TEST_F(EmoteFolderTest, SendingSideTurnsListCodesIntoPictureCodes)
{
    // The cases show the longest code winning: ":DDDD" becomes one bwahaha2 rather than teeth
    // codes, "(A>)" becomes angel rather than angel_smile plus a stray ">", and ":d" matches like
    // ":D".
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"hi :-) ;)", "hi {regular_smile} {wink_smile}"},
        {":DDDD and :D", "{bwahaha2} and {teeth_smile}"},
        {"(A>) (A)", "{angel} {angel_smile}"},
        {":d :D", "{teeth_smile} {teeth_smile}"},
        {"no codes", "no codes"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EmoteFolder::SubstituteMyEmotesIniCharsWithGlobalChars(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
    // Without the list the text passes through unchanged.
    data.remove(QStringLiteral("Emotes/emotes.ini"));
    EXPECT_EQ(EmoteFolder::SubstituteMyEmotesIniCharsWithGlobalChars(QStringLiteral(":-)")), QStringLiteral(":-)"));
}

TEST_F(EmoteFolderTest, ShowingSideTurnsCodesIntoPictures)
{
    // Missing pictures are reported by lower-cased name, once per occurrence, and their codes stay
    // as text. In "(A&gt;)" the escaped text ends in ";)", the wink code, so only "(A&gt" is left
    // as text.
    struct Case {
        QString text;
        QString expected;
        QStringList requested;
    } cases[] = {
        {QStringLiteral(":DDDD"), picture(QStringLiteral("bwahaha2.gif")), {}},
        {QStringLiteral(":D"), picture(QStringLiteral("teeth_smile.gif")), {}},
        {QStringLiteral("{regular_smile} and {wink_smile}"),
         picture(QStringLiteral("regular_smile.gif")) + QStringLiteral(" and ")
             + picture(QStringLiteral("wink_smile.gif")),
         {}},
        // Picture codes match without regard to case; pictures the list does not name too.
        {QStringLiteral("{Smile} {CAT}"),
         picture(QStringLiteral("smile.gif")) + u' ' + picture(QStringLiteral("cat.gif")),
         {}},
        {QStringLiteral("{Nothing} here {nothing}"),
         QStringLiteral("{Nothing} here {nothing}"),
         {QStringLiteral("nothing"), QStringLiteral("nothing")}},
        // Names that are no plain file names are not asked for.
        {QStringLiteral("{..} {a\\b} {c/d} {e:f} {}"), QStringLiteral("{..} {a\\b} {c/d} {e:f} {}"), {}},
        // A brace left open at a line's end.
        {QStringLiteral("{<BR>next}"), QStringLiteral("{<BR>next}"), {}},
        // A list code with ">" never meets an escaped text, but one may end an entity.
        {QStringLiteral("(A&gt;)"), QStringLiteral("(A&gt") + picture(QStringLiteral("wink_smile.gif")), {}},
        {QStringLiteral("(A>)"), picture(QStringLiteral("angel.gif")), {}},
    };
    // ASSERT stops at the first case that gives no result, since the dereference below needs a
    // value.
    for (const Case &c : cases) {
        const std::optional<QString> shown = render(c.text);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, c.expected) << qPrintable(c.text);
        EXPECT_EQ(requested, c.requested) << qPrintable(c.text);
    }
}

TEST_F(EmoteFolderTest, EmptyPictureIsDeletedAndAskedForAgain)
{
    // An empty picture file counts as missing: the code stays, its name is requested and the file
    // is removed.
    data.write(QStringLiteral("Emotes/broken.gif"), QByteArray());
    const std::optional<QString> shown = render(QStringLiteral("x {broken} y"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, QStringLiteral("x {broken} y"));
    EXPECT_EQ(requested, QStringList{QStringLiteral("broken")});
    EXPECT_FALSE(QFile::exists(data.path(QStringLiteral("Emotes/broken.gif"))));
}

TEST_F(EmoteFolderTest, PictureFileNamesStayInsideTheirAttribute)
{
    // This picture's file name carries quotes and its content is copied from smile.gif; the quotes
    // must come out as &quot; inside src.
    data.write(QStringLiteral("Emotes/a\"onerror=\"x.gif"), data.read(QStringLiteral("Emotes/smile.gif")));
    const std::optional<QString> shown = render(QStringLiteral("{a\"onerror=\"x}"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, picture(QStringLiteral("a&quot;onerror=&quot;x.gif")));
}

TEST_F(EmoteFolderTest, WithoutAListNothingIsRendered)
{
    data.remove(QStringLiteral("Emotes/emotes.ini"));
    // Without emotes.ini, render gives no result at all and requests nothing.
    EXPECT_FALSE(render(QStringLiteral("{smile}")).has_value());
    EXPECT_TRUE(requested.isEmpty());
}

// Where no picture can be drawn, an emoticon shows as the code one types for it: the
// first code of its picture in the own list, names matched without regard to case.
TEST_F(EmoteFolderTest, PlainTextShowsPictureCodesAsTheirTypedCodes)
{
    // Adjacent codes each convert, a trailing lone brace is kept, and an unknown name stays as
    // written.
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"{regular_smile}", ":-)"},
        {"Hi {Regular_Smile}!", "Hi :-)!"},
        {"{bwahaha2}{bwahaha1}", ":DDDD:DDD"},
        {"{angel}", "(A>)"},
        {"{nosuchpicture} stays", "{nosuchpicture} stays"},
        {"{bat} {", ":-[ {"},
        {"no codes at all", "no codes at all"},
        {"{{wink_smile}}", "{{wink_smile}}"}, // a brace inside: no picture, as when drawn
    };
    for (const auto &c : cases)
        EXPECT_EQ(EmoteFolder::TypedEmoteText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;

    data.remove(QStringLiteral("Emotes/emotes.ini"));
    EXPECT_EQ(EmoteFolder::TypedEmoteText(QStringLiteral("{regular_smile}")), QStringLiteral("{regular_smile}"))
        << "without a list the text stays as it is";
}
