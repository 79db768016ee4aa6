#pragma once

#include "clsBlowfishTables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

// Blowfish (CBC, all-zero initialization vector) over a small envelope, with the
// Base64 form the message files store.
//
// Envelope of n data bytes, T = n + 12 rounded up to a multiple of 8:
//   0  first random value (signed 32-bit, little-endian)
//   4  second random value (signed 32-bit, little-endian)
//   8  n (signed 32-bit, little-endian)
//   12 the data, then zero fill up to T
// Each 8-byte block is two big-endian words, the left one first.
//
// Key handling: every key assignment first restores the initial tables; a key other
// than the last one is then expanded, while the last key again leaves the initial
// tables in place. So on one object the first call with a key runs with the expanded
// tables and each further call with that key with the initial tables. Stored message
// files were written in that order and can only be read the same way.
class clsBlowfish : public QObject
{
    Q_OBJECT

public:
    // The two random values that open an envelope, each in 0 to 2147483647.
    using RandomSource = std::function<std::pair<qint32, qint32>()>;

    explicit clsBlowfish(QObject *parent = nullptr);

    // DecodeArray64 of the text, as Windows-1252 text; an empty text gives an empty text.
    QString Decode64(const QString &text) const;
    // Base64 to bytes. CR LF pairs and every "=" are dropped first; any other character
    // outside the alphabet counts as value 0. A text that is empty after that cleaning is
    // refused: the result is empty and *ok (when given) is set to false.
    QByteArray DecodeArray64(const QString &text, bool *ok = nullptr) const;
    // The text's Windows-1252 bytes in Base64; an empty text gives an empty text.
    QString Encode64(const QString &text) const;
    // Base64 with "=" fill; a text longer than 76 characters gets CR LF after every
    // 76th character (so one of a multiple of 76 ends with CR LF).
    QString EncodeArray64(const QByteArray &bytes) const;

    // Replaces the bytes by the enciphered envelope. An empty key keeps the key state.
    // Data longer than a signed 32-bit length can describe is not enciphered: the array
    // comes back empty rather than holding the plain data.
    void EncryptByte(QByteArray &bytes, const QString &key);
    QString EncryptString(const QString &text, const QString &key, bool OutputIn64);
    // Damaged input or another key state end quietly: the array then holds everything
    // deciphered so far, envelope header and fill included.
    QString DecryptString(const QString &text, const QString &key, bool IsTextIn64);
    void DecryptByte(QByteArray &bytes, const QString &key);

    // Key assignment; an empty key leaves the key state unchanged.
    void Key(const QString &key);

    // Whole-file forms. They return false when InFile is missing or OutFile exists and
    // Overwrite is false; on success they empty InFile, OutFile and key. DecryptFile
    // also empties them on any later failure, a ciphertext that does not decipher to a
    // whole envelope included (nothing is written then).
    bool EncryptFile(QString &InFile, QString &OutFile, bool Overwrite, QString &key, bool OutputIn64);
    bool DecryptFile(QString &InFile, QString &OutFile, bool Overwrite, QString &key, bool IsFileIn64);

    // Where the envelope's random values come from; an empty function restores the
    // default (the process-wide random generator).
    void setRandomSource(RandomSource source);
    // The default: two draws of the process-wide random generator.
    static std::pair<qint32, qint32> systemRandomPair();

    // Restores the initial tables and runs the key expansion over raw key bytes; the
    // remembered key text is left as it is.
    void expandKeyBytes(QByteArrayView key);
    // One block through the current tables (electronic codebook).
    void encipherBlock(quint32 &left, quint32 &right) const;
    void decipherBlock(quint32 &left, quint32 &right) const;

signals:
    // Raised by EncryptByte and DecryptByte: 0 first, then rising, 100 once at the end.
    void Progress(int Percent);

private:
    bool encryptEnvelope(QByteArray &bytes, const QString &key);
    bool decryptEnvelope(QByteArray &bytes, const QString &key);
    void restoreInitialTables();
    void expandTables(QByteArrayView key);

    // Runs blockOp over the blocks in [0, end) of data, a buffer of total bytes, raising
    // Progress between runs of blocks so that the block loop itself stays free of it.
    template <typename BlockOp>
    void runBlocks(uchar *data, qsizetype end, qsizetype total, BlockOp blockOp);

    void cbcEncrypt(uchar *begin, uchar *end, quint32 &prevLeft, quint32 &prevRight) const;
    void cbcDecrypt(uchar *begin, uchar *end, quint32 &prevLeft, quint32 &prevRight) const;

    quint32 m_p[BlowfishTables::kPWords];
    quint32 m_s[BlowfishTables::kSBoxes][BlowfishTables::kSBoxWords];
    QString m_lastKey;
    RandomSource m_randomSource;
};
