#include "LinkFormatter.h"

namespace {

const QString kSchemeSeparator = QStringLiteral("://");

// Stand-ins that keep line breaks and the "://" of links already formed out of the
// way while the text is searched for further links. They are made of characters no
// one types (ý, ü, ô, ÿ around letters).
const QString kLineBreakMarker =
    QString(QChar(253)) + QLatin1String("CLF") + QChar(252) + QLatin1String("FLC") + QChar(253);
const QString kSchemeMarker = QString(QChar(253)) + QLatin1String("CLF") + QChar(244) + QChar(255) + QChar(255)
    + QLatin1String("FLC") + QChar(253);

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isAddressCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if (isAsciiLetter(c) || (u >= '0' && u <= '9'))
        return true;
    static const QString others = QStringLiteral(".@#$%&?=/_-,+~^:();\\");
    return others.contains(c);
}

bool isAsciiLetterOrDigit(QChar c)
{
    return isAsciiLetter(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

// Whether a "www." at position p begins an address of its own: it starts a word (at the
// text's or a line's start, or after a character that no word or address goes on with;
// brackets and the separators ",;" end one) and a host name follows it. So "awww. so"
// and the "www." inside "http://a.com/www.b" or "me@www.a" are left alone.
bool startsWebAddress(const QString &text, qsizetype p)
{
    const qsizetype next = p + 4;
    if (next >= text.size() || !isAsciiLetterOrDigit(text.at(next)))
        return false;
    if (p == 0 || QStringView(text).first(p).endsWith(kLineBreakMarker))
        return true;
    const QChar before = text.at(p - 1);
    static const QString separators = QStringLiteral("(),;");
    return !before.isLetterOrNumber() && (!isAddressCharacter(before) || separators.contains(before));
}

} // namespace

namespace LinkFormatter {

qsizetype FindLinkStart(const QString &text)
{
    const qsizetype separator = text.indexOf(kSchemeSeparator);
    if (separator < 0)
        return -1;
    qsizetype start = separator;
    while (start > 0 && isAsciiLetter(text.at(start - 1)))
        --start;
    return start;
}

qsizetype FindLinkEnd(const QString &text)
{
    const qsizetype separator = text.indexOf(kSchemeSeparator);
    if (separator < 0)
        return -1;
    qsizetype end = separator + kSchemeSeparator.size();
    while (end < text.size() && isAddressCharacter(text.at(end)))
        ++end;
    return end;
}

QString CutRange(QString &text, qsizetype start, qsizetype end)
{
    const QString cut = text.mid(start, end - start);
    text.remove(start, end - start);
    return cut;
}

QString GetShorterName(const QString &text, qsizetype maxLen)
{
    if (text.size() <= maxLen)
        return text;
    return text.left(std::max<qsizetype>(maxLen - 2, 0)) + QLatin1String("...");
}

QString FormatLinks(const QString &text, bool truncate)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), kLineBreakMarker);

    // An address that starts with "www." gets "http://" (case-sensitive: "WWW." stays as
    // it is); one with a scheme already has "://" before its "www.".
    const QLatin1String www("www.");
    for (qsizetype p = result.indexOf(www); p >= 0; p = result.indexOf(www, p + 1)) {
        if (startsWebAddress(result, p))
            result.insert(p, QLatin1String("http://"));
    }

    // A "://" at the very start of the text ends the search, as it always has.
    const QString fileSchemeMarked = QLatin1String("file") + kSchemeMarker;
    while (result.indexOf(kSchemeSeparator) >= 1) {
        const qsizetype start = FindLinkStart(result);
        const qsizetype end = FindLinkEnd(result);
        QString address = CutRange(result, start, end);
        address.replace(kSchemeSeparator, kSchemeMarker);
        address.replace(QLatin1String("%20"), QLatin1String(" "));

        QString shown = address;
        if (shown.startsWith(fileSchemeMarked))
            shown.remove(0, fileSchemeMarked.size());
        if (truncate) {
            // Counted in the characters the reader sees, not in the stand-in's.
            shown.replace(kSchemeMarker, kSchemeSeparator);
            shown = GetShorterName(shown, kShownLinkLength);
            shown.replace(kSchemeSeparator, kSchemeMarker);
        }
        result = result.left(start) + QLatin1String("<a href=\"") + address + QLatin1String("\" target=\"_blank\">")
            + shown + QLatin1String("</a>") + result.mid(start);
    }

    result.replace(kSchemeMarker, kSchemeSeparator);
    result.replace(kLineBreakMarker, QLatin1String("\r\n"));
    return result;
}

LinkOpening linkOpeningFor(const QUrl &url)
{
    if (!url.isValid())
        return LinkOpening::Refuse;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        return url.host().isEmpty() ? LinkOpening::Refuse : LinkOpening::Open;
    if (scheme == QLatin1String("file"))
        return url.host().isEmpty() && !url.path().isEmpty() ? LinkOpening::Confirm : LinkOpening::Refuse;
    return LinkOpening::Refuse;
}

} // namespace LinkFormatter
