#include "mdlVarloPackedFile.h"

#include "ProgramFolders.h"

#include "PackedRecords.h"
#include "PlainName.h"
#include "Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <iterator>
#include <limits>

bool UnpackErrorQuestion::askToContinueOnFullDisk(const QString &)
{
    return askToContinue(mdlVarloPackedFile::ErrorDiskIo, QStringLiteral("No space left on device"));
}

namespace mdlVarloPackedFile {

namespace {

// Packed resources are Qt resources under this prefix, named as the packed file.
const QString ResourcePrefix = QStringLiteral(":/vpf/");

// One unpacking step: the resource, the status text shown from this step on (none
// keeps the previous one), and the target below the data folder (none: the program
// folder).
struct UnpackStep {
    const char *resource;
    const char *status;
    const char *subFolder;
};

constexpr UnpackStep UnpackSteps[] = {
    {"AQUALINES", "Updating Message Window Designs...", "MessageWindow/Aqua Lines"},
    {"CARTOON", nullptr, "MessageWindow/Cartoon"},
    {"CORPORATE", nullptr, "MessageWindow/Corporate"},
    {"DEFAULT", nullptr, "MessageWindow/Default"},
    {"OLDSTYLE", nullptr, "MessageWindow/Old Style"},
    {"USERIMAGES", "Updating User Images to .GIF...", "Images"},
    {"SOUNDS", "Updating Sounds...", "Sounds"},
    {"EMOTES", "Updating Emotes...", "Emotes"},
    {"SYSTEMFILES", "Updating System Files...", nullptr},
};

// Sub-folder names of the data folder are one folder whatever their letter case
// ("Images" and "images"): an existing folder is reused under its own spelling.
QString dataSubFolder(const QString &dataFolder, const QString &name)
{
    return QDir(dataFolder).filePath(resolveFolderName(dataFolder, name));
}

// Creates the target of one step level by level below the data folder, never the data
// folder itself (the caller creates it with its own permissions). Existing levels are
// kept; a level that cannot be made is left for the record writes to report.
QString makeStepFolder(const QString &dataFolder, const QString &subFolder)
{
    const QStringList levels = subFolder.split(QLatin1Char('/'));
    QString folder = dataSubFolder(dataFolder, levels.first());
    QDir().mkdir(folder);
    for (qsizetype i = 1; i < levels.size(); ++i) {
        folder = QDir(folder).filePath(levels.at(i));
        QDir().mkdir(folder);
    }
    return folder;
}

enum class WriteResult { Written, SkippedSilently, Failed, DiskFull };

// A write that failed for want of room: the file system said so, or has less room left
// than the file needs (a write cut short by a full disk reports no reason of its own).
bool outOfSpace(const QFileDevice &file, const QString &folder, qint64 size)
{
    if (file.error() == QFileDevice::ResourceError)
        return true;
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() < size;
}

// What the unpacking of all the resources carries from record to record.
struct UnpackRun {
    bool diskFull = false; // a file did not fit and the user chose to go on
};

WriteResult writeRecordFile(const QString &folder, const QString &name, QByteArrayView data, int &errorNumber,
                            QString &description)
{
    if (!QFileInfo(folder).isDir()) {
        errorNumber = ErrorPathNotFound;
        description = QStringLiteral("Path not found");
        return WriteResult::Failed;
    }
    const QString path = QDir(folder).filePath(name);
    // A file marked read-only (no write permission for anyone) is left as it is, also
    // for a user whom the system would let write it anyway.
    const QFileInfo existing(path);
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (existing.exists() && !(existing.permissions() & anyWrite))
        return WriteResult::SkippedSilently;
    // A file that already holds these bytes is left alone: another running copy of the
    // program may have it loaded (the idle-time library), and rewriting it in place
    // would pull the pages from under that copy.
    if (existing.isFile() && existing.size() == data.size()) {
        QFile same(path);
        const QByteArray held = same.open(QIODevice::ReadOnly) ? same.readAll() : QByteArray();
        if (held.size() == data.size() && QByteArrayView(held) == data)
            return WriteResult::Written;
    }
    QFile file(path);
    // A file that cannot be opened is locked, read-only or a folder: those records
    // are passed over without a question.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return WriteResult::SkippedSilently;
    const bool written = file.write(data.data(), data.size()) == data.size() && file.flush();
    if (!written) {
        if (outOfSpace(file, folder, data.size()))
            return WriteResult::DiskFull;
        errorNumber = ErrorDiskIo;
        description = file.errorString();
        return WriteResult::Failed;
    }
    file.close();
    return WriteResult::Written;
}

} // namespace

QStringList packedResourceNames()
{
    QStringList names;
    for (const UnpackStep &step : UnpackSteps)
        names.append(QString::fromLatin1(step.resource));
    return names;
}

QByteArray loadPackedResource(const QString &name)
{
    QFile file(ResourcePrefix + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList packedFileNames(const QString &resource)
{
    QStringList names;
    const QByteArray packed = loadPackedResource(resource);
    PackedRecords::Reader reader(packed);
    PackedRecords::Record record;
    while (reader.next(record))
        names << Windows1252::toUnicode(record.name);
    return names;
}

namespace {

UnpackOutcome unpackBuffer(const QByteArray &buffer, const QString &folder, UnpackErrorQuestion &question,
                           UnpackRun &run)
{
    PackedRecords::Reader reader(buffer);
    PackedRecords::Record record;
    while (reader.next(record)) {
        const QString name = Windows1252::toUnicode(record.name);
        if (!isPlainName(name))
            continue;

        int errorNumber = 0;
        QString description;
        const WriteResult result = writeRecordFile(folder, name, record.data, errorNumber, description);
        if (result == WriteResult::Failed && !question.askToContinue(errorNumber, description))
            return UnpackOutcome::EndProgram;
        // Once is enough: every later file would meet the same full disk.
        if (result == WriteResult::DiskFull && !run.diskFull) {
            if (!question.askToContinueOnFullDisk(folder))
                return UnpackOutcome::EndProgram;
            run.diskFull = true;
        }
    }
    // Without a trustworthy size the next record cannot be found: the walk ends.
    if (reader.malformed() && !question.askToContinue(ErrorBadFormat, QStringLiteral("Invalid file format")))
        return UnpackOutcome::EndProgram;
    return run.diskFull ? UnpackOutcome::DiskFull : UnpackOutcome::Continue;
}

} // namespace

UnpackOutcome VPF_UnpackBuffer(const QByteArray &buffer, const QString &folder, UnpackErrorQuestion &question)
{
    UnpackRun run;
    return unpackBuffer(buffer, folder, question, run);
}

UnpackOutcome UnpackResourceFiles(const QString &dataFolder, const QString &programFolder, UnpackProgress &progress,
                                  UnpackErrorQuestion &question)
{
    progress.SetMaxIncrements(static_cast<qint16>(std::size(UnpackSteps)));
    UnpackRun run;
    for (const UnpackStep &step : UnpackSteps) {
        if (step.status)
            progress.setStatusText(QString::fromLatin1(step.status));
        const QByteArray buffer = loadPackedResource(QString::fromLatin1(step.resource));
        const QString target =
            step.subFolder ? makeStepFolder(dataFolder, QString::fromLatin1(step.subFolder)) : programFolder;
        if (unpackBuffer(buffer, target, question, run) == UnpackOutcome::EndProgram)
            return UnpackOutcome::EndProgram;
        progress.UpdateProgress();
    }
    const UnpackOutcome finished = run.diskFull ? UnpackOutcome::DiskFull : UnpackOutcome::Continue;

    // Contact pictures used to be icons; an icon whose GIF twin now exists goes.
    progress.setStatusText(QStringLiteral("Removing old User Images..."));
    const QDir images(dataSubFolder(dataFolder, QStringLiteral("Images")));
    const QStringList icons = images.entryList({QStringLiteral("*.ico")}, QDir::Files, QDir::Name);
    if (icons.isEmpty())
        return finished;
    QSet<QString> gifs;
    for (const QString &gif : images.entryList({QStringLiteral("*.gif")}, QDir::Files))
        gifs.insert(gif.toLower());
    constexpr qsizetype maxIncrements = std::numeric_limits<qint16>::max();
    progress.SetMaxIncrementsImages(static_cast<qint16>(qMin(icons.size(), maxIncrements)));
    for (const QString &icon : icons) {
        const QString twin = icon.left(icon.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".gif");
        if (gifs.contains(twin.toLower()))
            QFile::remove(images.filePath(icon));
        progress.UpdateProgressImages();
    }
    return finished;
}

bool shouldUnpackResources(const QString &storedVersion, const QString &runningVersion, const QString &dataFolder)
{
    if (storedVersion != runningVersion)
        return true;
    const QString emotes = dataSubFolder(dataFolder, QStringLiteral("Emotes"));
    return !QFileInfo(QDir(emotes).filePath(QStringLiteral("emotes.ini"))).isFile();
}

QString errorQuestionTitle()
{
    return QStringLiteral("VPF_UnpackBuffer - Error occured");
}

QString errorQuestionText(int errorNumber, const QString &description)
{
    return QStringLiteral("Error Occured!\r\n") + QString::number(errorNumber) + QStringLiteral(": ") + description
        + QStringLiteral("\r\n\r\nDo you want to continue?");
}

QString diskFullQuestionText(const QString &folder)
{
    QString text = QStringLiteral("The disk is full: Varlo could not write its files in\n")
        + QDir::toNativeSeparators(QDir::cleanPath(folder)) + QStringLiteral("\n\n");
    const QStorageInfo disk(folder);
    if (disk.isValid())
        text += QStringLiteral("That folder is on the disk mounted at ") + disk.rootPath()
            + QStringLiteral(", which has no room left for them. ");
    return text
        + QStringLiteral("Free some space there and start Varlo again.\n\n"
                         "Do you want to continue without these files?");
}

} // namespace mdlVarloPackedFile
