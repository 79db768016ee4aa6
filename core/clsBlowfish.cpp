/*
 * Enciphers byte arrays, strings and files with the Blowfish structure: 16 rounds over P words and
 * four S-boxes, chained in CBC mode from a zero start. The data goes inside an envelope: a 12-byte
 * header of two random 31-bit values and the data length, each little-endian, then the data, then
 * zero fill to a multiple of 8 bytes. Key() rebuilds m_p and m_s from the initial tables, and
 * runBlocks drives the block loops while emitting Progress. Strings and files pass through as
 * Windows-1252 bytes, optionally as Base64 text.
 */
#include "clsBlowfish.h"

#include "Base64Codec.h"
#include "Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using namespace BlowfishTables;

constexpr qsizetype kBlockSize = 8;
constexpr qsizetype kHeaderSize = 12; // two random values and the data length
constexpr qsizetype kLengthOffset = 8;
constexpr qsizetype kMaxFill = kBlockSize - 1;
// The length field is a signed 32-bit value, so longer data cannot be stored in an envelope.
constexpr qint64 kMaxDataLength = std::numeric_limits<qint32>::max();

qsizetype envelopeSize(qsizetype dataLength)
{
    // Header plus data, rounded up to whole 8-byte blocks: 4 data bytes give 16 (no fill), 5 give
    // 24 (7 fill bytes).
    return (dataLength + kHeaderSize + kMaxFill) / kBlockSize * kBlockSize;
}

// numerator / 100 rounded to the nearest whole number, ties to even.
qint64 divideBy100HalfEven(qint64 numerator)
{
    qint64 quotient = numerator / 100;
    const qint64 remainder = numerator % 100;
    // Ties go to the even quotient: 250 gives 2, 350 gives 4; 251 gives 3.
    if (remainder > 50 || (remainder == 50 && (quotient & 1)))
        ++quotient;
    return quotient;
}

using SBoxes = quint32[kSBoxes][kSBoxWords];

Q_ALWAYS_INLINE quint32 roundFunction(const SBoxes &s, quint32 x)
{
    // Looks up each byte of x, high to low, in its own S-box and combines the four words by add,
    // xor, add modulo 2^32.
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
}

// The sixteen rounds in pairs, so the halves never need swapping; inlined into the
// block loops, where a call per block would cost more than the rounds themselves.
Q_ALWAYS_INLINE void encipher(const quint32 *p, const SBoxes &s, quint32 &left, quint32 &right)
{
    quint32 l = left ^ p[0];
    quint32 r = right;
#pragma GCC unroll 8
    // Each pass runs two rounds, one on each half; the swap after the last round is folded into
    // the assignments below.
    for (int i = 1; i < 17; i += 2) {
        r ^= roundFunction(s, l) ^ p[i];
        l ^= roundFunction(s, r) ^ p[i + 1];
    }
    left = r ^ p[17];
    right = l;
}

Q_ALWAYS_INLINE void decipher(const quint32 *p, const SBoxes &s, quint32 &left, quint32 &right)
{
    quint32 l = left ^ p[17];
    quint32 r = right;
#pragma GCC unroll 8
    // The same rounds with the P words taken in reverse order.
    for (int i = 16; i > 0; i -= 2) {
        r ^= roundFunction(s, l) ^ p[i];
        l ^= roundFunction(s, r) ^ p[i - 1];
    }
    left = r ^ p[0];
    right = l;
}

} // namespace

clsBlowfish::clsBlowfish(QObject *parent)
    : QObject(parent)
{
    restoreInitialTables();
}

void clsBlowfish::restoreInitialTables()
{
    std::memcpy(m_p, initialP, sizeof m_p);
    std::memcpy(m_s, initialS, sizeof m_s);
}

void clsBlowfish::encipherBlock(quint32 &left, quint32 &right) const
{
    encipher(m_p, m_s, left, right);
}

void clsBlowfish::decipherBlock(quint32 &left, quint32 &right) const
{
    decipher(m_p, m_s, left, right);
}

void clsBlowfish::expandTables(QByteArrayView key)
{
    const qsizetype keyLength = key.size();
    qsizetype k = 0;
    for (quint32 &word : m_p) {
        quint32 keyWord = 0;
        // The keyLength guard keeps the modulo from dividing by zero; an empty key XORs 0 into
        // every P word.
        for (int i = 0; i < 4 && keyLength > 0; ++i) {
            // Key bytes are packed big-endian and cycle: the key "abc" gives the words "abca",
            // "bcab", and so on.
            keyWord = (keyWord << 8) | uchar(key[k]);
            k = (k + 1) % keyLength;
        }
        word ^= keyWord;
    }

    // One chain runs from an all-zero block through every P word and then every S-box, and each
    // encipherment uses the tables as updated so far.
    quint32 l = 0;
    quint32 r = 0;
    for (int i = 0; i < kPWords; i += 2) {
        encipherBlock(l, r);
        m_p[i] = l;
        m_p[i + 1] = r;
    }
    for (auto &box : m_s) {
        for (int i = 0; i < kSBoxWords; i += 2) {
            encipherBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

void clsBlowfish::expandKeyBytes(QByteArrayView key)
{
    restoreInitialTables();
    expandTables(key);
}

void clsBlowfish::Key(const QString &key)
{
    if (key.isEmpty())
        return;
    // The restore comes before the comparison on purpose: assigning the last key again
    // leaves the initial tables, which is how the message files were enciphered.
    restoreInitialTables();
    if (key == m_lastKey)
        return;
    m_lastKey = key;
    // The key is expanded from its Windows-1252 bytes; a character without a byte contributes "?".
    expandTables(Windows1252::fromUnicode(key));
}

void clsBlowfish::setRandomSource(RandomSource source)
{
    m_randomSource = std::move(source);
}

std::pair<qint32, qint32> clsBlowfish::systemRandomPair()
{
    // bounded() draws from [0, 2^31), the range the envelope's values take.
    QRandomGenerator *rng = QRandomGenerator::global();
    const auto first = qint32(rng->bounded(quint32(1) << 31));
    const auto second = qint32(rng->bounded(quint32(1) << 31));
    return {first, second};
}

void clsBlowfish::cbcEncrypt(uchar *begin, uchar *end, quint32 &prevLeft, quint32 &prevRight) const
{
    quint32 l = prevLeft;
    quint32 r = prevRight;
    // The range must be a whole number of 8-byte blocks.
    for (uchar *block = begin; block != end; block += kBlockSize) {
        // Each plaintext block, read as two big-endian words, is XORed with the previous
        // ciphertext block, or with the zero start for the first block.
        l ^= qFromBigEndian<quint32>(block);
        r ^= qFromBigEndian<quint32>(block + 4);
        encipher(m_p, m_s, l, r);
        qToBigEndian(l, block);
        qToBigEndian(r, block + 4);
    }
    // The chain is handed back so the next run continues it; splitting the data into runs does not
    // change the output.
    prevLeft = l;
    prevRight = r;
}

void clsBlowfish::cbcDecrypt(uchar *begin, uchar *end, quint32 &prevLeft, quint32 &prevRight) const
{
    quint32 prevL = prevLeft;
    quint32 prevR = prevRight;
    for (uchar *block = begin; block != end; block += kBlockSize) {
        // The ciphertext words are kept before deciphering because they chain into the next block.
        const quint32 cipherL = qFromBigEndian<quint32>(block);
        const quint32 cipherR = qFromBigEndian<quint32>(block + 4);
        quint32 l = cipherL;
        quint32 r = cipherR;
        decipher(m_p, m_s, l, r);
        qToBigEndian(l ^ prevL, block);
        qToBigEndian(r ^ prevR, block + 4);
        prevL = cipherL;
        prevR = cipherR;
    }
    prevLeft = prevL;
    prevRight = prevR;
}

template <typename BlockOp>
void clsBlowfish::runBlocks(uchar *data, qsizetype end, qsizetype total, BlockOp blockOp)
{
    // After the block at offset o, Progress(p) is due when o has reached the threshold:
    // p = floor(o / total * 100), and the next threshold is (p + 1) / 100 * total + 1,
    // rounded half to even. Each run of blocks ends with the block where it is due.
    qint64 threshold = 0;
    qsizetype offset = 0;
    while (offset < end) {
        // Trace for total 800: threshold 0 gives dueAt 0, so block 0 is processed and Progress(0)
        // is emitted, and the threshold becomes (1·800+100)/100 = 9; the next dueAt is 16, so
        // blocks 8 and 16 are processed and Progress(2) is emitted.
        const qsizetype dueAt = std::max<qsizetype>(offset, (threshold + kBlockSize - 1) / kBlockSize * kBlockSize);
        const qsizetype runEnd = std::min(end, dueAt + kBlockSize);
        blockOp(data + offset, data + runEnd);
        offset = runEnd;
        // A run cut short by end reports nothing.
        if (dueAt < end) {
            // The percentage is that of the due block's offset, so with large blocks relative to
            // the total some values are skipped.
            const qint64 percent = qint64(dueAt) * 100 / total;
            threshold = divideBy100HalfEven((percent + 1) * total + 100);
            emit Progress(int(percent));
        }
    }
}

bool clsBlowfish::encryptEnvelope(QByteArray &bytes, const QString &key)
{
    if (!key.isEmpty())
        Key(key);

    const qsizetype n = bytes.size();
    if (n > kMaxDataLength) {
        // The length field cannot describe it; never hand the plain data back instead.
        bytes.clear();
        return false;
    }
    const qsizetype total = envelopeSize(n);
    // A source set through setRandomSource supplies the header values in place of the system
    // generator.
    const auto [first, second] = m_randomSource ? m_randomSource() : systemRandomPair();

    bytes.resize(total);
    auto *data = reinterpret_cast<uchar *>(bytes.data());
    // memmove because the data moves 12 bytes forward within the same buffer, overlapping itself.
    std::memmove(data + kHeaderSize, data, size_t(n));
    // The fill bytes are zero, and the length field tells a reader where the data ends.
    std::memset(data + kHeaderSize + n, 0, size_t(total - kHeaderSize - n));
    qToLittleEndian(first, data);
    qToLittleEndian(second, data + 4);
    qToLittleEndian(qint32(n), data + kLengthOffset);

    // Every envelope starts its chain from zero.
    quint32 prevLeft = 0;
    quint32 prevRight = 0;
    runBlocks(data, total, total, [&](uchar *begin, uchar *end) { cbcEncrypt(begin, end, prevLeft, prevRight); });
    emit Progress(100);
    return true;
}

void clsBlowfish::EncryptByte(QByteArray &bytes, const QString &key)
{
    // The result is dropped; data too long for the length field leaves bytes empty.
    encryptEnvelope(bytes, key);
}

bool clsBlowfish::decryptEnvelope(QByteArray &bytes, const QString &key)
{
    if (!key.isEmpty())
        Key(key);

    const qsizetype total = bytes.size();
    // Only whole blocks are deciphered, but percentages are reckoned against the full size.
    const qsizetype wholeBlocks = total / kBlockSize * kBlockSize;
    auto *data = reinterpret_cast<uchar *>(bytes.data());

    quint32 prevLeft = 0;
    quint32 prevRight = 0;
    runBlocks(data, wholeBlocks, total, [&](uchar *begin, uchar *end) { cbcDecrypt(begin, end, prevLeft, prevRight); });

    // A trailing partial block, a buffer too short for the header or a length that does
    // not fit the buffer: stop here and leave what was deciphered in place.
    if (wholeBlocks != total || total < kHeaderSize)
        return false;
    // The length field is read only after deciphering.
    const qint64 n = qFromLittleEndian<qint32>(data + kLengthOffset);
    const qint64 extra = qint64(total) - n;
    // The length must leave room for the header and at most 7 fill bytes: for total 24 it must lie
    // between 5 and 12.
    if (n < 0 || extra < kHeaderSize || extra > kHeaderSize + kMaxFill)
        return false;

    // Moves the data to the front over the header, then drops the header and the fill.
    std::memmove(data, data + kHeaderSize, size_t(n));
    bytes.resize(qsizetype(n));
    emit Progress(100);
    return true;
}

void clsBlowfish::DecryptByte(QByteArray &bytes, const QString &key)
{
    decryptEnvelope(bytes, key);
}

QString clsBlowfish::EncryptString(const QString &text, const QString &key, bool OutputIn64)
{
    QByteArray bytes = Windows1252::fromUnicode(text);
    EncryptByte(bytes, key);
    // Either Base64 text or one character per ciphertext byte.
    return OutputIn64 ? EncodeArray64(bytes) : Windows1252::toUnicode(bytes);
}

QString clsBlowfish::DecryptString(const QString &text, const QString &key, bool IsTextIn64)
{
    // Empty text yields empty text with no deciphering and no Progress.
    if (text.isEmpty())
        return QString();
    // Base64 text is decoded to bytes; other text is turned back into the bytes it stands for.
    QByteArray bytes = IsTextIn64 ? DecodeArray64(text) : Windows1252::fromUnicode(text);
    DecryptByte(bytes, key);
    return Windows1252::toUnicode(bytes);
}

QString clsBlowfish::EncodeArray64(const QByteArray &bytes) const
{
    return QString::fromLatin1(Base64Codec::encode(bytes, Base64Codec::kEnvelopeEncode));
}

QByteArray clsBlowfish::DecodeArray64(const QString &text, bool *ok) const
{
    QByteArray out;
    Base64Codec::decode(text, &out, Base64Codec::kEnvelopeDecode);
    // Only a text with no character left after cleaning decodes to nothing.
    if (ok)
        *ok = !out.isEmpty();
    return out;
}

QString clsBlowfish::Encode64(const QString &text) const
{
    if (text.isEmpty())
        return QString();
    // Empty text gives empty text, not the Base64 of nothing.
    return EncodeArray64(Windows1252::fromUnicode(text));
}

QString clsBlowfish::Decode64(const QString &text) const
{
    if (text.isEmpty())
        return QString();
    return Windows1252::toUnicode(DecodeArray64(text));
}

namespace {

// The checks both file operations make before touching anything.
bool filesUsable(const QString &inFile, const QString &outFile, bool overwrite)
{
    const QFileInfo in(inFile);
    // InFile must name an existing regular file; OutFile may exist only when Overwrite is set.
    if (inFile.isEmpty() || !in.isFile())
        return false;
    return overwrite || !QFileInfo::exists(outFile);
}

bool readWholeFile(const QString &name, QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    // readAll gives no error of its own, so the device error shows whether the read stopped early.
    return file.error() == QFileDevice::NoError;
}

// Written to a temporary file and renamed over OutFile, so a failed write never
// leaves a truncated file or loses the old one.
bool writeWholeFile(const QString &name, const QByteArray &bytes)
{
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

void clearFileArguments(QString &inFile, QString &outFile, QString &key)
{
    // These are the caller's own strings, the key among them.
    inFile.clear();
    outFile.clear();
    key.clear();
}

} // namespace

bool clsBlowfish::EncryptFile(QString &InFile, QString &OutFile, bool Overwrite, QString &key, bool OutputIn64)
{
    // Restored first, so an empty key enciphers with the initial tables rather than whatever key
    // was set last.
    restoreInitialTables();
    if (!filesUsable(InFile, OutFile, Overwrite))
        return false;
    QByteArray bytes;
    if (!readWholeFile(InFile, bytes) || !encryptEnvelope(bytes, key))
        return false;
    // Base64 output is written as the bytes of its text.
    const QByteArray out = OutputIn64 ? Windows1252::fromUnicode(EncodeArray64(bytes)) : bytes;
    if (!writeWholeFile(OutFile, out))
        return false;
    // The caller's strings are cleared only after a successful write.
    clearFileArguments(InFile, OutFile, key);
    return true;
}

bool clsBlowfish::DecryptFile(QString &InFile, QString &OutFile, bool Overwrite, QString &key, bool IsFileIn64)
{
    if (!filesUsable(InFile, OutFile, Overwrite))
        return false;

    QByteArray bytes;
    bool ok = readWholeFile(InFile, bytes);
    if (ok && IsFileIn64)
        bytes = DecodeArray64(Windows1252::toUnicode(bytes), &ok);
    // Each step runs only if the previous one succeeded, so nothing is written after a failed
    // read, decode or decipher.
    ok = ok && decryptEnvelope(bytes, key) && writeWholeFile(OutFile, bytes);
    // Once the usability check has passed, the caller's strings are cleared whether the operation
    // succeeded or failed.
    clearFileArguments(InFile, OutFile, key);
    return ok;
}
