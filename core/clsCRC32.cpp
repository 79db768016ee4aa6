/*
 * Computes the standard CRC-32 from a 256-entry byte table that each object builds once, either in
 * one call or piece by piece through Begin, Add or AddUtf16 and then Finish. Combine joins two
 * finished CRCs without their data. It does this with GF(2) polynomial arithmetic, which the
 * anonymous helpers carry out in the CRC's reflected bit order.
 */
#include "clsCRC32.h"

namespace {

constexpr quint32 kPolynomial = 0xEDB88320u;

// Polynomials over GF(2) modulo the CRC polynomial, in the reflected order the CRC
// uses: bit 31 is x^0.
constexpr quint32 kOne = 0x80000000u;

quint32 multiplyModulo(quint32 a, quint32 b)
{
    quint32 product = 0;
    // For each term of a, from x^0 upward, the running b is added to the product. Then b is
    // multiplied by x: a right shift, reduced by the polynomial when the x^31 bit falls off.
    for (quint32 bit = kOne; bit != 0; bit >>= 1) {
        if (a & bit)
            product ^= b;
        b = (b & 1u) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(8 * bytes) modulo the polynomial: the factor that moves a CRC past that many bytes.
quint32 byteShift(quint64 bytes)
{
    // powers[k] = x^(2^k)
    static const std::array<quint32, 64> powers = [] {
        std::array<quint32, 64> table{};
        table[0] = kOne >> 1; // x^1
        for (std::size_t k = 1; k < table.size(); ++k)
            table[k] = multiplyModulo(table[k - 1], table[k - 1]);
        return table;
    }();
    quint32 result = kOne;
    // Square-and-multiply over the bits of 8 × bytes. For 3 bytes, 24 is binary 11000, so the
    // result is x^8 · x^16 = x^24.
    quint64 bits = bytes * 8;
    for (std::size_t k = 0; bits != 0 && k < powers.size(); ++k, bits >>= 1) {
        if (bits & 1u)
            result = multiplyModulo(powers[k], result);
    }
    return result;
}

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
    return Finish(Add(Begin(), bytes));
}

quint32 clsCRC32::Add(quint32 state, QByteArrayView bytes) const
{
    for (const char b : bytes)
        state = (state >> 8) ^ m_table[(state ^ static_cast<unsigned char>(b)) & 0xFFu];
    return state;
}

quint32 clsCRC32::AddUtf16(quint32 state, QStringView text) const
{
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        state = (state >> 8) ^ m_table[(state ^ unit) & 0xFFu];
        state = (state >> 8) ^ m_table[(state ^ (unit >> 8)) & 0xFFu];
    }
    return state;
}

qint32 clsCRC32::Combine(qint32 crcA, qint32 crcB, qint64 lengthB)
{
    if (lengthB <= 0)
        return crcA;
    return qint32(multiplyModulo(byteShift(quint64(lengthB)), quint32(crcA)) ^ quint32(crcB));
}
