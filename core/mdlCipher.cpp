#include "mdlCipher.h"

#include "SharedRandom.h"
#include "Windows1252.h"

namespace {

// Shift counts of the key hash: each starts at 0 and advances by its step modulo its
// bound after every key byte. The bounds keep a byte shifted by them inside 31 bits.
constexpr int kShift1Step = 3;
constexpr int kShift1Bound = 24;
constexpr int kShift2Step = 7;
constexpr int kShift2Bound = 19;

// The printable range that the scrambler rotates: codes 32 to 126, 95 of them.
constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;
constexpr int kPrintableCount = kLastPrintable - kFirstPrintable + 1;
// One draw gives an offset 0 to 95; 0 and 95 both leave the code as it is.
constexpr int kOffsetRange = 96;

enum class Direction { Scramble, Unscramble };

QByteArray transform(const QByteArray &key, const QByteArray &text, Direction direction)
{
    const qint32 hash = mdlCipher::GetKeySeed(key);
    SharedRandom::reset();
    SharedRandom::seed(hash);

    QByteArray out(text);
    for (char &ch : out) {
        const int c = static_cast<unsigned char>(ch);
        if (c < kFirstPrintable || c > kLastPrintable)
            continue;
        const int k = SharedRandom::drawBelow(kOffsetRange);
        int code;
        if (direction == Direction::Scramble) {
            code = ((c - kFirstPrintable) + k) % kPrintableCount;
        } else {
            code = ((c - kFirstPrintable) - k) % kPrintableCount;
            if (code < 0)
                code += kPrintableCount;
        }
        ch = char(code + kFirstPrintable);
    }
    return out;
}

QString transformText(const QString &key, const QString &text, Direction direction)
{
    return Windows1252::toUnicode(transform(Windows1252::fromUnicode(key), Windows1252::fromUnicode(text), direction));
}

} // namespace

namespace mdlCipher {

qint32 GetKeySeed(const QByteArray &key)
{
    quint32 hash = 0;
    int s1 = 0;
    int s2 = 0;
    for (const char ch : key) {
        const quint32 a = static_cast<unsigned char>(ch);
        hash ^= (a << s1) ^ (a << s2);
        s1 = (s1 + kShift1Step) % kShift1Bound;
        s2 = (s2 + kShift2Step) % kShift2Bound;
    }
    return qint32(hash);
}

qint32 GetKeySeed(const QString &key)
{
    return GetKeySeed(Windows1252::fromUnicode(key));
}

QByteArray EncryptText(const QByteArray &key, const QByteArray &text)
{
    return transform(key, text, Direction::Scramble);
}

QByteArray DecryptText(const QByteArray &key, const QByteArray &text)
{
    return transform(key, text, Direction::Unscramble);
}

QString EncryptText(const QString &key, const QString &text)
{
    return transformText(key, text, Direction::Scramble);
}

QString DecryptText(const QString &key, const QString &text)
{
    return transformText(key, text, Direction::Unscramble);
}

} // namespace mdlCipher
