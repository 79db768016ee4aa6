#include "ConversationTestSupport.h"
#include "ConversationView.h"
#include "SubMessage.h"
#include "WebEngineHtmlView.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <functional>
#include <memory>

using testsupport::pictureBytes;
using testsupport::RecordingConversationHost;
using testsupport::UnpackedDataFolder;

namespace {

// The browser runs in processes of its own; every wait is for its answer, with room
// for a slow machine.
constexpr int kTimeout = 30000;

const QString kPeer = QStringLiteral("127.0.0.2");
const QString kTime = QStringLiteral("10:15:00 AM");
const QString kDate = QStringLiteral("1/2/2026");

// The number of different colours on a coarse grid of the picture.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

// The engine paints on its own time: the view's picture once the same one comes twice,
// or a null image when it does not settle in time.
QImage settledPicture(QWidget *view)
{
    QImage image;
    QImage previous;
    const bool settled = QTest::qWaitFor(
        [&] {
            previous = std::exchange(image, view->grab().toImage());
            return colourCount(image) > 8 && image == previous;
        },
        kTimeout);
    return settled ? image : QImage();
}

class ConversationViewWebEngineTest : public ::testing::Test
{
protected:
    // A view of the design's page at the given size, with the conversation opened and
    // the page ready.
    void open(const QString &design = QStringLiteral("Default"), const QSize &size = QSize(320, 200))
    {
        view = std::make_unique<WebEngineHtmlView>(QDir::cleanPath(PersonalPath()));
        view->resize(size);
        view->show();
        conversation = std::make_unique<ConversationView>(*view, host);
        QSignalSpy ready(view.get(), &HtmlView::ready);
        conversation->open(design);
        ASSERT_TRUE(ready.wait(kTimeout));
        ASSERT_TRUE(conversation->isReady());
    }

    void addFromPeer(const QString &text)
    {
        conversation->AddMessage(text, kPeer, QStringLiteral("Bob"), kTime, kDate);
    }

    // The value of a script run after everything given so far.
    QVariant evaluate(const QString &script)
    {
        QVariant result;
        bool answered = false;
        view->runScript(script, [&](const QVariant &value) {
            result = value;
            answered = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kTimeout));
        return result;
    }

    double scrollTop()
    {
        return evaluate(QStringLiteral("(document.scrollingElement||document.body).scrollTop")).toDouble();
    }

    bool atBottom()
    {
        return evaluate(QStringLiteral("var s=document.scrollingElement||document.body;"
                                       "s.scrollHeight-s.scrollTop-s.clientHeight<=1"))
            .toBool();
    }

    // True once the page, as drawn (no follow is settled first, unlike the reads above),
    // holds block n with every picture loaded and shows its bottom.
    bool showsItsBottomWithBlock(int n)
    {
        const QString state = QStringLiteral("(function(n){var s=document.scrollingElement||document.body;"
                                             "return document.getElementById('msg'+n)!==null"
                                             "&&Array.from(document.images).every(function(i){return i.complete;})"
                                             "&&s.scrollHeight-s.scrollTop-s.clientHeight<=1;})(%1)");
        return QTest::qWaitFor(
            [&] {
                QVariant shows;
                view->webView()->page()->runJavaScript(state.arg(n), QWebEngineScript::ApplicationWorld,
                                                       [&](const QVariant &value) { shows = value; });
                return QTest::qWaitFor([&] { return shows.isValid(); }, kTimeout) && shows.toBool();
            },
            kTimeout);
    }

    // Waits until every picture of the page has loaded or failed.
    void waitForPictures()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return evaluate(QStringLiteral("Array.from(document.images).every(function(i){return i.complete;})"))
                    .toBool();
            },
            kTimeout));
    }

    // A click of the mouse in the middle of the element, brought into sight first.
    void click(const QString &id)
    {
        const QVariantList middle =
            evaluate(QStringLiteral("var e=document.getElementById('%1');e.scrollIntoView();"
                                    "var r=e.getBoundingClientRect();[r.left+r.width/2,r.top+r.height/2]")
                         .arg(id))
                .toList();
        ASSERT_EQ(middle.size(), 2);
        QWidget *target = view->webView()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {},
                          QPoint(int(middle.at(0).toDouble()), int(middle.at(1).toDouble())));
    }

    UnpackedDataFolder data;
    RecordingConversationHost host;
    std::unique_ptr<WebEngineHtmlView> view;
    std::unique_ptr<ConversationView> conversation;
};

} // namespace

TEST_F(ConversationViewWebEngineTest, BlocksAreInsertedInOrderAfterThePageIsReady)
{
    view = std::make_unique<WebEngineHtmlView>(QDir::cleanPath(PersonalPath()));
    view->resize(320, 200);
    view->show();
    conversation = std::make_unique<ConversationView>(*view, host);
    QSignalSpy ready(view.get(), &HtmlView::ready);
    conversation->open(QStringLiteral("Default"));
    addFromPeer(QStringLiteral("one"));
    conversation->AddOwnMessage(QStringLiteral("two"), QString(), host.settings.MyName, kTime, kDate, true);
    conversation->AddMessage(QStringLiteral("Bob is back online"), kPeer, QStringLiteral("Bob"), kTime, kDate, true,
                             true);
    EXPECT_EQ(conversation->pendingCount(), 3);
    ASSERT_TRUE(ready.wait(kTimeout));
    addFromPeer(QStringLiteral("four"));

    EXPECT_EQ(evaluate(QStringLiteral("Array.from(document.getElementById('messageregion').children)"
                                      ".map(function(e){return e.id;}).join(',')"))
                  .toString(),
              QStringLiteral("msg0,msg1,msg2,msg3,msg4"));
    EXPECT_EQ(evaluate(QStringLiteral("[1,2,4].map(function(n){return document.getElementById('imsgid'+n)"
                                      ".textContent;}).join(',')"))
                  .toString(),
              QStringLiteral("one,two,four"));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('imsgid3')===null")).toBool(), true);
    EXPECT_EQ(evaluate(QStringLiteral("document.body.getAttribute('bgcolor')")).toString(), QStringLiteral("#FFFFFF"));
}

TEST_F(ConversationViewWebEngineTest, FollowsNewMessagesOnlyWhenAtTheBottom)
{
    open();
    for (int i = 0; i < 12; ++i)
        addFromPeer(QStringLiteral("message %1").arg(i));
    EXPECT_TRUE(atBottom());
    EXPECT_GT(scrollTop(), 0);

    evaluate(QStringLiteral("(document.scrollingElement||document.body).scrollTop=0"));
    addFromPeer(QStringLiteral("while reading"));
    EXPECT_EQ(scrollTop(), 0);
    EXPECT_FALSE(atBottom());

    conversation->ScrollHistoryToBottom();
    addFromPeer(QStringLiteral("followed"));
    EXPECT_TRUE(atBottom());
}

// A window at its bottom shows each newest message once it is drawn, whatever makes the
// page grow after a block went in and the view went to the bottom: pictures the browser
// draws for the first time (they load after the block was laid out), a picture that
// arrives for a message shown, a very long message, a smaller view, a flood whose older
// blocks leave the top. And it goes on following the messages after that.
TEST_F(ConversationViewWebEngineTest, AWindowAtItsBottomKeepsShowingTheNewestMessage)
{
    QString longText;
    while (longText.size() < 33000)
        longText += QStringLiteral("lorem ipsum dolor sit amet ");
    longText.truncate(33000);
    const struct {
        const char *what;
        std::function<void()> grow;
    } cases[] = {
        {"pictures drawn for the first time",
         [this] {
             for (const char *name : {"tall1", "tall2", "tall3"})
                 data.write(QStringLiteral("Emotes/%1.gif").arg(QLatin1String(name)), pictureBytes(30, 90));
             addFromPeer(QStringLiteral("look {tall1} {tall2} {tall3}"));
         }},
        {"a picture arriving for a message shown",
         [this] {
             addFromPeer(QStringLiteral("look {arrives}"));
             ASSERT_TRUE(showsItsBottomWithBlock(conversation->blockCount()));
             data.write(QStringLiteral("Emotes/arrives.gif"), pictureBytes(30, 120));
             conversation->RefreshTextWithMissingEmotes();
         }},
        {"a message of 33,000 characters and short ones",
         [this, &longText] {
             addFromPeer(longText);
             for (int i = 0; i < 5; ++i)
                 addFromPeer(QStringLiteral("short %1").arg(i));
         }},
        {"a smaller view", [this] { view->resize(400, 150); }},
        {"a flood whose older blocks leave",
         [this] {
             for (int i = 0; i < ConversationView::kMaxShownMessages + 40; ++i)
                 addFromPeer(i % 50 == 0 ? QStringLiteral("flood %1\r\nsecond line\r\nthird").arg(i)
                                         : QStringLiteral("flood %1").arg(i));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open(QStringLiteral("Default"), QSize(400, 300));
        for (int i = 0; i < 12; ++i)
            addFromPeer(QStringLiteral("message %1").arg(i));
        ASSERT_TRUE(showsItsBottomWithBlock(12));

        c.grow();
        EXPECT_TRUE(showsItsBottomWithBlock(conversation->blockCount()));
        addFromPeer(QStringLiteral("the newest"));
        EXPECT_TRUE(showsItsBottomWithBlock(conversation->blockCount()));
        conversation.reset();
        view.reset();
    }
}

// A reader who moves up with the wheel is left where he is while messages come, also
// when older blocks leave the top of the page; the keys bring him back to the bottom,
// and from there the view follows the messages again.
TEST_F(ConversationViewWebEngineTest, AReaderWhoMovedUpStaysUntilBackAtTheBottom)
{
    open(QStringLiteral("Default"), QSize(400, 300));
    const int limit = int(ConversationView::kMaxShownMessages);
    for (int i = 1; i <= limit; ++i)
        addFromPeer(QStringLiteral("message %1").arg(i));
    ASSERT_TRUE(showsItsBottomWithBlock(limit));

    QWidget *input = view->webView()->focusProxy();
    ASSERT_NE(input, nullptr);
    const QPointF middle(200, 150);
    QWheelEvent wheel(middle, input->mapToGlobal(middle), QPoint(), QPoint(0, 2 * QWheelEvent::DefaultDeltasPerStep),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(input, &wheel);
    // The block at the top of the view and where it is, once the wheel has moved it.
    const QString topBlock =
        QStringLiteral("var e=document.elementFromPoint(200,5);while(e&&!/^msg[1-9]/.test(e.id))e=e.parentElement;"
                       "e?[e.id,e.getBoundingClientRect().top]:null");
    // The wheel scrolls smoothly: the place is read once it no longer changes.
    QVariantList read;
    QVariantList previous;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            previous = std::exchange(read, evaluate(topBlock).toList());
            QTest::qWait(100);
            return read.size() == 2 && read == previous && !atBottom();
        },
        kTimeout));

    for (int i = 1; i <= 20; ++i)
        addFromPeer(QStringLiteral("while reading %1").arg(i));
    EXPECT_FALSE(atBottom());
    EXPECT_TRUE(evaluate(QStringLiteral("document.getElementById('msg20')===null")).toBool()); // left the page
    const QVariantList after = evaluate(topBlock).toList();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(0), read.at(0));
    EXPECT_NEAR(after.at(1).toDouble(), read.at(1).toDouble(), 1.0);

    QTest::keyClick(input, Qt::Key_End);
    ASSERT_TRUE(showsItsBottomWithBlock(limit + 20));
    addFromPeer(QStringLiteral("followed again"));
    EXPECT_TRUE(showsItsBottomWithBlock(limit + 21));
}

// A window flooded with messages keeps the newest on its page, in order, and keeps
// following them; a picture that arrives for one of them is drawn in its block.
TEST_F(ConversationViewWebEngineTest, AFloodedPageKeepsTheNewestMessages)
{
    open();
    const int limit = int(ConversationView::kMaxShownMessages);
    const int count = limit + 20;
    for (int n = 1; n <= count; ++n)
        addFromPeer(n == count - 1 ? QStringLiteral("late {latepic}") : QStringLiteral("message %1").arg(n));
    // Blocks that came while the page was behind reach it once it has caught up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBehind(); }, kTimeout));
    EXPECT_EQ(evaluate(QStringLiteral("var ids=Array.from(document.getElementById('messageregion').children)"
                                      ".map(function(e){return e.id;});"
                                      "ids.length+' '+ids[0]+' '+ids[1]+' '+ids[ids.length-1]"))
                  .toString(),
              QStringLiteral("%1 msg0 msg%2 msg%3").arg(limit + 1).arg(count - limit + 1).arg(count));
    EXPECT_TRUE(atBottom());

    data.write(QStringLiteral("Emotes/latepic.gif"), data.read(QStringLiteral("Emotes/regular_smile.gif")));
    conversation->RefreshTextWithMissingEmotes();
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelector('#imsgid%1 img').getAttribute('src')").arg(count - 1))
                  .toString(),
              QStringLiteral("../../Emotes/latepic.gif"));
    addFromPeer(QStringLiteral("one more"));
    EXPECT_TRUE(atBottom());
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('msg%1')===null").arg(count - limit + 1)).toBool(),
              true);
}

// A window that has drawn many messages moves its page to a new browser process, which
// lets all the old one kept go with it, and shows the same page there: its blocks in
// order, what changed on them since they were drawn (a closed offer's buttons, the
// message font), the view at its bottom. Messages given meanwhile follow in order, and
// the window hears of no new page.
TEST_F(ConversationViewWebEngineTest, AWindowThatDrewManyMessagesMovesToANewProcessAsItWas)
{
    host.settings.MessageFont = QStringLiteral("DejaVu Serif");
    open(QStringLiteral("Default"), QSize(400, 300));
    QSignalSpy ready(view.get(), &HtmlView::ready);
    view->setRenewAfter({1'000'000, 60});
    const qint64 firstProcess = view->webView()->page()->renderProcessPid();
    ASSERT_GT(firstProcess, 0);

    addFromPeer(QStringLiteral("file:!a.txt~!@~10"));
    conversation->AddMessage(QStringLiteral("cancelfilead:!a.txt~!@~Declined receiving of: a.txt<br><br>"), QString(),
                             host.settings.MyName, kTime, kDate, true);
    const int count = 100;
    for (int n = 3; n <= count; ++n)
        addFromPeer(QStringLiteral("message %1").arg(n));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view->isRenewing() && view->webView()->page()->renderProcessPid() != firstProcess; }, kTimeout));
    EXPECT_TRUE(showsItsBottomWithBlock(count));

    QStringList ids{QStringLiteral("msg0")};
    for (int n = 1; n <= count; ++n)
        ids << QStringLiteral("msg%1").arg(n);
    EXPECT_EQ(evaluate(QStringLiteral("Array.from(document.getElementById('messageregion').children)"
                                      ".map(function(e){return e.id;}).join(',')"))
                  .toString(),
              ids.join(u','));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('imsgid%1').textContent").arg(count)).toString(),
              QStringLiteral("message %1").arg(count));
    EXPECT_TRUE(evaluate(QStringLiteral("document.getElementById('cmdAccept1').disabled")).toBool());
    EXPECT_TRUE(evaluate(QStringLiteral("getComputedStyle(document.getElementById('imsgid3')).fontFamily"))
                    .toString()
                    .contains(QStringLiteral("DejaVu Serif")));
    EXPECT_EQ(ready.count(), 0);
    // The old process is gone, and with it what it kept.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(firstProcess), 0) != 0; }, kTimeout));

    addFromPeer(QStringLiteral("after the move"));
    EXPECT_TRUE(showsItsBottomWithBlock(count + 1));
}

// A reader who moved up is where he was after the move, and is left there.
TEST_F(ConversationViewWebEngineTest, AReaderKeepsHisPlaceWhenTheWindowMovesToANewProcess)
{
    open(QStringLiteral("Default"), QSize(400, 300));
    for (int n = 1; n <= 80; ++n)
        addFromPeer(QStringLiteral("message %1").arg(n));
    evaluate(QStringLiteral("(document.scrollingElement||document.body).scrollTop=400"));
    const qint64 firstProcess = view->webView()->page()->renderProcessPid();
    view->setRenewAfter({1'000'000, 40});
    addFromPeer(QStringLiteral("while reading"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view->isRenewing() && view->webView()->page()->renderProcessPid() != firstProcess; }, kTimeout));
    waitForPictures();
    EXPECT_EQ(scrollTop(), 400);
    addFromPeer(QStringLiteral("still reading"));
    EXPECT_EQ(scrollTop(), 400);
}

// Direction controls and right-to-left letters in a message, drawn by the browser,
// turn around nothing after the message, even in a design that writes more text after
// it on the same line; inside the message they work as written.
TEST_F(ConversationViewWebEngineTest, AMessageTurnsAroundNothingAfterIt)
{
    for (const char *file : {"blank.html", "header.html"}) {
        data.write(QStringLiteral("MessageWindow/Inline/") + QLatin1String(file),
                   data.read(QStringLiteral("MessageWindow/Default/") + QLatin1String(file)));
    }
    for (const char *file : {"message_left.html", "message_right.html"}) {
        data.write(QStringLiteral("MessageWindow/Inline/") + QLatin1String(file),
                   "<div>{from}: <span id=\"{message_id}\">{message}</span> (after)</div>");
    }
    open(QStringLiteral("Inline"), QSize(600, 400));
    const QStringList texts = {
        QStringLiteral("abc &#8238;def"),                  // an override left open
        QStringLiteral("&#8297;&#8238;def"),               // a stray closer first, to end the isolation
        QStringLiteral("&#8295;abc &#8235;def"),           // an isolate and an embedding left open
        QStringLiteral("<b>&#8238;def</b>"),               // inside markup
        QStringLiteral("&#1513;&#1500;&#1493;&#1501; 12"), // right-to-left letters and a number
    };
    for (const QString &text : texts)
        addFromPeer(text);
    // The left edges of the characters of "(after)" in block n, from the first to the last.
    const QString edges = QStringLiteral(
        "(function(n){var b=document.getElementById('msg'+n);var w=document.createTreeWalker(b,NodeFilter.SHOW_TEXT);"
        "var t;while((t=w.nextNode())&&t.data.indexOf('(after)')<0){}if(!t)return null;"
        "var at=t.data.indexOf('(after)');var r=document.createRange();var out=[];"
        "for(var i=0;i<7;i++){r.setStart(t,at+i);r.setEnd(t,at+i+1);out.push(r.getBoundingClientRect().left);}"
        "return out;})(%1)");
    for (int n = 1; n <= texts.size(); ++n) {
        const QVariantList lefts = evaluate(edges.arg(n)).toList();
        ASSERT_EQ(lefts.size(), 7) << n;
        for (int i = 1; i < 7; ++i)
            EXPECT_LT(lefts.at(i - 1).toDouble(), lefts.at(i).toDouble()) << qPrintable(texts.at(n - 1)) << ' ' << i;
    }
    // Inside, the override still works: "def" reads right to left.
    const QVariantList inside =
        evaluate(QStringLiteral("var t=document.getElementById('imsgid1').firstChild;var at=t.data.indexOf('def');"
                                "var r=document.createRange();[0,2].map(function(i){r.setStart(t,at+i);"
                                "r.setEnd(t,at+i+1);return r.getBoundingClientRect().left;})"))
            .toList();
    ASSERT_EQ(inside.size(), 2);
    EXPECT_GT(inside.at(0).toDouble(), inside.at(1).toDouble());
}

TEST_F(ConversationViewWebEngineTest, ClickOnAcceptReachesTheCommand)
{
    open();
    addFromPeer(QStringLiteral("file:!it's \"my\" file (2).txt~!@~2048"));
    click(QStringLiteral("cmdAccept1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.callsOf(QStringLiteral("multi")).size() == 1; }, kTimeout));
    EXPECT_EQ(host.callsOf(QStringLiteral("multi")).first(),
              QStringLiteral("multi 127.0.0.2|FILES?127.0.0.1~!@~|Sent files\\it's \"my\" file (2).txt|0"));
    EXPECT_EQ(host.callsOf(QStringLiteral("send")),
              QStringList{QStringLiteral("send ")
                          + SubMessage::acceptedOffer(QStringLiteral("it's \"my\" file (2).txt"))
                          + QStringLiteral("|Me|10:15:00 AM|1/2/2026|0111")});
}

TEST_F(ConversationViewWebEngineTest, ClosedOfferButtonsAreDisabled)
{
    open(QStringLiteral("Default"), QSize(480, 400));
    addFromPeer(QStringLiteral("file:!a.txt~!@~10"));
    addFromPeer(QStringLiteral("file:!b.txt~!@~10"));
    conversation->AddMessage(QStringLiteral("cancelfilead:!a.txt~!@~Declined receiving of: a.txt<br><br>"), QString(),
                             host.settings.MyName, kTime, kDate, true);

    EXPECT_EQ(
        evaluate(QStringLiteral("['cmdAccept1','cmdDecline1','cmdAccept2'].map(function(id){"
                                "var b=document.getElementById(id);return b.disabled+'/'+b.hasAttribute('onclick');})"
                                ".join(',')"))
            .toString(),
        QStringLiteral("true/false,true/false,false/true"));

    // A click on a dead button does nothing; the live one of the other offer still works.
    click(QStringLiteral("cmdAccept1"));
    click(QStringLiteral("cmdDecline2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.callsOf(QStringLiteral("send")).isEmpty(); }, kTimeout));
    EXPECT_EQ(host.callsOf(QStringLiteral("send")),
              QStringList{QStringLiteral("send ") + SubMessage::declinedOffer(QStringLiteral("b.txt"))
                          + QStringLiteral("|Me|10:15:00 AM|1/2/2026|1110")});
    EXPECT_TRUE(host.callsOf(QStringLiteral("multi")).isEmpty());
}

TEST_F(ConversationViewWebEngineTest, HostileMessageRunsNothing)
{
    open();
    const QString mark = QStringLiteral("document.body.setAttribute('data-ran','%1')");
    addFromPeer(QStringLiteral("<img src=x onerror=\"") + mark.arg(1) + QStringLiteral("\">")
                + QStringLiteral("<script>") + mark.arg(2) + QStringLiteral("</script>")
                + QStringLiteral("<svg onload=\"") + mark.arg(3) + QStringLiteral("\"></svg>")
                + QStringLiteral("<a href=\"javascript:") + mark.arg(4) + QStringLiteral("\" id=\"lnk\">link</a>")
                + QStringLiteral("<iframe src=\"javascript:parent.") + mark.arg(5) + QStringLiteral("\"></iframe>")
                + QStringLiteral("text"));
    addFromPeer(QStringLiteral("query:!');") + mark.arg(6) + QStringLiteral(";('"));
    // A sender whose name holds a placeholder: the message's markup does not reach the
    // attributes of the sender's picture.
    conversation->AddMessage(QStringLiteral("<b title=\" onerror=") + mark.arg(7) + QStringLiteral(" onload=")
                                 + mark.arg(7) + QStringLiteral(" \">named</b>"),
                             kPeer, QStringLiteral("{message}"), kTime, kDate);
    waitForPictures();

    EXPECT_TRUE(evaluate(QStringLiteral("document.body.getAttribute('data-ran')")).isNull());
    // No script, frame or drawing came through, nor any attribute that runs code.
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('script,iframe,svg').length")).toInt(), 0);
    EXPECT_FALSE(evaluate(QStringLiteral("Array.from(document.querySelectorAll('#msg1 *, #msg3 *')).some(function(e){"
                                         "return Array.from(e.attributes).some(function(a){"
                                         "return /^on/i.test(a.name)||/javascript:/i.test(a.value);});})"))
                     .toBool());
    EXPECT_TRUE(evaluate(QStringLiteral("document.getElementById('imsgid1').textContent"))
                    .toString()
                    .endsWith(QStringLiteral("text")));

    // The question's buttons hand over the question as it was, and run nothing else.
    QSignalSpy navigations(view.get(), &HtmlView::navigationRequested);
    evaluate(QStringLiteral("document.getElementsByName('cmdYes')[0].click()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.callsOf(QStringLiteral("send")).isEmpty(); }, kTimeout));
    EXPECT_TRUE(evaluate(QStringLiteral("document.body.getAttribute('data-ran')")).isNull());
    EXPECT_TRUE(host.callsOf(QStringLiteral("send"))
                    .first()
                    .startsWith(QStringLiteral("send Response to: ');document.body.s...\r\nYes|")))
        << qPrintable(host.callsOf(QStringLiteral("send")).first());
}

// Three messages in each shipped design, drawn by the browser. With VARLO_DESIGN_SCREENSHOTS
// naming a folder, the pictures are written there as "design-<name>.png".
TEST_F(ConversationViewWebEngineTest, ShippedDesignsDrawThreeMessages)
{
    const QString folder = qEnvironmentVariable("VARLO_DESIGN_SCREENSHOTS");
    host.settings.MessageFont = QStringLiteral("DejaVu Sans");
    for (const QString &design : {QStringLiteral("Default"), QStringLiteral("Aqua Lines"), QStringLiteral("Cartoon"),
                                  QStringLiteral("Corporate"), QStringLiteral("Old Style")}) {
        open(design, QSize(420, 300));
        addFromPeer(QStringLiteral("Hi! Are you coming to the review at 3? :-)"));
        conversation->AddOwnMessage(QStringLiteral("Yes, see you there (y)\r\nI'll bring the notes."), QString(),
                                    host.settings.MyName, QStringLiteral("10:16:00 AM"), kDate, true);
        addFromPeer(QStringLiteral("Great, agenda is at www.example.com/review ;)"));
        waitForPictures();
        EXPECT_EQ(evaluate(QStringLiteral("Array.from(document.images).filter(function(i){return i.naturalWidth==0;})"
                                          ".map(function(i){return i.getAttribute('src');}).join(',')"))
                      .toString(),
                  QString())
            << qPrintable(design);

        const QImage image = settledPicture(view->webView());
        ASSERT_FALSE(image.isNull()) << qPrintable(design);
        if (!folder.isEmpty()) {
            QString name = design.toLower();
            name.remove(u' ');
            image.save(folder + QStringLiteral("/design-") + name + QStringLiteral(".png"));
        }
        conversation.reset();
        view.reset();
    }
}

// A file offer accepted with a click and its transfer 40 % through, as the message window
// of the receiver shows it, in two designs: the bar is painted in its design's colour over
// 40 % of its row.
// With VARLO_DESIGN_SCREENSHOTS naming a folder, the pictures are written there as
// "transfer-<name>.png".
TEST_F(ConversationViewWebEngineTest, FileTransferDrawsItsBarPartWay)
{
    const QString folder = qEnvironmentVariable("VARLO_DESIGN_SCREENSHOTS");
    host.settings.MessageFont = QStringLiteral("DejaVu Sans");
    const QString file = QStringLiteral("Quarterly report.pdf");
    const QString bar = SubMessage::progressCellId(file);
    for (const QString &design : {QStringLiteral("Default"), QStringLiteral("Cartoon")}) {
        host.calls.clear();
        open(design, QSize(420, 300));
        addFromPeer(QStringLiteral("Here are the figures for tomorrow."));
        addFromPeer(QStringLiteral("file:!") + file + QStringLiteral("~!@~2457600"));
        click(QStringLiteral("cmdAccept2"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.callsOf(QStringLiteral("send")).isEmpty(); }, kTimeout))
            << qPrintable(design);
        // The window shows its own copy of the answer, as its send path does, and the
        // transfer reports its progress.
        const QString answer = SubMessage::acceptedOffer(file);
        ASSERT_EQ(host.callsOf(QStringLiteral("send")).first(),
                  QStringLiteral("send ") + answer + QStringLiteral("|Me|10:15:00 AM|1/2/2026|0111"));
        conversation->AddOwnMessage(answer, host.LocalIP(), host.settings.MyName, kTime, kDate, false, true);
        conversation->UpdateFileTransferPercentage(file, 40);
        waitForPictures();

        EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('%1').getAttribute('width')").arg(bar)).toString(),
                  QStringLiteral("40%"))
            << qPrintable(design);
        EXPECT_TRUE(evaluate(QStringLiteral("document.getElementById('cmdAccept2').disabled")).toBool())
            << qPrintable(design);
        const QVariantList box =
            evaluate(QStringLiteral("var c=document.getElementById('%1');var b=c.getBoundingClientRect();"
                                    "var r=c.parentElement.getBoundingClientRect();"
                                    "[b.left,b.top,b.width,b.height,r.width]"
                                    ".concat(getComputedStyle(c).backgroundColor.match(/[0-9.]+/g).map(Number))")
                         .arg(bar))
                .toList();
        ASSERT_GE(box.size(), 8) << qPrintable(design);
        const double share = box.at(2).toDouble() / box.at(4).toDouble();
        EXPECT_NEAR(share, 0.40, 0.03) << qPrintable(design);
        const QColor colour(box.at(5).toInt(), box.at(6).toInt(), box.at(7).toInt());

        // The settled picture, with the bar in sight and painted as wide as it is laid out.
        const QPoint middle(int(box.at(0).toDouble() + box.at(2).toDouble() / 2),
                            int(box.at(1).toDouble() + box.at(3).toDouble() / 2));
        const QImage image = settledPicture(view->webView());
        ASSERT_FALSE(image.isNull()) << qPrintable(design);
        ASSERT_TRUE(image.rect().contains(middle)) << qPrintable(design);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
        int painted = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, middle.y());
            painted += near(pixel.red(), colour.red()) && near(pixel.green(), colour.green())
                    && near(pixel.blue(), colour.blue())
                ? 1
                : 0;
        }
        EXPECT_NEAR(painted, box.at(2).toDouble(), 3.0) << qPrintable(design);
        if (!folder.isEmpty())
            image.save(folder + QStringLiteral("/transfer-") + design.toLower() + QStringLiteral(".png"));
        conversation.reset();
        view.reset();
    }
}
