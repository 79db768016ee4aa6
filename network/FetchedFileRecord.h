#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>

// The record a folder keeps of the files fetched into it from peers (FetchedFileRoom),
// so that the next run knows them from the files that came with the program or that
// the user put there: a hidden text file, a version line, then one line per file with
// its name, the address it came from, its size, modification time and file number as
// it was stored, the order of its last use, and whether its sender was new to the user
// when the file was fetched (kept as it is; the room asks the sender's standing anew),
// the fields separated by tabs. A line is appended as soon as a file is stored, always on
// a line of its own; the whole record is rewritten (through a temporary file) now and
// then, and at once when it has grown beyond what its room needs. A later line for a
// name stands for that name.
//
// Reading takes a bounded number of lines from the front, and no more bytes than so
// many lines may take, so a record far larger than its room (made by hand, or grown by
// a fault) costs no more than a full room's: what lies beyond is left unread, as
// damaged.
class FetchedFileRecord
{
public:
    static constexpr QLatin1StringView kFileName{".fetched"};
    static constexpr QLatin1StringView kVersionLine{"varlo fetched files 1"};
    // The bytes of a line at most, its line end included: a name of 255 bytes (the
    // longest file name), an address, five numbers and a flag, with their separators,
    // take less. A longer line is none the record wrote.
    static constexpr qsizetype kMaxLineBytes = 512;

    struct Line {
        QString name;
        QString peer;
        qint64 size = 0;
        qint64 modified = 0;    // nanoseconds since the epoch
        quint64 fileNumber = 0; // the file's inode
        quint64 lastUse = 0;    // larger is more recent
        bool newSender = true;  // its sender was new to the user when the file was fetched
        bool operator==(const Line &) const = default;
    };

    // What a record holds, as far as it is read.
    struct Contents {
        // One per name, in the order the names first appear, each as its last line gives it.
        QList<Line> lines;
        // The lines read after the version line, a last one cut short included.
        qsizetype lineCount = 0;
        // It holds what the record does not write: a line that cannot be read, a last
        // line cut short, another version line, or more than was read.
        bool damaged = false;
        bool operator==(const Contents &) const = default;
    };

    // The record of nativeFolder; none (nothing is read or written) for "".
    explicit FetchedFileRecord(const QString &nativeFolder = QString());
    QString path() const { return m_path; }

    // The bytes that reading maxLines lines takes at most, the version line included.
    static qsizetype bytesRead(qsizetype maxLines);
    // What a record's text holds, read from its front up to maxLines lines and
    // bytesRead(maxLines) bytes. A line that cannot be read (a name that is no plain
    // name or not as written, the UTF-8 of a file name, an address or a number that is
    // none) is passed over; a text of another version gives nothing.
    static Contents parse(QByteArrayView text, qsizetype maxLines);
    // One line as the record holds it, with its line end.
    static QByteArray lineText(const Line &line);

    // The record's contents, read as parse reads them; nothing when there is no record,
    // and nothing, damaged, when it cannot be read.
    Contents read(qsizetype maxLines) const;
    // Adds one line at the end, on a line of its own (the version line first into a new
    // record); false when it was not written.
    bool append(const Line &line) const;
    // Replaces the record by these lines in one step; false when it was not written
    // (the old record then stays).
    bool rewrite(const QList<Line> &lines) const;

private:
    QString m_path;
};
