/*
 * Checks HtmlSanitizer::clean, which turns peer markup into what the conversation view may show,
 * against a table of inputs, a random run, control characters in addresses and deep nesting. It
 * then checks escapeHtml, encodeJsStringArgument, isFileUrlInside and the tokenizer's reference
 * decoding. Allowed elements keep lower-case names and quoted values. A tag with any refused
 * element or attribute comes out whole as escaped text, while a bad link address or style value
 * drops only that attribute. Open elements are closed at the end, and unmatched end tags of
 * allowed elements are dropped.
 */
#include "HtmlSanitizer.h"
#include "HtmlViewTokenizer.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Relative picture addresses resolve against kDesignFolder and must stay under kRoot.
// "../../Emotes/smile.gif" lands in /data/Emotes and is kept, while four parent steps climb above
// /data and turn the tag into text.
const QString kRoot = QStringLiteral("/data");
const QString kDesignFolder = QStringLiteral("/data/MessageWindow/Default");

// A link keeps its address only for http, mailto and ftp. References, tabs and line breaks inside
// a scheme are decoded before it is judged. A target survives only as _blank, and remote,
// inline-data and command pictures become text.
struct CleanCase {
    const char *what;
    const char *input;
    const char *expected;
};

// Hostile and sloppy peer markup, and what may reach the conversation view of it.
const CleanCase kCleanCases[] = {
    {"plain text", "hello world", "hello world"},
    {"stray angle brackets escaped, ampersand kept", "a < b > c & d", "a &lt; b &gt; c & d"},
    {"references in text stay references", "&lt;script&gt; &amp; &nbsp;", "&lt;script&gt; &amp; &nbsp;"},
    {"text outside ASCII",
     "Gr\xc3\xbc\xc3\x9f"
     "e \xe2\x82\xac",
     "Gr\xc3\xbc\xc3\x9f"
     "e \xe2\x82\xac"},
    {"formatting kept, names lower-cased", "<B>Bold</B> <I>it</I> <u>u</u>", "<b>Bold</b> <i>it</i> <u>u</u>"},
    {"event attribute on a picture", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
    {"slashes between attributes", "<img/src=x/onerror=alert(1)>", "<img src=\"x/onerror=alert(1)\">"},
    {"script with content", "<script>alert(1)</script>after", "&lt;script&gt;alert(1)&lt;/script&gt;after"},
    {"upper-case script with source", "<SCRIPT SRC=//evil/x.js></SCRIPT>text",
     "&lt;SCRIPT SRC=//evil/x.js&gt;&lt;/SCRIPT&gt;text"},
    {"script without end", "ok<script>alert(1)", "ok&lt;script&gt;alert(1)"},
    {"split script tag", "<scr<script>ipt>alert(1)</script>", "&lt;scr&lt;script&gt;ipt&gt;alert(1)&lt;/script&gt;"},
    {"style element", "<style>body{display:none}</style>t", "&lt;style&gt;body{display:none}&lt;/style&gt;t"},
    {"script link", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
    {"numeric reference in scheme", "<a href=\"&#106;avascript:alert(1)\">x</a>", "<a>x</a>"},
    {"tab inside scheme", "<a href=\"java&#x09;script:alert(1)\">x</a>", "<a>x</a>"},
    {"named reference for the colon", "<a href=\"javascript&colon;alert(1)\">x</a>", "<a>x</a>"},
    {"line break inside scheme of a picture", "<IMG SRC=\"jav&#x0A;ascript:alert('XSS');\">",
     "&lt;IMG SRC=\"jav&#x0A;ascript:alert('XSS');\"&gt;"},
    {"vbscript link", "<a href='vbscript:msgbox(1)'>v</a>", "<a>v</a>"},
    {"command link", "<a href=\"varlo://accept/?x\">Accept</a>", "<a>Accept</a>"},
    {"upper-case command link", "<A HREF=\"VARLO://yes/?q\">Yes</A>", "<a>Yes</a>"},
    {"local file link", "<a href=\"file:///etc/passwd\">f</a>", "<a>f</a>"},
    {"relative link", "<a href=\"//evil.example/x\">r</a>", "<a>r</a>"},
    {"web link kept, own target dropped", "<a href=\"http://example.com/?a=1&amp;b=2\" target=\"_self\">l</a>",
     "<a href=\"http://example.com/?a=1&amp;b=2\">l</a>"},
    {"link with a handler is text", "<a href=\"http://x/\" onclick=\"x()\">l</a>",
     "&lt;a href=\"http://x/\" onclick=\"x()\"&gt;l"},
    {"new-window link kept", "<a href=http://x.org target=_BLANK>x</a>",
     "<a href=\"http://x.org\" target=\"_blank\">x</a>"},
    {"mail and ftp links kept", "<a href=\"mailto:a@b.c\">m</a><a href=\"ftp://f/x\">f</a>",
     "<a href=\"mailto:a@b.c\">m</a><a href=\"ftp://f/x\">f</a>"},
    {"blanks around an address", "<a href=\"  HTTP://x/  \">x</a>", "<a href=\"HTTP://x/\">x</a>"},
    {"first of two addresses wins", "<a href=\"javascript:x\" href=\"http://ok\">d</a>", "<a>d</a>"},
    {"frame", "<iframe src=\"http://x\"></iframe>t", "&lt;iframe src=\"http://x\"&gt;&lt;/iframe&gt;t"},
    {"frameset", "<frameset><frame src=x></frameset>t", "&lt;frameset&gt;&lt;frame src=x&gt;&lt;/frameset&gt;t"},
    {"form with its controls",
     "<form action=\"varlo://yes/?\"><input type=submit value=Yes><button onclick=\"x\">B</button></form>after",
     "&lt;form action=\"varlo://yes/?\"&gt;&lt;input type=submit value=Yes&gt;&lt;button "
     "onclick=\"x\"&gt;B&lt;/button&gt;"
     "&lt;/form&gt;after"},
    {"lone button", "<button onclick=\"document.location='varlo://accept/?x'\">Accept</button>!",
     "&lt;button onclick=\"document.location='varlo://accept/?x'\"&gt;Accept&lt;/button&gt;!"},
    {"refresh to a command", "<meta http-equiv=\"refresh\" content=\"0;url=varlo://accept/?x\">hi",
     "&lt;meta http-equiv=\"refresh\" content=\"0;url=varlo://accept/?x\"&gt;hi"},
    {"base and link elements", "<base href=\"http://evil/\"><link rel=stylesheet href=x>t",
     "&lt;base href=\"http://evil/\"&gt;&lt;link rel=stylesheet href=x&gt;t"},
    {"object with parameters", "<object data=x><param name=a value=b>inner</object>after",
     "&lt;object data=x&gt;&lt;param name=a value=b&gt;inner&lt;/object&gt;after"},
    {"vector picture with handler", "<svg onload=alert(1)><circle/></svg>ok",
     "&lt;svg onload=alert(1)&gt;&lt;circle/&gt;&lt;/svg&gt;ok"},
    {"script inside a comment", "<!-- <script>x</script> -->ok", "&lt;!-- &lt;script&gt;x&lt;/script&gt; --&gt;ok"},
    {"conditional comment", "<!--[if lt 9]><script>x</script><![endif]-->ok",
     "&lt;!--[if lt 9]&gt;&lt;script&gt;x&lt;/script&gt;&lt;![endif]--&gt;ok"},
    {"noscript content", "<noscript><img src=x onerror=alert(1)></noscript>n",
     "&lt;noscript&gt;&lt;img src=x onerror=alert(1)&gt;&lt;/noscript&gt;n"},
    {"ids, names and classes never pass", "<div id=\"msg5\" name=\"msg5\" class=\"c\">x</div>",
     "&lt;div id=\"msg5\" name=\"msg5\" class=\"c\"&gt;x"},
    {"unknown element is text", "<marquee><h1>big</h1></marquee>",
     "&lt;marquee&gt;&lt;h1&gt;big&lt;/h1&gt;&lt;/marquee&gt;"},
    {"attributes without quotes", "<font color=red face=\"Arial\" size=3>f</font>",
     "<font color=\"red\" face=\"Arial\" size=\"3\">f</font>"},
    {"handler on formatting is text", "<font color=red onmouseover=x>f</font>",
     "&lt;font color=red onmouseover=x&gt;f"},
    {"a comparison the peer typed", "if a<b and c>d then x", "if a&lt;b and c&gt;d then x"},
    {"comparisons around formatting", "<b>1<2</b> and 3 >2", "<b>1&lt;2</b> and 3 &gt;2"},
    {"a tag-like word", "x <y> z</y>", "x &lt;y&gt; z&lt;/y&gt;"},
    {"quote inside a value", "<font face='a\"b'>f</font>", "<font face=\"a&quot;b\">f</font>"},
    {"paragraph handler", "<p onclick=\"alert(1)\" align=center>x", "&lt;p onclick=\"alert(1)\" align=center&gt;x"},
    {"safe inline style kept", "<span style=\"color:red\">r</span>", "<span style=\"color:red\">r</span>"},
    {"style fetching a picture", "<span style=\"background:url(http://x)\">r</span>", "<span>r</span>"},
    {"style expression", "<span style=\"width:expression(alert(1))\">r</span>", "<span>r</span>"},
    {"style expression hidden by an escape", "<span style=\"x:e&#92;xpression(1)\">s</span>", "<span>s</span>"},
    {"style expression hidden by a comment", "<span style=\"x:expr/**/ession(1)\">s</span>", "<span>s</span>"},
    {"misnested formatting", "<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
    {"unclosed element closed", "<div>unclosed", "<div>unclosed</div>"},
    {"extra end tags cannot close the template", "</td></tr></table></div>escape", "escape"},
    {"cell without table", "<td>x</td>", "x"},
    {"row without table", "<tr><td>x</td></tr>", "x"},
    {"open cells and rows closed as browsers do", "<table><tr><td>a<td>b</table>",
     "<table><tr><td>a</td><td>b</td></tr></table>"},
    {"new row ends the open cell", "<table><tr><td>a<tr><td>b</td></tr></table>",
     "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>"},
    {"table body and header cells", "<table><tbody><tr><th>h<td>d</table>",
     "<table><tbody><tr><th>h</th><td>d</td></tr></tbody></table>"},
    {"end tag of an outer cell after a table", "<table><tr><td>in</td></tr></table></td>out",
     "<table><tr><td>in</td></tr></table>out"},
    {"formatting end tag does not cross a cell", "<b><table><tr><td>x</b>y</td></tr></table>z</b>",
     "<b><table><tr><td>xy</td></tr></table>z</b>"},
    {"doubled angle brackets", "<<b>>", "&lt;<b>&gt;</b>"},
    {"tag cut off at the end", "x<b onclick=\"", "x&lt;b onclick=\""},
    {"end tag cut off at the end", "x</b", "x&lt;/b"},
    {"processing instruction and doctype", "<?xml x?><!DOCTYPE html>t", "&lt;?xml x?&gt;&lt;!DOCTYPE html&gt;t"},
    {"picture of the emoticon folder", "<img src=\"../../Emotes/smile.gif\">", "<img src=\"../../Emotes/smile.gif\">"},
    {"picture outside the data folder", "<img src=\"../../../../etc/x.gif\">",
     "&lt;img src=\"../../../../etc/x.gif\"&gt;"},
    {"escaped climb out of the data folder", "<img src=\"..%2f..%2f..%2f..%2fetc/x.gif\">",
     "&lt;img src=\"..%2f..%2f..%2f..%2fetc/x.gif\"&gt;"},
    {"backslash climb out of the data folder", "<img src=\"..\\..\\..\\x.gif\">",
     "&lt;img src=\"..\\..\\..\\x.gif\"&gt;"},
    {"rooted picture path", "<img src=\"/etc/x.gif\">", "&lt;img src=\"/etc/x.gif\"&gt;"},
    {"picture file inside the data folder", "<img src=\"file:///data/images/a.gif\" alt=a>",
     "<img src=\"file:///data/images/a.gif\" alt=\"a\">"},
    {"picture file outside the data folder", "<img src=\"file:///etc/passwd\">",
     "&lt;img src=\"file:///etc/passwd\"&gt;"},
    {"picture file on another host", "<img src=\"file://server/data/images/a.gif\">",
     "&lt;img src=\"file://server/data/images/a.gif\"&gt;"},
    {"remote picture", "<img src=\"http://127.0.0.9/x.png\">", "&lt;img src=\"http://127.0.0.9/x.png\"&gt;"},
    {"inline data picture", "<img src=\"data:image/png;base64,AAAA\">",
     "&lt;img src=\"data:image/png;base64,AAAA\"&gt;"},
    {"command picture", "<img src=\"varlo://accept/?x\">", "&lt;img src=\"varlo://accept/?x\"&gt;"},
    {"picture without an address", "<img alt=x>", "&lt;img alt=x&gt;"},
};

// gtest uses PrintTo to name the parameter in failure output, showing `what` instead of the
// struct's raw bytes.
void PrintTo(const CleanCase &c, std::ostream *os)
{
    *os << c.what;
}

class HtmlSanitizerClean : public ::testing::TestWithParam<CleanCase>
{};

} // namespace

TEST_P(HtmlSanitizerClean, GivesSafeMarkup)
{
    const CleanCase &c = GetParam();
    const HtmlSanitizer sanitizer(kRoot, kDesignFolder);
    EXPECT_EQ(sanitizer.clean(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected)) << c.what;
}

// Each table row becomes its own test instance.
INSTANTIATE_TEST_SUITE_P(Table, HtmlSanitizerClean, ::testing::ValuesIn(kCleanCases));

TEST(HtmlSanitizer, WithoutAFolderNoPictureIsAllowed)
{
    // With an empty root and design folder, even a plain relative picture is refused.
    const HtmlSanitizer sanitizer{QString(), QString()};
    EXPECT_EQ(sanitizer.clean(QStringLiteral("<img src=\"smile.gif\">x")),
              QStringLiteral("&lt;img src=\"smile.gif\"&gt;x"));
}

// Random mixtures of hostile fragments: cleaning never fails, is stable when repeated,
// and its output holds no handler, script, frame or command address.
TEST(HtmlSanitizer, RandomMarkupComesOutStableAndHarmless)
{
    const QStringList pieces = {QStringLiteral("<"),
                                QStringLiteral(">"),
                                QStringLiteral("</"),
                                QStringLiteral("<b>"),
                                QStringLiteral("</b>"),
                                QStringLiteral("<table>"),
                                QStringLiteral("<tr>"),
                                QStringLiteral("<td>"),
                                QStringLiteral("</td>"),
                                QStringLiteral("</table>"),
                                QStringLiteral("<script>"),
                                QStringLiteral("</script>"),
                                QStringLiteral("<img src=x onerror=alert(1)>"),
                                QStringLiteral("<a href=\"javascript:x\">"),
                                QStringLiteral("<a href='varlo://yes/?a'>"),
                                QStringLiteral("</a>"),
                                QStringLiteral("\""),
                                QStringLiteral("'"),
                                QStringLiteral("="),
                                QStringLiteral("&#106;"),
                                QStringLiteral("&"),
                                QStringLiteral("<!--"),
                                QStringLiteral("-->"),
                                QStringLiteral("<iframe>"),
                                QStringLiteral("<div style=\"color:red\">"),
                                QStringLiteral("</div>"),
                                QStringLiteral(" onclick=x "),
                                QStringLiteral("text"),
                                QStringLiteral("\n"),
                                QStringLiteral("/"),
                                QStringLiteral("<svg>"),
                                QStringLiteral("<form>"),
                                QStringLiteral("<input>"),
                                QStringLiteral("<p>")};
    const HtmlSanitizer sanitizer(kRoot, kDesignFolder);
    // Refused markup leaves no raw '<', so these patterns can only match real tags. The handler
    // pattern finds an on…= attribute after whitespace in any tag.
    const QRegularExpression handler(QStringLiteral("<[^>]*\\son[a-z]+="), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // A fixed seed makes a failing input recur on every run.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 2000; ++round) {
        QString input;
        // bounded(1, 24) yields between 1 and 23 pieces.
        const int count = random.bounded(1, 24);
        for (int i = 0; i < count; ++i)
            input += pieces.at(random.bounded(int(pieces.size())));
        const QString once = sanitizer.clean(input);
        // Cleaning its own output must change nothing.
        ASSERT_EQ(sanitizer.clean(once), once) << input.toStdString();
        // Refused markup shows as text; only the tags themselves must be harmless.
        QString lower;
        for (const QRegularExpressionMatch &tag : tags.globalMatch(once))
            lower += tag.captured().toLower();
        ASSERT_FALSE(lower.contains(QLatin1String("<script"))) << input.toStdString();
        ASSERT_FALSE(lower.contains(QLatin1String("<iframe"))) << input.toStdString();
        ASSERT_FALSE(lower.contains(QLatin1String("<form"))) << input.toStdString();
        ASSERT_FALSE(lower.contains(QLatin1String("<input"))) << input.toStdString();
        ASSERT_FALSE(lower.contains(QLatin1String("javascript:"))) << input.toStdString();
        ASSERT_FALSE(lower.contains(QLatin1String("varlo:"))) << input.toStdString();
        ASSERT_FALSE(handler.match(once).hasMatch()) << input.toStdString();
    }
}

// A control character inside an address is never silently taken out after the check:
// the address is refused, and the picture or link cannot become a web or file address.
TEST(HtmlSanitizer, ControlCharactersInAddressesAreRefused)
{
    const HtmlSanitizer sanitizer(kRoot, kDesignFolder);
    // Covers every control character below 0x20 except the three browsers drop. Each one is put
    // into a web scheme, a file scheme, a relative picture and a script scheme, and none may leave
    // a picture or a link address behind.
    for (char16_t control = 0; control < 0x20; ++control) {
        if (control == u'\t' || control == u'\n' || control == u'\r')
            continue;
        const QString c(QChar{control});
        const QStringList inputs = {
            QStringLiteral("<img src=\"ht") + c + QStringLiteral("tp://host/x.gif\">"),
            QStringLiteral("<img src=\"fi") + c + QStringLiteral("le:///etc/passwd\">"),
            QStringLiteral("<img src=\"") + c + QStringLiteral("smile.gif\">"),
            QStringLiteral("<a href=\"java") + c + QStringLiteral("script:alert(1)\">x</a>"),
        };
        for (const QString &input : inputs) {
            const QString out = sanitizer.clean(input);
            EXPECT_FALSE(out.contains(QLatin1String("<img"))) << int(control) << out.toStdString();
            EXPECT_FALSE(out.contains(QLatin1String("href"))) << int(control) << out.toStdString();
        }
    }
    // Tabs and line breaks are dropped by browsers anywhere in an address and so here.
    EXPECT_EQ(sanitizer.clean(QStringLiteral("<a href=\"ht\ttp://x/\">x</a>")),
              QStringLiteral("<a href=\"http://x/\">x</a>"));
}

TEST(HtmlSanitizer, DeepNestingIsCutAndKeepsItsText)
{
    const HtmlSanitizer sanitizer(kRoot, kDesignFolder);
    // 5000 nested bold tags, then 5000 end tags for an element never opened.
    const QString input =
        QStringLiteral("<b>").repeated(5000) + QStringLiteral("deep") + QStringLiteral("</i>").repeated(5000);
    const QString out = sanitizer.clean(input);
    // Nesting is capped at 128. The extra bold tags are dropped, the unmatched end tags are
    // dropped, and the 128 open ones are closed after the text.
    EXPECT_EQ(out, QStringLiteral("<b>").repeated(128) + QStringLiteral("deep") + QStringLiteral("</b>").repeated(128));
}

TEST(HtmlSanitizer, EscapeHtmlShowsEveryCharacterAsText)
{
    // Unlike clean, which leaves & alone in text, escapeHtml escapes &, both quotes and both angle
    // brackets. A null string stays null.
    EXPECT_EQ(HtmlSanitizer::escapeHtml(QStringLiteral("<a href=\"x\">'&'</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"));
    EXPECT_EQ(HtmlSanitizer::escapeHtml(QString()), QString());
}

TEST(HtmlSanitizer, JsStringArgumentIsInertAndDecodesToTheText)
{
    const QStringList texts = {
        QStringLiteral("My file (2).txt"),
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("back\\slash and </script><b>markup</b>"),
        QStringLiteral("100%20 literal, %25, #fragment?query&x=y"),
        QStringLiteral("line\r\nbreak\ttab"),
        QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
        QStringLiteral("{braces}"),
        QString(),
    };
    // Only letters, digits and %._~- may appear, so no quote, backslash or angle bracket can end a
    // script string or a tag. Percent-decoding as UTF-8 must return the original text, including
    // empty and non-ASCII text.
    const QRegularExpression inert(QStringLiteral("^[A-Za-z0-9%._~-]*$"));
    for (const QString &text : texts) {
        const QString encoded = HtmlSanitizer::encodeJsStringArgument(text);
        EXPECT_TRUE(inert.match(encoded).hasMatch()) << encoded.toStdString();
        EXPECT_EQ(QUrl::fromPercentEncoding(encoded.toUtf8()), text) << text.toStdString();
    }
}

TEST(HtmlSanitizer, FileUrlInsideFolder)
{
    struct Case {
        const char *url;
        bool inside;
    };
    // The root itself counts as inside, with or without a trailing slash, and a ".." that stays
    // within it is resolved first. Encoded dots count as a climb, and "/database" shares the
    // prefix but not a whole path step. Other hosts and other schemes are refused, and an empty
    // root refuses everything.
    const Case cases[] = {
        {"file:///data/MessageWindow/Default/blank.html", true},
        {"file:///data", true},
        {"file:///data/", true},
        {"file:///data/a/../b.gif", true},
        {"file:///data/../etc/passwd", false},
        {"file:///data/%2e%2e/etc/passwd", false},
        {"file:///database/x.gif", false},
        {"file:///etc/passwd", false},
        {"file://host/data/x.gif", false},
        {"http://127.0.0.2/data/x.gif", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HtmlSanitizer::isFileUrlInside(QUrl(QString::fromLatin1(c.url)), kRoot), c.inside) << c.url;
    }
    EXPECT_FALSE(HtmlSanitizer::isFileUrlInside(QUrl(QStringLiteral("file:///data/x")), QString()));
}

TEST(HtmlViewTokenizer, DecodesReferencesAsBrowsersDo)
{
    struct Case {
        const char *input;
        const char *decoded;
    };
    // Numeric references work in decimal and hex, with leading zeros or without a semicolon. amp
    // and lt decode without a semicolon, but not when letters follow, as in "&ampx;". Zero,
    // surrogate and out-of-range code points each become the same replacement bytes. Empty and
    // unknown references stay literal, and &colon; and &Tab; decode, which is how a scheme hidden
    // by them is caught.
    const Case cases[] = {
        {"&#106;&#x61;&#X76;", "jav"},
        {"&#0000106;avascript", "javascript"},
        {"&#106avascript", "javascript"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&amp &lt", "& <"},
        {"&ampx;", "&ampx;"},
        {"&nbsp;", "\xc2\xa0"},
        {"&#128;", "\xe2\x82\xac"},
        {"&#0;&#xD800;&#x110000;", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"&#;&#x;&;", "&#;&#x;&;"},
        {"&unknown;", "&unknown;"},
        {"a&colon;b&Tab;c", "a:b\tc"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HtmlViewTokenizer::decodeEntities(QString::fromUtf8(c.input)).toStdString(), std::string(c.decoded))
            << c.input;
    }
}
