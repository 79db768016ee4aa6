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
    const QString copy = dataFolderPath(TransferNames::kSentFilesFolder + fileName);
    if (copy.isEmpty())
        return QString();
    const QFileInfo target(copy);
    if (target.exists() && target.canonicalFilePath() == source.canonicalFilePath())
        return copy;

    QFile in(chosenFile);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QSaveFile out(copy);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    for (;;) {
        const QByteArray block = in.read(kCopyBlockSize);
        if (in.error() != QFileDevice::NoError || out.write(block) != block.size()) {
            out.cancelWriting();
            return QString();
        }
        if (block.isEmpty())
            break;
    }
    return out.commit() ? copy : QString();
}

} // namespace SentFiles
