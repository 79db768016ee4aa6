/*
 * Builds the program's folder paths and turns backslash-separated wire names into native paths
 * under a base folder. Every wire part must pass isPlainName. Folder parts are matched to existing
 * entries regardless of letter case, so a name sent in another case reuses the folder already on
 * disk.
 */
#include "ProgramFolders.h"

#include "PlainName.h"
#include "mdlSpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString withSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

QString resolveFolderName(const QString &folder, const QString &name)
{
    const QString base = withSeparator(folder);
    // An exact match needs no listing. Otherwise the first entry in name order that matches
    // ignoring case wins, and with none the name is returned as given.
    if (QFileInfo(base + name).isDir())
        return name;
    const QStringList entries = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

ProgramFolders ProgramFolders::defaults()
{
    return {defaultPersonalPath(), defaultAppPath()};
}

QString PersonalPath()
{
    return defaultPersonalPath();
}

QString defaultPersonalPath()
{
    const QString appData = mdlSpecialFolders::GetSpecialFolder(mdlSpecialFolders::kAppDataFolderId);
    return withSeparator(appData) + kMakerName + u'/' + kProductName + u'/';
}

QString defaultAppPath()
{
    return withSeparator(QCoreApplication::applicationDirPath());
}

bool createPrivateFolder(const QString &nativeFolder)
{
    QString folder = nativeFolder;
    // Trailing slashes are dropped so QFileInfo and mkdir see the folder itself; "/" alone stays.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return false;
    if (QFileInfo(folder).isDir())
        return true;
    const QFileInfo info(folder);
    // Parents come from mkpath with default modes, and only the last folder gets the owner-only
    // mode.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // Made with its final mode in one step, so it is never open to others.
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The result of mkdir is not used; success means the folder exists afterwards.
    return QFileInfo(folder).isDir();
}

QString nativePathFromWire(const QString &nativeBase, const QString &wireName)
{
    QString path = withSeparator(nativeBase);
    if (wireName.isEmpty())
        return path;
    QStringList parts = wireName.split(u'\\');
    // A trailing backslash marks the whole name as a folder: "a\b\" gives base plus "a/b/", while
    // "a\b" treats b as a file.
    const bool endsWithFolder = parts.last().isEmpty();
    if (endsWithFolder)
        parts.removeLast();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // Any empty, dot or refused part, as in "a\\b" or "..\x", makes the whole result empty.
        if (!isPlainName(part))
            return {};
        const bool isLast = i == parts.size() - 1;
        if (!isLast || endsWithFolder) {
            path += resolveFolderName(path, part) + u'/';
        } else {
            // A last part that names a file keeps its case; one that names a folder in
            // another case is found like the folder parts.
            const QString resolved = QFileInfo::exists(path + part) ? part : resolveFolderName(path, part);
            path += resolved;
        }
    }
    return path;
}

QString dataFolderPath(const QString &wireName)
{
    return nativePathFromWire(PersonalPath(), wireName);
}
