#pragma once

#include "FetchedFileRecord.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

// The room that files fetched from peers (contact pictures, emoticons) may take in one
// folder: the size of one file, and the count and bytes of the files from one sender
// and from all together. A fetch holds its room from the moment its size is known
// (reserve) until its file is stored or the fetch fails, so fetches under way at once
// never overrun it.
//
// The room works as a cache: when it is full, a new file takes the place of the stored
// files used least recently (a file is used when it is stored and each time it is
// shown), which are removed from the folder; a file shown now (setInUse) or one the
// owner keeps is never removed, and nothing is removed when even everything that may
// go would leave too little room. A removed file is fetched again when it is needed.
//
// Only what the program fetched counts and is ever removed: the folder keeps a record
// of it (FetchedFileRecord), read when the room is opened, so files of earlier runs
// count from the start while those the program ships or the user put there never do.
// A fetched file that changed or was replaced since it was stored is no longer the one
// fetched: it stays and no longer counts.
//
// Senders new to the user (every address of a flood is new) share a part of the total
// (newSendersFiles, newSendersBytes) and make room only by removing what new senders
// fetched, so however many addresses a flood comes from, the rest of the room stays
// for the senders the user already had (setAlreadyHad). A file counts by its sender's
// standing now, asked each time the shares are counted and room is made, not by what it
// was when the file was fetched: a contact's picture is mostly fetched before the user
// first writes to it, and from then on it never gives way to a new sender's file. Files
// of earlier runs are asked for in the same way, by the sender their record names.
//
// A file is known by its exact name, as the file system knows it: names that differ in
// letter case only are files of their own and each takes its room; one stored again
// under the same name counts once.
class FetchedFileRoom
{
public:
    struct Limits {
        qint64 fileBytes;       // one file
        int senderFiles;        // from one sender in this run
        qint64 senderBytes;     // from one sender in this run
        int totalFiles;         // from all, earlier runs included
        qint64 totalBytes;      // from all, earlier runs included
        int newSendersFiles;    // from senders new to the user
        qint64 newSendersBytes; // from senders new to the user
    };

    // How a stored file was when it was stored: its size, modification time and file
    // number. A file found otherwise is no longer the one fetched.
    struct Stamp {
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds since the epoch
        quint64 fileNumber = 0;
        bool operator==(const Stamp &) const = default;
        // The stamp of the regular file at nativePath (not following a link); nullopt
        // when there is none.
        static std::optional<Stamp> of(const QString &nativePath);
    };

    // Uses of the stored files are written to the record at most this often; a stored
    // file is recorded at once.
    static constexpr int kRecordDelay = 10 * 1000; // milliseconds
    // Lines the record may have beyond two for each file it names before it is written
    // anew at once, so it stays as small as its room.
    static constexpr qsizetype kRecordSpareLines = 32;
    // Lines of the record read when the room opens: those a full room's record may have,
    // and more; the rest is not read, and the files it names count as not fetched.
    static constexpr qsizetype recordLinesRead(const Limits &limits)
    {
        return 2 * qsizetype(limits.totalFiles) + 2 * kRecordSpareLines;
    }

    explicit FetchedFileRoom(const Limits &limits);
    // Writes what the record still lacks.
    ~FetchedFileRoom();
    FetchedFileRoom(const FetchedFileRoom &) = delete;
    FetchedFileRoom &operator=(const FetchedFileRoom &) = delete;

    const Limits &limits() const { return m_limits; }

    // Whether the user already had a sender (one the user acted on); without it every
    // sender counts as new. Asked each time the shares are counted or room is made.
    void setAlreadyHad(std::function<bool(const QString &)> alreadyHad) { m_alreadyHad = std::move(alreadyHad); }
    bool isNewSender(const QString &peer) const;
    // The names of the files shown now, which stay; asked each time room is made.
    void setInUse(std::function<QSet<QString>()> inUse) { m_inUse = std::move(inUse); }
    QSet<QString> shownNow() const { return m_inUse ? m_inUse() : QSet<QString>(); }
    // Removes a file of the folder to make room; true when it is gone. The file of that
    // name in the folder unless set.
    void setRemoveFile(std::function<bool(const QString &)> removeFile) { m_removeFile = std::move(removeFile); }
    // Removes the file of that name to make room, as set; true when it is gone.
    bool removeFile(const QString &name) const;

    // The room of nativeFolder: reads its record of what earlier runs fetched, each
    // file counting as long as it is there as it was stored and notFetched does not
    // say it is not a peer's (a picture the program ships, one the user chose). Done
    // once, before the first fetch of the run; later calls do nothing.
    void open(const QString &nativeFolder, const std::function<bool(const QString &)> &notFetched);
    bool isOpen() const { return m_open; }
    QString folder() const { return m_folder; }

    // Whether peer may be asked for one more file at all: its own room is not used up,
    // and the total has room, or could have once stored files go.
    bool mayFetch(const QString &peer) const;
    // Holds room for name, of size bytes, fetched from peer, removing the files used
    // least recently when it is full (none that keep names, or that are in use); false
    // when it is larger than one file may be or no room can be made. A name already
    // held by a fetch from that peer is held again with the new size.
    bool reserve(const QString &peer, const QString &name, qint64 size,
                 const std::function<bool(const QString &)> &keep = {});
    // The fetch of name from peer failed: its room is free again.
    void release(const QString &peer, const QString &name);
    // The fetched file is in place in the folder with size bytes: it takes its room for
    // good (the room held for it, if any, becomes the file's), it counts as used now,
    // and it is recorded.
    void stored(const QString &peer, const QString &name, qint64 size);
    // The file of that name is gone from the folder.
    void removed(const QString &name);
    // The file of that name was shown: a fetched one counts as used now.
    void used(const QString &name);
    // Whether the file of that name is a fetched one that counts.
    bool holds(const QString &name) const { return m_files.contains(name); }

    // Writes the record now when it lacks something.
    void writeRecord();

    int totalFiles() const;
    qint64 totalBytes() const;

private:
    struct Tally {
        int files = 0;
        qint64 bytes = 0;
        void add(const Tally &other, int sign = +1)
        {
            files += sign * other.files;
            bytes += sign * other.bytes;
        }
    };
    struct Entry {
        QString peer;
        qint64 bytes = 0;
        bool thisRun = true;        // counted against its sender's room of this run
        std::optional<Stamp> stamp; // as stored; none when it could not be read
        quint64 lastUse = 0;        // larger is more recent
        bool newWhenFetched = true; // its sender's standing then, as the record keeps it (unread)
    };
    // What one sender's files and fetches take, earlier runs included.
    struct Holding {
        Tally held;   // stored files and fetches under way
        Tally stored; // stored files
    };
    using Key = std::pair<QString, QString>; // peer, file name

    // Counts an entry in (sign +1) or out (-1): a stored file (file) or a fetch's hold.
    void count(const Entry &entry, bool file, int sign);
    // What the senders that are new to the user now take.
    Holding newSenders() const;
    bool senderFits(const QString &peer, qint64 bytes, int files) const;
    // Whether a file fits the total, and the share of new senders when it is given.
    bool totalFits(const Tally &total, const Tally *share, qint64 bytes, int files) const;
    bool fits(const QString &peer, qint64 bytes, int files) const;
    // Removes the stored files used least recently until peer's file of size bytes
    // fits; false, with nothing removed, when it cannot.
    bool makeRoom(const QString &peer, qint64 size, const std::function<bool(const QString &)> &keep);
    // The file of that name makes room: removed, or, when it is no longer the file
    // fetched, left where it is and no longer counted.
    void drop(const QString &name);
    QString pathOf(const QString &name) const;
    void recordLater();
    // Whether the record holds more lines than twice its files need, and some to spare.
    bool recordOutgrown() const;

    Limits m_limits;
    bool m_open = false;
    QString m_folder; // native
    FetchedFileRecord m_record;
    qsizetype m_recordLines = 0;       // lines of the record after its version line
    QHash<QString, Entry> m_files;     // file name -> who it came from, its size
    QHash<Key, Entry> m_reservations;  // fetches under way, their size
    QHash<QString, Tally> m_senders;   // this run's senders with room taken
    QHash<QString, Holding> m_holders; // every sender with room taken, earlier runs included
    Tally m_total;
    Tally m_stored; // of the total, the stored files (which may go)
    quint64 m_lastUse = 0;
    bool m_recordChanged = false;
    QTimer m_recordTimer;
    std::function<bool(const QString &)> m_alreadyHad;
    std::function<QSet<QString>()> m_inUse;
    std::function<bool(const QString &)> m_removeFile;
};
