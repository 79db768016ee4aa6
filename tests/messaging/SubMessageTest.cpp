/*
 * Checks the sub-message text transformations. PreProcessMessageForSubMessages rewrites wire texts
 * (file offers, questions and offer closing notices) into display lines.
 * PostProcessMessageForSubMessages gives them buttons, and readableText reduces them to plain
 * lines. The button addresses built there are fed back through HtmlCommand::parse to prove that a
 * click returns the exact text, so both sides must change together. Further tests cover the
 * progress-bar markup, the notices built when an offer ends, and isTypedByUser, which must tell
 * program-made texts from typed ones.
 */
#include "ConversationTestSupport.h"
#include "HtmlCommand.h"
#include "HtmlSanitizer.h"
#include "SubMessage.h"

#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace SubMessage;

TEST(SubMessage, PreProcessingGivesOffersTheirDisplayForm)
{
    // Each row gives the wire text, the sender's name, whether this is the window's own sent copy
    // and whether the result goes into HTML, then the rewritten text and the expected action flag.
    // Sizes use binary units: 2048 bytes is 2048 / 1024 = 2.00 KB, and a size that does not parse
    // counts as 0 B. The wire part before the separator is kept as it is, directory included. The
    // shown name drops the directory and is escaped only when forHtml is set.
    struct Case {
        const char *text;
        const char *fromName;
        bool own; // the window's own copy of what it sent
        bool forHtml;
        // Right-to-left names are wrapped in U+2068 and U+2069. A file name holding an unclosed
        // U+202E also gets U+202C before its closing isolate, so the override does not reach the
        // words after it.
        const char *expected;
        // True for file offers and closing notices; false for questions and for text that does not
        // start with a known prefix.
        bool action;
    } cases[] = {
        {"file:!report.pdf~!@~2048", "Bob", false, true,
         "file:!report.pdf~!@~Bob wants to send you: report.pdf (2.00 KB)", true},
        {"file:!report.pdf~!@~10", "Me", true, true,
         "filecancel:!report.pdf~!@~Waiting for acceptance to send: report.pdf (10 B)", true},
        // A contact who carries the user's own name offers a file like any other.
        {"file:!report.pdf~!@~10", "Me", false, true, "file:!report.pdf~!@~Me wants to send you: report.pdf (10 B)",
         true},
        {"file:!dir\\a&b.txt~!@~1", "<i>Bob</i>", false, true,
         "file:!dir\\a&b.txt~!@~&lt;i&gt;Bob&lt;/i&gt; wants to send you: a&amp;b.txt (1 B)", true},
        {"file:!a&b.txt~!@~1", "Bob", false, false, "file:!a&b.txt~!@~Bob wants to send you: a&b.txt (1 B)", true},
        {"file:!x~!@~not a number", "Bob", false, true, "file:!x~!@~Bob wants to send you: x (0 B)", true},
        // Names in right-to-left letters or with direction controls are isolated from
        // the words around them.
        {"file:!\u05D0\u202E.txt~!@~1", "\u05D1\u05D5\u05D1", false, true,
         "file:!\u05D0\u202E.txt~!@~\u2068\u05D1\u05D5\u05D1\u2069 wants to send you: "
         "\u2068\u05D0\u202E.txt\u202C\u2069 (1 B)",
         true},
        {"file:!\u05D0.txt~!@~1", "Me", true, false,
         "filecancel:!\u05D0.txt~!@~Waiting for acceptance to send: \u2068\u05D0.txt\u2069 (1 B)", true},
        {"cancelfilead:!x~!@~Declined receiving of: x<br><br>", "Bob", false, true,
         "cancelfilead:!x~!@~Declined receiving of: x<br><br>", true},
        {"query:!Lunch?", "Bob", false, true, "query:!Lunch?", false},
        {"hello file:!x", "Bob", false, true, "hello file:!x", false},
    };
    for (const Case &c : cases) {
        QString text = QString::fromUtf8(c.text);
        bool action = false;
        // action is reset to false before every call, so rows expecting false show the call did
        // not set it; text such as "hello file:!x" passes through unchanged because the prefix is
        // not at the very start.
        PreProcessMessageForSubMessages(text, QString::fromUtf8(c.fromName), c.own, action, c.forHtml);
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(action, c.action) << c.text;
    }
}

// Places that show plain text show a sub-message as the line its window shows, never
// the wire text or markup.
TEST(SubMessage, ReadableTextOfSubMessages)
{
    // Offers read as their display line with the raw, unescaped name: 5000000 / 1048576 ≈ 4.77 MB.
    // Questions lose only their prefix and keep any markup as literal text. Closing notices keep
    // only the notice, with tags, scripts, comments and the progress table dropped, entities
    // decoded and the trailing line break trimmed.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"file:!big.bin~!@~5000000", "Bob wants to send you: big.bin (4.77 MB)"},
        {"file:!dir\\a<b>&c.txt~!@~1", "Bob wants to send you: a<b>&c.txt (1 B)"},
        {"file:!x~!@~not a number", "Bob wants to send you: x (0 B)"},
        {"query:!Lunch at <b>one</b>?", "Lunch at <b>one</b>?"},
        {"cancelfilead:!big.bin~!@~Transferring: big.bin\r\n<table border=\"2\"><tr><td id=pctbigbin width=\"1%\">"
         "</td><td></td></tr></table><br>",
         "Transferring: big.bin"},
        {"cancelfilead:!a&b.txt~!@~Declined receiving of: a&amp;b.txt<br><br>", "Declined receiving of: a&b.txt"},
        {"cancelfilead:!x~!@~Gone<script>alert(1)</script> <!-- note -->now", "Gone now"},
        {"hello file:!x", "hello file:!x"},
        {"Plain <b>text</b>", "Plain <b>text</b>"},
    };
    // Bob is passed as the sender and fills the name in each offer line.
    for (const auto &c : cases)
        EXPECT_EQ(readableText(QString::fromUtf8(c.text), QStringLiteral("Bob")), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(SubMessage, ButtonsOfQuestionsAndOffers)
{
    // A question gets Yes and No buttons whose addresses carry the question percent-encoded, so ?
    // becomes %3F; questions return empty OfferButtons.
    QString question = QStringLiteral("query:!Lunch?");
    EXPECT_TRUE(PostProcessMessageForSubMessages(question, QStringLiteral("1")).isEmpty());
    EXPECT_EQ(question,
              QStringLiteral("Lunch?<BR><p align=\"center\"><input type=\"submit\" name=\"cmdYes\" value=\"Yes\" "
                             "onclick=\"document.location='varlo://yes/?Lunch%3F'\">&nbsp;<input type=\"submit\" "
                             "name=\"cmdNo\" value=\"No\" onclick=\"document.location='varlo://no/?Lunch%3F'\">"
                             "<BR><BR></p>"));

    // An offer loses its wire prefix and gains Accept and Decline buttons. The second argument
    // becomes the suffix of each button id, so 7 gives cmdAccept7 and cmdDecline7. The returned
    // OfferButtons carries those ids and the file name.
    QString offer = QStringLiteral("file:!a b.txt~!@~Bob wants to send you: a b.txt (1 B)");
    const OfferButtons offerButtons = PostProcessMessageForSubMessages(offer, QStringLiteral("7"));
    EXPECT_EQ(offerButtons.fileName, QStringLiteral("a b.txt"));
    EXPECT_EQ(offerButtons.ids, (QStringList{QStringLiteral("cmdAccept7"), QStringLiteral("cmdDecline7")}));
    EXPECT_EQ(offer,
              QStringLiteral("Bob wants to send you: a b.txt (1 B)<BR><p align=\"center\"><input type=\"submit\" "
                             "id=\"cmdAccept7\" name=\"cmdAccept\" value=\"Accept\" onclick=\"document.location="
                             "'varlo://accept/?a%20b.txt'\">&nbsp;<input type=\"submit\" id=\"cmdDecline7\" "
                             "name=\"cmdDecline\" value=\"Decline\" onclick=\"document.location="
                             "'varlo://decline/?a%20b.txt'\"><BR><BR></p>"));

    // The window's own offer, marked filecancel, gets a single Cancel button.
    QString own = QStringLiteral("filecancel:!x.txt~!@~Waiting for acceptance to send: x.txt (1 B)");
    EXPECT_EQ(PostProcessMessageForSubMessages(own, QStringLiteral("2")).ids,
              QStringList{QStringLiteral("cmdCancel2")});
    EXPECT_EQ(own,
              QStringLiteral("Waiting for acceptance to send: x.txt (1 B)<BR><p align=\"center\"><input "
                             "type=\"submit\" id=\"cmdCancel2\" name=\"cmdCancel\" value=\"Cancel\" onclick="
                             "\"document.location='varlo://cancel/?x.txt'\"><BR><BR></p>"));

    // Text that is no sub-message is left untouched and yields no buttons.
    QString plain = QStringLiteral("just text");
    EXPECT_TRUE(PostProcessMessageForSubMessages(plain, QStringLiteral("3")).isEmpty());
    EXPECT_EQ(plain, QStringLiteral("just text"));
}

// Whatever the question or name holds, the command the click leads to gets exactly it
// back, and nothing breaks out of the script string or the attribute.
TEST(SubMessage, ButtonArgumentsArriveUnchanged)
{
    // Each text tries one risk: a quote, an apostrophe, a backslash, ready-made percent escapes,
    // non-ASCII letters, the URL delimiters ? and #, or a line break. Any of these could end the
    // script string or the attribute early, or be decoded twice.
    const QStringList texts = {
        QStringLiteral("it's \"quoted\" & <b>bold</b>"),
        QStringLiteral("100%20 and %25"),
        QStringLiteral("back\\slash'); alert(1); ('"),
        QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac?#x"),
        QStringLiteral("two\r\nlines"),
    };
    // The capture stops at the first apostrophe or double quote, so one left unescaped inside an
    // address would cut the match short and change the argument or the count.
    const QRegularExpression onclick(QStringLiteral("onclick=\"document.location='([^'\"]*)'\""));
    for (const QString &text : texts) {
        QString question = QStringLiteral("query:!") + text;
        PostProcessMessageForSubMessages(question, QStringLiteral("1"));
        QString offer = QStringLiteral("file:!") + text + QStringLiteral("~!@~shown");
        PostProcessMessageForSubMessages(offer, QStringLiteral("1"));
        // Each markup must hold exactly two buttons: Yes and No for the question, Accept and
        // Decline for the offer.
        for (const QString &markup : {question, offer}) {
            auto matches = onclick.globalMatch(markup);
            int count = 0;
            while (matches.hasNext()) {
                const QString address = matches.next().captured(1);
                // The view hands over command addresses decoded.
                const HtmlCommand command = HtmlCommand::parse(QUrl::fromPercentEncoding(address.toUtf8()));
                EXPECT_NE(command.kind, HtmlCommand::None) << qPrintable(address);
                EXPECT_EQ(command.argument, text) << qPrintable(address);
                ++count;
            }
            EXPECT_EQ(count, 2) << qPrintable(markup);
        }
    }
}

TEST(SubMessage, ProgressBarAndNotices)
{
    // Only ASCII letters and digits survive; spaces, punctuation, underscores and accented letters
    // such as é are dropped. The progress cell's id is pct followed by this result.
    EXPECT_EQ(GetAlphaNumericOnly(QStringLiteral("My file (2).txt")), QStringLiteral("Myfile2txt"));
    EXPECT_EQ(GetAlphaNumericOnly(QString::fromUtf8("\xc3\xa9t\xc3\xa9_1")), QStringLiteral("t1"));
    // The bar starts at 1 percent width and carries the raw file name in its filename attribute,
    // which is escaped there, as the next check shows.
    EXPECT_EQ(FormatNewProgressCode(QStringLiteral("My file (2).txt")),
              QStringLiteral("<table cellpadding=\"0\" cellspacing=\"0\" width=\"90%\" height=\"25\" border=\"2\" "
                             "bordercolor=\"#000000\"><tr><td id=pctMyfile2txt name=\"pctMyfile2txt\" "
                             "bgcolor=\"#FF0000\" filename=\"My file (2).txt\" width=\"1%\"></td><td></td></tr>"
                             "</table>"));
    // A name that is markup stays in its attribute.
    EXPECT_TRUE(FormatNewProgressCode(QStringLiteral("a\"b<c>.txt"))
                    .contains(QStringLiteral("filename=\"a&quot;b&lt;c&gt;.txt\"")));

    // Closing notices keep the full wire name before the separator and show only the escaped base
    // name after it; the accepted notice adds a progress bar after a line break.
    EXPECT_EQ(cancelledOffer(QStringLiteral("dir\\x.txt")),
              QStringLiteral("cancelfilead:!dir\\x.txt~!@~Cancelled sending of: x.txt<br><br>"));
    EXPECT_EQ(declinedOffer(QStringLiteral("<b>.txt")),
              QStringLiteral("cancelfilead:!<b>.txt~!@~Declined receiving of: &lt;b&gt;.txt<br><br>"));
    EXPECT_EQ(acceptedOffer(QStringLiteral("a.txt")),
              QStringLiteral("cancelfilead:!a.txt~!@~Transferring: a.txt\r\n")
                  + FormatNewProgressCode(QStringLiteral("a.txt")) + QStringLiteral("<br>"));

    QString name;
    QString notice;
    // The text is split at the first separator only, so a notice may itself contain the separator;
    // texts that are not closing notices are refused.
    EXPECT_TRUE(splitOfferClosing(QStringLiteral("cancelfilead:!a.txt~!@~gone~!@~x"), name, notice));
    EXPECT_EQ(name, QStringLiteral("a.txt"));
    EXPECT_EQ(notice, QStringLiteral("gone~!@~x"));
    EXPECT_FALSE(splitOfferClosing(QStringLiteral("file:!a.txt~!@~1"), name, notice));

    // Notice text that comes from a peer passes through this sanitizer, which is built from a data
    // folder and a message-window folder.
    const HtmlSanitizer sanitizer(QStringLiteral("/tmp/data"), QStringLiteral("/tmp/data/MessageWindow/Default"));
    // A peer's Transferring notice is rebuilt from the file name, so whatever followed the word,
    // script included, is replaced by a fresh progress bar. Other notices keep their line breaks,
    // but remaining tags are escaped, so an image with an error handler shows as text.
    EXPECT_EQ(peerClosingNotice(QStringLiteral("a.txt"), QStringLiteral("Transferring: whatever<script>x</script>"),
                                sanitizer),
              QStringLiteral("Transferring: a.txt\r\n") + FormatNewProgressCode(QStringLiteral("a.txt"))
                  + QStringLiteral("<br>"));
    EXPECT_EQ(peerClosingNotice(
                  QStringLiteral("a.txt"),
                  QStringLiteral("Successfully sent file: a.txt<br><br><img src=http://127.0.0.9/x onerror=y()>"),
                  sanitizer),
              QStringLiteral("Successfully sent file: a.txt<br><br>&lt;img src=http://127.0.0.9/x onerror=y()&gt;"));
}

// What the program sends on its own, from a click or a transfer, is told from a text the
// user typed, also one that starts or ends as such a text does.
TEST(SubMessage, WhatTheProgramSendsOnItsOwnIsNoTypedText)
{
    // An answer quotes the question after a fixed lead-in and puts Yes or No on the next line.
    EXPECT_EQ(answerToQuestion(QStringLiteral("Lunch at noon?"), true),
              QStringLiteral("Response to: Lunch at noon?\r\nYes"));
    EXPECT_EQ(answerToQuestion(QStringLiteral("Lunch"), false), QStringLiteral("Response to: Lunch\r\nNo"));
    // Every program-made text must count as not typed: answers (even to an empty question), offer
    // notices and a raw offer.
    for (const QString &own : {answerToQuestion(QStringLiteral("Lunch at noon?"), true),
                               answerToQuestion(QString(), false), declinedOffer(QStringLiteral("a.txt")),
                               acceptedOffer(QStringLiteral("a.txt")), cancelledOffer(QStringLiteral("a.txt")),
                               QStringLiteral("cancelfilead:!a.txt~!@~Successfully sent file: a.txt<br><br>"),
                               QStringLiteral("file:!a.txt~!@~1000")})
        EXPECT_FALSE(isTypedByUser(own)) << qPrintable(own);
    // Texts that only share a start, an end or a prefix with program-made ones count as typed,
    // including a typed line beginning query:!.
    for (const QString &typed :
         {QStringLiteral("Yes"), QStringLiteral("Response to: your mail"), QStringLiteral("No\r\nYes"),
          QStringLiteral("the file: a.txt"), QStringLiteral("query:!typed as a question")})
        EXPECT_TRUE(isTypedByUser(typed)) << qPrintable(typed);
}

TEST(HtmlCommand, Parse)
{
    // Scheme and command name match case-insensitively. The argument is everything after /?, or
    // after ? for getfile, with no percent decoding. For accept, the placeholder tokens turn back
    // into a drive colon and backslashes. An unknown name, a name that only starts like a known
    // one, another scheme or a missing // all give None with an empty argument.
    struct Case {
        const char *address;
        HtmlCommand::Kind kind;
        const char *argument;
    } cases[] = {
        {"varlo://yes/?Lunch?", HtmlCommand::Yes, "Lunch?"},
        {"VARLO://NO/?Mixed Case", HtmlCommand::No, "Mixed Case"},
        {"varlo://emote/?:-)", HtmlCommand::Emote, ":-)"},
        {"varlo://cancel/?a b.txt", HtmlCommand::Cancel, "a b.txt"},
        {"varlo://Decline/?x", HtmlCommand::Decline, "x"},
        {"varlo://accept/?C!DRVPTH!dir!PTHDIV!f.txt", HtmlCommand::Accept, "C:\\dir\\f.txt"},
        {"varlo://accept/?100%20", HtmlCommand::Accept, "100%20"}, // already decoded by the view
        {"varlo://accept/?", HtmlCommand::Accept, ""},
        {"varlo://getfile?x", HtmlCommand::GetFile, "x"},
        {"varlo://nothing/?x", HtmlCommand::None, ""},
        {"varlo://yesno/?x", HtmlCommand::None, ""},
        {"http://yes/?x", HtmlCommand::None, ""},
        {"varlo:yes/?x", HtmlCommand::None, ""},
    };
    for (const Case &c : cases) {
        const HtmlCommand command = HtmlCommand::parse(QString::fromUtf8(c.address));
        EXPECT_EQ(command.kind, c.kind) << c.address;
        EXPECT_EQ(command.argument, QString::fromUtf8(c.argument)) << c.address;
    }
    // address goes the other way, percent-encoding characters such as parentheses and > in the
    // argument.
    EXPECT_EQ(HtmlCommand::address(QStringLiteral("emote"), QStringLiteral("(A>)")),
              QStringLiteral("varlo://emote/?%28A%3E%29"));
}
