#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>

// The record a folder keeps of the files fetched into it from peers (FetchedFileRoom),
// so that the next run knows them from the files that came with the program or that
// the user put there: a hidden text file, a version line, then one line per file with
// its name, the address it came from, its size, modification time and file number as
// it was stored, the order of its last use, and whether it came from a sender new to
// the user, the fields separated by tabs. A line is appended as soon as a file is
// stored; the whole record is rewritten (through a temporary file) now and then. A
// later line for a name stands for that name.
class FetchedFileRecord
{
public:
    static constexpr QLatin1StringView kFileName{".fetched"};
    static constexpr QLatin1StringView kVersionLine{"varlo fetched files 1"};

    struct Line {
        QString name;
        QString peer;
        qint64 size = 0;
        qint64 modified = 0;    // nanoseconds since the epoch
        quint64 fileNumber = 0; // the file's inode
        quint64 lastUse = 0;    // larger is more recent
        bool newSender = true;  // counted in the share of senders new to the user
        bool operator==(const Line &) const = default;
    };

    // The record of nativeFolder; none (nothing is read or written) for "".
    explicit FetchedFileRecord(const QString &nativeFolder = QString());
    QString path() const { return m_path; }

    // The lines of a record's text, one per name in the order the names first appear,
    // each as its last line gives it. A line that cannot be read (a name that is no
    // plain name, an address or a number that is none) is passed over; a text of
    // another version, or none, gives nothing.
    static QList<Line> parse(const QByteArray &text);
    // One line as the record holds it, with its line end.
    static QByteArray lineText(const Line &line);

    // The record's lines; nothing when there is no record or it cannot be read.
    QList<Line> read() const;
    // Adds one line at the end (the version line first into a new record); false when
    // it was not written.
    bool append(const Line &line) const;
    // Replaces the record by these lines in one step; false when it was not written
    // (the old record then stays).
    bool rewrite(const QList<Line> &lines) const;

private:
    QString m_path;
};
