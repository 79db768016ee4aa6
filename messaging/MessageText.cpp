/*
 * Converts message text between what is typed, what travels and what is shown.
 * escapeTypedAmpersands protects typed "&", and withReferencedCharacters decodes references for
 * the conversation view. isolatedMarkup walks HtmlViewTokenizer tokens twice: first to decide
 * whether isolation is needed, then to copy the markup while BidiText::Balance filters the
 * characters of the text. charactersOver binary-searches the longest prefix whose wire form fits.
 */
#include "MessageText.h"

#include "EmoteFolder.h"
#include "HtmlViewTokenizer.h"
#include "Windows1252.h"

#include <QList>

#include <algorithm>

namespace MessageText {

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

} // namespace

QString escapeTypedAmpersands(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    for (qsizetype i = 0; i < typed.size(); ++i) {
        out += typed[i];
        // Example: "a&b" becomes "a&amp;b", while "& b" and a final "&" stay as typed.
        if (typed[i] == u'&' && i + 1 < typed.size() && (typed[i + 1] == u'#' || isAsciiLetter(typed[i + 1])))
            out += QLatin1String("amp;");
    }
    return out;
}

QString withReferencedCharacters(const QString &text)
{
    if (!text.contains(QLatin1String("&#")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const auto reference = text[i] == u'&' ? HtmlViewTokenizer::numericReference(text, i) : std::nullopt;
        // Only references ended by ";" count here. For example, "&#1055;" becomes one character
        // and i skips the whole reference.
        const bool shown = reference && reference->terminated && reference->value >= 0xA0
            && reference->value <= 0x10FFFF && !QChar::isSurrogate(reference->value);
        if (!shown) {
            out += text[i++];
            continue;
        }
        const char32_t cp = reference->value;
        out += QString::fromUcs4(&cp, 1);
        i += reference->length;
    }
    return out;
}

QString isolatedMarkup(const QString &markup, BidiText::Direction direction)
{
    bool needed = false;
    // This pass only decides; it stops at the first text token that could reorder its
    // surroundings.
    for (HtmlViewTokenizer tokens(markup); !needed && !tokens.atEnd();) {
        const HtmlViewToken token = tokens.next();
        needed = token.kind == HtmlViewToken::Text
            && BidiText::canReorderOutside(HtmlViewTokenizer::decodeEntities(token.text));
    }
    if (!needed)
        return markup;

    BidiText::Balance balance;
    QString out;
    out.reserve(markup.size() + 8);
    out += QChar(BidiText::initiator(direction));
    // What the tokens do not cover (a tag cut off at the end, which the browser drops
    // too) is copied as it is.
    qsizetype copied = 0;
    const auto copyUpTo = [&](qsizetype end) {
        if (end > copied)
            out += QStringView(markup).sliced(copied, end - copied);
        copied = std::max(copied, end);
    };
    for (HtmlViewTokenizer tokens(markup); !tokens.atEnd();) {
        const HtmlViewToken token = tokens.next();
        // The offset comes from the token's view into markup, so gaps between tokens can be copied
        // as they are.
        const qsizetype start = token.source.data() - markup.constData();
        copyUpTo(start);
        copied = start + token.source.size();
        if (token.kind != HtmlViewToken::Text) {
            out += token.source;
            continue;
        }
        // Each character as the browser reads it, a numeric reference as its character
        // (with or without its ";"); a stray closer is left out in either form.
        const QStringView text = token.source;
        for (qsizetype i = 0; i < text.size();) {
            char32_t c = text[i].unicode();
            qsizetype length = 1;
            // Unlike withReferencedCharacters, an unterminated reference counts here, as the
            // browser reads it.
            if (const auto reference = text[i] == u'&' ? HtmlViewTokenizer::numericReference(text, i) : std::nullopt) {
                c = reference->value;
                length = reference->length;
            } else if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                length = 2;
            }
            // A kept character is copied in its source form, reference or character, not decoded.
            if (balance.take(c))
                out += text.sliced(i, length);
            i += length;
        }
    }
    copyUpTo(markup.size());
    return out + balance.closers() + QChar(BidiText::kPopDirectionalIsolate);
}

QString plainText(const QString &text)
{
    return EmoteFolder::TypedEmoteText(HtmlViewTokenizer::decodeEntities(text));
}

qsizetype charactersOver(const QString &text, qsizetype room, const std::function<QString(const QString &)> &wire)
{
    // Fast path: nothing needs to come off.
    if (wire(text).size() <= room)
        return 0;
    // Where each typed character ends.
    QList<qsizetype> ends;
    for (qsizetype i = 0; i < text.size();) {
        const QStringView rest = QStringView(text).sliced(i);
        qsizetype length = 1;
        if (rest.startsWith(QLatin1String("&amp;")))
            length = 5;
        else if (rest.startsWith(QLatin1String("\r\n")))
            length = 2;
        else if (rest.size() > 1 && rest[0].isHighSurrogate() && rest[1].isLowSurrogate())
            length = 2;
        i += length;
        ends.append(i);
    }
    // Relies on the wire form of a longer prefix never being shorter.
    const auto fits = [&](qsizetype kept) { return kept == 0 || wire(text.left(ends.at(kept - 1))).size() <= room; };
    // The most characters that fit: the whole text does not.
    qsizetype low = 0;
    qsizetype high = ends.size() - 1;
    while (low < high) {
        // Rounding the midpoint up keeps the loop moving when low is high minus one. Example: with
        // 4 characters of which 2 fit, the middles 2 and then 3 leave low at 2, so 2 are taken
        // off.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return ends.size() - low;
}

QString missingCharactersText(const QString &text)
{
    return Windows1252::missingCharacters(text).join(u' ');
}

QString missingCharactersQuestion(const QString &what, const QString &text, const QString &question)
{
    // The notice is built in English, with the missing characters between the explanation and the
    // question.
    return QLatin1String("These characters of ") + what
        + QLatin1String(" cannot reach other computers, which show \"?\" for each of them: ")
        + missingCharactersText(text) + QLatin1String("\n\n") + question;
}

} // namespace MessageText
