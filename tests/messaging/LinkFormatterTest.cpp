/*
 * Checks the link formatter's free functions against tables of cases. FormatLinks turns addresses
 * in text into anchor markup. FindLinkStart, FindLinkEnd and CutRange find a link and cut it out.
 * GetShorterName shortens text with an ellipsis. linkOpeningFor sorts a URL into Open, Confirm or
 * Refuse. Each table is walked in a loop whose failure message names the input.
 */
#include "ConversationTestSupport.h"
#include "LinkFormatter.h"

#include <gtest/gtest.h>

using namespace LinkFormatter;

namespace {

// Builds the anchor FormatLinks is expected to emit, with target="_blank". Address and shown text
// go in as given, without escaping, so the expected "&" in "?q=1&r=2" stays raw.
QString link(const QString &address, const QString &shown)
{
    return QStringLiteral("<a href=\"") + address + QStringLiteral("\" target=\"_blank\">") + shown
        + QStringLiteral("</a>");
}

} // namespace

TEST(LinkFormatter, FormatLinks)
{
    const QString longAddress = QStringLiteral("http://example.com/") + QString(51, u'a'); // 70 characters
    // The flag is FormatLinks' second argument. It only changes the outcome for the long address,
    // as the table shows.
    struct Case {
        QString text;
        bool truncate;
        QString expected;
    } cases[] = {
        {QStringLiteral("see www.example.com now"), true,
         QStringLiteral("see ")
             + link(QStringLiteral("http://www.example.com"), QStringLiteral("http://www.example.com"))
             + QStringLiteral(" now")},
        {QStringLiteral("www.a.com"), true,
         link(QStringLiteral("http://www.a.com"), QStringLiteral("http://www.a.com"))},
        {QStringLiteral("https://www.a.com/"), true,
         link(QStringLiteral("https://www.a.com/"), QStringLiteral("https://www.a.com/"))},
        {QStringLiteral("WWW.EXAMPLE.COM"), true, QStringLiteral("WWW.EXAMPLE.COM")},
        // "www." starts a link only where a word starts, and only before an address.
        {QStringLiteral("awww. so cute"), true, QStringLiteral("awww. so cute")},
        {QStringLiteral("awww.example.com"), true, QStringLiteral("awww.example.com")},
        {QStringLiteral("see www. so"), true, QStringLiteral("see www. so")},
        {QStringLiteral("2www.x.com"), true, QStringLiteral("2www.x.com")},
        {QStringLiteral("\u0431www.x.com"), true, QStringLiteral("\u0431www.x.com")},
        {QStringLiteral("(www.a.com)"), true,
         QStringLiteral("(") + link(QStringLiteral("http://www.a.com)"), QStringLiteral("http://www.a.com)"))},
        {QStringLiteral("one\r\nwww.a.com"), true,
         QStringLiteral("one\r\n") + link(QStringLiteral("http://www.a.com"), QStringLiteral("http://www.a.com"))},
        {QStringLiteral("http://a.com/www.b.html"), true,
         link(QStringLiteral("http://a.com/www.b.html"), QStringLiteral("http://a.com/www.b.html"))},
        {QStringLiteral("mail me@www.a.com"), true, QStringLiteral("mail me@www.a.com")},
        {QStringLiteral("mailto:someone@example.com and news:x"), true,
         QStringLiteral("mailto:someone@example.com and news:x")},
        {QStringLiteral("go to http://a.com/x, then"), true,
         QStringLiteral("go to ") + link(QStringLiteral("http://a.com/x,"), QStringLiteral("http://a.com/x,"))
             + QStringLiteral(" then")},
        {QStringLiteral("http://a.com/s?q=1&r=2#top"), true,
         link(QStringLiteral("http://a.com/s?q=1&r=2#top"), QStringLiteral("http://a.com/s?q=1&r=2#top"))},
        {longAddress, true, link(longAddress, longAddress.left(58) + QStringLiteral("..."))},
        {longAddress, false, link(longAddress, longAddress)},
        {QStringLiteral("file://C:/x.txt"), true, link(QStringLiteral("file://C:/x.txt"), QStringLiteral("C:/x.txt"))},
        {QStringLiteral("http://a.com/my%20file.txt"), true,
         link(QStringLiteral("http://a.com/my file.txt"), QStringLiteral("http://a.com/my file.txt"))},
        {QStringLiteral("one\r\nftp://h/p\r\ntwo"), true,
         QStringLiteral("one\r\n") + link(QStringLiteral("ftp://h/p"), QStringLiteral("ftp://h/p"))
             + QStringLiteral("\r\ntwo")},
        {QStringLiteral("a http://x.org b https://y.org"), true,
         QStringLiteral("a ") + link(QStringLiteral("http://x.org"), QStringLiteral("http://x.org"))
             + QStringLiteral(" b ") + link(QStringLiteral("https://y.org"), QStringLiteral("https://y.org"))},
        // The link ends at a character that no address holds.
        {QStringLiteral("(http://a.com/x)<BR>next"), true,
         QStringLiteral("(") + link(QStringLiteral("http://a.com/x)"), QStringLiteral("http://a.com/x)"))
             + QStringLiteral("<BR>next")},
        // "://" without a letter before it starts its own link; at the very start it ends the search.
        {QStringLiteral("x ://y"), true, QStringLiteral("x ") + link(QStringLiteral("://y"), QStringLiteral("://y"))},
        {QStringLiteral("://y http://z"), true, QStringLiteral("://y http://z")},
        {QString(), true, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatLinks(c.text, c.truncate), c.expected) << qPrintable(c.text);
}

TEST(LinkFormatter, LinkBoundaries)
{
    const QString text = QStringLiteral("see http://a.b/c d");
    // "see " is 4 characters, so the link starts at index 4.
    EXPECT_EQ(FindLinkStart(text), 4);
    EXPECT_EQ(FindLinkEnd(text), 16);
    EXPECT_EQ(FindLinkStart(QStringLiteral("no link")), -1);
    EXPECT_EQ(FindLinkEnd(QStringLiteral("no link")), -1);
    // With nothing after the scheme, the end is still one past the last character, the length 7.
    EXPECT_EQ(FindLinkEnd(QStringLiteral("http://")), 7);

    QString rest = text;
    // CutRange returns the characters in [4, 16) and removes them from its argument, which it
    // takes by reference.
    EXPECT_EQ(CutRange(rest, 4, 16), QStringLiteral("http://a.b/c"));
    // The spaces on both sides of the cut link remain, so two spaces sit between "see" and "d".
    EXPECT_EQ(rest, QStringLiteral("see  d"));
}

TEST(LinkFormatter, GetShorterName)
{
    // In every case here, text longer than maxLen keeps its first maxLen - 2 characters and gains
    // "...". For example, 5 gives "abc", and 20 gives 18 characters ending in a space. Text of
    // exactly maxLen is returned unchanged.
    struct Case {
        const char *text;
        int maxLen;
        const char *expected;
    } cases[] = {
        {"abcdefghij", 5, "abc..."},
        {"abcde", 5, "abcde"},
        {"abcdef", 5, "abc..."},
        {"", 3, ""},
        {"Shall we meet for lunch at noon today?", 20, "Shall we meet for ..."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetShorterName(QString::fromUtf8(c.text), c.maxLen), QString::fromUtf8(c.expected)) << c.text;
}

TEST(LinkFormatter, OnlyWebAddressesOpenDirectlyAndLocalFilesAfterAsking)
{
    // A scheme matches in any letter case. http, https and ftp with a host open. An empty host is
    // refused. A file URL with no host asks first, and one naming a server is refused. Every other
    // scheme is refused.
    struct Case {
        const char *address;
        LinkOpening expected;
    } cases[] = {
        {"http://example.com/", LinkOpening::Open},
        {"HTTPS://example.com/a?b=c", LinkOpening::Open},
        {"ftp://127.0.0.5/pub/", LinkOpening::Open},
        {"http:///", LinkOpening::Refuse},
        {"file:///home/me/Received%20files/a.txt", LinkOpening::Confirm},
        {"file://server/share/a.txt", LinkOpening::Refuse},
        {"mailto:someone@example.com", LinkOpening::Refuse},
        {"javascript:alert(1)", LinkOpening::Refuse},
        {"varlo://accept/?x", LinkOpening::Refuse},
        {"data:text/html,x", LinkOpening::Refuse},
        {"", LinkOpening::Refuse},
    };
    // fromEncoded parses the percent-encoded form as written, so "%20" in the file path reaches
    // linkOpeningFor already decoded by QUrl.
    for (const Case &c : cases)
        EXPECT_EQ(linkOpeningFor(QUrl::fromEncoded(c.address)), c.expected) << c.address;
}
