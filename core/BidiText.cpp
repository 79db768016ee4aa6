/*
 * Decides whether text from others can reorder the text around it and, if so, wraps it in an
 * isolate. kindOf sorts each code point into embedding or isolate openers and their closers, and
 * forEachCodePoint passes code points to callers, joining surrogate pairs. Balance keeps a stack
 * of what the text opens, refuses closers with nothing to close, and gives closers for whatever is
 * left open. isolated puts the result of contained between an initiator and a pop isolate, but
 * only when canReorderOutside finds a character that can move text.
 */
#include "BidiText.h"

#include <QChar>

namespace BidiText {

namespace {

enum class Kind { Other, Embedding, Isolate, PopEmbedding, PopIsolate };

Kind kindOf(char32_t c)
{
    switch (c) {
    case 0x202A: // left-to-right embedding
    case 0x202B: // right-to-left embedding
    case 0x202D: // left-to-right override
    case 0x202E: // right-to-left override
        return Kind::Embedding;
    case 0x2066: // left-to-right isolate
    case 0x2067: // right-to-left isolate
    case 0x2068: // first strong isolate
        return Kind::Isolate;
    case 0x202C: return Kind::PopEmbedding;
    case 0x2069: return Kind::PopIsolate;
    default: return Kind::Other;
    }
}

// Calls f(code point, index, length) for each character; a lone surrogate counts as
// the character it is.
template <typename F>
void forEachCodePoint(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        // A high surrogate without a low one after it goes to the else branch and is passed on as
        // its own 16-bit value.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]), i, qsizetype(2));
            i += 2;
        } else {
            f(char32_t(c.unicode()), i, qsizetype(1));
            ++i;
        }
    }
}

} // namespace

bool isControl(char32_t c)
{
    return kindOf(c) != Kind::Other;
}

bool canReorder(char32_t c)
{
    if (isControl(c))
        return true;
    // Right-to-left letters (R, AL) and Arabic numbers (AN) can reorder; every other class,
    // left-to-right and European numbers included, cannot.
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN: return true;
    default: return false;
    }
}

bool canReorderOutside(QStringView text)
{
    bool found = false;
    // There is no early exit, so every code point is visited even after one is found.
    forEachCodePoint(text, [&found](char32_t c, qsizetype, qsizetype) { found = found || canReorder(c); });
    return found;
}

bool Balance::take(char32_t c)
{
    switch (kindOf(c)) {
    case Kind::Other: return true;
    case Kind::Embedding: m_open.append(false); return true;
    case Kind::Isolate: m_open.append(true); return true;
    case Kind::PopEmbedding:
        // Closes the innermost embedding, never across an isolate.
        if (m_open.isEmpty() || m_open.last())
            return false;
        m_open.removeLast();
        return true;
    case Kind::PopIsolate: {
        // Closes the innermost isolate and every embedding opened inside it.
        const qsizetype at = m_open.lastIndexOf(true);
        if (at < 0)
            return false;
        // Example: with open [embedding, isolate, embedding], lastIndexOf gives 1 and resize(1)
        // leaves [embedding], which drops the isolate and the embedding inside it.
        m_open.resize(at);
        return true;
    }
    }
    return true;
}

QString Balance::closers() const
{
    QString out;
    out.reserve(m_open.size());
    // Walks from the top of the stack down, so [embedding, isolate] gives PDI, then PDF.
    for (qsizetype k = m_open.size() - 1; k >= 0; --k)
        out += QChar(m_open.at(k) ? kPopDirectionalIsolate : kPopDirectionalFormatting);
    return out;
}

QString contained(QStringView text)
{
    bool hasControl = false;
    forEachCodePoint(text,
                     [&hasControl](char32_t c, qsizetype, qsizetype) { hasControl = hasControl || isControl(c); });
    // Without controls, Balance would change nothing, so this first pass avoids building a copy.
    if (!hasControl)
        return text.toString();
    Balance balance;
    QString out;
    out.reserve(text.size() + 8);
    forEachCodePoint(text, [&](char32_t c, qsizetype at, qsizetype length) {
        if (balance.take(c))
            out += text.sliced(at, length);
    });
    return out + balance.closers();
}

char16_t initiator(Direction direction)
{
    return direction == Direction::LeftToRight ? kLeftToRightIsolate : kFirstStrongIsolate;
}

QString isolated(const QString &text, Direction direction)
{
    if (!canReorderOutside(text))
        return text;
    // Example: a right-to-left name that leaves an RLO open becomes FSI, the name, PDF, PDI.
    return QChar(initiator(direction)) + contained(text) + QChar(kPopDirectionalIsolate);
}

} // namespace BidiText
