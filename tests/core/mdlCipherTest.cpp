/*
 * Tests SharedRandom, a process-wide generator with reset, seed and draw calls, and mdlCipher,
 * which scrambles only printable ASCII bytes (32 to 126) with values drawn from that generator
 * after reseeding it from the key. The tests pin the generator's first outputs. They check that
 * encryption keeps the length and leaves unprintable bytes in place without consuming a draw, and
 * that the result depends only on the key and the text. They also check that the QString forms
 * keep é and € in place and round-trip.
 */
#include "SharedRandom.h"
#include "mdlCipher.h"

#include <gtest/gtest.h>

namespace {

QByteArray everyByte()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    return all;
}

bool isPrintable(char c)
{
    return c >= 32 && c <= 126;
}

TEST(SharedRandom, ResetStateAndSequence)
{
    // The first states after the reset: state * 1664525 + 1013904223 from 0x3C6EF35F.
    SharedRandom::reset();
    // drawBits returns the top 24 bits of the new 32-bit state, hence the shift by 8.
    EXPECT_EQ(SharedRandom::drawBits(), 0x47502932u >> 8);
    EXPECT_EQ(SharedRandom::drawBits(), 0xD1CCF6E9u >> 8);
    SharedRandom::reset();
    // draw divides those 24 bits by 2^24, which keeps every result at or above 0 and below 1.
    EXPECT_FLOAT_EQ(SharedRandom::draw(), float(0x47502932u >> 8) / 16777216.0f);

    // Seeding XORs the seed into the state.
    SharedRandom::reset();
    SharedRandom::seed(100571866);
    EXPECT_EQ(SharedRandom::drawBits(), 52301u);

    for (int i = 0; i < 1000; ++i) {
        const float r = SharedRandom::draw();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        // The loop checks only the bounds of draw and drawBelow over 1000 draws, not how the
        // values spread.
        const int k = SharedRandom::drawBelow(96);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 95);
    }
}

TEST(mdlCipher, RoundTripKeepsLengthAndUnprintableBytes)
{
    const QByteArray texts[] = {
        everyByte(),        QByteArray("Hello ~!@~ world"), QByteArray("line\r\nline\ttab \x7f\x80\xff end"),
        QByteArray(1, ' '), QByteArray(5000, '~'),
    };
    // One key is empty and one holds a byte above 127, so seeding from the key must cope with
    // both.
    const QByteArray keys[] = {"127.0.0.2", "10.0.0.10", "", "a much longer key text than any address \xe9"};
    for (const QByteArray &key : keys) {
        for (const QByteArray &text : texts) {
            SCOPED_TRACE(key.toStdString());
            const QByteArray scrambled = mdlCipher::EncryptText(key, text);
            ASSERT_EQ(scrambled.size(), text.size());
            for (qsizetype i = 0; i < text.size(); ++i) {
                // Printable bytes stay printable and others come out unchanged, so tabs, line
                // breaks and high bytes keep their positions.
                ASSERT_EQ(isPrintable(scrambled[i]), isPrintable(text[i])) << i;
                if (!isPrintable(text[i])) {
                    ASSERT_EQ(scrambled[i], text[i]) << i;
                }
            }
            EXPECT_EQ(mdlCipher::DecryptText(key, scrambled), text);
        }
    }
}

TEST(mdlCipher, UnprintableCharactersDrawNothing)
{
    const QByteArray key("10.0.0.9");
    const QByteArray plain = mdlCipher::EncryptText(key, "ab");
    const QByteArray withTab = mdlCipher::EncryptText(key, "a\tb");
    // The tab consumes no draw: the bytes around it get the same scrambled values as in the text
    // without it.
    EXPECT_EQ(withTab, plain.left(1) + '\t' + plain.mid(1));

    const QByteArray withHigh = mdlCipher::EncryptText(key, "a\r\n\x7f\xe9\x80z");
    EXPECT_EQ(withHigh.mid(1, 5), QByteArray("\r\n\x7f\xe9\x80"));
    // After five unprintable bytes, z is scrambled exactly as the second byte of "az" is, so none
    // of them advanced the stream.
    EXPECT_EQ(withHigh.at(6), mdlCipher::EncryptText(key, "az").at(1));
}

TEST(mdlCipher, ResultDependsOnKeyAndTextOnly)
{
    const QByteArray text("The same message, twice. 0123456789");
    const QByteArray first = mdlCipher::EncryptText("10.0.0.2", text);
    // Disturbing the shared generator between calls must not change the result, because each call
    // reseeds it from the key first.
    SharedRandom::seedFromClock();
    SharedRandom::draw();
    EXPECT_EQ(mdlCipher::EncryptText("10.0.0.2", text), first);

    const QByteArray other = mdlCipher::EncryptText("10.0.0.3", text);
    EXPECT_EQ(other.size(), text.size());
    // A different key gives a different result here while the length stays the same.
    EXPECT_NE(other, first);
}

TEST(mdlCipher, EveryCallReseedsTheGenerator)
{
    // Even an empty text leaves the generator right after the reset and the key's seed.
    SharedRandom::seedFromClock();
    EXPECT_TRUE(mdlCipher::EncryptText(QByteArray("127.0.0.2"), QByteArray()).isEmpty());
    const quint32 afterCall = SharedRandom::drawBits();
    SharedRandom::reset();
    // GetKeySeed gives the seed the cipher uses, so repeating reset and seed by hand must reach
    // the state the call left behind.
    SharedRandom::seed(mdlCipher::GetKeySeed(QByteArray("127.0.0.2")));
    EXPECT_EQ(SharedRandom::drawBits(), afterCall);
}

TEST(mdlCipher, TextFormsGoThroughWindows1252)
{
    const QString key = QStringLiteral("192.168.1.5");
    const QString text = QStringLiteral("caf\u00e9 \u20ac5 \u201cquoted\u201d");
    const QString scrambled = mdlCipher::EncryptText(key, text);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_EQ(scrambled.at(3), QChar(0x00e9));
    EXPECT_EQ(scrambled.at(5), QChar(0x20ac));
    EXPECT_EQ(mdlCipher::DecryptText(key, scrambled), text);
    // For this ASCII key, the string form and its Latin-1 bytes give the same seed.
    EXPECT_EQ(mdlCipher::GetKeySeed(key), mdlCipher::GetKeySeed(key.toLatin1()));
}

} // namespace
