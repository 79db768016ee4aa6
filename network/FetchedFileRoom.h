#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The room that files fetched from peers (contact pictures, emoticons) may take in one
// folder: the size of one file, and the count and bytes of the files from one sender
// and from all together. A fetch holds its room from the moment its size is known
// (reserve) until its file is stored or the fetch fails, so fetches under way at once
// never overrun it. Files fetched by earlier runs count from the start against the
// total (countFolder), except those the program ships or the user chose, which are
// never counted and never removed here.
//
// Senders new to the user (every address of a flood is new) share a part of the total
// (newSendersFiles, newSendersBytes), so however many addresses a flood comes from, the
// rest of the room stays for the senders the user already had (setAlreadyHad). Files of
// earlier runs, whose senders are not known, count against that share too.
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
        int newSendersFiles;    // from senders new to the user, and earlier runs
        qint64 newSendersBytes; // from senders new to the user, and earlier runs
    };

    explicit FetchedFileRoom(const Limits &limits);

    const Limits &limits() const { return m_limits; }

    // Whether the user already had a sender (a contact of before, or one written to);
    // without it every sender counts as new. Asked when a fetch holds its room.
    void setAlreadyHad(std::function<bool(const QString &)> alreadyHad) { m_alreadyHad = std::move(alreadyHad); }

    // Counts the files of nativeFolder whose names match one of nameFilters ("*.gif"),
    // except those notFetched says are not a peer's, as fetched by earlier runs. Done
    // once, before the first fetch of the run; later calls do nothing.
    void countFolder(const QString &nativeFolder, const QStringList &nameFilters,
                     const std::function<bool(const QString &)> &notFetched);
    bool folderCounted() const { return m_folderCounted; }

    // Whether peer may be asked for one more file at all: neither its room nor the
    // total is used up.
    bool mayFetch(const QString &peer) const;
    // Holds room for name, of size bytes, fetched from peer; false when it is larger than
    // one file may be or there is no room left for it. A name already held by a fetch
    // from that peer is held again with the new size.
    bool reserve(const QString &peer, const QString &name, qint64 size);
    // The fetch of name from peer failed: its room is free again.
    void release(const QString &peer, const QString &name);
    // The fetched file is in place with size bytes: it takes its room for good (the
    // room held for it, if any, becomes the file's).
    void stored(const QString &peer, const QString &name, qint64 size);
    // The file of that name is gone from the folder.
    void removed(const QString &name);

    int totalFiles() const;
    qint64 totalBytes() const;

private:
    struct Tally {
        int files = 0;
        qint64 bytes = 0;
    };
    struct Entry {
        QString peer; // "" for a file of an earlier run
        qint64 bytes = 0;
        bool newSender = true; // counted in the share of senders new to the user
    };
    using Key = std::pair<QString, QString>; // peer, file name

    void add(const Entry &entry);
    void subtract(const Entry &entry);
    bool isNew(const QString &peer) const;
    bool fits(const QString &peer, qint64 bytes, int files) const;

    Limits m_limits;
    bool m_folderCounted = false;
    QHash<QString, Entry> m_files;    // file name -> who it came from, its size
    QHash<Key, Entry> m_reservations; // fetches under way, their size
    QHash<QString, Tally> m_senders;  // this run's senders with room taken
    Tally m_total;
    Tally m_newSenders;
    std::function<bool(const QString &)> m_alreadyHad;
};
