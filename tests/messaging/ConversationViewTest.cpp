#include "ConversationTestSupport.h"
#include "ConversationView.h"
#include "DesignFolder.h"
#include "HtmlViewTokenizer.h"
#include "RecordingHtmlView.h"

#include <QBuffer>
#include <QImage>

#include <QRegularExpression>

#include <gtest/gtest.h>

using testsupport::pictureBytes;
using testsupport::RecordingConversationHost;
using testsupport::UnpackedDataFolder;
using Operation = RecordingHtmlView::Operation;

namespace {

const QString kPeer = QStringLiteral("127.0.0.2");
const QString kTime = QStringLiteral("10:15:00 AM");
const QString kDate = QStringLiteral("1/2/2026");

class ConversationViewTest : public ::testing::Test
{
protected:
    // Opens the design and lets its page become ready; the operations so far are
    // forgotten.
    void openReady(const QString &design = QStringLiteral("Default"))
    {
        conversation.open(design);
        view.simulateReady();
        view.clearOperations();
    }

    void addFromPeer(const QString &text, bool removeHTMLcode = false)
    {
        conversation.AddMessage(text, kPeer, QStringLiteral("Bob"), kTime, kDate, removeHTMLcode);
    }

    void addOwn(const QString &text, bool removeHTMLcode = true, bool isSystem = false)
    {
        conversation.AddOwnMessage(text, QString(), host.settings.MyName, kTime, kDate, removeHTMLcode, isSystem);
    }

    QList<Operation> operationsOf(Operation::Kind kind) const
    {
        QList<Operation> found;
        for (const Operation &op : view.operations()) {
            if (op.kind == kind)
                found << op;
        }
        return found;
    }

    // The markup of a message block's text as the page holds it.
    QString messageText(int number) const { return view.document().innerHtml(QStringLiteral("imsgid%1").arg(number)); }

    QString blockMarkup(int number) const { return view.document().innerHtml(QStringLiteral("msg%1").arg(number)); }

    UnpackedDataFolder data;
    RecordingConversationHost host;
    RecordingHtmlView view;
    ConversationView conversation{view, host};
};

// A picture of the given pixel size in a file whose content tells its format.
} // namespace

TEST_F(ConversationViewTest, MessagesGivenBeforeTheDocumentIsReadyAreShownInOrderAfterTheHeader)
{
    conversation.open(QStringLiteral("Default"));
    ASSERT_EQ(view.operations().size(), 1);
    EXPECT_EQ(view.operations().at(0).kind, Operation::Load);
    EXPECT_EQ(view.operations().at(0).url,
              QUrl::fromLocalFile(data.path(QStringLiteral("MessageWindow/Default/blank.html"))));

    addFromPeer(QStringLiteral("first"));
    addOwn(QStringLiteral("second"));
    conversation.AddMessage(QStringLiteral("Bob is back online"), kPeer, QStringLiteral("Bob"), kTime, kDate, true,
                            true);
    EXPECT_EQ(conversation.pendingCount(), 3);
    EXPECT_EQ(view.operations().size(), 1); // nothing touches the page yet
    EXPECT_FALSE(conversation.isReady());

    view.simulateReady();
    EXPECT_TRUE(conversation.isReady());
    EXPECT_EQ(conversation.pendingCount(), 0);
    EXPECT_EQ(conversation.blockCount(), 3);

    // The document is prepared first: font, margins, colour, then the header.
    QStringList log = view.operationLog();
    log.removeFirst();
    ASSERT_GE(log.size(), 10);
    EXPECT_EQ(log.at(0), QStringLiteral("setDocumentFont Tahoma 10pt #000000"));
    EXPECT_EQ(log.mid(1, 5),
              (QStringList{QStringLiteral("setAttribute (body) bottommargin=0"),
                           QStringLiteral("setAttribute (body) leftmargin=0"),
                           QStringLiteral("setAttribute (body) topmargin=0"),
                           QStringLiteral("setAttribute (body) rightmargin=0"),
                           QStringLiteral("setAttribute (body) bgcolor=#FFFFFF")}));
    EXPECT_EQ(log.at(6),
              QStringLiteral("insertAdjacentHtml (body) afterBegin <div id=\"messageregion\" "
                             "name=\"messageregion\">\r\n\t<div id=\"msg0\" name=\"msg0\">"));

    // Then each block after the one before, following the view only when it was at
    // the bottom.
    const QList<Operation> inserts = operationsOf(Operation::InsertAdjacentHtml);
    ASSERT_EQ(inserts.size(), 4);
    for (int n = 1; n <= 3; ++n) {
        const Operation &op = inserts.at(n);
        EXPECT_EQ(op.id, QStringLiteral("msg%1").arg(n - 1));
        EXPECT_EQ(op.position, HtmlView::Position::AfterEnd);
        EXPECT_EQ(op.follow, HtmlView::ScrollFollow::IfAtBottom);
        EXPECT_TRUE(op.value.startsWith(QStringLiteral("\r\n<DIV id=msg%1 name=\"msg%1\">\r\n").arg(n)));
        EXPECT_TRUE(op.value.endsWith(QStringLiteral("\r\n</DIV>\r\n")));
        EXPECT_FALSE(op.beforeReady);
    }

    // The page holds the blocks in arrival order inside the region; the system line
    // has no message-text element.
    const QString region = view.document().innerHtml(QStringLiteral("messageregion"));
    const qsizetype at1 = region.indexOf(QStringLiteral("id=\"msg1\""));
    const qsizetype at2 = region.indexOf(QStringLiteral("id=\"msg2\""));
    const qsizetype at3 = region.indexOf(QStringLiteral("id=\"msg3\""));
    EXPECT_TRUE(region.indexOf(QStringLiteral("id=\"msg0\"")) < at1 && at1 < at2 && at2 < at3);
    EXPECT_EQ(messageText(1), QStringLiteral("first"));
    EXPECT_EQ(messageText(2), QStringLiteral("second"));
    EXPECT_TRUE(messageText(3).isNull());
    EXPECT_TRUE(blockMarkup(3).contains(QStringLiteral("Bob is back online")));

    // Later messages are shown at once and keep counting.
    addFromPeer(QStringLiteral("fourth"));
    EXPECT_EQ(conversation.blockCount(), 4);
    EXPECT_EQ(messageText(4), QStringLiteral("fourth"));
}

TEST_F(ConversationViewTest, IncomingAndOwnMessagesUseTheirTemplatesAndOnlyIncomingOnesTouchTheTypingLine)
{
    openReady();
    addFromPeer(QStringLiteral("hi"));
    EXPECT_TRUE(blockMarkup(1).contains(QStringLiteral("bottomleftbubble.gif")));
    EXPECT_EQ(host.callsOf(QStringLiteral("caption")),
              QStringList{QStringLiteral("caption Last message received: 10:15:00 AM - 1/2/2026")});

    addOwn(QStringLiteral("hello"));
    EXPECT_TRUE(blockMarkup(2).contains(QStringLiteral("bottomrightbubble.gif")));
    EXPECT_EQ(host.callsOf(QStringLiteral("caption")).size(), 1);

    // A contact who carries the own name is still a contact: who sent a message is
    // told by where it came from, never by its name.
    conversation.AddMessage(QStringLiteral("same name"), kPeer, host.settings.MyName, kTime, kDate);
    EXPECT_TRUE(blockMarkup(3).contains(QStringLiteral("bottomleftbubble.gif")));
    EXPECT_EQ(host.callsOf(QStringLiteral("caption")).size(), 2);
}

// A contact named as the user offers a file: the offer is the contact's, with Accept and
// Decline, in both view modes; only the window's own copy of an offer waits for acceptance.
TEST_F(ConversationViewTest, AContactCarryingTheOwnNameOffersAFileThatCanBeAccepted)
{
    for (const QString &design : {QStringLiteral("Default"), QString(DesignFolder::kStandardText)}) {
        SCOPED_TRACE(design.toStdString());
        RecordingHtmlView page;
        ConversationView shown{page, host};
        host.calls.clear();
        shown.open(design);
        if (!shown.isPlainMode())
            page.simulateReady();
        shown.AddMessage(QStringLiteral("file:!plan.txt~!@~10"), kPeer, host.settings.MyName, kTime, kDate);
        shown.AddOwnMessage(QStringLiteral("file:!mine.txt~!@~10"), QString(), host.settings.MyName, kTime, kDate);
        const QString all = shown.isPlainMode() ? host.callsOf(QStringLiteral("plain")).join(u'\n')
                                                : page.document().innerHtml(QStringLiteral("messageregion"));
        EXPECT_TRUE(all.contains(QStringLiteral("Me wants to send you: plan.txt (10 B)"))) << qPrintable(all);
        EXPECT_FALSE(all.contains(QStringLiteral("Waiting for acceptance to send: plan.txt")));
        EXPECT_TRUE(all.contains(QStringLiteral("Waiting for acceptance to send: mine.txt (10 B)")));
        EXPECT_EQ(host.callsOf(QStringLiteral("offer")), QStringList{QStringLiteral("offer mine.txt")});
        if (shown.isPlainMode())
            continue;
        EXPECT_EQ(page.document().attribute(QStringLiteral("cmdAccept1"), QStringLiteral("onclick")),
                  QStringLiteral("document.location='varlo://accept/?plan.txt'"));
        EXPECT_FALSE(page.document().hasElement(QStringLiteral("cmdCancel1")));
        EXPECT_EQ(page.document().attribute(QStringLiteral("cmdCancel2"), QStringLiteral("onclick")),
                  QStringLiteral("document.location='varlo://cancel/?mine.txt'"));
    }
}

TEST_F(ConversationViewTest, MessageTextIsPreparedAndPeerMarkupCleaned)
{
    openReady();
    struct Case {
        const char *text;
        bool removeHTMLcode;
        const char *shown;
    } cases[] = {
        {"<b>x</b>", false, "<b>x</b>"},
        {"<b>x</b>", true, "&lt;b&gt;x&lt;/b&gt;"},
        {"a\tb", true, "a&nbsp;&nbsp;b"},
        {"one\r\ntwo", true, "one<br>two"},
        // What is not allowed formatting shows as the text the peer wrote.
        {"<img src=x onerror=\"alert(1)\"><script>alert(2)</script>safe", false,
         "&lt;img src=x onerror=\"alert(1)\"&gt;&lt;script&gt;alert(2)&lt;/script&gt;safe"},
        {"<a href=\"javascript:alert(1)\">link</a>", false, "<a>link</a>"},
        {"<div style=\"background:url(x.gif)\">x</div>", false, "<div>x</div>"},
        {"<div id=\"msg7\">x</div>", false, "&lt;div id=\"msg7\"&gt;x"},
        {"if a<b and c>d then x", false, "if a&lt;b and c&gt;d then x"},
    };
    int number = 0;
    for (const Case &c : cases) {
        addFromPeer(QString::fromUtf8(c.text), c.removeHTMLcode);
        EXPECT_EQ(messageText(++number), QString::fromUtf8(c.shown)) << c.text;
    }

    // Links are formed before the cleaning, also inside a tag's quotes: the picture
    // tag then ends up as text, and no picture comes from afar.
    addFromPeer(QStringLiteral("<img src=\"http://127.0.0.9/t.gif\">remote"));
    const QString remote = messageText(++number);
    EXPECT_FALSE(remote.contains(QStringLiteral("<img"))) << qPrintable(remote);
    EXPECT_FALSE(remote.contains(QStringLiteral("src=\"http"))) << qPrintable(remote);
    EXPECT_TRUE(remote.endsWith(QStringLiteral("remote"))) << qPrintable(remote);
}

// Characters that travel as references show as the characters themselves, on both
// sides, so that emoticon codes and links beside them work as beside any letter: the
// ";" that ends a reference is no emoticon's, and a link ends where the letters begin.
// A reference the user typed as text (sent as "&amp;#1055;") stays that text.
TEST_F(ConversationViewTest, CharacterReferencesShowAsTheirCharactersBesideEmoticonsAndLinks)
{
    openReady();
    const QString wire = QStringLiteral("(&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;) &#128512;{regular_smile} "
                                        "http://example.com/a,&#1055; &amp;#1055; &#60;b&#62;");
    addFromPeer(wire);
    addOwn(wire);
    for (int number : {1, 2}) {
        const QString shown = messageText(number);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8("(Привет) 😀<img "))) << "no emoticon in the reference";
        EXPECT_EQ(shown.count(QStringLiteral("<img ")), 1);
        EXPECT_TRUE(shown.contains(QStringLiteral("regular_smile.gif")));
        EXPECT_TRUE(shown.contains(
            QString::fromUtf8("<a href=\"http://example.com/a,\" target=\"_blank\">http://example.com/a,</a>П")));
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" &amp;#1055; &lt;b&gt;"))) << "text stays text";
    }
}

// A sender's name is shown as written even when it holds a placeholder: the message
// is not filled in there, least of all inside the picture's attributes, where its
// markup would end the attribute and bring attributes of its own.
TEST_F(ConversationViewTest, NameHoldingAPlaceholderStaysTheName)
{
    const QString name = QStringLiteral("{message} {message_id}");
    const QString text = QStringLiteral("<b title=\" onerror=alert(1) \">x</b>");
    for (const QString &design : {QStringLiteral("Default"), QStringLiteral("Corporate")}) {
        RecordingHtmlView designView;
        ConversationView designConversation(designView, host);
        designConversation.open(design);
        designView.simulateReady();
        designView.clearOperations();
        designConversation.AddMessage(text, kPeer, name, kTime, kDate);

        QString block;
        for (const Operation &op : designView.operations()) {
            if (op.kind == Operation::InsertAdjacentHtml)
                block = op.value;
        }
        ASSERT_FALSE(block.isEmpty()) << qPrintable(design);
        int pictures = 0;
        int messages = 0;
        QString shownText;
        HtmlViewTokenizer tokens(block);
        while (!tokens.atEnd()) {
            const HtmlViewToken token = tokens.next();
            if (token.kind == HtmlViewToken::Text)
                shownText += HtmlViewTokenizer::decodeEntities(token.text);
            if (token.kind != HtmlViewToken::StartTag)
                continue;
            for (const HtmlViewToken::Attribute &a : token.attributes) {
                EXPECT_FALSE(a.name.startsWith(QLatin1String("on"))) << qPrintable(design + u' ' + a.name);
                if (token.text == QLatin1String("img") && a.name == QLatin1String("alt") && !a.value.isEmpty()) {
                    ++pictures;
                    EXPECT_EQ(a.value, name) << qPrintable(design);
                }
            }
            if (token.text == QLatin1String("b") && !token.attributes.isEmpty())
                ++messages;
        }
        EXPECT_EQ(pictures, 1) << qPrintable(design);
        EXPECT_EQ(messages, 1) << qPrintable(design);
        if (design == QLatin1String("Corporate")) {
            EXPECT_TRUE(shownText.contains(name)) << qPrintable(shownText);
        }
    }
}

// Text a peer sent is never scanned for the template's placeholders: every placeholder
// of the shipped designs' templates shows in a message as it was typed, in every
// shipped design, from a peer and as the own copy, and still when the block is drawn
// again for a picture that arrived. The element ids stay the program's own.
TEST_F(ConversationViewTest, PlaceholdersInAMessageShowAsTyped)
{
    const QStringList designs = {QStringLiteral("Default"), QStringLiteral("Aqua Lines"), QStringLiteral("Cartoon"),
                                 QStringLiteral("Corporate"), QStringLiteral("Old Style")};
    QStringList placeholders = {QStringLiteral("{now}")};
    const QRegularExpression placeholder(QStringLiteral("\\{[a-z_]+\\}"));
    for (const QString &design : designs) {
        for (const char *file : {"message_left.html", "message_right.html"}) {
            const QString templateText =
                QString::fromLatin1(data.read(QStringLiteral("MessageWindow/%1/%2").arg(design, QLatin1String(file))));
            for (const QRegularExpressionMatch &match : placeholder.globalMatch(templateText)) {
                if (!placeholders.contains(match.captured()))
                    placeholders << match.captured();
            }
        }
    }
    placeholders.sort();
    ASSERT_EQ(placeholders.join(u' '),
              QStringLiteral("{date} {font} {from} {image} {message_id} {message} {now} {time}"));
    const QString typed = QStringLiteral("typed ") + placeholders.join(u' ') + QStringLiteral(" {arrives}");

    for (const QString &design : designs) {
        SCOPED_TRACE(design.toStdString());
        QFile::remove(data.path(QStringLiteral("Emotes/arrives.gif")));
        RecordingHtmlView designView;
        ConversationView designConversation(designView, host);
        designConversation.open(design);
        designView.simulateReady();
        designConversation.AddMessage(typed, kPeer, QStringLiteral("Bob"), kTime, kDate);
        designConversation.AddOwnMessage(typed, QString(), host.settings.MyName, kTime, kDate, true);
        const auto shownText = [&](int number) {
            return HtmlViewTokenizer::decodeEntities(
                designView.document().innerHtml(QStringLiteral("imsgid%1").arg(number)));
        };
        for (int number : {1, 2}) {
            EXPECT_EQ(shownText(number).toStdString(), typed.toStdString()) << number;
            const QString block = designView.document().innerHtml(QStringLiteral("msg%1").arg(number));
            EXPECT_EQ(block.count(QStringLiteral("id=\"imsgid")), 1) << qPrintable(block);
        }

        data.write(QStringLiteral("Emotes/arrives.gif"), pictureBytes(19, 19));
        designConversation.RefreshTextWithMissingEmotes();
        for (int number : {1, 2}) {
            const QString markup = designView.document().innerHtml(QStringLiteral("imsgid%1").arg(number));
            EXPECT_TRUE(markup.endsWith(QStringLiteral("<img src=\"../../Emotes/arrives.gif\">")))
                << qPrintable(markup);
            EXPECT_TRUE(shownText(number).startsWith(typed.chopped(QStringLiteral("{arrives}").size())))
                << qPrintable(shownText(number));
        }
    }
}

// Direction controls and right-to-left text in what a peer sent cannot turn around
// what the window shows after it: each such text is drawn isolated, with whatever it
// leaves open closed at its end and its stray closers left out; inside, it stays as it
// was written. Old Style puts the name, the time and the message on one line.
TEST_F(ConversationViewTest, PeerTextCannotReorderWhatFollowsIt)
{
    const QString lri(QChar(0x2066)), fsi(QChar(0x2068)), pdi(QChar(0x2069)), rli(QChar(0x2067));
    const QString rlo(QChar(0x202E)), rle(QChar(0x202B)), pdf(QChar(0x202C));
    const QString hebrew = QString::fromUtf8("שלום");
    openReady(QStringLiteral("Old Style"));
    const struct {
        QString text;
        QString shown; // as the page holds it, references decoded
    } cases[] = {
        {QStringLiteral("abc &#8238;def"), lri + QStringLiteral("abc ") + rlo + QStringLiteral("def") + pdf + pdi},
        {QStringLiteral("&#x202e;x"), lri + rlo + QStringLiteral("x") + pdf + pdi},
        {QStringLiteral("&#8297;&#8238;x"), lri + rlo + QStringLiteral("x") + pdf + pdi},
        {QStringLiteral("&#8295;a&#8235;b"),
         lri + rli + QStringLiteral("a") + rle + QStringLiteral("b") + pdf + pdi + pdi},
        {QStringLiteral("<b>&#8238;x</b> y"),
         lri + QStringLiteral("<b>") + rlo + QStringLiteral("x</b> y") + pdf + pdi},
        {QStringLiteral("&#8238;x&#8236; y"), lri + rlo + QStringLiteral("x") + pdf + QStringLiteral(" y") + pdi},
        {QStringLiteral("&#1513;&#1500;&#1493;&#1501;"), lri + hebrew + pdi},
        {QStringLiteral("plain 123 (text)"), QStringLiteral("plain 123 (text)")},
    };
    int number = 0;
    for (const auto &c : cases) {
        addFromPeer(c.text);
        EXPECT_EQ(HtmlViewTokenizer::decodeEntities(messageText(++number)).toStdString(), c.shown.toStdString())
            << c.text.toStdString();
        addOwn(c.text, false);
        EXPECT_EQ(HtmlViewTokenizer::decodeEntities(messageText(++number)).toStdString(), c.shown.toStdString())
            << "own " << c.text.toStdString();
    }

    // A name (the user's own name for a contact can be any text) is isolated in the
    // direction of its first letter.
    conversation.AddMessage(QStringLiteral("hi"), kPeer, hebrew + rlo, kTime, kDate);
    EXPECT_TRUE(HtmlViewTokenizer::decodeEntities(blockMarkup(++number))
                    .contains(fsi + hebrew + rlo + pdf + pdi + QStringLiteral(" <10:15:00 AM>:")))
        << blockMarkup(number).toStdString();

    // The same in the plain history and in a notice of the peer's.
    RecordingConversationHost plainHost;
    RecordingHtmlView plainView;
    ConversationView plain(plainView, plainHost);
    plain.open(DesignFolder::kStandardText);
    plain.AddMessage(QStringLiteral("abc &#8238;def"), kPeer, hebrew, kTime, kDate);
    plain.AddMessage(QStringLiteral("Bob &#8238;is back"), kPeer, QStringLiteral("Bob"), kTime, kDate, true, true);
    EXPECT_EQ(plainHost.callsOf(QStringLiteral("plain")),
              (QStringList{QStringLiteral("plain ") + fsi + hebrew + pdi + QStringLiteral(" <10:15:00 AM>: ") + lri
                               + QStringLiteral("abc ") + rlo + QStringLiteral("def") + pdf + pdi,
                           QStringLiteral("plain --[ ") + lri + QStringLiteral("Bob ") + rlo + QStringLiteral("is back")
                               + pdf + pdi + QStringLiteral(" ]--")}));
    addFromPeer(QStringLiteral("cancelfilead:!x.txt~!@~Declined &#8238;receiving<br><br>"));
    EXPECT_TRUE(
        HtmlViewTokenizer::decodeEntities(blockMarkup(++number))
            .contains(lri + QStringLiteral("Declined ") + rlo + QStringLiteral("receiving<br><br>") + pdf + pdi))
        << blockMarkup(number).toStdString();
}

TEST_F(ConversationViewTest, SystemLinesAndActionBoxes)
{
    openReady();
    // A presence line names a contact: shown as text.
    conversation.AddMessage(QStringLiteral("<b>Bob</b> is back online"), kPeer, QStringLiteral("<b>Bob</b>"), kTime,
                            kDate, true, true);
    // A notice of the program's own, with its links.
    conversation.AddMessage(QStringLiteral("Successfully received file: <a href=\"/x\">x</a><br><br>"), QString(),
                            host.settings.MyName, kTime, kDate, false, true, true);

    const QList<Operation> inserts = operationsOf(Operation::InsertAdjacentHtml);
    ASSERT_EQ(inserts.size(), 2);
    EXPECT_EQ(inserts.at(0).value,
              ConversationView::WrapInMessageDiv(
                  QStringLiteral("<div align=\"center\" style=\"color: #C0C0C0; font-size: x-small; font-weight: "
                                 "bold; font-family: Tahoma, Arial, Helvetica, sans-serif;\">&lt;b&gt;Bob&lt;/b&gt; is "
                                 "back online</div><br>"),
                  1));
    EXPECT_EQ(
        inserts.at(1).value,
        ConversationView::WrapInMessageDiv(
            QStringLiteral(
                "<div align=\"center\" style=\"color: #000000; font-size: x-small; font-weight: "
                "bold; font-family: Tahoma, Arial, Helvetica, sans-serif; background-color: #F4F4F4; border: 1px solid "
                "#D6D6D6;\"><br>Successfully received file: <a href=\"/x\">x</a><br><br></div><br>"),
            2));
    EXPECT_EQ(host.callsOf(QStringLiteral("caption")).size(), 0);

    // The font name is the user's own, yet stays inside the attribute.
    host.settings.MessageFont = QStringLiteral("Odd \"Font\"");
    conversation.AddMessage(QStringLiteral("line"), kPeer, QStringLiteral("Bob"), kTime, kDate, true, true);
    EXPECT_TRUE(operationsOf(Operation::InsertAdjacentHtml)
                    .last()
                    .value.contains(
                        QStringLiteral("font-family: Odd &quot;Font&quot;, Arial, Helvetica, sans-serif;\">line<")));
}

TEST_F(ConversationViewTest, SenderPictureAndItsSize)
{
    data.write(QStringLiteral("Images/wide.gif"), pictureBytes(64, 32));
    data.write(QStringLiteral("Images/old.ico"), pictureBytes(16, 16));
    host.contactIcons.insert(QStringLiteral("127.0.0.3"), QStringLiteral("wide.gif"));
    host.contactIcons.insert(QStringLiteral("127.0.0.4"), QStringLiteral("old.ico"));
    openReady();

    const auto pictureOf = [&](const QString &address, int limitIndex) {
        host.settings.UserImageLimitIndex = qint16(limitIndex);
        conversation.AddMessage(QStringLiteral("x"), address, QStringLiteral("Bob & Co"), kTime, kDate);
        const QString block = blockMarkup(conversation.blockCount());
        const qsizetype start = block.indexOf(QStringLiteral("<img"));
        return block.mid(start, block.indexOf(u'>', start) - start + 1);
    };

    // The own picture for the own address or none; a name without extension gets ".gif".
    EXPECT_EQ(pictureOf(QString(), 0), QStringLiteral("<img src=\"../../Images/people.gif\" alt=\"Bob &amp; Co\">"));
    host.settings.LastKnownLocalIP = QStringLiteral("127.0.0.1");
    EXPECT_EQ(pictureOf(QStringLiteral("127.0.0.1"), 0),
              QStringLiteral("<img src=\"../../Images/people.gif\" alt=\"Bob &amp; Co\">"));
    EXPECT_EQ(pictureOf(kPeer, 0), QStringLiteral("<img src=\"../../Images/bear.gif\" alt=\"Bob &amp; Co\">"));
    // Limited: measured in pixels, the larger side brought to the limit.
    EXPECT_EQ(pictureOf(QStringLiteral("127.0.0.3"), 1),
              QStringLiteral("<img width=\"32\" height=\"16\" src=\"../../Images/wide.gif\" alt=\"Bob &amp; Co\">"));
    EXPECT_EQ(pictureOf(QStringLiteral("127.0.0.3"), 3),
              QStringLiteral("<img width=\"64\" height=\"32\" src=\"../../Images/wide.gif\" alt=\"Bob &amp; Co\">"));
    // An ".ico" picture without a ".gif" twin is shown from the ".ico" file.
    EXPECT_EQ(pictureOf(QStringLiteral("127.0.0.4"), 5),
              QStringLiteral("<img width=\"16\" height=\"16\" src=\"../../Images/old.ico\" alt=\"Bob &amp; Co\">"));
    // A sender who is no contact shows the unknown picture; a missing file keeps 32 x 32.
    data.remove(QStringLiteral("Images/unknownimage.gif"));
    EXPECT_EQ(pictureOf(QStringLiteral("127.0.0.9"), 1),
              QStringLiteral("<img width=\"32\" height=\"32\" src=\"../../Images/unknownimage.gif\" "
                             "alt=\"Bob &amp; Co\">"));
}

TEST(ConversationViewPictures, LimitPictureSize)
{
    struct Case {
        int x, y, limit, expectedX, expectedY;
    } cases[] = {
        {200, 100, 64, 64, 32},   {30, 40, 64, 30, 40}, {64, 64, 64, 64, 64},
        {100, 400, 32, 8, 32},    {8, 5, 4, 4, 2}, // 2.5 goes to the even 2
        {8, 7, 4, 4, 4},                           // 3.5 goes to the even 4
        {480, 640, 128, 96, 128},
    };
    for (const Case &c : cases) {
        int x = c.x;
        int y = c.y;
        ConversationView::LimitPictureSize(x, y, c.limit);
        EXPECT_EQ(x, c.expectedX) << c.x << 'x' << c.y << " to " << c.limit;
        EXPECT_EQ(y, c.expectedY) << c.x << 'x' << c.y << " to " << c.limit;
    }
    EXPECT_EQ(ConversationView::pictureSizeLimit(0), 0);
    EXPECT_EQ(ConversationView::pictureSizeLimit(1), 32);
    EXPECT_EQ(ConversationView::pictureSizeLimit(5), 128);
    EXPECT_EQ(ConversationView::pictureSizeLimit(6), 0);
}

TEST_F(ConversationViewTest, FileOfferIsAnsweredAndClosedThroughItsButtons)
{
    openReady();
    addFromPeer(QStringLiteral("file:!My file (2).txt~!@~2048"));
    const QString offer = blockMarkup(1);
    EXPECT_TRUE(offer.contains(QStringLiteral("Bob wants to send you: My file (2).txt (2.00 KB)")));
    EXPECT_EQ(view.document().attribute(QStringLiteral("cmdAccept1"), QStringLiteral("onclick")),
              QStringLiteral("document.location='varlo://accept/?My%20file%20%282%29.txt'"));
    EXPECT_EQ(view.document().attribute(QStringLiteral("cmdDecline1"), QStringLiteral("onclick")),
              QStringLiteral("document.location='varlo://decline/?My%20file%20%282%29.txt'"));
    EXPECT_TRUE(host.callsOf(QStringLiteral("offer")).isEmpty()); // not an offer of ours

    // The click arrives decoded; accepting answers every recipient and asks for the file.
    host.recipients = QStringLiteral("127.0.0.2,127.0.0.3");
    view.simulateNavigation(QStringLiteral("varlo://accept/?My file (2).txt"));
    ASSERT_EQ(host.calls.size(), 2);
    EXPECT_EQ(host.calls.at(0),
              QStringLiteral("send cancelfilead:!My file (2).txt~!@~Transferring: My file (2).txt\r\n"
                             "<table cellpadding=\"0\" cellspacing=\"0\" width=\"90%\" height=\"25\" border=\"2\" "
                             "bordercolor=\"#000000\"><tr><td id=pctMyfile2txt name=\"pctMyfile2txt\" "
                             "bgcolor=\"#FF0000\" filename=\"My file (2).txt\" width=\"1%\"></td><td></td></tr>"
                             "</table><br>|Me|10:15:00 AM|1/2/2026|0111"));
    EXPECT_EQ(host.calls.at(1),
              QStringLiteral("multi 127.0.0.2,127.0.0.3|FILES?127.0.0.1~!@~|Sent files\\My file (2).txt|0"));

    // The window shows its own copy of the answer: the offer's buttons go dead.
    view.clearOperations();
    conversation.AddOwnMessage(QStringLiteral("cancelfilead:!My file (2).txt~!@~Transferring: My file (2).txt\r\n")
                                   + SubMessage::FormatNewProgressCode(QStringLiteral("My file (2).txt"))
                                   + QStringLiteral("<br>"),
                               QString(), host.settings.MyName, kTime, kDate, false, true);
    QStringList log = view.operationLog();
    EXPECT_EQ(log.mid(0, 4),
              (QStringList{QStringLiteral("removeAttribute cmdAccept1 onclick"),
                           QStringLiteral("setAttribute cmdAccept1 disabled="),
                           QStringLiteral("removeAttribute cmdDecline1 onclick"),
                           QStringLiteral("setAttribute cmdDecline1 disabled=")}));
    for (const char *id : {"cmdAccept1", "cmdDecline1"}) {
        EXPECT_TRUE(view.document().attribute(QLatin1String(id), QStringLiteral("onclick")).isNull()) << id;
        EXPECT_FALSE(view.document().attribute(QLatin1String(id), QStringLiteral("disabled")).isNull()) << id;
    }
    EXPECT_TRUE(blockMarkup(2).contains(QStringLiteral("Transferring: My file (2).txt")));
    EXPECT_TRUE(view.document().hasElement(QStringLiteral("pctMyfile2txt")));

    // Progress fills the bar; the end frees its id for a later transfer of that name.
    view.clearOperations();
    conversation.UpdateFileTransferPercentage(QStringLiteral("My file (2).txt"), 40);
    EXPECT_EQ(view.document().attribute(QStringLiteral("pctMyfile2txt"), QStringLiteral("width")),
              QStringLiteral("40%"));
    conversation.UpdateFileTransferPercentage(QStringLiteral("My file (2).txt"), 100);
    EXPECT_EQ(view.operationLog(),
              (QStringList{QStringLiteral("setAttribute pctMyfile2txt width=40%"),
                           QStringLiteral("setAttribute pctMyfile2txt width=100%"),
                           QStringLiteral("setAttribute pctMyfile2txt width=100%"),
                           QStringLiteral("removeAttribute pctMyfile2txt filename"),
                           QStringLiteral("setAttribute pctMyfile2txt id=")}));
    EXPECT_FALSE(view.document().hasElement(QStringLiteral("pctMyfile2txt")));
    EXPECT_TRUE(blockMarkup(2).contains(QStringLiteral("width=\"100%\"")));

    addFromPeer(QStringLiteral("file:!My file (2).txt~!@~10"));
    addFromPeer(QStringLiteral("cancelfilead:!My file (2).txt~!@~Transferring: My file (2).txt"));
    conversation.UpdateFileTransferPercentage(QStringLiteral("My file (2).txt"), 7);
    EXPECT_TRUE(blockMarkup(4).contains(QStringLiteral("width=\"7%\"")));
    EXPECT_TRUE(blockMarkup(2).contains(QStringLiteral("width=\"100%\"")));
}

TEST_F(ConversationViewTest, OwnOfferIsRegisteredAndCancelledWithItsButton)
{
    openReady();
    addOwn(QStringLiteral("file:!report.pdf~!@~10"), true);
    EXPECT_EQ(host.callsOf(QStringLiteral("offer")), QStringList{QStringLiteral("offer report.pdf")});
    EXPECT_TRUE(blockMarkup(1).contains(QStringLiteral("Waiting for acceptance to send: report.pdf (10 B)")));
    EXPECT_EQ(view.document().attribute(QStringLiteral("cmdCancel1"), QStringLiteral("onclick")),
              QStringLiteral("document.location='varlo://cancel/?report.pdf'"));

    // A peer that claims the own name cannot make the view offer a file.
    conversation.AddMessage(QStringLiteral("file:!secret.doc~!@~10"), kPeer, host.settings.MyName, kTime, kDate);
    EXPECT_EQ(host.callsOf(QStringLiteral("offer")).size(), 1);

    view.simulateNavigation(QStringLiteral("varlo://cancel/?report.pdf"));
    EXPECT_EQ(host.callsOf(QStringLiteral("withdraw")), QStringList{QStringLiteral("withdraw report.pdf")});
    EXPECT_EQ(host.callsOf(QStringLiteral("send")),
              QStringList{QStringLiteral("send cancelfilead:!report.pdf~!@~Cancelled sending of: report.pdf<br><br>"
                                         "|Me|10:15:00 AM|1/2/2026|1110")});

    // A peer's notice closes the offer too; its text is cleaned.
    addFromPeer(QStringLiteral("cancelfilead:!report.pdf~!@~Declined receiving of: report.pdf"
                               "<script>alert(1)</script><img src=x onerror=alert(2)><br><br>"));
    EXPECT_FALSE(view.document().attribute(QStringLiteral("cmdCancel1"), QStringLiteral("disabled")).isNull());
    EXPECT_TRUE(view.document().attribute(QStringLiteral("cmdCancel1"), QStringLiteral("onclick")).isNull());
    const QString notice = blockMarkup(3);
    EXPECT_TRUE(notice.contains(QStringLiteral("Declined receiving of: report.pdf")));
    EXPECT_FALSE(notice.contains(QStringLiteral("<script")));
    EXPECT_FALSE(notice.contains(QRegularExpression(QStringLiteral("<[^>]*onerror"))));
}

TEST_F(ConversationViewTest, AMessageFromTheOwnAddressIsNotTakenForTheOwnText)
{
    // Anyone on the network can send a datagram with the own address as its source.
    openReady();
    host.settings.LastKnownLocalIP = host.LocalIP();
    conversation.AddMessage(QStringLiteral("file:!secret.doc~!@~10"), host.LocalIP(), host.settings.MyName, kTime,
                            kDate);
    EXPECT_TRUE(host.callsOf(QStringLiteral("offer")).isEmpty()) << "no file is offered";
    conversation.AddMessage(QStringLiteral("cancelfilead:!x.txt~!@~Gone<script>alert(1)</script>"
                                           "<img src=x onerror=alert(2)><br>"),
                            host.LocalIP(), host.settings.MyName, kTime, kDate);
    const QString notice = blockMarkup(2);
    EXPECT_TRUE(notice.contains(QStringLiteral("Gone")));
    EXPECT_FALSE(notice.contains(QStringLiteral("<script")));
    EXPECT_FALSE(notice.contains(QRegularExpression(QStringLiteral("<[^>]*onerror"))));
}

TEST_F(ConversationViewTest, PeerTransferNoticeIsBuiltAgainSoItsNameStaysText)
{
    openReady();
    addFromPeer(QStringLiteral("cancelfilead:!a.txt~!@~Transferring: <b onclick=x()>a.txt</b>\r\n<table><tr>"
                               "<td id=msg1 onclick=\"evil()\"></td></tr></table>"));
    EXPECT_EQ(
        operationsOf(Operation::InsertAdjacentHtml).last().value,
        ConversationView::WrapInMessageDiv(
            QStringLiteral(
                "<div align=\"center\" style=\"color: #000000; font-size: x-small; font-weight: "
                "bold; font-family: Tahoma, Arial, Helvetica, sans-serif; background-color: #F4F4F4; border: 1px solid "
                "#D6D6D6;\"><br>Transferring: a.txt\r\n")
                + SubMessage::FormatNewProgressCode(QStringLiteral("a.txt")) + QStringLiteral("<br></div><br>"),
            1));
}

// A peer's notice that it accepted a file and fetches it tells the window, in both view
// modes, so that the fetching is followed; the window's own notices, and the other
// closings of an offer, do not.
TEST_F(ConversationViewTest, APeersTransferNoticeTellsTheWindowItsOfferWasAccepted)
{
    for (const char *design : {"Default", ":Standard Text:"}) {
        RecordingConversationHost host;
        RecordingHtmlView view;
        ConversationView conversation{view, host};
        conversation.open(QLatin1String(design));
        view.simulateReady();
        conversation.AddMessage(QStringLiteral("cancelfilead:!a b.txt~!@~Transferring: a b.txt\r\n<table></table>"),
                                kPeer, QStringLiteral("Bob"), kTime, kDate);
        conversation.AddMessage(QStringLiteral("cancelfilead:!c.txt~!@~Declined receiving of: c.txt<br><br>"), kPeer,
                                QStringLiteral("Bob"), kTime, kDate);
        conversation.AddMessage(QStringLiteral("cancelfilead:!d.txt~!@~Successfully sent file: d.txt<br><br>"), kPeer,
                                QStringLiteral("Bob"), kTime, kDate);
        conversation.AddOwnMessage(QStringLiteral("cancelfilead:!e.txt~!@~Transferring: e.txt\r\n<table></table>"),
                                   QString(), host.settings.MyName, kTime, kDate, false, true);
        EXPECT_EQ(host.callsOf(QStringLiteral("accepted")), QStringList{QStringLiteral("accepted 127.0.0.2 a b.txt")})
            << design;
    }
}

// A transfer that ended before its end leaves its bar where it stopped, grey, and frees
// the bar's id, so that a later transfer of a file of the same name fills its own bar.
TEST_F(ConversationViewTest, AStoppedBarStaysWhereItStoppedAndTakesNoMoreProgress)
{
    openReady();
    addFromPeer(QStringLiteral("cancelfilead:!My file (2).txt~!@~Transferring: My file (2).txt"));
    conversation.UpdateFileTransferPercentage(QStringLiteral("My file (2).txt"), 40);
    view.clearOperations();
    conversation.StopFileTransferProgress(QStringLiteral("My file (2).txt"));
    EXPECT_EQ(view.operationLog(),
              (QStringList{QStringLiteral("setAttribute pctMyfile2txt bgcolor=#C0C0C0"),
                           QStringLiteral("removeAttribute pctMyfile2txt filename"),
                           QStringLiteral("setAttribute pctMyfile2txt id=")}));
    EXPECT_FALSE(view.document().hasElement(QStringLiteral("pctMyfile2txt")));

    addFromPeer(QStringLiteral("cancelfilead:!My file (2).txt~!@~Transferring: My file (2).txt"));
    conversation.UpdateFileTransferPercentage(QStringLiteral("My file (2).txt"), 7);
    EXPECT_TRUE(blockMarkup(1).contains(QStringLiteral("width=\"40%\"")));
    EXPECT_TRUE(blockMarkup(1).contains(QStringLiteral("bgcolor=\"#C0C0C0\"")));
    EXPECT_TRUE(blockMarkup(2).contains(QStringLiteral("width=\"7%\"")));
    EXPECT_TRUE(blockMarkup(2).contains(QStringLiteral("bgcolor=\"#FF0000\"")));
}

TEST_F(ConversationViewTest, CommandsFromThePage)
{
    openReady();
    struct Case {
        const char *address;
        const char *call; // "" for none
    } cases[] = {
        {"varlo://yes/?Shall we meet for lunch at noon today?",
         "send Response to: Shall we meet for ...\r\nYes|Me|10:15:00 AM|1/2/2026|1110"},
        {"VARLO://No/?Short one", "send Response to: Short one\r\nNo|Me|10:15:00 AM|1/2/2026|1110"},
        {"varlo://emote/?:-)", "emote :-)"},
        {"varlo://decline/?dir\\x.txt",
         "send cancelfilead:!dir\\x.txt~!@~Declined receiving of: x.txt<br><br>|Me|10:15:00 AM|1/2/2026|1110"},
        {"varlo://getfile?x.txt", ""},
        {"varlo://delete/?x", ""},
        {"varlo:yes/?x", ""},
        {"https://example.com/a?b=c%26d", "open https://example.com/a?b=c%26d"},
        {"ftp://127.0.0.5/pub", "open ftp://127.0.0.5/pub"},
        {"file:///home/me/Received%20files/x.txt", "confirm file:///home/me/Received%20files/x.txt"},
        {"http:///", ""},
        {"mailto:someone@example.com", ""},
        {"javascript:alert(1)", ""},
        {"smb://server/share", ""},
    };
    for (const Case &c : cases) {
        host.calls.clear();
        view.simulateNavigation(QString::fromUtf8(c.address));
        const QStringList expected = *c.call ? QStringList{QString::fromUtf8(c.call)} : QStringList();
        EXPECT_EQ(host.calls, expected) << c.address;
    }

    // Links meant for a new window are opened the same way.
    host.calls.clear();
    view.simulateNewWindow(QStringLiteral("http://www.example.com/"));
    view.simulateNewWindow(QStringLiteral("varlo://accept/?x"));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("open http://www.example.com/")});
}

TEST_F(ConversationViewTest, AcceptingAsksOnlyForAPlainFileName)
{
    openReady();
    for (const char *argument : {"..", ".", "a:b", "x/y", ""}) {
        host.calls.clear();
        view.simulateNavigation(QStringLiteral("varlo://accept/?") + QLatin1String(argument));
        EXPECT_EQ(host.callsOf(QStringLiteral("send")).size(), 1) << argument;
        EXPECT_TRUE(host.callsOf(QStringLiteral("multi")).isEmpty()) << argument;
    }
    // The name after the last "\" is asked for.
    host.calls.clear();
    view.simulateNavigation(QStringLiteral("varlo://accept/?C:\\temp\\x.txt"));
    EXPECT_EQ(host.callsOf(QStringLiteral("multi")),
              QStringList{QStringLiteral("multi 127.0.0.2|FILES?127.0.0.1~!@~|Sent files\\x.txt|0")});
}

TEST_F(ConversationViewTest, QuestionButtonsCarryTheQuestion)
{
    openReady();
    addFromPeer(QStringLiteral("query:!Lunch at 12?"));
    const QString text = messageText(1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Lunch at 12?<br><p align=\"center\"><input type=\"submit\" "
                                               "name=\"cmdYes\" value=\"Yes\" onclick=\"document.location="
                                               "'varlo://yes/?Lunch%20at%2012%3F'\">")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("onclick=\"document.location='varlo://no/?Lunch%20at%2012%3F'\"")));
}

TEST_F(ConversationViewTest, MissingPicturesAreAskedForAndShownWhenTheyArrive)
{
    host.recipients = QStringLiteral("127.0.0.2,127.0.0.3");
    openReady();
    addFromPeer(QStringLiteral("look {newpic} :-)"));
    EXPECT_EQ(messageText(1), QStringLiteral("look {newpic} <img src=\"../../Emotes/regular_smile.gif\">"));
    EXPECT_EQ(host.callsOf(QStringLiteral("fetch")), QStringList{QStringLiteral("fetch newpic")});
    conversation.AddMessage(QStringLiteral("Bob has left the Conversation"), kPeer, QStringLiteral("Bob"), kTime, kDate,
                            true, true);

    // The picture arrives: the text blocks are rendered again, system lines left alone.
    data.write(QStringLiteral("Emotes/newpic.gif"), pictureBytes(19, 19));
    view.clearOperations();
    host.calls.clear();
    conversation.RefreshTextWithMissingEmotes();
    EXPECT_EQ(view.operationLog(),
              (QStringList{QStringLiteral("isScrolledToBottom"),
                           QStringLiteral("setInnerHtml imsgid1 look <img src=\"../../Emotes/newpic.gif\"> "
                                          "<img src=\"../../Emotes/regular_smile.gif\">")}));
    EXPECT_TRUE(host.calls.isEmpty());
    view.deliverAnswers();
    EXPECT_EQ(view.operationLog().last(), QStringLiteral("scrollToBottom"));

    // A reader who scrolled up stays where he is.
    view.setScrolledToBottom(false);
    view.clearOperations();
    conversation.RefreshTextWithMissingEmotes();
    view.deliverAnswers();
    EXPECT_FALSE(view.operationLog().contains(QStringLiteral("scrollToBottom")));
}

// The emoticons and contact pictures a view draws are used by it: each drawing says so,
// and the view holds them as shown while it is open, so that the rooms of fetched files
// do not drop them under it. A picture it lacks is not among them.
TEST_F(ConversationViewTest, WhatItDrawsIsShownWhileItIsOpen)
{
    host.contactIcons.insert(kPeer, QStringLiteral("portrait.gif"));
    data.write(QStringLiteral("Images/portrait.gif"), pictureBytes(32, 32));
    data.write(QStringLiteral("Emotes/party.gif"), pictureBytes(19, 19));
    openReady();
    addFromPeer(QStringLiteral("{party} :-) {missing} {PARTY}"));
    EXPECT_EQ(host.shownEmoticons, (QStringList{QStringLiteral("regular_smile.gif"), QStringLiteral("party.gif")}));
    EXPECT_EQ(host.shownPictures, QStringList{QStringLiteral("portrait.gif")});
    addFromPeer(QStringLiteral("again {party}"));
    EXPECT_EQ(host.shownEmoticons.count(QStringLiteral("party.gif")), 2) << "each drawing is a use";
    EXPECT_EQ(conversation.shownEmoticons(),
              (QSet<QString>{QStringLiteral("regular_smile.gif"), QStringLiteral("party.gif")}));
    EXPECT_EQ(conversation.shownPictures(), QSet<QString>{QStringLiteral("portrait.gif")});
}

// A message asks for a bounded number of the pictures it lacks, however many codes it
// holds: the first ones it names, each once a rendering, again at each rendering while
// it is missing (the network side decides whether that sends anything). Every message
// has a bound of its own.
TEST_F(ConversationViewTest, AMessageAsksForABoundedNumberOfPictures)
{
    const int bound = ConversationView::kMaxPicturesAskedPerMessage;
    openReady();
    QString text;
    QStringList expected;
    for (int i = 0; i < 3 * bound; ++i) {
        const QString name = QStringLiteral("z%1").arg(i, 3, 10, QLatin1Char('0'));
        text += u'{' + name + QStringLiteral("} {") + name.toUpper() + QStringLiteral("} ");
        if (i < bound)
            expected << QStringLiteral("fetch ") + name;
    }
    addFromPeer(text);
    EXPECT_EQ(host.callsOf(QStringLiteral("fetch")), expected);

    // One arrives: the others of the first ones are asked for again, no later one.
    data.write(QStringLiteral("Emotes/z000.gif"), pictureBytes(19, 19));
    host.calls.clear();
    conversation.RefreshTextWithMissingEmotes();
    EXPECT_EQ(host.callsOf(QStringLiteral("fetch")), expected.mid(1));

    addFromPeer(QStringLiteral("{z999} {z000}"));
    EXPECT_EQ(host.callsOf(QStringLiteral("fetch")).mid(bound - 1), QStringList{QStringLiteral("fetch z999")});
}

// A sender that floods an open window costs a bounded page and bounded records: the
// newest messages stay, older blocks leave the page with whatever they held (buttons,
// bars, codes waiting for pictures), and the numbering goes on.
TEST_F(ConversationViewTest, OnlyTheNewestMessagesStayOnThePage)
{
    const qsizetype limit = ConversationView::kMaxShownMessages;
    const int extra = 5;
    openReady();
    addFromPeer(QStringLiteral("file:!early.txt~!@~10"));
    for (int n = 2; n <= limit + extra; ++n) {
        if (n % 7 == 0)
            conversation.AddMessage(QStringLiteral("Bob is back online"), kPeer, QStringLiteral("Bob"), kTime, kDate,
                                    true, true);
        else
            addFromPeer(QStringLiteral("message %1 {gone%1}").arg(n));
    }
    EXPECT_EQ(conversation.blockCount(), limit + extra);
    EXPECT_EQ(conversation.shownCount(), limit);
    const QString region = view.document().innerHtml(QStringLiteral("messageregion"));
    EXPECT_EQ(region.count(QStringLiteral("<div id=\"msg")), limit + 1) << "the empty first block and the newest";
    for (int n = 1; n <= extra; ++n)
        EXPECT_FALSE(view.document().hasElement(QStringLiteral("msg%1").arg(n))) << n;
    for (int n = extra + 1; n <= limit + extra; ++n)
        ASSERT_TRUE(view.document().hasElement(QStringLiteral("msg%1").arg(n))) << n;

    // Each new block goes after the newest, and the oldest leaves.
    view.clearOperations();
    addFromPeer(QStringLiteral("next"));
    EXPECT_EQ(view.operationLog().filter(QStringLiteral("removeElement")),
              QStringList{QStringLiteral("removeElement msg%1").arg(extra + 1)});
    const Operation insert = operationsOf(Operation::InsertAdjacentHtml).last();
    EXPECT_EQ(insert.id, QStringLiteral("msg%1").arg(limit + extra));
    EXPECT_TRUE(insert.value.startsWith(QStringLiteral("\r\n<DIV id=msg%1 ").arg(limit + extra + 1)));
    EXPECT_EQ(messageText(int(limit) + extra + 1), QStringLiteral("next"));
    EXPECT_EQ(conversation.shownCount(), limit);

    // The offer left with its block: its closing still shows, and touches nothing else.
    view.clearOperations();
    addFromPeer(QStringLiteral("cancelfilead:!early.txt~!@~Declined receiving of: early.txt<br><br>"));
    EXPECT_TRUE(view.operationLog().filter(QStringLiteral("cmdAccept1")).isEmpty())
        << view.operationLog().join(u'\n').toStdString();
    EXPECT_TRUE(view.operationLog().filter(QStringLiteral("cmdDecline1")).isEmpty());
    EXPECT_TRUE(blockMarkup(int(limit) + extra + 2).contains(QStringLiteral("Declined receiving of: early.txt")));

    // A picture of a block that left redraws nothing; one of a block still shown
    // redraws that block.
    const int shownFirst = extra + 3;
    ASSERT_NE(shownFirst % 7, 0);
    data.write(QStringLiteral("Emotes/gone2.gif"), pictureBytes(19, 19));
    data.write(QStringLiteral("Emotes/gone%1.gif").arg(shownFirst), pictureBytes(19, 19));
    view.clearOperations();
    conversation.RefreshTextWithMissingEmotes();
    EXPECT_EQ(
        view.operationLog().filter(QStringLiteral("setInnerHtml")),
        QStringList{
            QStringLiteral("setInnerHtml imsgid%1 message %1 <img src=\"../../Emotes/gone%1.gif\">").arg(shownFirst)});
}

// Long messages leave sooner: the page holds a bounded amount of text, and the newest
// message always stays, however long.
TEST_F(ConversationViewTest, LongMessagesLeaveThePageSooner)
{
    openReady();
    for (int n = 0; n < 10; ++n)
        addFromPeer(QStringLiteral("short"));
    const qsizetype length = ConversationView::kMaxShownCharacters / 3;
    for (int n = 0; n < 3; ++n)
        addFromPeer(QString(length, u'x'));
    EXPECT_EQ(conversation.shownCount(), 2);
    EXPECT_FALSE(view.document().hasElement(QStringLiteral("msg11")));
    EXPECT_TRUE(view.document().hasElement(QStringLiteral("msg12")));
    addFromPeer(QString(ConversationView::kMaxShownCharacters, u'y'));
    EXPECT_EQ(conversation.shownCount(), 1);
    EXPECT_TRUE(view.document().hasElement(QStringLiteral("msg14")));
    addFromPeer(QStringLiteral("short again"));
    EXPECT_EQ(conversation.shownCount(), 1);
    EXPECT_EQ(messageText(15), QStringLiteral("short again"));
}

// While the page is behind (a flood), the blocks wait and reach it together once it has
// caught up, in order after the last block it has; those that left the window meanwhile
// never reach it, nor does their removal. Whatever else the window does to a block
// that waits comes after the block.
TEST_F(ConversationViewTest, WhileThePageIsBehindOnlyTheNewestBlocksReachIt)
{
    openReady();
    addFromPeer(QStringLiteral("before the flood"));
    view.setBehind(true);
    const int limit = int(ConversationView::kMaxShownMessages);
    const int count = limit + 20;
    for (int n = 2; n <= count; ++n)
        addFromPeer(QStringLiteral("message %1").arg(n));
    EXPECT_EQ(view.operationLog().filter(QStringLiteral("insertAdjacentHtml")).size(), 1);
    EXPECT_EQ(conversation.shownCount(), limit);

    view.setBehind(false);
    const QStringList inserts = view.operationLog().filter(QStringLiteral("insertAdjacentHtml"));
    ASSERT_EQ(inserts.size(), 2);
    EXPECT_TRUE(inserts.last().startsWith(QStringLiteral("insertAdjacentHtml msg0 afterEnd follow")))
        << qPrintable(inserts.last().left(60));
    EXPECT_EQ(view.operationLog().filter(QStringLiteral("removeElement")),
              QStringList{QStringLiteral("removeElement msg1")});
    QStringList blocks{QStringLiteral("msg0")};
    for (int n = count - limit + 1; n <= count; ++n)
        blocks << QStringLiteral("msg%1").arg(n);
    QStringList ids;
    const QRegularExpression blockIds(QStringLiteral("id=\"(msg\\d+)\""));
    for (const QRegularExpressionMatch &match :
         blockIds.globalMatch(view.document().innerHtml(QStringLiteral("messageregion"))))
        ids << match.captured(1);
    EXPECT_EQ(ids, blocks);
    EXPECT_EQ(messageText(count), QStringLiteral("message %1").arg(count));

    // Closing an offer whose block waits: the block first, then its buttons disabled.
    view.setBehind(true);
    view.clearOperations();
    addFromPeer(QStringLiteral("file:!a.txt~!@~10"));
    conversation.AddMessage(QStringLiteral("cancelfilead:!a.txt~!@~Declined receiving of: a.txt<br><br>"), QString(),
                            host.settings.MyName, kTime, kDate, true);
    const QStringList log = view.operationLog();
    const QStringList disabling = log.filter(QStringLiteral("setAttribute cmdAccept"));
    ASSERT_EQ(disabling.size(), 1) << qPrintable(log.join(u'\n'));
    const qsizetype insert = log.indexOf(log.filter(QStringLiteral("insertAdjacentHtml")).value(0));
    EXPECT_TRUE(log.value(insert).startsWith(QStringLiteral("insertAdjacentHtml msg%1 afterEnd follow").arg(count)));
    EXPECT_LT(insert, log.indexOf(disabling.first()));
    const QString button = disabling.first().section(u' ', 1, 1);
    EXPECT_FALSE(view.document().attribute(button, QStringLiteral("disabled")).isNull()) << qPrintable(button);
    view.setBehind(false);
    EXPECT_TRUE(view.document().hasElement(QStringLiteral("msg%1").arg(count + 2)));
}

// In plain mode the history box keeps the newest messages by the same rule, each with
// all its lines.
TEST_F(ConversationViewTest, PlainModeKeepsTheNewestMessagesToo)
{
    conversation.open(DesignFolder::kStandardText);
    addFromPeer(QStringLiteral("one\r\ntwo\r\nthree"));
    for (qsizetype n = 1; n < ConversationView::kMaxShownMessages; ++n)
        addFromPeer(QStringLiteral("line"));
    EXPECT_TRUE(host.callsOf(QStringLiteral("trim")).isEmpty());
    addFromPeer(QStringLiteral("newest"));
    addFromPeer(QStringLiteral("newer still"));
    EXPECT_EQ(host.callsOf(QStringLiteral("trim")), (QStringList{QStringLiteral("trim 3"), QStringLiteral("trim 1")}));
    EXPECT_EQ(conversation.shownCount(), ConversationView::kMaxShownMessages);
}

// A picture that arrives redraws the blocks whose text lacked it, and no other;
// codes other blocks still lack are not asked for again on its account.
TEST_F(ConversationViewTest, AnArrivingPictureRedrawsOnlyTheBlocksThatShowIt)
{
    openReady();
    addFromPeer(QStringLiteral("first {pica}"));
    addFromPeer(QStringLiteral("second {picb} {pica}"));
    addFromPeer(QStringLiteral("third {picb}"));
    addFromPeer(QStringLiteral("fourth, no codes"));
    addOwn(QStringLiteral("own {PicA}"));

    data.write(QStringLiteral("Emotes/pica.gif"), pictureBytes(19, 19));
    view.clearOperations();
    host.calls.clear();
    conversation.RefreshTextWithMissingEmotes();
    EXPECT_EQ(view.operationLog().filter(QStringLiteral("setInnerHtml")),
              (QStringList{QStringLiteral("setInnerHtml imsgid1 first <img src=\"../../Emotes/pica.gif\">"),
                           QStringLiteral("setInnerHtml imsgid2 second {picb} <img src=\"../../Emotes/pica.gif\">"),
                           QStringLiteral("setInnerHtml imsgid5 own <img src=\"../../Emotes/pica.gif\">")}));
    // The redrawn second block asks again for what it still lacks; the third does not.
    EXPECT_EQ(host.callsOf(QStringLiteral("fetch")), QStringList{QStringLiteral("fetch picb")});

    // Nothing new arrived: nothing is redrawn.
    view.clearOperations();
    conversation.RefreshTextWithMissingEmotes();
    EXPECT_TRUE(view.operationLog().isEmpty()) << view.operationLog().join(u'\n').toStdString();

    data.write(QStringLiteral("Emotes/picb.gif"), pictureBytes(19, 19));
    conversation.RefreshTextWithMissingEmotes();
    EXPECT_EQ(view.operationLog().filter(QStringLiteral("setInnerHtml")).size(), 2);
    EXPECT_TRUE(messageText(3).contains(QStringLiteral("picb.gif")));
}

TEST_F(ConversationViewTest, MissingTemplateOrEmoticonListShowsAnEscapedLine)
{
    openReady();
    data.remove(QStringLiteral("MessageWindow/Default/message_left.html"));
    addFromPeer(QStringLiteral("<b>hi</b>\r\nthere"));
    EXPECT_EQ(blockMarkup(1),
              QStringLiteral("\r\n<div>Bob &lt;10:15:00 AM&gt;: &lt;b&gt;hi&lt;/b&gt;<br>there</div>\r\n"));

    addOwn(QStringLiteral("own still uses its template"));
    EXPECT_EQ(messageText(2), QStringLiteral("own still uses its template"));

    data.remove(QStringLiteral("Emotes/emotes.ini"));
    addOwn(QStringLiteral("no list :-)"));
    EXPECT_EQ(blockMarkup(3), QStringLiteral("\r\n<div>Me &lt;10:15:00 AM&gt;: no list :-)</div>\r\n"));
}

TEST_F(ConversationViewTest, DesignWithoutHeaderStillShowsItsMessages)
{
    data.remove(QStringLiteral("MessageWindow/Cartoon/header.html"));
    openReady(QStringLiteral("Cartoon"));
    addFromPeer(QStringLiteral("still here"));
    EXPECT_TRUE(view.document().hasElement(QStringLiteral("messageregion")));
    EXPECT_EQ(messageText(1), QStringLiteral("still here"));
}

TEST_F(ConversationViewTest, PlainModeForStandardTextAndForAnEmptyDesignFolder)
{
    ASSERT_TRUE(QDir().mkpath(data.path(QStringLiteral("MessageWindow/Empty"))));
    EXPECT_EQ(DesignFolder::effectiveDesign(QStringLiteral("Empty")), DesignFolder::kStandardText);
    EXPECT_EQ(DesignFolder::effectiveDesign(QStringLiteral("Missing")), DesignFolder::kStandardText);
    EXPECT_EQ(DesignFolder::effectiveDesign(QStringLiteral("Old Style")), QStringLiteral("Old Style"));
    EXPECT_EQ(DesignFolder::effectiveDesign(QStringLiteral("old style")), QStringLiteral("old style"));

    addFromPeer(QStringLiteral("waited"));
    conversation.open(QStringLiteral("Empty"));
    EXPECT_TRUE(conversation.isPlainMode());
    EXPECT_EQ(conversation.CurrentDesign(), DesignFolder::kStandardText);
    conversation.AddMessage(QStringLiteral("Bob is back online"), kPeer, QStringLiteral("Bob"), kTime, kDate, true,
                            true);
    addFromPeer(QStringLiteral("<b>as typed</b>"));
    addFromPeer(QStringLiteral("file:!a<b>.txt~!@~5"));
    EXPECT_EQ(host.callsOf(QStringLiteral("plain")),
              (QStringList{QStringLiteral("plain Bob <10:15:00 AM>: waited"),
                           QStringLiteral("plain --[ Bob is back online ]--"),
                           QStringLiteral("plain Bob <10:15:00 AM>: <b>as typed</b>"),
                           QStringLiteral("plain --[ file:!a<b>.txt~!@~Bob wants to send you: a<b>.txt (5 B) ]--")}));
    EXPECT_TRUE(view.operations().isEmpty());

    // Document operations do nothing without a document.
    conversation.UpdateFileTransferPercentage(QStringLiteral("x"), 50);
    conversation.RefreshTextWithMissingEmotes();
    conversation.UpdateMessageFontData();
    EXPECT_TRUE(view.operations().isEmpty());
}

TEST_F(ConversationViewTest, MessageFontGoesToThePage)
{
    openReady();
    host.settings.MessageFont = QStringLiteral("Verdana");
    host.settings.MessageSize = 12;
    host.settings.MessageColor = 0x00332211; // blue, green, red
    conversation.UpdateMessageFontData();
    EXPECT_EQ(view.operationLog(), QStringList{QStringLiteral("setDocumentFont Verdana 12pt #112233")});
}
