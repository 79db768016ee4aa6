#include "StoredTextParts.h"

namespace {

// The shortest plain part whose field is full: the envelope pads to whole blocks, so a
// few lengths below the longest give a field of the same length.
qsizetype shortestFullPart()
{
    qsizetype n = HistoryCipher::kMaxPlainLength;
    while (n > 0 && HistoryCipher::fieldLength(n - 1) == StoredTextParts::fullFieldLength())
        --n;
    return n;
}

// The plain lengths of the parts: full ones while at least a full part is left, each as
// long as a field holds, then the rest, which is shorter than a full part (empty when
// the text ended with a full one). A text shorter than a full part is a part of its own.
QList<qsizetype> partLengths(qsizetype plainLength)
{
    static const qsizetype kShortestFull = shortestFullPart();
    QList<qsizetype> lengths;
    qsizetype left = plainLength;
    while (left >= kShortestFull) {
        const qsizetype part = qMin(left, HistoryCipher::kMaxPlainLength);
        lengths << part;
        left -= part;
    }
    lengths << left;
    return lengths;
}

} // namespace

namespace StoredTextParts {

qsizetype fullFieldLength()
{
    static const qsizetype kFull = HistoryCipher::fieldLength(HistoryCipher::kMaxPlainLength);
    return kFull;
}

bool isFull(qsizetype fieldLength)
{
    return fieldLength == fullFieldLength();
}

bool goesOn(HistoryCipher &cipher, qsizetype fieldLength, QByteArrayView textStart, QByteArrayView name)
{
    std::pair<qint32, qint32> text;
    if (!isFull(fieldLength) || !cipher.envelopeRandoms(textStart, &text))
        return false;
    if (HistoryCipher::isMarked(text))
        return true;
    // Parts written before they were marked. Their name is the same bytes in each, which
    // two records enciphered apart, each envelope with random values of its own, never
    // are. A writer whose values repeat (a generator seeded from a coarse clock) may
    // make two names alike, but then it opens the text and the name of one record with
    // the same values too, which the build that wrote unmarked parts never did.
    std::pair<qint32, qint32> own;
    return cipher.envelopeRandoms(name, &own) && own != text;
}

QList<QByteArray> encrypt(HistoryCipher &cipher, QByteArrayView plain)
{
    const QList<qsizetype> lengths = partLengths(plain.size());
    QList<QByteArray> fields;
    fields.reserve(lengths.size());
    qsizetype at = 0;
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        const qsizetype length = lengths.at(i);
        const QByteArrayView part = plain.sliced(at, length);
        // Every part but the last goes on. The empty end of a text that filled its last
        // field is an empty field; an empty text of its own is enciphered as any text is.
        if (i + 1 < lengths.size())
            fields << cipher.encryptMarked(part);
        else
            fields << (length == 0 && at > 0 ? QByteArray() : cipher.encryptBytes(part));
        at += length;
    }
    return fields;
}

QList<qsizetype> fieldLengths(qsizetype plainLength)
{
    QList<qsizetype> lengths = partLengths(plainLength);
    for (qsizetype i = 0; i < lengths.size(); ++i)
        lengths[i] = lengths.at(i) == 0 && i > 0 ? 0 : HistoryCipher::fieldLength(lengths.at(i));
    return lengths;
}

bool appendDecrypted(HistoryCipher &cipher, QByteArrayView field, QByteArray *plain)
{
    if (field.isEmpty())
        return true;
    QByteArray part;
    if (!cipher.decryptBytes(field, &part))
        return false;
    plain->append(part);
    return true;
}

} // namespace StoredTextParts
