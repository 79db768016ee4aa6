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

bool continues(QByteArrayView storedField)
{
    return storedField.size() == fullFieldLength();
}

QList<QByteArray> encrypt(HistoryCipher &cipher, QByteArrayView plain)
{
    const QList<qsizetype> lengths = partLengths(plain.size());
    QList<QByteArray> fields;
    fields.reserve(lengths.size());
    qsizetype at = 0;
    for (const qsizetype length : lengths) {
        // The empty end of a text that filled its last field is an empty field; an empty
        // text of its own is enciphered as any text is.
        fields << (length == 0 && at > 0 ? QByteArray() : cipher.encryptBytes(plain.sliced(at, length)));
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
