#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The progress window of the unpacking, as the unpacker drives it. The window lives in
// the main-window layer; the unpacker only knows this much of it.
class UnpackProgress
{
public:
    virtual ~UnpackProgress() = default;

    virtual void SetMaxIncrements(qint16 maximum) = 0;
    virtual void UpdateProgress() = 0;
    virtual void SetMaxIncrementsImages(qint16 maximum) = 0;
    virtual void UpdateProgressImages() = 0;
    virtual void setStatusText(const QString &text) = 0;
};

// The question put to the user when a record fails for an unexpected reason.
class UnpackErrorQuestion
{
public:
    virtual ~UnpackErrorQuestion() = default;

    // True to go on, false when the user chose to end the program.
    virtual bool askToContinue(int errorNumber, const QString &description) = 0;

    // A file could not be written in folder because the disk is full. True to go on
    // without the files that do not fit (the unpacker then asks no more about a full
    // disk), false to end the program. Without a question of its own, the general one.
    virtual bool askToContinueOnFullDisk(const QString &folder);
};

// The packed resource files carried inside the program and their unpacking.
//
// A packed resource is a run of records, each: the file name, "?", the size as
// decimal digits, "?", exactly that many bytes, and one zero byte. Trailing zero
// bytes after the last record are allowed.
namespace mdlVarloPackedFile {

enum class UnpackOutcome {
    Continue,   // finished, possibly with records skipped
    EndProgram, // the user answered "No" to the error question
    DiskFull,   // finished without the files that did not fit on a full disk
};

// Error numbers shown in the error question.
inline constexpr int ErrorDiskIo = 57;
inline constexpr int ErrorPathNotFound = 76;
inline constexpr int ErrorBadFormat = 321;

// Names of the nine packed resources, in the order in which they are unpacked.
QStringList packedResourceNames();

// The bytes of one packed resource, looked up by name; empty when there is none.
QByteArray loadPackedResource(const QString &name);

// The names of the files one packed resource holds, in its order.
QStringList packedFileNames(const QString &resource);

// Writes every record of buffer as the file folder + name, replacing any file of that
// name. A record whose file cannot be opened (access denied, a folder in the way) is
// skipped silently; a record whose name is not a plain file name is skipped; a record
// that is cut short or whose size is not a decimal number ends the walk. A full disk
// is asked about once, in its own words; other failures ask the user whether to
// continue.
UnpackOutcome VPF_UnpackBuffer(const QByteArray &buffer, const QString &folder, UnpackErrorQuestion &question);

// Unpacks all nine resources into the data folder's "MessageWindow/<design>/",
// "Images/", "Sounds/" and "Emotes/" and into the program folder, then deletes every
// "Images/*.ico" that has a ".gif" of the same name. Failures of single steps are
// ignored; only the user's "No" to a question stops it. A full disk is asked about
// once for the whole unpacking.
UnpackOutcome UnpackResourceFiles(const QString &dataFolder, const QString &programFolder, UnpackProgress &progress,
                                  UnpackErrorQuestion &question);

// The start-up's decision: unpack when the version stored at the last start differs
// from the running one, or when the emoticon list is missing from the data folder.
bool shouldUnpackResources(const QString &storedVersion, const QString &runningVersion, const QString &dataFolder);

// Title and text of the error question.
QString errorQuestionTitle();
QString errorQuestionText(int errorNumber, const QString &description);
// The text of the question on a full disk: which folder, and the disk it is on.
QString diskFullQuestionText(const QString &folder);

} // namespace mdlVarloPackedFile
