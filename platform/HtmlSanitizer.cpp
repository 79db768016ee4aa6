#include "HtmlSanitizer.h"

#include "HtmlViewTokenizer.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <optional>

namespace {

const QSet<QString> &allowedElements()
{
    static const QSet<QString> set = {
        QStringLiteral("b"),      QStringLiteral("i"),          QStringLiteral("u"),     QStringLiteral("s"),
        QStringLiteral("strong"), QStringLiteral("em"),         QStringLiteral("font"),  QStringLiteral("span"),
        QStringLiteral("div"),    QStringLiteral("p"),          QStringLiteral("br"),    QStringLiteral("pre"),
        QStringLiteral("code"),   QStringLiteral("blockquote"), QStringLiteral("ul"),    QStringLiteral("ol"),
        QStringLiteral("li"),     QStringLiteral("table"),      QStringLiteral("tr"),    QStringLiteral("td"),
        QStringLiteral("th"),     QStringLiteral("tbody"),      QStringLiteral("thead"), QStringLiteral("hr"),
        QStringLiteral("sub"),    QStringLiteral("sup"),        QStringLiteral("small"), QStringLiteral("big"),
        QStringLiteral("center"), QStringLiteral("a"),          QStringLiteral("img")};
    return set;
}

const QSet<QString> &tableParts()
{
    static const QSet<QString> set = {QStringLiteral("table"), QStringLiteral("tbody"), QStringLiteral("thead"),
                                      QStringLiteral("tr"),    QStringLiteral("td"),    QStringLiteral("th")};
    return set;
}

// The attributes each element may keep besides the common ones.
const QHash<QString, QSet<QString>> &elementAttributes()
{
    static const QHash<QString, QSet<QString>> table = {
        {QStringLiteral("font"), {QStringLiteral("color"), QStringLiteral("face"), QStringLiteral("size")}},
        {QStringLiteral("table"),
         {QStringLiteral("border"), QStringLiteral("cellpadding"), QStringLiteral("cellspacing"),
          QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("bgcolor"), QStringLiteral("bordercolor"),
          QStringLiteral("valign")}},
        {QStringLiteral("tr"), {QStringLiteral("bgcolor"), QStringLiteral("valign"), QStringLiteral("height")}},
        {QStringLiteral("td"),
         {QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("bgcolor"), QStringLiteral("valign"),
          QStringLiteral("colspan"), QStringLiteral("rowspan"), QStringLiteral("nowrap"),
          QStringLiteral("bordercolor")}},
        {QStringLiteral("th"),
         {QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("bgcolor"), QStringLiteral("valign"),
          QStringLiteral("colspan"), QStringLiteral("rowspan"), QStringLiteral("nowrap"),
          QStringLiteral("bordercolor")}},
        {QStringLiteral("tbody"), {QStringLiteral("valign")}},
        {QStringLiteral("thead"), {QStringLiteral("valign")}},
        {QStringLiteral("hr"),
         {QStringLiteral("size"), QStringLiteral("width"), QStringLiteral("noshade"), QStringLiteral("color")}},
        {QStringLiteral("ol"), {QStringLiteral("type"), QStringLiteral("start")}},
        {QStringLiteral("ul"), {QStringLiteral("type")}},
        {QStringLiteral("li"), {QStringLiteral("type"), QStringLiteral("value")}},
        {QStringLiteral("pre"), {QStringLiteral("width")}},
        {QStringLiteral("img"),
         {QStringLiteral("src"), QStringLiteral("alt"), QStringLiteral("width"), QStringLiteral("height"),
          QStringLiteral("border"), QStringLiteral("hspace"), QStringLiteral("vspace")}},
        {QStringLiteral("a"), {QStringLiteral("href"), QStringLiteral("target")}},
    };
    return table;
}

bool isCommonAttribute(const QString &name)
{
    return name == QLatin1String("title") || name == QLatin1String("align") || name == QLatin1String("dir")
        || name == QLatin1String("style");
}

QString escapeAttribute(const QString &value)
{
    return HtmlViewTokenizer::escapeCharacters(value, u"&\"<>");
}

// Text keeps its references (they can only ever stand for characters); only what
// could open or close a tag is escaped.
QString escapeText(const QString &text)
{
    return HtmlViewTokenizer::escapeCharacters(text, u"<>");
}

// Browsers drop tabs and line breaks anywhere in an address and blanks at its ends;
// the checks look at the address as the browser will. Any other control character
// (NUL above all, which later steps would silently drop) refuses the address, so
// that what is checked is exactly what gets written: empty text is returned.
QString cleanAddress(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        if (c.unicode() < 0x20)
            return {};
        out += c;
    }
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && out[start] == u' ')
        ++start;
    while (end > start && out[end - 1] == u' ')
        --end;
    return out.sliced(start, end - start);
}

// The lower-cased scheme of an address, empty for a relative one.
QString schemeOf(const QString &address)
{
    const qsizetype colon = address.indexOf(u':');
    if (colon <= 0)
        return {};
    const QStringView head = QStringView(address).first(colon);
    if (!head[0].isLetter() || head[0].unicode() > 0x7F)
        return {};
    for (const QChar c : head) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+'
            || u == '-' || u == '.';
        if (!ok)
            return {};
    }
    return head.toString().toLower();
}

bool isAllowedLink(const QString &address)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                        QStringLiteral("mailto")};
    return schemes.contains(schemeOf(address));
}

// Inline styles may format; anything that can fetch, run or bind code is refused and
// takes the whole attribute with it.
bool isSafeStyle(const QString &style)
{
    QString s = style.toLower();
    for (;;) {
        const qsizetype open = s.indexOf(QLatin1String("/*"));
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(QLatin1String("*/"), open + 2);
        s.remove(open, close < 0 ? s.size() - open : close + 2 - open);
    }
    QString compact;
    for (const QChar c : s) {
        if (!c.isSpace() && c.unicode() >= 0x20)
            compact += c;
    }
    static const QStringList forbidden = {
        QStringLiteral("expression"), QStringLiteral("url("),        QStringLiteral("image("),
        QStringLiteral("image-set("), QStringLiteral("javascript:"), QStringLiteral("vbscript:"),
        QStringLiteral("behavior"),   QStringLiteral("behaviour"),   QStringLiteral("-moz-binding"),
        QStringLiteral("@import"),    QStringLiteral("\\"),          QStringLiteral("<"),
        QStringLiteral(">")};
    for (const QString &f : forbidden) {
        if (compact.contains(f))
            return false;
    }
    return true;
}

// The open elements of the output, so that every element it opens is closed again
// in order and no end tag can reach markup outside the cleaned text.
class NestedWriter
{
public:
    // Far beyond any real message; deeper elements lose their tags and keep their text,
    // so that hostile nesting costs neither the cleaner nor the browser much.
    static constexpr qsizetype kMaxDepth = 128;

    bool isFull() const { return m_open.size() >= kMaxDepth; }

    void open(const QString &tag, const QString &attributes)
    {
        m_out += u'<' + tag + attributes + u'>';
        if (!HtmlViewTokenizer::isVoidElement(tag))
            m_open.append(tag);
    }

    void text(const QString &text) { m_out += escapeText(text); }

    void closeFrom(qsizetype index)
    {
        while (m_open.size() > index)
            m_out += QLatin1String("</") + m_open.takeLast() + u'>';
    }

    // An end tag closes its element and everything opened inside it, but not across
    // a table or cell boundary, as browsers do.
    void close(const QString &tag)
    {
        const bool tablePart = tableParts().contains(tag);
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            const QString &name = m_open.at(k);
            if (name == tag) {
                closeFrom(k);
                return;
            }
            if (name == QLatin1String("table")
                || (!tablePart && (name == QLatin1String("td") || name == QLatin1String("th"))))
                return;
        }
    }

    // Brings the open elements into a state in which the table part may start, as a
    // browser would (a new cell ends the open cell, a new row the open row); false
    // when the part has no table to go into and is left out.
    bool prepareTablePart(const QString &tag)
    {
        qsizetype i = innermostTablePart();
        auto at = [&](qsizetype k) { return k >= 0 ? m_open.at(k) : QString(); };

        if (tag == QLatin1String("table"))
            return i < 0 || at(i) == QLatin1String("td") || at(i) == QLatin1String("th");

        if (tag == QLatin1String("tbody") || tag == QLatin1String("thead")) {
            while (i >= 0 && at(i) != QLatin1String("table")) {
                closeFrom(i);
                i = innermostTablePart();
            }
            return i >= 0;
        }

        if (tag == QLatin1String("tr")) {
            while (i >= 0
                   && (at(i) == QLatin1String("td") || at(i) == QLatin1String("th") || at(i) == QLatin1String("tr"))) {
                closeFrom(i);
                i = innermostTablePart();
            }
            return i >= 0;
        }

        // td, th
        if (i >= 0 && (at(i) == QLatin1String("td") || at(i) == QLatin1String("th"))) {
            closeFrom(i);
            i = innermostTablePart();
        }
        return at(i) == QLatin1String("tr");
    }

    QString finish()
    {
        closeFrom(0);
        return m_out;
    }

private:
    qsizetype innermostTablePart() const
    {
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            if (tableParts().contains(m_open.at(k)))
                return k;
        }
        return -1;
    }

    QString m_out;
    QStringList m_open;
};

} // namespace

HtmlSanitizer::HtmlSanitizer(const QString &allowedRoot, const QString &documentFolder)
    : m_root(allowedRoot.isEmpty() ? QString() : QDir::cleanPath(allowedRoot)),
      m_documentFolder(documentFolder.isEmpty() ? QString() : QDir::cleanPath(documentFolder))
{
}

// The attributes of an allowed start tag as they are written out, or nothing when the
// tag carries an attribute that no element of its kind may have, or is a picture
// from a place pictures may not come from: such a tag is no formatting and is shown
// as the text it is. Values that are refused (addresses, styles, targets) only lose
// their attribute.
std::optional<QString> HtmlSanitizer::allowedAttributes(const HtmlViewToken &token) const
{
    const QString &tag = token.text;
    const QSet<QString> extra = elementAttributes().value(tag);
    QString attributes;
    bool hasPicture = false;
    for (const HtmlViewToken::Attribute &a : token.attributes) {
        if (!isCommonAttribute(a.name) && !extra.contains(a.name))
            return std::nullopt;
        QString value = a.value;
        if (a.name == QLatin1String("style") && !isSafeStyle(value))
            continue;
        if (a.name == QLatin1String("href")) {
            value = cleanAddress(value);
            if (!isAllowedLink(value))
                continue;
        }
        if (a.name == QLatin1String("target")) {
            if (value.compare(QLatin1String("_blank"), Qt::CaseInsensitive) != 0)
                continue;
            value = QStringLiteral("_blank");
        }
        if (a.name == QLatin1String("src")) {
            if (!isAllowedPicture(a.value, value))
                return std::nullopt;
            hasPicture = true;
        }
        attributes += u' ' + a.name + QLatin1String("=\"") + escapeAttribute(value) + u'"';
    }
    if (tag == QLatin1String("img") && !hasPicture)
        return std::nullopt;
    return attributes;
}

QString HtmlSanitizer::clean(const QString &markup) const
{
    HtmlViewTokenizer tokenizer(markup);
    NestedWriter writer;

    // Whatever is not allowed formatting is text the peer wrote ("a<b and c>d",
    // "<script>", "<!-- -->") and is shown as the characters it is.
    while (!tokenizer.atEnd()) {
        const HtmlViewToken token = tokenizer.next();
        switch (token.kind) {
        case HtmlViewToken::Text: writer.text(token.text); break;
        case HtmlViewToken::Comment: writer.text(token.source.toString()); break;
        case HtmlViewToken::EndTag:
            // An end tag of a formatting element closes it or, with nothing to close,
            // is passed over as browsers do.
            if (!allowedElements().contains(token.text))
                writer.text(token.source.toString());
            else if (!HtmlViewTokenizer::isVoidElement(token.text))
                writer.close(token.text);
            break;
        case HtmlViewToken::StartTag: {
            const QString &tag = token.text;
            const std::optional<QString> attributes =
                allowedElements().contains(tag) ? allowedAttributes(token) : std::nullopt;
            if (!attributes) {
                writer.text(token.source.toString());
                break;
            }
            if (!HtmlViewTokenizer::isVoidElement(tag) && writer.isFull())
                break;
            if (tableParts().contains(tag) && !writer.prepareTablePart(tag))
                break;
            writer.open(tag, *attributes);
            break;
        }
        }
    }
    return writer.finish();
}

bool HtmlSanitizer::isAllowedPicture(const QString &source, QString &cleaned) const
{
    cleaned = cleanAddress(source);
    if (cleaned.isEmpty() || m_root.isEmpty())
        return false;
    const QString scheme = schemeOf(cleaned);
    if (scheme == QLatin1String("file"))
        return isFileUrlInside(QUrl(cleaned), m_root);
    if (!scheme.isEmpty())
        return false;
    // A relative name: not rooted, not a host ("//server/share"), and inside the
    // allowed folder once resolved against the page's folder the way the browser
    // will (escapes decoded, "\" taken as "/").
    if (cleaned.startsWith(u'/') || cleaned.startsWith(u'\\') || m_documentFolder.isEmpty())
        return false;
    QString path = cleaned;
    for (qsizetype k = 0; k < path.size(); ++k) {
        if (path[k] == u'?' || path[k] == u'#') {
            path.truncate(k);
            break;
        }
    }
    path = QUrl::fromPercentEncoding(path.toUtf8());
    path.replace(u'\\', u'/');
    return isFileUrlInside(QUrl::fromLocalFile(m_documentFolder + u'/' + path), m_root);
}

bool HtmlSanitizer::isFileUrlInside(const QUrl &url, const QString &folder)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 || !url.host().isEmpty()
        || folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    QString root = QDir::cleanPath(folder);
    if (!root.endsWith(u'/'))
        root += u'/';
    return path.startsWith(root) || path + u'/' == root;
}

QString HtmlSanitizer::escapeHtml(const QString &text)
{
    return HtmlViewTokenizer::escapeCharacters(text, u"&<>\"'");
}

QString HtmlSanitizer::encodeJsStringArgument(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}
