#pragma once

#include <QString>
#include <QtGlobal>

// Small stateless helpers every subsystem uses.
//
// GetFileName, GetFilePath, RemoveFileExtension and AddBackslash work on wire names:
// names as peers and the message files write them, with "\" as the separator (for
// example "Images\people.gif"). They never see a native path; ProgramFolders turns
// a wire name into one. FileExists takes a native path.
namespace mdlGlobals {

// The text after the last "\"; the whole text when it holds none.
QString GetFileName(const QString &path);

// The text before the last "\" (without it); "" when the text holds none.
QString GetFilePath(const QString &path);

// The text before the last "."; "" when the text holds none. The dot may lie in a
// folder part ("a.b\c" gives "a").
QString RemoveFileExtension(const QString &name);

// The text with "\" appended unless it already ends in one ("" gives "\").
QString AddBackslash(const QString &path);

// True when the native path names at least one normal file: a regular file (or a link
// to one) whose name does not start with "." (hidden). Folders, sockets, pipes and
// devices do not count. The last part may hold the wildcards "*" and "?"; a path that
// ends in "/" asks whether that folder holds any normal file.
bool FileExists(const QString &nativePath);

// The size with its unit: "<n> B" up to 1024 bytes, then KB, MB and GB with two
// decimals and thousands grouped in the user's number format ("1,024.00 KB").
QString FormatFileSize(qint64 size);

// The text with "0" put in front until it is width characters long.
QString PadWithZeros(const QString &text, int width);

// Splits a colour number 0x00BBGGRR into its parts; division and remainder truncate
// toward zero, so a negative colour gives negative parts. Always true.
bool LongToRGB(qint32 colour, qint16 &red, qint16 &green, qint16 &blue);

} // namespace mdlGlobals
