/*
 * Keeps the sorted addresses next to one CRC state for each prefix of them, so that an insert
 * recomputes only from its own position onwards. The address is placed by binary search, and a
 * duplicate is refused. The checksum finishes the state after the last address. `checksumsLessOne`
 * joins the prefix before each address to the CRC of the addresses behind it, which it builds from
 * the end, and so it never rereads the whole list.
 */
#include "AddressListChecksum.h"

#include "clsCRC32.h"

#include <algorithm>

namespace {

const clsCRC32 &crc()
{
    // Built once, on first use, and shared by every call in this file.
    static const clsCRC32 table;
    return table;
}

const QString kComma = QStringLiteral(",");

quint32 addEntry(quint32 state, const QString &address)
{
    return crc().AddUtf16(crc().AddUtf16(state, address), kComma);
}

qint64 entryBytes(const QString &address)
{
    return (address.size() + 1) * 2;
}

} // namespace

qint32 AddressListChecksum::of(const QString &sortedList)
{
    return clsCRC32::Finish(crc().AddUtf16(clsCRC32::Begin(), sortedList));
}

bool AddressListChecksum::insert(const QString &address)
{
    // Ordinal order of the UTF-16 code units, as the list is sorted.
    const auto at = std::lower_bound(m_sorted.begin(), m_sorted.end(), address);
    if (at != m_sorted.end() && *at == address)
        return false;
    const qsizetype position = at - m_sorted.begin();
    m_sorted.insert(position, address);
    // There is always one more state than addresses, since `[0]` is the state before any address.
    m_states.resize(m_sorted.size() + 1);
    // Every address from the new one onwards has moved up a place, so each of their states is
    // stale and is rebuilt from the one before it.
    for (qsizetype i = position; i < m_sorted.size(); ++i)
        m_states[i + 1] = addEntry(m_states.at(i), m_sorted.at(i));
    return true;
}

qint32 AddressListChecksum::checksum() const
{
    return clsCRC32::Finish(m_states.constLast());
}

QList<qint32> AddressListChecksum::checksumsLessOne() const
{
    // The CRC of everything behind each position, built from the end, joined to the
    // CRC of everything before it.
    const qsizetype n = m_sorted.size();
    QList<qint32> result(n);
    qint32 behind = 0;
    qint64 behindBytes = 0;
    for (qsizetype i = n - 1; i >= 0; --i) {
        // `m_states[i]` covers the addresses before `i`. Joining the addresses behind `i` to it
        // leaves out exactly address `i`.
        result[i] = clsCRC32::Combine(clsCRC32::Finish(m_states.at(i)), behind, behindBytes);
        const qint32 entry = clsCRC32::Finish(addEntry(clsCRC32::Begin(), m_sorted.at(i)));
        behind = clsCRC32::Combine(entry, behind, behindBytes);
        behindBytes += entryBytes(m_sorted.at(i));
    }
    return result;
}
