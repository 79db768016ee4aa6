#include "clsCRC32.h"

namespace {

constexpr quint32 kPolynomial = 0xEDB88320u;
constexpr quint32 kPreset = 0xFFFFFFFFu;

} // namespace

clsCRC32::clsCRC32()
{
    for (quint32 i = 0; i < m_table.size(); ++i) {
        quint32 r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1u) ? (r >> 1) ^ kPolynomial : r >> 1;
        m_table[i] = r;
    }
}

qint32 clsCRC32::GetByteArrayCrc32(QByteArrayView bytes) const
{
    quint32 crc = kPreset;
    for (const char b : bytes)
        crc = (crc >> 8) ^ m_table[(crc ^ static_cast<unsigned char>(b)) & 0xFFu];
    return qint32(~crc);
}
