#pragma once

#include <QByteArrayView>

#include <array>

// The standard CRC-32 (reflected polynomial 0xEDB88320, preset and final complement
// 0xFFFFFFFF), as zlib and PNG compute it. Peers compare contact lists by it.
class clsCRC32
{
public:
    clsCRC32();

    // CRC-32 of the whole array, bit 31 read as the sign; 0 for an empty array.
    qint32 GetByteArrayCrc32(QByteArrayView bytes) const;

private:
    std::array<quint32, 256> m_table;
};
