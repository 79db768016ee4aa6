/*
 * Splits markup into a flat stream of tokens the way a browser reads it: start tags with their
 * attributes, end tags, comments and text. next() reads one token from m_pos over a view of the
 * input, which must outlive the tokenizer; after a raw-text element such as script a caller takes
 * its contents with takeRawText() instead. A "<" that opens nothing stays in the text, and a tag
 * cut off by the end of the input becomes an empty comment, so every character next() consumes
 * lies in that token's source. Attribute values have their entities decoded; text tokens keep the
 * characters as written.
 */
#include "HtmlViewTokenizer.h"

#include "Windows1252.h"

#include <QHash>
#include <QSet>

namespace {

// The HTML blank set: no vertical tab and no non-ASCII spaces, so a no-break space inside a tag is
// part of a name or value.
bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiLetter(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

// Browsers fold only ASCII letters in tag and attribute names.
QString asciiLower(QStringView s)
{
    QString out = s.toString();
    for (QChar &c : out) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

// Named references a message may plausibly hold. Names outside this table stay as
// written; whoever writes the text out again escapes their "&", so an unknown name
// can only show as itself, never turn into markup.
// The direction marks are here because a right-to-left mark is a right-to-left letter to
// the bidirectional algorithm, and whoever isolates text must see it.
const QHash<QString, char32_t> &namedEntities()
{
    // Lookups are case-sensitive: "Auml" and "auml" are separate entries, and "AMP" is not found.
    static const QHash<QString, char32_t> table = {
        {QStringLiteral("amp"), '&'},       {QStringLiteral("lt"), '<'},       {QStringLiteral("gt"), '>'},
        {QStringLiteral("quot"), '"'},      {QStringLiteral("apos"), '\''},    {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("copy"), 0xA9},     {QStringLiteral("reg"), 0xAE},     {QStringLiteral("trade"), 0x2122},
        {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("mdash"), 0x2014}, {QStringLiteral("ndash"), 0x2013},
        {QStringLiteral("lsquo"), 0x2018},  {QStringLiteral("rsquo"), 0x2019}, {QStringLiteral("ldquo"), 0x201C},
        {QStringLiteral("rdquo"), 0x201D},  {QStringLiteral("bull"), 0x2022},  {QStringLiteral("middot"), 0xB7},
        {QStringLiteral("laquo"), 0xAB},    {QStringLiteral("raquo"), 0xBB},   {QStringLiteral("euro"), 0x20AC},
        {QStringLiteral("pound"), 0xA3},    {QStringLiteral("yen"), 0xA5},     {QStringLiteral("cent"), 0xA2},
        {QStringLiteral("sect"), 0xA7},     {QStringLiteral("deg"), 0xB0},     {QStringLiteral("plusmn"), 0xB1},
        {QStringLiteral("times"), 0xD7},    {QStringLiteral("divide"), 0xF7},  {QStringLiteral("para"), 0xB6},
        {QStringLiteral("iexcl"), 0xA1},    {QStringLiteral("iquest"), 0xBF},  {QStringLiteral("auml"), 0xE4},
        {QStringLiteral("ouml"), 0xF6},     {QStringLiteral("uuml"), 0xFC},    {QStringLiteral("Auml"), 0xC4},
        {QStringLiteral("Ouml"), 0xD6},     {QStringLiteral("Uuml"), 0xDC},    {QStringLiteral("szlig"), 0xDF},
        {QStringLiteral("eacute"), 0xE9},   {QStringLiteral("egrave"), 0xE8},  {QStringLiteral("agrave"), 0xE0},
        {QStringLiteral("ccedil"), 0xE7},   {QStringLiteral("colon"), ':'},    {QStringLiteral("Tab"), '\t'},
        {QStringLiteral("NewLine"), '\n'},  {QStringLiteral("sol"), '/'},      {QStringLiteral("bsol"), '\\'},
        {QStringLiteral("lpar"), '('},      {QStringLiteral("rpar"), ')'},     {QStringLiteral("period"), '.'},
        {QStringLiteral("comma"), ','},     {QStringLiteral("excl"), '!'},     {QStringLiteral("quest"), '?'},
        {QStringLiteral("num"), '#'},       {QStringLiteral("semi"), ';'},     {QStringLiteral("equals"), '='},
        {QStringLiteral("grave"), '`'},     {QStringLiteral("lowbar"), '_'},   {QStringLiteral("percnt"), '%'},
        {QStringLiteral("lrm"), 0x200E},    {QStringLiteral("rlm"), 0x200F},
    };
    return table;
}

// The few names that browsers also take without their closing ";".
bool isLegacyName(const QString &name)
{
    // Only these decode without ";": "&copy 2" gives "© 2", while "&euro 5" stays as written.
    static const QStringList legacy = {QStringLiteral("amp"),  QStringLiteral("lt"),   QStringLiteral("gt"),
                                       QStringLiteral("quot"), QStringLiteral("nbsp"), QStringLiteral("copy"),
                                       QStringLiteral("reg")};
    return legacy.contains(name);
}

void appendCodePoint(QString &out, char32_t cp)
{
    // Zero, values past the Unicode range and lone surrogate halves all show as U+FFFD; "&#0;"
    // gives U+FFFD.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += QChar(0xFFFD);
        return;
    }
    // Numeric references in the C1 range mean the Windows-1252 characters.
    if (cp >= 0x80 && cp <= 0x9F) {
        // "&#150;" shows as the Windows-1252 character of byte 0x96 rather than as an invisible
        // control.
        out += Windows1252::toUnicode(QByteArray(1, char(cp)));
        return;
    }
    // Values above U+FFFF come out as a surrogate pair, two QChars.
    out += QString::fromUcs4(&cp, 1);
}

} // namespace

HtmlViewTokenizer::HtmlViewTokenizer(QStringView input)
    : m_input(input)
{
}

bool HtmlViewTokenizer::atEnd() const
{
    return m_pos >= m_input.size();
}

bool HtmlViewTokenizer::isVoidElement(const QString &tagName)
{
    // Elements that never have contents or an end tag, including the obsolete basefont and
    // bgsound.
    static const QStringList voids = {QStringLiteral("area"),   QStringLiteral("base"),     QStringLiteral("br"),
                                      QStringLiteral("col"),    QStringLiteral("embed"),    QStringLiteral("frame"),
                                      QStringLiteral("hr"),     QStringLiteral("img"),      QStringLiteral("input"),
                                      QStringLiteral("keygen"), QStringLiteral("link"),     QStringLiteral("meta"),
                                      QStringLiteral("param"),  QStringLiteral("source"),   QStringLiteral("track"),
                                      QStringLiteral("wbr"),    QStringLiteral("basefont"), QStringLiteral("bgsound")};
    return voids.contains(tagName);
}

bool HtmlViewTokenizer::isRawTextElement(const QString &tagName)
{
    // Elements whose contents are not read as tags; takeRawText() takes them up to their closer.
    static const QStringList raw = {QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("textarea"),
                                    QStringLiteral("title"),    QStringLiteral("xmp"),      QStringLiteral("iframe"),
                                    QStringLiteral("noembed"),  QStringLiteral("noframes"), QStringLiteral("noscript"),
                                    QStringLiteral("plaintext")};
    return raw.contains(tagName);
}

HtmlViewToken HtmlViewTokenizer::next()
{
    HtmlViewToken token;
    // At the end a default-made token comes back and m_pos does not move.
    if (atEnd())
        return token;

    const qsizetype start = m_pos;
    // readTag() fails for "<" at the very end or before a blank, digit, "=" and the like; that "<"
    // then starts text.
    if (m_input[m_pos] == u'<' && readTag(token)) {
        token.source = m_input.sliced(start, m_pos - start);
        return token;
    }

    // Text up to the next "<"; a "<" that opened nothing belongs to the text.
    ++m_pos;
    while (m_pos < m_input.size() && m_input[m_pos] != u'<')
        ++m_pos;
    token.kind = HtmlViewToken::Text;
    token.source = m_input.sliced(start, m_pos - start);
    // The text keeps its references as written; decodeEntities() is separate.
    token.text = token.source.toString();
    return token;
}

QString HtmlViewTokenizer::readUntil(QStringView stop, bool &found)
{
    // Without the stop string the rest of the input is taken and found is false; a found stop is
    // consumed but not returned.
    const qsizetype end = m_input.indexOf(stop, m_pos);
    found = end >= 0;
    const qsizetype stopAt = found ? end : m_input.size();
    QString out = m_input.sliced(m_pos, stopAt - m_pos).toString();
    m_pos = found ? end + stop.size() : m_input.size();
    return out;
}

bool HtmlViewTokenizer::readTag(HtmlViewToken &token)
{
    const qsizetype len = m_input.size();
    // A "<" needs at least one character after it to open anything.
    if (m_pos + 1 >= len)
        return false;
    const QChar c1 = m_input[m_pos + 1];
    bool found = false;

    const bool startTag = isAsciiLetter(c1);
    // "</" must be followed by a letter to close an element; "</3" goes to the comment path below.
    const bool endTag = c1 == u'/' && m_pos + 2 < len && isAsciiLetter(m_input[m_pos + 2]);
    if (startTag || endTag) {
        m_pos += startTag ? 1 : 2;
        const qsizetype nameStart = m_pos;
        // Only a blank, "/" or ">" ends the name, so "<a<b>" gives the name "a<b".
        while (m_pos < len && !isSpace(m_input[m_pos]) && m_input[m_pos] != u'/' && m_input[m_pos] != u'>')
            ++m_pos;
        token.kind = startTag ? HtmlViewToken::StartTag : HtmlViewToken::EndTag;
        token.text = asciiLower(m_input.sliced(nameStart, m_pos - nameStart));
        // Whatever an end tag carries is read the same way and then ignored.
        HtmlViewToken ignored;
        bool complete = false;
        readAttributes(startTag ? token : ignored, complete);
        if (!complete) {
            // A tag cut off by the end of the input is no tag at all.
            token = HtmlViewToken();
            token.kind = HtmlViewToken::Comment;
            // "hi <b" thus gives the text "hi " and then an empty comment whose source is "<b".
            m_pos = len;
        }
        return true;
    }

    if (c1 == u'/') {
        if (m_pos + 2 >= len)
            return false; // "</" at the very end is text
        const QChar c2 = m_input[m_pos + 2];
        token.kind = HtmlViewToken::Comment;
        if (c2 == u'>') {
            // "</>" is consumed whole and shows nothing.
            m_pos += 3;
            return true;
        }
        m_pos += 2;
        // "</3 x>" becomes a comment with the text "3 x"; without a ">" it runs to the end of the
        // input.
        token.text = readUntil(u">", found);
        return true;
    }

    if (c1 == u'!') {
        token.kind = HtmlViewToken::Comment;
        if (m_input.sliced(m_pos).startsWith(u"<!--")) {
            m_pos += 4;
            // "<!-->" and "<!--->" close at once as empty comments.
            if (m_input.sliced(m_pos).startsWith(u">")) {
                m_pos += 1;
                return true;
            }
            if (m_input.sliced(m_pos).startsWith(u"->")) {
                m_pos += 2;
                return true;
            }
            const qsizetype close = m_input.indexOf(u"-->", m_pos);
            const qsizetype bang = m_input.indexOf(u"--!>", m_pos);
            // Whichever of "-->" and "--!>" comes first ends the comment: in "<!-- a --!> b -->"
            // the comment ends at "--!>" and " b -->" is text.
            if (bang >= 0 && (close < 0 || bang < close)) {
                token.text = m_input.sliced(m_pos, bang - m_pos).toString();
                m_pos = bang + 4;
            } else if (close >= 0) {
                token.text = m_input.sliced(m_pos, close - m_pos).toString();
                m_pos = close + 3;
            } else {
                token.text = m_input.sliced(m_pos).toString();
                m_pos = len;
            }
            return true;
        }
        // Declarations such as "<!DOCTYPE html>" run to the first ">" as a comment with the text
        // "DOCTYPE html".
        m_pos += 2;
        token.text = readUntil(u">", found);
        return true;
    }

    if (c1 == u'?') {
        token.kind = HtmlViewToken::Comment;
        m_pos += 1;
        // Only the "<" was skipped, so "<?xml v?>" gives the text "?xml v?".
        token.text = readUntil(u">", found);
        return true;
    }

    return false;
}

void HtmlViewTokenizer::readAttributes(HtmlViewToken &token, bool &complete)
{
    const qsizetype len = m_input.size();
    complete = false;
    // Seeded with the attributes the token already has; the first of each name wins, so "<a href=x
    // href=y>" keeps x.
    QSet<QString> seen;
    for (const HtmlViewToken::Attribute &a : token.attributes)
        seen.insert(a.name);
    for (;;) {
        while (m_pos < len && isSpace(m_input[m_pos]))
            ++m_pos;
        // Input ending before ">" leaves complete false, which turns the tag into a comment.
        if (m_pos >= len)
            return;
        const QChar c = m_input[m_pos];
        if (c == u'>') {
            ++m_pos;
            complete = true;
            return;
        }
        // A "/" not followed by ">" is passed over like a blank, as in "<br/ class=x>".
        if (c == u'/') {
            ++m_pos;
            if (m_pos < len && m_input[m_pos] == u'>') {
                ++m_pos;
                token.selfClosing = true;
                complete = true;
                return;
            }
            continue;
        }

        // A name runs to a blank, "/", ">" or "="; an "=" in first place belongs to it.
        const qsizetype nameStart = m_pos;
        // The first character is taken without a test; it is neither blank, "/" nor ">" here, so
        // "<a =x>" reads the name "=x" with no value.
        ++m_pos;
        while (m_pos < len && !isSpace(m_input[m_pos]) && m_input[m_pos] != u'/' && m_input[m_pos] != u'>'
               && m_input[m_pos] != u'=')
            ++m_pos;
        const QString name = asciiLower(m_input.sliced(nameStart, m_pos - nameStart));

        qsizetype afterName = m_pos;
        while (m_pos < len && isSpace(m_input[m_pos]))
            ++m_pos;
        QString value;
        if (m_pos < len && m_input[m_pos] == u'=') {
            ++m_pos;
            while (m_pos < len && isSpace(m_input[m_pos]))
                ++m_pos;
            // "=" with nothing after it leaves the tag incomplete.
            if (m_pos >= len)
                return;
            const QChar q = m_input[m_pos];
            if (q == u'"' || q == u'\'') {
                const qsizetype close = m_input.indexOf(q, m_pos + 1);
                // An unclosed quote leaves the tag incomplete, so "<a title=\"x>" becomes a
                // comment.
                if (close < 0)
                    return;
                value = m_input.sliced(m_pos + 1, close - m_pos - 1).toString();
                m_pos = close + 1;
            } else if (q != u'>') {
                const qsizetype valueStart = m_pos;
                while (m_pos < len && !isSpace(m_input[m_pos]) && m_input[m_pos] != u'>')
                    ++m_pos;
                value = m_input.sliced(valueStart, m_pos - valueStart).toString();
            }
        } else {
            // No value: whatever follows the blanks starts the next attribute.
            m_pos = afterName;
        }

        if (!seen.contains(name)) {
            seen.insert(name);
            // A name without a value is kept with an empty value; a quoted value keeps its blanks
            // but has references decoded.
            token.attributes.append({name, decodeEntities(value)});
        }
    }
}

QString HtmlViewTokenizer::takeRawText(const QString &tagName)
{
    const qsizetype len = m_input.size();
    const QString closer = QStringLiteral("</") + tagName;
    qsizetype from = m_pos;
    for (;;) {
        // The closer is found case-insensitively, so "</SCRIPT>" ends a script.
        const qsizetype at = m_input.indexOf(closer, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype after = at + closer.size();
        // A match counts only when a blank, "/", ">" or the end of the input follows: "</scriptx>"
        // does not end a script.
        if (after >= len || isSpace(m_input[after]) || m_input[after] == u'/' || m_input[after] == u'>') {
            QString content = m_input.sliced(m_pos, at - m_pos).toString();
            const qsizetype gt = m_input.indexOf(u'>', after);
            // The closer and anything up to its ">" are consumed but not returned; a closer with
            // no ">" takes the rest of the input.
            m_pos = gt < 0 ? len : gt + 1;
            return content;
        }
        from = after;
    }
    // Without a closer the whole rest is contents.
    QString content = m_input.sliced(m_pos).toString();
    m_pos = len;
    return content;
}

QString HtmlViewTokenizer::escapeCharacters(QStringView text, QStringView characters)
{
    QString out;
    // Only the listed characters are escaped: escapeCharacters("a<b&", "<") gives "a&lt;b&".
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() == 0)
            continue; // never shown; browsers drop or replace it
        if (!characters.contains(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case 0xA0: out += QLatin1String("&nbsp;"); break;
        // A listed character with no reference here passes unchanged.
        default: out += c;
        }
    }
    return out;
}

std::optional<HtmlViewTokenizer::NumericReference> HtmlViewTokenizer::numericReference(QStringView text, qsizetype from)
{
    const qsizetype len = text.size();
    // Needs "&#" at from; anything else is no numeric reference.
    if (from + 1 >= len || text[from] != u'&' || text[from + 1] != u'#')
        return std::nullopt;
    qsizetype j = from + 2;
    bool hex = false;
    if (j < len && (text[j] == u'x' || text[j] == u'X')) {
        hex = true;
        ++j;
    }
    const qsizetype digitsStart = j;
    NumericReference reference;
    bool overflow = false;
    while (j < len) {
        const char16_t d = text[j].unicode();
        int digit = -1;
        if (d >= '0' && d <= '9')
            digit = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            digit = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            digit = d - 'A' + 10;
        if (digit < 0)
            break;
        if (!overflow) {
            // Digits past the overflow still get consumed so the whole run is one reference; the
            // value stops growing at the first digit that takes it past U+10FFFF.
            reference.value = reference.value * (hex ? 16 : 10) + char32_t(digit);
            if (reference.value > 0x10FFFF)
                overflow = true;
        }
        ++j;
    }
    // "&#;" and "&#xg" have no digits and are not references.
    if (j == digitsStart)
        return std::nullopt;
    // 0x110000 lies outside Unicode, so appendCodePoint() shows it as U+FFFD: "&#99999999;" gives
    // U+FFFD with length 11.
    if (overflow)
        reference.value = 0x110000;
    // The ";" is optional: "&#65x" gives 65 with length 4, and the "x" stays text.
    reference.terminated = j < len && text[j] == u';';
    reference.length = j + (reference.terminated ? 1 : 0) - from;
    return reference;
}

QString HtmlViewTokenizer::decodeEntities(QStringView text)
{
    // Without "&" nothing can change, so the text is copied as it is.
    if (!text.contains(u'&'))
        return text.toString();

    QString out;
    out.reserve(text.size());
    const qsizetype len = text.size();
    qsizetype i = 0;
    while (i < len) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (j < len && text[j] == u'#') {
            const std::optional<NumericReference> reference = numericReference(text, i);
            if (!reference) {
                out += c; // "&#" without digits stays as written
                ++i;
                continue;
            }
            // Numeric references decode whether or not ";" ends them.
            appendCodePoint(out, reference->value);
            i += reference->length;
            continue;
        }

        // The name is every ASCII letter and digit after "&", so "&copy2024" reads the name
        // "copy2024", which no rule takes.
        while (j < len && isAsciiAlnum(text[j]))
            ++j;
        const QString name = text.sliced(i + 1, j - i - 1).toString();
        const auto &table = namedEntities();
        const bool terminated = j < len && text[j] == u';';
        // The name loop has consumed every letter and digit, so this is true only for "=":
        // "?a=1&lt=2" keeps "&lt=2" as written, while "&lt b" gives "< b".
        const bool followedByNameChar = j < len && (isAsciiAlnum(text[j]) || text[j] == u'=');
        if (terminated && table.contains(name)) {
            appendCodePoint(out, table.value(name));
            i = j + 1;
        } else if (!terminated && !followedByNameChar && isLegacyName(name)) {
            appendCodePoint(out, table.value(name));
            i = j;
        } else {
            // An unknown name keeps its "&", and the name follows as ordinary text.
            out += c;
            ++i;
        }
    }
    return out;
}
