#pragma once

#include "clsCRC32.h"

#include <QList>
#include <QString>
#include <QStringList>

// The checksum two copies compare their contact lists by, kept up to date while
// addresses are added one at a time: the CRC-32 of the sorted addresses, each followed
// by ",", read as UTF-16LE bytes; 0 for no address. Adding an address recomputes only
// the part of the list behind it.
class AddressListChecksum
{
public:
    // The checksum of a list already joined that way.
    static qint32 of(const QString &sortedList);

    // Adds an address at its place in the order; false (nothing changes) when it is
    // there already.
    bool insert(const QString &address);
    qint32 checksum() const;
    // The checksum of the list less each one of its addresses in turn.
    QList<qint32> checksumsLessOne() const;
    qsizetype size() const { return m_sorted.size(); }

private:
    QStringList m_sorted;
    QList<quint32> m_states = {clsCRC32::Begin()}; // [i]: the CRC state after the first i addresses
};
