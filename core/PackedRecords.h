#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// Reading one file out of a packed resource buffer without writing anything: the
// records are the file name, "?", the size in decimal digits, "?", the bytes and one
// zero byte.
namespace PackedRecords {

// The bytes of the first record named name (exact, letter case counts); nullopt when
// no well-formed record before the first malformed one carries that name.
std::optional<QByteArray> findRecord(const QByteArray &buffer, QStringView name);

} // namespace PackedRecords
