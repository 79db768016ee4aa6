#pragma once

#include <QByteArray>
#include <QString>

// Base64 in lines of 72 characters, each full line followed by CR LF: the form of the
// file chunks carried by "FLCNK!". Text forms convert through Windows-1252.
namespace mdlEnc64 {

// Line width of the encoded form.
inline constexpr int kLineWidth = 72;

// The error MyDecode reports for input whose length (line breaks not counted) is not a
// multiple of 4: the platform's base number for application errors.
inline constexpr qint32 kInvalidBase64Error = -2147221504; // 0x80040000

struct DecodeError {
    qint32 number = 0;
    QString source;
    QString description;
};

// Standard "="-padded Base64 of the bytes; CR LF after every 72nd character, so a last
// line of exactly 72 characters ends with CR LF and a shorter one does not.
QByteArray MyEncode(const QByteArray &bytes);
QString MyEncode(const QString &text);

// Drops every CR and LF, then decodes groups of four characters. Characters outside
// the alphabet count as zero bits; the pad count ("==" anywhere: 2, else "=" anywhere:
// 1) is cut from the end. Returns false, leaves *out unchanged and fills *error (when
// given) if the length without line breaks is not a multiple of 4.
bool MyDecode(const QByteArray &base64, QByteArray *out, DecodeError *error = nullptr);
bool MyDecode(const QString &base64, QString *out, DecodeError *error = nullptr);

} // namespace mdlEnc64
