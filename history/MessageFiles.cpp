#include "MessageFiles.h"

#include "Ipv4.h"
#include "ProgramFolders.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

namespace MessageFiles {

QString folderPath(const QString &userPath, const char *folder)
{
    // Without a data folder there is no place for the files (never the root).
    if (userPath.isEmpty())
        return QString();
    return nativePathFromWire(userPath, QLatin1String(folder) + QLatin1Char('\\'));
}

QString filePath(const QString &userPath, const char *folder, const QString &address)
{
    const QString path = folderPath(userPath, folder);
    if (path.isEmpty() || !isCanonicalIpv4(address))
        return QString();
    return path + address;
}

QString keptAsidePath(const QString &userPath, const char *folder, const QString &address)
{
    if (filePath(userPath, folder, address).isEmpty())
        return QString();
    return userPath + QLatin1String(folder) + QLatin1Char('-') + address;
}

bool ensureFolder(const QString &userPath, const char *folder)
{
    return createPrivateFolder(folderPath(userPath, folder));
}

bool ensureFile(const QString &path)
{
    QFile file(path);
    if (file.exists())
        return true;
    // Append never truncates a file that appeared meanwhile.
    return file.open(QIODevice::WriteOnly | QIODevice::Append, kPrivateFile);
}

bool readWholeFile(const QString &path, QByteArray *content, bool *missing)
{
    content->clear();
    QFile file(path);
    const bool exists = file.exists();
    if (missing)
        *missing = !exists;
    if (!exists)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool appendToFile(const QString &path, QByteArrayView bytes, QByteArrayView prefixWhenEmpty, qint64 *offset)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kPrivateFile))
        return false;
    const qint64 oldSize = file.size();
    if (offset)
        *offset = oldSize;
    QByteArray data;
    if (oldSize == 0 && !prefixWhenEmpty.isEmpty()) {
        if (offset)
            *offset = prefixWhenEmpty.size();
        data.reserve(prefixWhenEmpty.size() + bytes.size());
        data.append(prefixWhenEmpty);
        data.append(bytes);
        bytes = data;
    }
    const bool written = file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush();
    if (!written)
        file.resize(oldSize);
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

bool replaceFile(const QString &path, QByteArrayView content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A new file takes the umask's permissions and a replaced one keeps its own;
    // message files are the user's alone either way.
    file.setPermissions(kPrivateFile);
    if (file.write(content.data(), content.size()) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool removeFile(const QString &path)
{
    QFile file(path);
    return !file.exists() || file.remove();
}

} // namespace MessageFiles
