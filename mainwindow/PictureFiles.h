#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for the pictures and program files that peers exchange.
// Each takes a plain file name (no folder part, drive or ".."); any other name is
// refused and nothing is read or written.
namespace PictureFiles {

// The native path of the data folder's "Images" folder, ending in "/".
QString imagesFolderPath();

// The native path of the data folder's "Images" file of that name; "" for a name
// that is not a plain file name.
QString imageFilePath(const QString &fileName);

// bytes = the whole content of the data folder's "Images" file of that name. A missing
// or unreadable file, or a refused name, leaves bytes as given and returns false.
bool ReadImageFileBytes(const QString &fileName, QByteArray &bytes);

// The same for a file in the given program folder.
bool ReadProgramFileBytes(const QString &programFolder, const QString &fileName, QByteArray &bytes);

// The data folder's "Images" file of that name afterwards holds exactly these bytes
// (the folder is made when missing). The file is replaced in one step, so a failed
// write leaves the old file; false when nothing was written.
bool WriteImageFileBytes(const QString &fileName, const QByteArray &bytes);

// Removes the data folder's "Images" file of that name; false when nothing was removed
// (no such file, or a refused name).
bool RemoveImageFile(const QString &fileName);

// The same for a file in the given program folder.
bool WriteProgramFileBytes(const QString &programFolder, const QString &fileName, const QByteArray &bytes);

// Copies the source's bytes behind the destination's last byte.
void AppendByteArray(QByteArray &destination, const QByteArray &source);

} // namespace PictureFiles
