#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reading and building the text of peer datagrams.
namespace mdlWinsock {

// Returns the text before the first occurrence of separator (exact, letter case
// counts) and leaves in source what follows that occurrence. Without the separator it
// returns the whole source and leaves "", so reading past the last field keeps giving
// "". The separator must not be empty.
QString GetNextToken(QString &source, QStringView separator);
// The same on the bytes of a datagram: a view into source, which moves past the token.
QByteArrayView GetNextToken(QByteArrayView &source, QByteArrayView separator);

// The command followed by the fields joined by the field separator. An empty last
// field leaves the datagram ending in the separator, as the receivers expect.
QString BuildDatagram(QLatin1String command, const QStringList &fields);

// A decimal whole number field (blanks around it allowed) that fits in 32 bits;
// nullopt for anything else.
std::optional<qint32> ReadWholeNumber(QStringView field);

// The frame of the update channel: "%BEGIN%" + tag + value + "%END%".
inline constexpr QByteArrayView kFrameBegin("%BEGIN%");
inline constexpr QByteArrayView kFrameEnd("%END%");

// For data that begins with a frame of tag, the bytes between the tag and the first
// "%END%" after it; empty when data does not begin so or the end marker is missing.
QByteArray GetFrameValue(QByteArrayView tag, const QByteArray &data);

} // namespace mdlWinsock
