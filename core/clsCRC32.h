#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <array>

// The standard CRC-32 (reflected polynomial 0xEDB88320, preset and final complement
// 0xFFFFFFFF), as zlib and PNG compute it. Peers compare contact lists by it.
class clsCRC32
{
public:
    clsCRC32();

    // CRC-32 of the whole array, bit 31 read as the sign; 0 for an empty array.
    qint32 GetByteArrayCrc32(QByteArrayView bytes) const;

    // The same, piece by piece: Begin(), then Add or AddUtf16 for each piece in order,
    // then Finish.
    static constexpr quint32 Begin() { return 0xFFFFFFFFu; }
    quint32 Add(quint32 state, QByteArrayView bytes) const;
    // Adds the characters as UTF-16LE bytes: two per character, low byte first.
    quint32 AddUtf16(quint32 state, QStringView text) const;
    static qint32 Finish(quint32 state) { return qint32(~state); }

    // The CRC-32 of a followed by b, from the CRC-32 of each and b's length in bytes.
    static qint32 Combine(qint32 crcA, qint32 crcB, qint64 lengthB);

private:
    std::array<quint32, 256> m_table;
};
