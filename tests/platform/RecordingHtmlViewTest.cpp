/*
 * Tests an in-memory HTML document model and a recording view built on it. The model tests feed
 * markup as a browser writer would and read back normalized markup: tags lowercased, attribute
 * values quoted, open elements closed. The view tests check several behaviours. Operations given
 * before the page is ready are queued and replayed in order by simulateReady. Read answers are
 * held until deliverAnswers unless answers-at-once is set. Each call is also kept as a line of
 * text in the operation log.
 */
#include "HtmlViewDocumentModel.h"
#include "RecordingHtmlView.h"

#include <QColor>

#include <gtest/gtest.h>

using Position = HtmlView::Position;
using ScrollFollow = HtmlView::ScrollFollow;

// The header of the shipped designs leaves both of its elements open.
static const QString kHeader =
    QStringLiteral("<div id=\"messageregion\" name=\"messageregion\">\r\n\t<div id=\"msg0\" name=\"msg0\">");

// The header leaves two divs open; the model closes them, so msg0 ends up empty and later messages
// go after it inside messageregion.
TEST(HtmlViewDocumentModel, BuildsAConversationAsTheBrowserWritesIt)
{
    HtmlViewDocumentModel doc;
    doc.insertAdjacentHtml(HtmlView::BodyElement, Position::AfterBegin, kHeader);
    ASSERT_TRUE(doc.hasElement(QStringLiteral("messageregion")));
    ASSERT_TRUE(doc.hasElement(QStringLiteral("msg0")));

    // Uppercase tags and an unquoted id come back lowercased and quoted, while the entities stay
    // as written.
    EXPECT_TRUE(doc.insertAdjacentHtml(
        QStringLiteral("msg0"), Position::AfterEnd,
        QStringLiteral("\r\n<DIV id=msg1 name=\"msg1\">\r\n<B>one</B>&nbsp;&amp;<BR>\r\n</DIV>\r\n")));
    EXPECT_TRUE(doc.insertAdjacentHtml(QStringLiteral("msg1"), Position::AfterEnd,
                                       QStringLiteral("<DIV id=msg2 name=\"msg2\">two</DIV>")));

    // msg2 goes straight after msg1's closing tag, so the CRLF that followed msg1 in the first
    // insert ends up after msg2.
    EXPECT_EQ(doc.innerHtml(QStringLiteral("messageregion")),
              QStringLiteral("\r\n\t<div id=\"msg0\" name=\"msg0\"></div>\r\n"
                             "<div id=\"msg1\" name=\"msg1\">\r\n<b>one</b>&nbsp;&amp;<br>\r\n</div>"
                             "<div id=\"msg2\" name=\"msg2\">two</div>\r\n"));
}

TEST(HtmlViewDocumentModel, ReadsAndChangesElementsById)
{
    HtmlViewDocumentModel doc;
    doc.setBodyHtml(QStringLiteral("<table><tr><td id=pctMyfile2txt name=\"pctMyfile2txt\" "
                                   "filename=\"My file (2).txt\" width=\"1%\"></td></tr></table>"
                                   "<div id=x style=\"color: red;\"></div>"));
    // The element is found by its id attribute, not by its name or filename.
    const QString bar = QStringLiteral("pctMyfile2txt");

    EXPECT_EQ(doc.attribute(bar, QStringLiteral("filename")), QStringLiteral("My file (2).txt"));
    EXPECT_TRUE(doc.setAttribute(bar, QStringLiteral("width"), QStringLiteral("100%")));
    EXPECT_EQ(doc.attribute(bar, QStringLiteral("width")), QStringLiteral("100%"));
    EXPECT_TRUE(doc.removeAttribute(bar, QStringLiteral("filename")));
    // A removed attribute reads as a null string rather than an empty one, so a caller can tell
    // missing from empty.
    EXPECT_TRUE(doc.attribute(bar, QStringLiteral("filename")).isNull());

    // A bar whose id was emptied is found no more.
    EXPECT_TRUE(doc.setAttribute(bar, QStringLiteral("id"), QString()));
    // With its id empty the element can no longer be found, so a later write to it returns false.
    EXPECT_FALSE(doc.hasElement(bar));
    EXPECT_FALSE(doc.setAttribute(bar, QStringLiteral("width"), QStringLiteral("5%")));

    EXPECT_TRUE(doc.setStyleProperty(QStringLiteral("x"), QStringLiteral("width"), QStringLiteral("50%")));
    EXPECT_TRUE(doc.setStyleProperty(QStringLiteral("x"), QStringLiteral("color"), QStringLiteral("blue")));
    // An existing property is changed in place and a new one is appended, which is why color stays
    // first.
    EXPECT_EQ(doc.attribute(QStringLiteral("x"), QStringLiteral("style")), QStringLiteral("color: blue; width: 50%;"));

    // An unknown id gives a null string; an element with no content gives an empty, non-null one.
    EXPECT_TRUE(doc.innerHtml(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(doc.innerHtml(QStringLiteral("x")).isNull());
    EXPECT_TRUE(doc.innerHtml(QStringLiteral("x")).isEmpty());
    // The body has no outside, so inserting after its end is refused.
    EXPECT_FALSE(doc.insertAdjacentHtml(HtmlView::BodyElement, Position::AfterEnd, QStringLiteral("x")));
}

TEST(HtmlViewDocumentModel, ReplacesInnerMarkup)
{
    HtmlViewDocumentModel doc;
    doc.setBodyHtml(QStringLiteral("<div id=\"imsgid1\">{smile}</div><div id=other>o</div>"));
    EXPECT_TRUE(doc.setInnerHtml(QStringLiteral("imsgid1"), QStringLiteral("<img src=\"../../Emotes/smile.gif\">")));
    // Only the named element's content changes; the other div's unquoted id is quoted on output.
    EXPECT_EQ(doc.bodyHtml(),
              QStringLiteral("<div id=\"imsgid1\"><img src=\"../../Emotes/smile.gif\"></div>"
                             "<div id=\"other\">o</div>"));
}

TEST(HtmlViewDocumentModel, RemovesAnElementWithItsContent)
{
    HtmlViewDocumentModel doc;
    doc.setBodyHtml(QStringLiteral("<div id=a><span id=b>x</span></div><div id=c>y</div>"));
    // Removal takes descendants with it, fails for an id already gone, and is refused for the body
    // itself.
    EXPECT_TRUE(doc.removeElement(QStringLiteral("a")));
    EXPECT_FALSE(doc.hasElement(QStringLiteral("b")));
    EXPECT_FALSE(doc.removeElement(QStringLiteral("a")));
    EXPECT_FALSE(doc.removeElement(HtmlView::BodyElement));
    EXPECT_EQ(doc.bodyHtml(), QStringLiteral("<div id=\"c\">y</div>"));
}

TEST(RecordingHtmlView, OperationsGivenBeforeReadyWaitAndKeepTheirOrder)
{
    RecordingHtmlView view;
    QList<bool> ready;
    QObject::connect(&view, &HtmlView::ready, [&](bool ok) { ready << ok; });
    // Everything from here to the read is given before ready, so the document stays empty until
    // simulateReady replays it in order.
    view.load(QUrl::fromLocalFile(QStringLiteral("/data/MessageWindow/Default/blank.html")));
    view.insertAdjacentHtml(HtmlView::BodyElement, Position::AfterBegin, kHeader);
    // IfAtBottom shows in the log as the word follow.
    view.insertAdjacentHtml(QStringLiteral("msg0"), Position::AfterEnd, QStringLiteral("<div id=msg1>first</div>"),
                            ScrollFollow::IfAtBottom);
    view.insertAdjacentHtml(QStringLiteral("msg1"), Position::AfterEnd, QStringLiteral("<div id=msg2>second</div>"));
    QString region = QStringLiteral("unset");
    view.innerHtml(QStringLiteral("messageregion"), [&](const QString &markup) { region = markup; });

    EXPECT_FALSE(view.isReady());
    EXPECT_FALSE(view.document().hasElement(QStringLiteral("msg0")));

    view.simulateReady();
    // ready is emitted once, with true.
    EXPECT_EQ(ready, QList<bool>{true});
    EXPECT_TRUE(view.isReady());
    EXPECT_EQ(region, QStringLiteral("unset")); // answers are held until delivered
    // The held read is answered with the region as it stands after all three inserts.
    view.deliverAnswers();
    EXPECT_EQ(region,
              QStringLiteral("\r\n\t<div id=\"msg0\" name=\"msg0\"></div><div id=\"msg1\">first</div>"
                             "<div id=\"msg2\">second</div>"));

    const QStringList expected = {
        QStringLiteral("load file:///data/MessageWindow/Default/blank.html"),
        QStringLiteral("insertAdjacentHtml (body) afterBegin ") + kHeader,
        QStringLiteral("insertAdjacentHtml msg0 afterEnd follow <div id=msg1>first</div>"),
        QStringLiteral("insertAdjacentHtml msg1 afterEnd <div id=msg2>second</div>"),
        QStringLiteral("innerHtml messageregion"),
    };
    // The log keeps calls as given, including those made before ready, and shows a read with its
    // target but not its answer.
    EXPECT_EQ(view.operationLog(), expected);
    // Entry 1 is the header insert, flagged as made before ready.
    EXPECT_TRUE(view.operations().at(1).beforeReady);
}

TEST(RecordingHtmlView, AnswersArriveInOrderAndReflectTheDocumentWhenRead)
{
    // Each answer is taken when its read is given and then held: the first read sees "1" although
    // "2" is written before delivery. The read given inside that answer sees title "t" and is
    // answered in the same delivery, after the two scroll answers.
    RecordingHtmlView view;
    view.simulateReady(QStringLiteral("<div id=a>1</div>"));
    QStringList answers;
    view.innerHtml(QStringLiteral("a"), [&](const QString &m) {
        answers << m;
        // A read given from inside an answer is answered in the same delivery.
        view.attribute(QStringLiteral("a"), QStringLiteral("title"), [&](const QString &t) { answers << t; });
    });
    view.setInnerHtml(QStringLiteral("a"), QStringLiteral("2"));
    view.setAttribute(QStringLiteral("a"), QStringLiteral("title"), QStringLiteral("t"));
    view.setScrolledToBottom(false);
    view.isScrolledToBottom([&](bool b) { answers << (b ? QStringLiteral("bottom") : QStringLiteral("up")); });
    view.scrollToBottom();
    view.isScrolledToBottom([&](bool b) { answers << (b ? QStringLiteral("bottom") : QStringLiteral("up")); });

    // Three reads are held: the innerHtml and the two scroll checks.
    EXPECT_EQ(view.heldAnswerCount(), 3);
    view.deliverAnswers();
    EXPECT_EQ(answers,
              (QStringList{QStringLiteral("1"), QStringLiteral("up"), QStringLiteral("bottom"), QStringLiteral("t")}));
}

TEST(RecordingHtmlView, AnswersAtOnceAndSimulatedBrowserEvents)
{
    RecordingHtmlView view;
    view.setAnswersAtOnce(true);
    view.simulateReady(QStringLiteral("<p id=p>x</p>"));
    QString got;
    // With answers at once, the callback runs inside the call.
    view.innerHtml(QStringLiteral("p"), [&](const QString &m) { got = m; });
    EXPECT_EQ(got, QStringLiteral("x"));

    QStringList events;
    QObject::connect(&view, &HtmlView::navigationRequested,
                     [&](const QString &url) { events << QStringLiteral("go ") + url; });
    QObject::connect(&view, &HtmlView::newWindowRequested,
                     [&](const QString &url) { events << QStringLiteral("new ") + url; });
    QObject::connect(&view, &HtmlView::contextMenuRequested,
                     [&](const QPoint &p) { events << QStringLiteral("menu %1,%2").arg(p.x()).arg(p.y()); });
    // Each simulate call emits the matching signal with its argument unchanged.
    view.simulateNavigation(QStringLiteral("varlo://accept/?My file.txt"));
    view.simulateNewWindow(QStringLiteral("http://example.com/"));
    view.simulateContextMenu(QPoint(10, 20));
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("go varlo://accept/?My file.txt"), QStringLiteral("new http://example.com/"),
                           QStringLiteral("menu 10,20")}));

    // Logged with the size in points and the colour as uppercase hex.
    view.setDocumentFont(QStringLiteral("Tahoma"), 10, QColor(0x12, 0xab, 0x0f));
    view.copySelection();
    view.selectAll();
    // mid(1) skips the innerHtml read logged above; the simulated events add no entries.
    EXPECT_EQ(view.operationLog().mid(1),
              (QStringList{QStringLiteral("setDocumentFont Tahoma 10pt #12AB0F"), QStringLiteral("copySelection"),
                           QStringLiteral("selectAll")}));

    // A new load makes the document wait again.
    view.load(QUrl(QStringLiteral("about:blank")));
    EXPECT_FALSE(view.isReady());
    view.setInnerHtml(HtmlView::BodyElement, QStringLiteral("late"));
    // The new load emptied the document and the waiting write has not run yet.
    EXPECT_TRUE(view.document().bodyHtml().isEmpty());
    view.simulateReady();
    EXPECT_EQ(view.document().bodyHtml(), QStringLiteral("late"));
}
