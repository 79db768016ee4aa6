#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QSet>
#include <QString>

#include "RecordReader.h"

// File handling shared by the history, offline and unread message files. The files
// are private to the user: folders are made 0700 and files 0600. Each call opens,
// works and closes; no file stays open.
namespace MessageFiles {

// Sub-folders of the data folder.
inline constexpr char kHistoryFolder[] = "History";
inline constexpr char kOutgoingFolder[] = "Outgoing";
inline constexpr char kIncomingFolder[] = "Incoming";

// userPath/folder/ (the folder found without regard to letter case), or
// userPath/folder/address. The file form is "" unless the address is a canonical
// dotted IPv4 address, the only text that names a file here. Both are "" while the
// data folder is not known.
QString folderPath(const QString &userPath, const char *folder);
QString filePath(const QString &userPath, const char *folder, const QString &address);

// Where a copy of a damaged file of the folder is kept: in the data folder itself, named
// after the folder and the address ("Incoming-10.0.0.9"), outside every folder whose
// files are read as messages. "" as filePath gives "".
QString keptAsidePath(const QString &userPath, const char *folder, const QString &address);

// Creates the folder (0700) when missing; true when it exists afterwards.
bool ensureFolder(const QString &userPath, const char *folder);

// Creates an empty file (0600) when there is none; true when it exists afterwards.
bool ensureFile(const QString &path);

// The whole content in one read. *missing (when given) tells that there was no file,
// which is not a failure: the content is then empty.
bool readWholeFile(const QString &path, QByteArray *content, bool *missing = nullptr);

// Appends bytes with one write, creating the file (0600) when missing; prefixWhenEmpty
// goes first when the file is empty. A failed write cuts the file back to its old
// length, so no half record stays behind. *offset (when given) is where bytes begin.
bool appendToFile(const QString &path, QByteArrayView bytes, QByteArrayView prefixWhenEmpty = {},
                  qint64 *offset = nullptr);

// A write cut short by a crash or power loss leaves part of one record at the end of a
// file, and whatever is appended behind it could never be read again. Before the first
// append to a file in a run, cuts the bytes after the last whole record (the reader
// stops only where a record runs past the end, so they are always less than one
// record). Later appends to the same file are not checked again: a failed append of
// this run cuts itself back. True unless the file could not be read or cut.
class AppendGuard
{
public:
    template <typename Record>
    bool cutInterruptedAppend(const QString &path, qsizetype firstRecord)
    {
        if (m_checked.contains(path))
            return true;
        QByteArray bytes;
        if (!readWholeFile(path, &bytes))
            return false;
        // The first append writes what goes in front of the records together with the
        // first record; a part of it is cut too, and the append writes it again whole.
        const qsizetype end = bytes.size() < firstRecord ? 0 : lastWholeRecordEnd<Record>(bytes, firstRecord);
        if (end != bytes.size() && !QFile::resize(path, end))
            return false;
        m_checked.insert(path);
        return true;
    }

private:
    template <typename Record>
    static qsizetype lastWholeRecordEnd(QByteArrayView bytes, qsizetype firstRecord)
    {
        RecordReader reader(bytes, firstRecord);
        Record record;
        while (!reader.atEnd() && record.read(reader)) {}
        return reader.position();
    }

    QSet<QString> m_checked;
};

// Replaces the file's content through a temporary file renamed over it (0600): the
// old content stays whole until the new one is complete.
bool replaceFile(const QString &path, QByteArrayView content);

// Removes the file; a file that is already gone counts as removed.
bool removeFile(const QString &path);

} // namespace MessageFiles
