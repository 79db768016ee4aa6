/*
 * Tests the emoticon preview page and the picker window that shows it. BuildEmotesPreviewPage
 * fills Emotes/preview.html with cells for the list's pictures and for the pictures the list
 * leaves out, and writes the result to a per-window path. The count passed by reference carries
 * over between calls and decides whether an unchanged folder reuses the page. EmotePicker loads
 * that page into a recording view, shows itself once the view is ready, emits emoteChosen for
 * emote links and deletes the page when destroyed.
 */
#include "ConversationTestSupport.h"
#include "EmoteFolder.h"
#include "EmotePicker.h"
#include "EmotePickerPage.h"
#include "RecordingHtmlView.h"

#include <gtest/gtest.h>

using testsupport::UnpackedDataFolder;
using namespace EmotePickerPage;

namespace {

class EmotePickerTest : public ::testing::Test
{
protected:
    QString pagePath() const { return data.path(QStringLiteral("Emotes/previewtemp42.html")); }
    QString page() const { return QString::fromLatin1(data.read(QStringLiteral("Emotes/previewtemp42.html"))); }

    UnpackedDataFolder data;
    qint32 lastCount = 0;
};

// Collects each bordered cell from its opening tag through "</td>" (5 characters, hence the +5),
// resuming the search at the cell's end.
QStringList cellsOf(const QString &page)
{
    QStringList cells;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start =
            page.indexOf(QStringLiteral("<td align=\"center\" style=\"border: 1px dotted;\""), from);
        if (start < 0)
            return cells;
        const qsizetype end = page.indexOf(QStringLiteral("</td>"), start);
        cells << page.mid(start, end + 5 - start);
        from = end;
    }
}

} // namespace

TEST_F(EmotePickerTest, ShippedFolderGivesListCellsThenTheOtherPictures)
{
    ASSERT_EQ(BuildEmotesPreviewPage(pagePath(), lastCount), BuildResult::Written);
    const QStringList pictures = EmoteFolder::pictureFiles();
    // The count compared on rebuilds is the number of picture files plus the 76 list lines.
    EXPECT_EQ(lastCount, pictures.size() + 76);

    const QString text = page();
    const QStringList cells = cellsOf(text);
    // 39 listed pictures, four of them with a third line that gets a cell of its own.
    const int listCells = 43;
    // Each unlisted picture adds one cell, so the total is the 43 list cells plus the pictures
    // beyond the 39 listed.
    ASSERT_EQ(cells.size(), listCells + pictures.size() - 39);
    // Three cells to a row: 10 cells give (10 + 2) / 3 = 4 rows and so 3 row breaks.
    EXPECT_EQ(text.count(QStringLiteral("</tr>\r\n<tr>")), (cells.size() + 2) / 3 - 1);
    EXPECT_TRUE(text.endsWith(QStringLiteral("</html>\r\n\r\n")) || text.endsWith(QStringLiteral("</html>\n\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("{emotes}")));

    EXPECT_EQ(cells.first(),
              pickerCell(QStringLiteral("(A)"), QStringLiteral("angel_smile.gif"), QStringLiteral(" or <b>(a)</b>")));
    EXPECT_EQ(cells.first(),
              QStringLiteral("<td align=\"center\" style=\"border: 1px dotted;\" vstyle=\"middle\"><a href=\"varlo://"
                             "emote/?%28A%29\"><IMG border=\"0\" src=\"angel_smile.gif\"></a><BR><b>(A) or <b>(a)</b>"
                             "</b></td>"));
    EXPECT_TRUE(cells.contains(pickerCell(QStringLiteral(":-S"), QStringLiteral("confused_smile.gif"),
                                          QStringLiteral("&nbsp;&nbsp;or&nbsp;&nbsp;<b>:S</b>"))));
    // ":s" is the third line of confused_smile and gets its own cell with no alternatives.
    EXPECT_TRUE(cells.contains(pickerCell(QStringLiteral(":s"), QStringLiteral("confused_smile.gif"), QString())));
    EXPECT_TRUE(cells.contains(pickerCell(QStringLiteral("(wave)"), QStringLiteral("wave.gif"), QString())));
    // The shown code of "(A>)" is text.
    EXPECT_TRUE(cells.at(1).contains(QStringLiteral("<b>(A&gt;) or <b>(a&gt;)</b></b>")));
    // The first cell after the list cells is the first unlisted picture, offered with its brace
    // code.
    EXPECT_EQ(cells.at(listCells), pickerCell(QStringLiteral("{cat}"), QStringLiteral("cat.gif"), QString()));
}

TEST_F(EmotePickerTest, PageIsBuiltAgainOnlyWhenTheFolderChanged)
{
    ASSERT_EQ(BuildEmotesPreviewPage(pagePath(), lastCount), BuildResult::Written);
    // The page is overwritten with a marker; with the folder unchanged it is kept, not rebuilt.
    data.write(QStringLiteral("Emotes/previewtemp42.html"), "kept");
    EXPECT_EQ(BuildEmotesPreviewPage(pagePath(), lastCount), BuildResult::Reused);
    EXPECT_EQ(page(), QStringLiteral("kept"));

    // A new picture changes the count, so the page is written again with zebra's cell last.
    data.write(QStringLiteral("Emotes/zebra.gif"), data.read(QStringLiteral("Emotes/smile.gif")));
    EXPECT_EQ(BuildEmotesPreviewPage(pagePath(), lastCount), BuildResult::Written);
    EXPECT_TRUE(cellsOf(page()).last().contains(QStringLiteral("{zebra}")));

    // Another window's page is its own.
    qint32 count = lastCount;
    EXPECT_EQ(BuildEmotesPreviewPage(data.path(QStringLiteral("Emotes/previewtemp7.html")), count),
              BuildResult::Written);
}

TEST_F(EmotePickerTest, MissingTemplateOrListWritesNoPage)
{
    data.remove(QStringLiteral("Emotes/preview.html"));
    EXPECT_EQ(BuildEmotesPreviewPage(pagePath(), lastCount), BuildResult::TemplateMissing);
    EXPECT_FALSE(QFile::exists(pagePath()));
    // The count is updated even though no page was written.
    EXPECT_GT(lastCount, 0);

    data.remove(QStringLiteral("Emotes/emotes.ini"));
    // With both files gone the result is ListMissing, so the list is checked before the template.
    EXPECT_EQ(BuildEmotesPreviewPage(pagePath(), lastCount), BuildResult::ListMissing);
}

TEST(EmotePickerPage, AlternativeCodes)
{
    // A single first line gives " or " and a later or repeated line gives the &nbsp; form; the
    // matched line leaves the rest, except in "xa.gif!=y", where the name found inside another
    // line yields "y" and the rest stays as it was.
    struct Case {
        const char *picture;
        const char *rest;
        const char *alternatives;
        const char *restAfter;
    } cases[] = {
        {"a.gif", "a.gif=:A\r\nb.gif=:B\r\n", " or <b>:A</b>", "b.gif=:B\r\n"},
        {"a.gif", "a.gif=:A\r\na.gif=:AA\r\nb.gif=:B\r\n", "&nbsp;&nbsp;or&nbsp;&nbsp;<b>:A</b>",
         "a.gif=:AA\r\nb.gif=:B\r\n"},
        {"a.gif", "b.gif=:B\r\n", "", "b.gif=:B\r\n"},
        {"a.gif", "a.gif=last", " or <b>last</b>", ""},
        {"a.gif", "b.gif=:B\r\na.gif=:A\r\n", "&nbsp;&nbsp;or&nbsp;&nbsp;<b>:A</b>", "b.gif=:B\r\n"},
        // A picture name met inside another line first stops the search.
        {"a.gif", "xa.gif!=y\r\na.gif=:A\r\n", "&nbsp;&nbsp;or&nbsp;&nbsp;<b>y</b>", "xa.gif!=y\r\na.gif=:A\r\n"},
    };
    for (const Case &c : cases) {
        QString rest = QString::fromUtf8(c.rest);
        EXPECT_EQ(GetAlternativeEmoteCodes(QString::fromUtf8(c.picture), rest), QString::fromUtf8(c.alternatives))
            << c.rest;
        EXPECT_EQ(rest, QString::fromUtf8(c.restAfter)) << c.rest;
    }

    QStringList list = {QStringLiteral("a.gif"), QStringLiteral("A.gif"), QStringLiteral("a.gif")};
    // Every exact-case match is removed; "A.gif" stays.
    RemoveEmoteFileFromList(list, QStringLiteral("a.gif"));
    EXPECT_EQ(list, QStringList{QStringLiteral("A.gif")});
}

TEST_F(EmotePickerTest, PickerShowsWhenReadyAndHandsOverTheClickedCode)
{
    auto *view = new RecordingHtmlView;
    AppSettings settings;
    auto picker = std::make_unique<EmotePicker>(view, settings, QStringLiteral("42"));
    int shown = 0;
    QStringList chosen;
    QObject::connect(picker.get(), &EmotePicker::shown, [&] { ++shown; });
    QObject::connect(picker.get(), &EmotePicker::emoteChosen, [&](const QString &code) { chosen << code; });

    picker->ShowEmotesWindow(true);
    // Showing builds the page and loads its file URL, but the picker stays hidden until the view
    // reports ready.
    EXPECT_EQ(view->operationLog(), QStringList{QStringLiteral("load ") + QUrl::fromLocalFile(pagePath()).toString()});
    EXPECT_TRUE(QFile::exists(pagePath()));
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(shown, 0);
    view->simulateReady();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(picker->isHidden());

    // Only emote links are handed over, with the code as it follows "?"; the accept link and the
    // web address are ignored.
    view->simulateNavigation(QStringLiteral("varlo://emote/?(A>)"));
    view->simulateNavigation(QStringLiteral("varlo://accept/?x"));
    view->simulateNavigation(QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("(A>)")});

    picker->ShowEmotesWindow(false);
    EXPECT_TRUE(picker->isHidden());

    // The page goes with the picker.
    picker.reset();
    EXPECT_FALSE(QFile::exists(pagePath()));
}

TEST_F(EmotePickerTest, PickerWithoutListStaysHiddenAndWithoutTemplateWarns)
{
    auto *view = new RecordingHtmlView;
    AppSettings settings;
    EmotePicker picker(view, settings, QStringLiteral("42"));
    QStringList warnings;
    QObject::connect(&picker, &EmotePicker::warning, [&](const QString &text) { warnings << text; });

    data.remove(QStringLiteral("Emotes/preview.html"));
    picker.ShowEmotesWindow(true);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Preview.html not found, cannot generate new emotes listing!")});

    data.remove(QStringLiteral("Emotes/emotes.ini"));
    view->clearOperations();
    picker.ShowEmotesWindow(true);
    // Without the list nothing is loaded into the view and the picker stays hidden.
    EXPECT_TRUE(view->operations().isEmpty());
    EXPECT_TRUE(picker.isHidden());
}
