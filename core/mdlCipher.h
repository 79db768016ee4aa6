#pragma once

#include <QByteArray>
#include <QString>

// The scrambler for free-text fields of datagrams. The key is the recipient's address;
// the recipient undoes the scrambling with the same address. Only the printable ASCII
// codes 32-126 change (each to another printable code), so the result has the length
// of the text and control and high bytes keep their places.
//
// Every call resets and seeds the process-wide generator (SharedRandom) from the key,
// so the result depends on the key and the text alone.
//
// Wire texts are Windows-1252 bytes; the QString forms convert through that codec.
namespace mdlCipher {

QByteArray EncryptText(const QByteArray &key, const QByteArray &text);
QByteArray DecryptText(const QByteArray &key, const QByteArray &text);

QString EncryptText(const QString &key, const QString &text);
QString DecryptText(const QString &key, const QString &text);

// The key hash that seeds the generator.
qint32 GetKeySeed(const QByteArray &key);
qint32 GetKeySeed(const QString &key);

} // namespace mdlCipher
