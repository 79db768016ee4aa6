#pragma once

#include "clsBlowfish.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>

// The cipher of the text fields in the message files: the Blowfish envelope of the
// field's Windows-1252 bytes, as Base64 in CR LF-separated lines of 76 characters.
//
// The files were written by a cipher object that first made one throw-away
// encryption and one throw-away decryption with the key; by the key rule of
// clsBlowfish every later call then ran with the initial, unexpanded tables. Every
// field of every stored file is enciphered so, and a HistoryCipher puts its object
// into exactly that state once and keeps it there.
class HistoryCipher
{
public:
    // The largest field a 2-byte length can describe.
    static constexpr qsizetype kMaxFieldLength = 0xFFFF;
    // The longest plain text whose enciphered field still fits kMaxFieldLength.
    static const qsizetype kMaxPlainLength;

    // source: where the envelopes' random values come from; the default when empty.
    explicit HistoryCipher(const QString &key, clsBlowfish::RandomSource source = {});

    // The stored form of plain bytes. A text too long for its field is cut to
    // kMaxPlainLength bytes first, so the field always fits its length.
    QByteArray encryptBytes(QByteArrayView plain);
    QByteArray encryptText(const QString &text);
    // The same in a marked envelope: its first random value is negative. In the
    // envelope's format both values lie in 0 to 2147483647 and every reader discards
    // them, so a marked field reads the same to any reader, and no other writer of the
    // format marks one.
    QByteArray encryptMarked(QByteArrayView plain);

    // The two random values that open the envelope of a stored field, from its first
    // block alone (which deciphers on its own); field may be just the start of one.
    // False when it holds no whole first block.
    bool envelopeRandoms(QByteArrayView field, std::pair<qint32, qint32> *randoms) const;
    static bool isMarked(const std::pair<qint32, qint32> &randoms) { return randoms.first < 0; }

    // The plain bytes of a stored field. False (and *plain empty) when the field does
    // not decipher to a whole envelope (damaged).
    bool decryptBytes(QByteArrayView field, QByteArray *plain);
    // The same as text; *ok (when given) tells success.
    QString decryptText(QByteArrayView field, bool *ok = nullptr);

    // The cipher bytes of a field, read as clsBlowfish::DecodeArray64 reads Base64
    // (without the detour through text for the usual, well-formed fields).
    QByteArray decodeBase64(QByteArrayView field) const;

    // Length of the field that encryptBytes makes of plainLength bytes.
    static qsizetype fieldLength(qsizetype plainLength);

private:
    void decodeInto(QByteArrayView field, QByteArray *bytes) const;

    clsBlowfish::RandomSource m_randoms;
    bool m_marking = false;
    clsBlowfish m_cipher;
    QByteArray m_buffer;
};
