#include "SentFiles.h"

#include "PlainName.h"
#include "ProgramFolders.h"
#include "TransferNames.h"
#include "Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace SentFiles {

namespace {

constexpr qint64 kCopyBlockSize = 64 * 1024;

// Whether the two files hold the same bytes; false when either cannot be read.
bool sameContent(const QString &one, const QString &other)
{
    QFile a(one);
    QFile b(other);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray block = a.read(kCopyBlockSize);
        if (block.isEmpty() || block != b.read(kCopyBlockSize))
            return false;
    }
    return true;
}

// Writes a copy of source to copy, which takes its place only when complete.
bool writeCopy(const QString &source, const QString &copy)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(copy);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (;;) {
        const QByteArray block = in.read(kCopyBlockSize);
        if (in.error() != QFileDevice::NoError || out.write(block) != block.size()) {
            out.cancelWriting();
            return false;
        }
        if (block.isEmpty())
            return out.commit();
    }
}

} // namespace

QString wireFileName(const QString &fileName)
{
    return Windows1252::withMissingReplaced(fileName, u'_');
}

QString CopyToSentFiles(const QString &chosenFile, const QString &name)
{
    const QFileInfo source(chosenFile);
    const QString fileName = name.isEmpty() ? source.fileName() : name;
    if (!source.isFile() || !isPlainName(fileName) || !Windows1252::canEncode(fileName))
        return QString();
    const QString folder = dataFolderPath(TransferNames::kSentFilesFolder);
    if (folder.isEmpty() || !createPrivateFolder(folder))
        return QString();
    // An earlier copy of the name may still be offered to someone, who must get what
    // was offered: a file of other content goes under the next free name.
    for (int number = 1; number <= TransferNames::kMaxNumberedNames; ++number) {
        const QString copy =
            dataFolderPath(TransferNames::kSentFilesFolder + TransferNames::numberedFileName(fileName, number));
        if (copy.isEmpty())
            return QString();
        const QFileInfo target(copy);
        if (!target.exists() && !target.isSymLink())
            return writeCopy(chosenFile, copy) ? copy : QString();
        if (target.isFile()
            && (target.canonicalFilePath() == source.canonicalFilePath() || sameContent(chosenFile, copy)))
            return copy;
    }
    return QString();
}

} // namespace SentFiles
