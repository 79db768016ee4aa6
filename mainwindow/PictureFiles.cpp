/*
 * Reads, writes and removes whole files by name, either in the Images folder of the data folder or
 * in a given program folder. A name that isPlainName rejects yields an empty path, and every read,
 * write and remove turns that into failure.
 */
#include "PictureFiles.h"

#include "PlainName.h"
#include "ProgramFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QLatin1String kImagesFolder("Images\\");

bool readWhole(const QString &path, QByteArray &bytes)
{
    // On any failure bytes keeps its old value; it is assigned only after a complete read without
    // error.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    bytes = content;
    return true;
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file that commit puts in place, so a short write or a failed
    // commit leaves any existing file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString programPath(const QString &programFolder, const QString &fileName)
{
    return isPlainName(fileName) ? nativePathFromWire(programFolder, fileName) : QString();
}

} // namespace

namespace PictureFiles {

QString imagesFolderPath()
{
    return dataFolderPath(kImagesFolder);
}

QString imageFilePath(const QString &fileName)
{
    return isPlainName(fileName) ? dataFolderPath(kImagesFolder + fileName) : QString();
}

bool ReadImageFileBytes(const QString &fileName, QByteArray &bytes)
{
    return readWhole(imageFilePath(fileName), bytes);
}

bool ReadProgramFileBytes(const QString &programFolder, const QString &fileName, QByteArray &bytes)
{
    return readWhole(programPath(programFolder, fileName), bytes);
}

bool WriteImageFileBytes(const QString &fileName, const QByteArray &bytes)
{
    // The Images folder is created before the write, since it may not exist yet; if it cannot be
    // created, the write fails.
    if (!isPlainName(fileName) || !createPrivateFolder(imagesFolderPath()))
        return false;
    return writeWhole(imageFilePath(fileName), bytes);
}

bool RemoveImageFile(const QString &fileName)
{
    const QString path = imageFilePath(fileName);
    // False when the name is rejected, when the path is not a regular file, or when the removal
    // fails.
    return !path.isEmpty() && QFileInfo(path).isFile() && QFile::remove(path);
}

bool WriteProgramFileBytes(const QString &programFolder, const QString &fileName, const QByteArray &bytes)
{
    return writeWhole(programPath(programFolder, fileName), bytes);
}

void AppendByteArray(QByteArray &destination, const QByteArray &source)
{
    destination.append(source);
}

} // namespace PictureFiles
