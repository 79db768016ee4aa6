/*
 * Checks clsCRC32 against fixed check values, then shows that feeding data in two pieces through
 * Begin, Add and Finish, or merging two finished CRCs with Combine, gives the CRC of the whole. It
 * also checks that AddUtf16 hashes each UTF-16 code unit as its low byte followed by its high
 * byte. Results compare as signed 32-bit numbers, so CRCs with the top bit set appear as negative
 * values.
 */
#include "clsCRC32.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(clsCRC32, StandardCheckValues)
{
    // Holds every byte value from 0 to 255 once, so one case runs all 256 possible input bytes
    // through the table.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const struct {
        QByteArray bytes;
        qint32 expected;
    } cases[] = {
        {QByteArray("123456789"), -873187034}, // CBF43926
        {QByteArray(), 0},
        {QByteArray("a"), -390611389},
        {QByteArray("The quick brown fox jumps over the lazy dog"), 1095738169},
        {QByteArray(4, '\0'), 558161692},
        {all, 688229491},
    };
    const clsCRC32 crc;
    for (const auto &c : cases) {
        // Only the first 12 bytes, in hex, go into the failure trace, which keeps messages short
        // for the long cases.
        SCOPED_TRACE(c.bytes.left(12).toHex().toStdString());
        EXPECT_EQ(crc.GetByteArrayCrc32(c.bytes), c.expected);
    }
}

// Piece by piece and joined from parts, the CRC is that of the whole.
TEST(clsCRC32, PiecesAndJoinedPartsGiveTheWholeCrc)
{
    const clsCRC32 crc;
    QByteArray all;
    for (int b = 0; b < 300; ++b)
        all.append(char(b * 7));
    // Splitting at 0 or at the full size leaves one part empty, so both Add and Combine must leave
    // a CRC unchanged when given no bytes.
    for (const qsizetype split : {qsizetype(0), qsizetype(1), qsizetype(9), qsizetype(150), all.size()}) {
        SCOPED_TRACE(split);
        const QByteArray a = all.first(split);
        const QByteArray b = all.sliced(split);
        EXPECT_EQ(clsCRC32::Finish(crc.Add(crc.Add(clsCRC32::Begin(), a), b)), crc.GetByteArrayCrc32(all));
        EXPECT_EQ(clsCRC32::Combine(crc.GetByteArrayCrc32(a), crc.GetByteArrayCrc32(b), b.size()),
                  crc.GetByteArrayCrc32(all));
    }
}

TEST(clsCRC32, Utf16CharactersCountLowByteFirst)
{
    const clsCRC32 crc;
    const QString text = QStringLiteral("10.0.0.10,\u20ac\u00e9");
    QByteArray bytes;
    for (const QChar ch : text) {
        bytes.append(char(ch.unicode() & 0xff));
        bytes.append(char(ch.unicode() >> 8));
    }
    EXPECT_EQ(clsCRC32::Finish(crc.AddUtf16(clsCRC32::Begin(), text)), crc.GetByteArrayCrc32(bytes));
    // An empty string gives 0, the same as the empty byte array in the check-value table.
    EXPECT_EQ(clsCRC32::Finish(crc.AddUtf16(clsCRC32::Begin(), QString())), 0);
}

} // namespace
