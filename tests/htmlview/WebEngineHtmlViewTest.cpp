/*
 * Tests drive a real browser view (WebEngineHtmlView) through its asynchronous interface and check
 * what the page and the view's signals report back. The fixture gives each test a fresh temporary
 * folder: a data root holding the design page and an emoticon picture, and a sibling folder
 * outside that root. Each test loads a page, gives operations that are queued until the view is
 * ready, and reads answers through callbacks. Helpers turn those callbacks into blocking returns
 * by spinning the event loop with QTest::qWaitFor. The final test calls
 * HtmlViewRequestInterceptor::isAllowed directly, with no view at all.
 */
#include "HtmlSanitizer.h"
#include "HtmlViewRequestInterceptor.h"
#include "WebEngineHtmlView.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The browser runs in processes of its own; every wait is for its answer, with room
// for a slow machine.
constexpr int kTimeout = 30000;

// A one-pixel GIF.
const QByteArray kPicture = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

// The shipped designs' blank page: HTML 4.0 Transitional (quirks mode) with a style
// block of two rules.
QString designPage(const QString &body)
{
    // The body is spliced between a fixed head and the closing tags, with CRLF line ends. The
    // style block's rules are read back by index in the font test: TD is cssRules[0] and PRE is
    // cssRules[1]. The title "design" is checked later to show that the page was not replaced.
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                          "<html><head><title>design</title><style>\r\n"
                          "TD { font: x-small Arial, Helvetica, sans-serif; }\r\n"
                          "PRE { font: x-small Arial, Helvetica, sans-serif; margin-bottom: 0px; }\r\n"
                          "</style></head><body>")
        + body + QStringLiteral("</body></html>\r\n");
}

// Opens the message region and an empty msg0 without closing either; the parser closes them on
// insertion. Later messages are inserted after msg0, so they become its siblings inside
// messageregion. When read back, the CR is gone, so the region starts with "\n\t".
const QString kHeader =
    QStringLiteral("<div id=\"messageregion\" name=\"messageregion\">\r\n\t<div id=\"msg0\" name=\"msg0\">");

// Each test gets its own QTemporaryDir, which is deleted with its contents when the fixture is
// destroyed. m_root is "<temp>/data", the only folder the view is given.
class WebEngineHtmlViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + QStringLiteral("/data");
        // MessageWindow/Default holds the design page. "outside" sits next to data, not under it,
        // so a file there lies beyond the view's root.
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/MessageWindow/Default")));
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/outside")));
        writeFile(QStringLiteral("data/Emotes/smile.gif"), kPicture);
        writeFile(QStringLiteral("outside/secret.gif"), kPicture);
    }

    // Paths are relative to the temporary folder, not to m_root, and missing parent folders are
    // created. Because this helper returns void, a failed ASSERT ends only the helper; the calling
    // test carries on.
    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Every call overwrites the same blank.html, so a test has only one design page at a time. The
    // returned file URL is what load() takes.
    QUrl writeDesignPage(const QString &body)
    {
        const QString relative = QStringLiteral("data/MessageWindow/Default/blank.html");
        writeFile(relative, designPage(body).toUtf8());
        return QUrl::fromLocalFile(m_dir.path() + u'/' + relative);
    }

    // The view is given the data root and shown at a fixed 320x200. The scroll test relies on
    // sixty lines overflowing that height, and real mouse clicks need a widget on screen.
    std::unique_ptr<WebEngineHtmlView> makeView()
    {
        auto view = std::make_unique<WebEngineHtmlView>(m_root);
        view->resize(320, 200);
        view->show();
        return view;
    }

    // A view showing the page, ready to be worked on.
    std::unique_ptr<WebEngineHtmlView> openView(const QUrl &page)
    {
        // The spy is created before load() so that the ready emission cannot be missed. EXPECT is
        // used instead of ASSERT because gtest's ASSERT cannot return from a function that returns
        // a value.
        auto view = makeView();
        QSignalSpy ready(view.get(), &HtmlView::ready);
        view->load(page);
        EXPECT_TRUE(ready.wait(kTimeout));
        // ready carries one bool, which is true when the page loaded. Exactly one emission is
        // expected for one load.
        EXPECT_TRUE(ready.count() == 1 && ready.at(0).at(0).toBool());
        return view;
    }

    // Waits for the answer that ask(callback) gives through its callback.
    template <typename T, typename Ask>
    static T answerOf(Ask ask)
    {
        // If no answer arrives within kTimeout, a failure is recorded and the default value is
        // returned: an empty QString, false, or an invalid QVariant.
        T result{};
        bool answered = false;
        ask([&](const T &value) {
            result = value;
            answered = true;
        });
        // qWaitFor processes events while it polls, and that is how the browser's reply reaches
        // the callback at all.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kTimeout));
        return result;
    }

    static QVariant evaluate(WebEngineHtmlView &view, const QString &script)
    {
        // Values come back converted from script: numbers arrive as double and null arrives as a
        // nullptr QVariant, as the message test shows.
        return answerOf<QVariant>([&](auto done) { view.runScript(script, done); });
    }

    static QString readInner(WebEngineHtmlView &view, const QString &id)
    {
        return answerOf<QString>([&](auto done) { view.innerHtml(id, done); });
    }

    static bool readAtBottom(WebEngineHtmlView &view)
    {
        return answerOf<bool>([&](auto done) { view.isScrolledToBottom(done); });
    }

    static bool waitForScript(WebEngineHtmlView &view, const QString &condition)
    {
        // Polls by evaluating the condition again and again; each evaluation waits for its own
        // answer. Returns false when kTimeout passes without the condition becoming true.
        return QTest::qWaitFor([&] { return evaluate(view, condition).toBool(); }, kTimeout);
    }

    // A real mouse click in the middle of the element, as the user gives it.
    static void click(WebEngineHtmlView &view, const QString &id, Qt::MouseButton button = Qt::LeftButton)
    {
        // The rectangle comes back as a JSON string and is parsed here. For example, left 8, width
        // 100, top 20 and height 18 give a centre of (58, 29) in the page's coordinates, which are
        // used as widget coordinates.
        const QJsonObject rect =
            QJsonDocument::fromJson(evaluate(view,
                                             QStringLiteral("JSON.stringify(document.getElementById('%1')"
                                                            ".getBoundingClientRect())")
                                                 .arg(id))
                                        .toString()
                                        .toUtf8())
                .object();
        const QPoint center(
            int(rect.value(QStringLiteral("left")).toDouble() + rect.value(QStringLiteral("width")).toDouble() / 2),
            int(rect.value(QStringLiteral("top")).toDouble() + rect.value(QStringLiteral("height")).toDouble() / 2));
        // Mouse events go to the web view's focus proxy rather than to the view itself.
        QWidget *target = view.webView()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, button, {}, center);
    }

    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace

// Operations given before ready must wait and then run in the order given. The read of msg0 comes
// right after the header, before anything is inserted into msg0, so it answers with an empty
// string. A read of an id that does not exist answers with a null string.
TEST_F(WebEngineHtmlViewTest, OperationsGivenBeforeReadyRunInOrderAfterwards)
{
    const QUrl page = writeDesignPage(QString());
    auto view = makeView();
    QSignalSpy ready(view.get(), &HtmlView::ready);
    QStringList reads;

    view->load(page);
    view->insertAdjacentHtml(HtmlView::BodyElement, HtmlView::Position::AfterBegin, kHeader);
    view->innerHtml(QStringLiteral("msg0"), [&](const QString &m) { reads << QStringLiteral("msg0:") + m; });
    view->insertAdjacentHtml(QStringLiteral("msg0"), HtmlView::Position::AfterEnd,
                             QStringLiteral("\r\n<DIV id=msg1 name=\"msg1\">\r\nfirst\r\n</DIV>\r\n"));
    view->insertAdjacentHtml(
        QStringLiteral("msg1"), HtmlView::Position::AfterEnd,
        QStringLiteral("<DIV id=msg2 name=\"msg2\"><TABLE><TR><TD id=cell>second</TD></TR></TABLE></DIV>"));
    view->setAttribute(QStringLiteral("cell"), QStringLiteral("width"), QStringLiteral("1%"));
    view->attribute(QStringLiteral("cell"), QStringLiteral("width"),
                    [&](const QString &v) { reads << QStringLiteral("width:") + v; });
    view->innerHtml(QStringLiteral("nothing"), [&](const QString &m) {
        reads << QStringLiteral("missing:") + (m.isNull() ? QStringLiteral("null") : m);
    });
    // Nothing has run yet; the page is still loading.
    EXPECT_FALSE(view->isReady());

    ASSERT_TRUE(ready.wait(kTimeout));
    EXPECT_TRUE(ready.at(0).at(0).toBool());
    EXPECT_TRUE(view->isReady());

    // Operations given now follow the waiting ones.
    view->removeAttribute(QStringLiteral("cell"), QStringLiteral("width"));
    // An empty value keeps the attribute present as id="", rather than removing it; the expected
    // region below shows this.
    view->setAttribute(QStringLiteral("cell"), QStringLiteral("id"), QString());
    // This read is queued after the two changes above, so its answer reflects both.
    const QString region = readInner(*view, QStringLiteral("messageregion"));

    EXPECT_EQ(reads,
              (QStringList{QStringLiteral("msg0:"), QStringLiteral("width:1%"), QStringLiteral("missing:null")}));
    // Trace: msg1's text "\r\n<DIV>...</DIV>\r\n" puts a "\n" text node before msg1 and another
    // after it. msg2 goes AfterEnd of msg1, so it lands between msg1 and that trailing "\n". The
    // parser adds tbody, lowercases the tags and drops each CR.
    EXPECT_EQ(region,
              QStringLiteral("\n\t<div id=\"msg0\" name=\"msg0\"></div>\n"
                             "<div id=\"msg1\" name=\"msg1\">\nfirst\n</div>"
                             "<div id=\"msg2\" name=\"msg2\"><table><tbody><tr><td id=\"\">second</td>"
                             "</tr></tbody></table></div>\n"));
    // One load gives one ready, however many operations follow.
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(WebEngineHtmlViewTest, RemovedElementsLeaveTheDocumentWithTheirContent)
{
    auto view = makeView();
    QSignalSpy ready(view.get(), &HtmlView::ready);
    view->load(writeDesignPage(QString()));
    ASSERT_TRUE(ready.wait(kTimeout));
    view->insertAdjacentHtml(HtmlView::BodyElement, HtmlView::Position::AfterBegin, kHeader);
    // Each message goes after the one before: n=1 after msg0, n=2 after msg1, n=3 after msg2.
    for (int n = 1; n <= 3; ++n) {
        view->insertAdjacentHtml(QStringLiteral("msg%1").arg(n - 1), HtmlView::Position::AfterEnd,
                                 QStringLiteral("<DIV id=msg%1><span id=inner%1>%1</span></DIV>").arg(n));
    }
    view->removeElement(QStringLiteral("msg1"));
    // Removing an id that does not exist is ignored, and removing the body is refused; neither
    // affects the region read below.
    view->removeElement(QStringLiteral("missing"));
    view->removeElement(HtmlView::BodyElement); // the body stays
    view->insertAdjacentHtml(QStringLiteral("msg3"), HtmlView::Position::AfterEnd,
                             QStringLiteral("<DIV id=msg4>4</DIV>"));
    EXPECT_EQ(
        readInner(*view, QStringLiteral("messageregion")),
        QStringLiteral("\n\t<div id=\"msg0\" name=\"msg0\"></div><div id=\"msg2\"><span id=\"inner2\">2</span></div>"
                       "<div id=\"msg3\"><span id=\"inner3\">3</span></div><div id=\"msg4\">4</div>"));
    // inner1 left the document with msg1, so reading it answers null, like any missing id.
    EXPECT_TRUE(readInner(*view, QStringLiteral("inner1")).isNull());
}

// The operations of a page travel as messages to the view's own script in the page,
// not as scripts (the engine would keep each script's text as long as the page
// lives), from one page to the next; a read still waiting when another page is
// loaded answers with nothing.
TEST_F(WebEngineHtmlViewTest, OperationsTravelAsMessagesFromPageToPage)
{
    auto view = makeView();
    QSignalSpy ready(view.get(), &HtmlView::ready);
    view->load(writeDesignPage(QStringLiteral("<div id=a>first page</div>")));
    ASSERT_TRUE(ready.wait(kTimeout));
    EXPECT_TRUE(view->operationsTravelAsMessages());
    // The value mixes quotes with a closing tag. It must come back unchanged below, because a
    // message carries it as data rather than as script text.
    view->setAttribute(QStringLiteral("a"), QStringLiteral("title"), QStringLiteral("t\"'</div>"));
    EXPECT_EQ(readInner(*view, QStringLiteral("a")), QStringLiteral("first page"));
    EXPECT_EQ(
        answerOf<QString>([&](auto done) { view->attribute(QStringLiteral("a"), QStringLiteral("title"), done); }),
        QStringLiteral("t\"'</div>"));
    // A script array arrives as a QVariantList: 1 becomes 1.0 and null becomes a nullptr QVariant.
    EXPECT_EQ(evaluate(*view, QStringLiteral("[1,'x',true,null]")).toList(),
              (QVariantList{1.0, QStringLiteral("x"), true, QVariant::fromValue(nullptr)}));

    // The "unset" marker tells "not answered yet" apart from an empty or null answer.
    QString waiting = QStringLiteral("unset");
    view->innerHtml(QStringLiteral("a"), [&](const QString &m) { waiting = m; });
    // The base URL is the data root with a trailing slash, so relative addresses resolve inside
    // that folder. setInnerHtml below is given before the new page is ready and applies to that
    // page, as the read of "changed" shows.
    view->setHtml(QStringLiteral("<html><body><div id=b>second page</div></body></html>"),
                  QUrl::fromLocalFile(m_root + u'/'));
    view->setInnerHtml(QStringLiteral("b"), QStringLiteral("changed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 2; }, kTimeout));
    EXPECT_TRUE(view->operationsTravelAsMessages());
    EXPECT_EQ(readInner(*view, QStringLiteral("b")), QStringLiteral("changed"));
    // Only checks that the read given to the old page was answered at all, whatever its value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting != QStringLiteral("unset"); }, kTimeout));
}

TEST_F(WebEngineHtmlViewTest, LoadOfAMissingPageIsReadyWithoutSuccess)
{
    auto view = makeView();
    QSignalSpy ready(view.get(), &HtmlView::ready);
    QString read = QStringLiteral("unset");
    // This path does not exist, so ready reports false. The read queued behind the load is then
    // answered with a null string.
    view->load(QUrl::fromLocalFile(m_root + QStringLiteral("/MessageWindow/None/blank.html")));
    view->innerHtml(QStringLiteral("messageregion"), [&](const QString &m) { read = m; });
    ASSERT_TRUE(ready.wait(kTimeout));
    EXPECT_FALSE(ready.at(0).at(0).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return read.isNull(); }, kTimeout));

    // The empty page the picker and the preview start with.
    view->load(QUrl(QStringLiteral("about:blank")));
    // about:blank loads as a success, so the second ready is true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 2; }, kTimeout));
    EXPECT_TRUE(ready.at(1).at(0).toBool());
}

// Scrolling follows new content only when the reader was already at the bottom.
TEST_F(WebEngineHtmlViewTest, FollowsNewContentOnlyWhenAtTheBottom)
{
    auto view = openView(writeDesignPage(QString()));
    view->insertAdjacentHtml(HtmlView::BodyElement, HtmlView::Position::AfterBegin, kHeader);
    EXPECT_TRUE(readAtBottom(*view)); // shorter than the view

    QString lines;
    // Sixty lines are far taller than the 200-pixel view.
    for (int i = 0; i < 60; ++i)
        lines += QStringLiteral("line %1<br>").arg(i);
    view->insertAdjacentHtml(QStringLiteral("msg0"), HtmlView::Position::AfterEnd,
                             QStringLiteral("<div id=msg1>") + lines + QStringLiteral("</div>"),
                             HtmlView::ScrollFollow::IfAtBottom);
    EXPECT_TRUE(readAtBottom(*view));
    // Reads scrollingElement where it exists and falls back to the body otherwise; the same
    // expression is used throughout this test.
    const double followed =
        evaluate(*view, QStringLiteral("(document.scrollingElement||document.body).scrollTop")).toDouble();
    // A position above zero shows that the view really followed the content, rather than the
    // content merely fitting.
    EXPECT_GT(followed, 0);

    // A reader who scrolled up is left where he is.
    evaluate(*view, QStringLiteral("(document.scrollingElement||document.body).scrollTop=0"));
    EXPECT_FALSE(readAtBottom(*view));
    view->insertAdjacentHtml(QStringLiteral("msg1"), HtmlView::Position::AfterEnd,
                             QStringLiteral("<div id=msg2>") + lines + QStringLiteral("</div>"),
                             HtmlView::ScrollFollow::IfAtBottom);
    // The position is still exactly 0: the insertion did not move a reader who had scrolled up.
    EXPECT_EQ(evaluate(*view, QStringLiteral("(document.scrollingElement||document.body).scrollTop")).toDouble(), 0);
    EXPECT_FALSE(readAtBottom(*view));

    view->scrollToBottom();
    EXPECT_TRUE(readAtBottom(*view));

    // Without following, content added at the end leaves the view behind.
    view->insertAdjacentHtml(QStringLiteral("msg2"), HtmlView::Position::AfterEnd,
                             QStringLiteral("<div id=msg3>") + lines + QStringLiteral("</div>"));
    EXPECT_FALSE(readAtBottom(*view));
}

// The button's script navigates to the command scheme. The signal delivers the URL decoded: "%20"
// becomes a space and "%7B" becomes "{". Such a navigation must not replace the page.
TEST_F(WebEngineHtmlViewTest, ButtonCommandReachesTheWindowDecoded)
{
    auto view = openView(writeDesignPage(
        QStringLiteral("<p id=marker>kept</p><input type=\"submit\" id=\"accept\" name=\"cmdAccept\" value=\"Accept\" "
                       "onclick=\"document.location='varlo://accept/?a%20b%7B'\">")));
    QSignalSpy navigations(view.get(), &HtmlView::navigationRequested);
    QSignalSpy ready(view.get(), &HtmlView::ready);

    click(*view, QStringLiteral("accept"));
    ASSERT_TRUE(navigations.wait(kTimeout));
    EXPECT_EQ(navigations.at(0).at(0).toString(), QStringLiteral("varlo://accept/?a b{"));

    // The page stayed where it was.
    EXPECT_EQ(readInner(*view, QStringLiteral("marker")), QStringLiteral("kept"));
    // No ready means no new page load began.
    EXPECT_EQ(ready.count(), 0);
}

// Each text is encoded with encodeJsStringArgument and placed in a single-quoted script string
// inside a double-quoted attribute. The decoded URL must equal the text exactly. The texts cover
// spaces, quotes and a backslash, markup, literal percent signs with "#" and "?", non-ASCII
// characters including a four-byte one, and CRLF.
TEST_F(WebEngineHtmlViewTest, EncodedArgumentsArriveAsTheirTexts)
{
    const QStringList texts = {
        QStringLiteral("My file (2).txt"),
        QStringLiteral("it's \"quoted\" and back\\slashed"),
        QStringLiteral("</script><b>markup</b> & more"),
        QStringLiteral("100%20 literal %25 #fragment?x=y"),
        QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 {braces}"),
        QStringLiteral("two\r\nlines"),
    };
    QString buttons;
    for (int i = 0; i < texts.size(); ++i) {
        buttons += QStringLiteral("<input type=\"submit\" id=\"b%1\" value=\"Yes\" "
                                  "onclick=\"document.location='varlo://yes/?%2'\">")
                       .arg(i)
                       .arg(HtmlSanitizer::encodeJsStringArgument(texts.at(i)));
    }
    auto view = openView(writeDesignPage(buttons));
    QSignalSpy navigations(view.get(), &HtmlView::navigationRequested);
    for (int i = 0; i < texts.size(); ++i) {
        evaluate(*view, QStringLiteral("document.getElementById('b%1').click()").arg(i));
        // Buttons are clicked by script, one at a time. Streaming i into the assertion names the
        // failing text when it fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigations.count() == i + 1; }, kTimeout)) << i;
        EXPECT_EQ(navigations.at(i).at(0).toString(), QStringLiteral("varlo://yes/?") + texts.at(i));
    }
}

// A link with target _blank is reported through newWindowRequested, with its href unchanged ("%26"
// stays encoded). Same-window http and mailto links are reported through navigationRequested. None
// of them is followed: the marker stays and no ready is emitted.
TEST_F(WebEngineHtmlViewTest, LinksAreHandedOnNotFollowed)
{
    auto view = openView(writeDesignPage(
        QStringLiteral("<p id=marker>kept</p>"
                       "<a id=\"blank\" href=\"http://127.0.0.3:9/page?q=a%26b\" target=\"_blank\">new window</a><br>"
                       "<a id=\"same\" href=\"http://127.0.0.3:9/other\">same window</a><br>"
                       "<a id=\"mail\" href=\"mailto:someone@example.com\">mail</a>")));
    QSignalSpy navigations(view.get(), &HtmlView::navigationRequested);
    QSignalSpy windows(view.get(), &HtmlView::newWindowRequested);
    QSignalSpy ready(view.get(), &HtmlView::ready);

    click(*view, QStringLiteral("blank"));
    ASSERT_TRUE(windows.wait(kTimeout));
    EXPECT_EQ(windows.at(0).at(0).toString(), QStringLiteral("http://127.0.0.3:9/page?q=a%26b"));

    click(*view, QStringLiteral("same"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigations.count() == 1; }, kTimeout));
    EXPECT_EQ(navigations.at(0).at(0).toString(), QStringLiteral("http://127.0.0.3:9/other"));

    click(*view, QStringLiteral("mail"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigations.count() == 2; }, kTimeout));
    EXPECT_EQ(navigations.at(1).at(0).toString(), QStringLiteral("mailto:someone@example.com"));

    // Only the _blank link asked for a new window.
    EXPECT_EQ(windows.count(), 1);
    EXPECT_EQ(readInner(*view, QStringLiteral("marker")), QStringLiteral("kept"));
    EXPECT_EQ(ready.count(), 0);
}

// A refresh with zero delay to a command URL is reported as a navigation. The page still becomes
// ready exactly once, with success, and keeps its content.
TEST_F(WebEngineHtmlViewTest, RefreshOfTheOwnPageIsStoppedAndReadinessKept)
{
    auto view = makeView();
    QSignalSpy ready(view.get(), &HtmlView::ready);
    QSignalSpy navigations(view.get(), &HtmlView::navigationRequested);
    view->load(writeDesignPage(QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=varlo://accept/?x\">"
                                              "<p id=marker>kept</p>")));
    ASSERT_TRUE(navigations.wait(kTimeout));
    EXPECT_EQ(navigations.at(0).at(0).toString(), QStringLiteral("varlo://accept/?x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 1; }, kTimeout));
    EXPECT_TRUE(ready.at(0).at(0).toBool());
    EXPECT_EQ(readInner(*view, QStringLiteral("marker")), QStringLiteral("kept"));
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(WebEngineHtmlViewTest, CleanedHostileMessageRunsNothing)
{
    auto view = openView(writeDesignPage(QStringLiteral("<div id=\"region\"></div>")));
    // The sanitizer is given the data root and the design's folder.
    const HtmlSanitizer sanitizer(m_root, m_root + QStringLiteral("/MessageWindow/Default"));
    // Handlers set a mark on the body that any script world can see. Pictures report
    // even after they left the document, so each round has its own mark.
    const auto hostile = [](const QString &mark) {
        return QStringLiteral(
                   "<img src=x onerror=\"document.body.setAttribute('%1','img')\">"
                   "<script>document.body.setAttribute('%1','script')</script>"
                   "<svg><image href=x onerror=\"document.body.setAttribute('%1','svg')\"></svg>"
                   "<iframe srcdoc=\"<script>parent.document.body.setAttribute('%1','frame')</script>\"></iframe>"
                   "<b onmouseover=\"document.body.setAttribute('%1','hover')\">bold</b>")
            .arg(mark);
    };

    // Uncleaned, the same markup does run: the check below would see it.
    view->insertAdjacentHtml(QStringLiteral("region"), HtmlView::Position::BeforeEnd,
                             hostile(QStringLiteral("data-control")));
    // Control run: the same markup inserted uncleaned does set its mark, which shows the check
    // below can see a handler run. The region is then emptied before the cleaned round.
    ASSERT_TRUE(waitForScript(*view, QStringLiteral("document.body.hasAttribute('data-control')")));
    view->setInnerHtml(QStringLiteral("region"), QString());

    view->insertAdjacentHtml(QStringLiteral("region"), HtmlView::Position::BeforeEnd,
                             sanitizer.clean(hostile(QStringLiteral("data-ran"))));
    // A picture of our own that fails after the cleaned ones: once its handler ran,
    // theirs would have too.
    view->insertAdjacentHtml(QStringLiteral("region"), HtmlView::Position::BeforeEnd,
                             QStringLiteral("<img src=\"y\" onerror=\"document.body.setAttribute('data-done','1')\">"));
    // Waiting for this picture's handler bounds the wait: the cleaned pictures were inserted
    // earlier.
    ASSERT_TRUE(waitForScript(*view, QStringLiteral("document.body.hasAttribute('data-done')")));
    EXPECT_FALSE(evaluate(*view, QStringLiteral("document.body.hasAttribute('data-ran')")).toBool());
    // The title is still the design's, so nothing replaced the document.
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.title")).toString(), QStringLiteral("design"));
    // What is no allowed formatting shows as the text it is.
    EXPECT_TRUE(readInner(*view, QStringLiteral("region")).startsWith(QStringLiteral("&lt;img src=x onerror=")))
        << readInner(*view, QStringLiteral("region")).toStdString();
}

TEST_F(WebEngineHtmlViewTest, RemoteAndOutsideAddressesAreNotLoaded)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. Any request that reached the network would show
    // up as a connection on this server.
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.4")), 0));
    const QString remote = QStringLiteral("http://127.0.0.4:%1").arg(server.serverPort());
    const QString outside = QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/outside/secret.gif")).toString();
    const QString inside = QUrl::fromLocalFile(m_root + QStringLiteral("/Emotes/smile.gif")).toString();
    const QString markup =
        QStringLiteral("<img src=\"%1/a.png\" onerror=\"document.body.setAttribute('data-remote','blocked')\">"
                       "<img src=\"%2\" onload=\"document.body.setAttribute('data-outside','loaded')\" "
                       "onerror=\"document.body.setAttribute('data-outside','blocked')\">"
                       "<img src=\"%3\" onload=\"document.body.setAttribute('data-inside','loaded')\" "
                       "onerror=\"document.body.setAttribute('data-inside','blocked')\">"
                       "<link rel=\"stylesheet\" href=\"%1/s.css\">"
                       "<script>fetch('%1/f').then(function(){document.body.setAttribute('data-fetch','done')},"
                       "function(){document.body.setAttribute('data-fetch','blocked')});</script>")
            .arg(remote, outside, inside);

    // A page of the data folder, and a page of no folder, which the engine itself
    // would let reach the network.
    auto fromFile = openView(writeDesignPage(markup));
    // A page given with an empty base URL belongs to no folder.
    auto fromData = makeView();
    QSignalSpy ready(fromData.get(), &HtmlView::ready);
    fromData->setHtml(QStringLiteral("<html><body>") + markup + QStringLiteral("</body></html>"), QUrl());
    ASSERT_TRUE(ready.wait(kTimeout));

    // On both pages, the remote picture, the stylesheet, the fetch and the file outside the root
    // are all refused.
    for (WebEngineHtmlView *view : {fromFile.get(), fromData.get()}) {
        ASSERT_TRUE(waitForScript(*view, QStringLiteral("document.body.getAttribute('data-remote')==='blocked'")));
        ASSERT_TRUE(waitForScript(*view, QStringLiteral("document.body.hasAttribute('data-outside')")));
        ASSERT_TRUE(waitForScript(*view, QStringLiteral("document.body.hasAttribute('data-fetch')")));
        EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.getAttribute('data-outside')")).toString(),
                  QStringLiteral("blocked"));
        EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.getAttribute('data-fetch')")).toString(),
                  QStringLiteral("blocked"));
    }
    // Only the page of the data folder is checked for loading the picture inside the root.
    ASSERT_TRUE(waitForScript(*fromFile, QStringLiteral("document.body.hasAttribute('data-inside')")));
    EXPECT_EQ(evaluate(*fromFile, QStringLiteral("document.body.getAttribute('data-inside')")).toString(),
              QStringLiteral("loaded"));

    // After all the waits, no connection reached the server. waitForNewConnection(0) returns at
    // once.
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(server.waitForNewConnection(0));
}

// The family and size go to both of the first two rules; the colour goes to the first rule and to
// the body. Worked values: 10.5 is written as "10.5pt", and QColor(0x80, 0x00, 0x0f) is read back
// as "rgb(128, 0, 15)". The family comes back quoted because its name contains spaces.
TEST_F(WebEngineHtmlViewTest, MessageFontGoesToTheFirstTwoRulesAndTheBody)
{
    auto view = openView(writeDesignPage(QStringLiteral("<p>x</p>")));
    view->setDocumentFont(QStringLiteral("Comic Sans MS"), 10.5, QColor(0x80, 0x00, 0x0f));
    const QString rules =
        evaluate(*view,
                 QStringLiteral("var r=document.styleSheets[0].cssRules;"
                                "[r[0].style.fontFamily,r[0].style.fontSize,r[0].style.color,"
                                "r[1].style.fontFamily,r[1].style.fontSize,"
                                "document.body.style.fontFamily,document.body.style.color].join('|')"))
            .toString();
    EXPECT_EQ(rules,
              QStringLiteral("\"Comic Sans MS\"|10.5pt|rgb(128, 0, 15)|\"Comic Sans MS\"|10.5pt|"
                             "\"Comic Sans MS\"|rgb(128, 0, 15)"));

    // Sets an inline style on the body, as read back through body.style.
    view->setStyleProperty(HtmlView::BodyElement, QStringLiteral("margin-left"), QStringLiteral("0px"));
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.style.marginLeft")).toString(), QStringLiteral("0px"));
}

TEST_F(WebEngineHtmlViewTest, EditCommandsAndTheRightButton)
{
    auto view = openView(writeDesignPage(QStringLiteral("<p id=text>hello world</p>")));
    QSignalSpy menus(view.get(), &HtmlView::contextMenuRequested);

    // Clearing the clipboard first means leftover text cannot satisfy the check.
    QApplication::clipboard()->clear();
    view->selectAll();
    ASSERT_TRUE(waitForScript(*view, QStringLiteral("window.getSelection().toString().indexOf('hello world')>=0")));
    view->copySelection();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text().contains(QStringLiteral("hello world")); }, kTimeout));

    // A real right-button click must raise contextMenuRequested with a global point that maps
    // inside the view.
    click(*view, QStringLiteral("text"), Qt::RightButton);
    ASSERT_TRUE(menus.wait(kTimeout));
    EXPECT_TRUE(view->rect().contains(view->mapFromGlobal(menus.at(0).at(0).toPoint())));
}

// Calls the interceptor's decision directly with the folder "/data". Local files inside the folder
// are allowed; a ".." path leaving it, a file elsewhere and a file on another host are refused.
// Network schemes and blob are refused, while data, qrc and the command scheme are allowed.
TEST(HtmlViewRequestInterceptor, AllowsOnlyLocalAddressesInsideTheFolder)
{
    struct Case {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"file:///data/MessageWindow/Default/blank.html", true},
        {"file:///data/Emotes/smile.gif", true},
        {"file:///data/../etc/passwd", false},
        {"file:///etc/passwd", false},
        {"file://server/data/x.gif", false},
        {"http://127.0.0.2/x.png", false},
        {"https://127.0.0.2/x.png", false},
        {"ftp://127.0.0.2/x", false},
        {"ws://127.0.0.2/s", false},
        {"wss://127.0.0.2/s", false},
        {"blob:null/1234", false},
        {"data:image/gif;base64,AAAA", true},
        {"qrc:/x.png", true},
        {"varlo://accept/?x", true},
    };
    for (const Case &c : cases) {
        // The literals are ASCII, so fromLatin1 is enough. Streaming c.url names the failing case.
        EXPECT_EQ(HtmlViewRequestInterceptor::isAllowed(QUrl(QString::fromLatin1(c.url)), QStringLiteral("/data")),
                  c.allowed)
            << c.url;
    }
    // Without a folder no local file is allowed.
    EXPECT_FALSE(HtmlViewRequestInterceptor::isAllowed(QUrl(QStringLiteral("file:///data/x")), QString()));
    // about:blank is allowed even with no folder at all.
    EXPECT_TRUE(HtmlViewRequestInterceptor::isAllowed(QUrl(QStringLiteral("about:blank")), QString()));
}
