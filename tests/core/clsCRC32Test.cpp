#include "clsCRC32.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

TEST(clsCRC32, StandardCheckValues)
{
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
        SCOPED_TRACE(c.bytes.left(12).toHex().toStdString());
        EXPECT_EQ(crc.GetByteArrayCrc32(c.bytes), c.expected);
    }
}

} // namespace
