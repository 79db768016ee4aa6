#pragma once

#include "HistoryCipher.h"
#include "HistoryRecord.h"
#include "HistoryRoom.h"
#include "MessageFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class HistoryHost;
class KnownSenders;

// The per-contact history file "History/<address>" in the data folder: the marker
// "lehntcq000", then one HistoryRecord per logged message, appended at the end. Older
// files have no marker and hold their texts plain; such a file is converted when the
// next message is logged to it. A file counts as encrypted when it begins with
// "lehntcq" or is empty.
class HistoryFile
{
public:
    static constexpr char kMarker[] = "lehntcq000";
    static constexpr qsizetype kMarkerLength = 10;
    // Only this much of the marker is tested.
    static constexpr qsizetype kMarkerTestLength = 7;

    // A history file in memory: the bytes, one read, and the records parsed from them.
    struct Contents {
        QByteArray bytes;
        bool encrypted = true;
        QList<HistoryRecord> records; // view into bytes
        bool damagedTail = false;     // the bytes end inside a record
        QSet<qsizetype> goesOn;       // records whose message goes on in the next record
    };

    explicit HistoryFile(const HistoryHost &host);

    // Source of the current local time (tests drive it).
    void setClock(std::function<QDateTime()> clock);
    // Source of the cipher envelopes' random values (tests fix them).
    void setRandomSource(clsBlowfish::RandomSource source);
    // Who the user acted on: the history of the others takes a bounded room
    // (HistoryRoom). Logging a message grants no standing: the user's acts do.
    void setKnownSenders(KnownSenders *known);
    // The user acted on the address: its history is no longer bounded.
    void senderActedOn(const QString &address);

    // The file of a contact; "" unless the address is a canonical dotted IPv4 address.
    QString HistoryFilePath(const QString &address) const;
    // The folder of the files; "" while the data folder is not known.
    QString HistoryFolderPath() const;

    // Logs one message when KeepHistory is on: sub-messages (file offers and their
    // cancellations, questions) and an empty address are not logged. The name stored
    // is the contact's display name, for sent messages too. False when a record was
    // due and could not be written (or the address is not a plain IPv4 address).
    bool AddHistoryEvent(bool incoming, const QString &address, const QString &text);

    // Before a received text is taken in: room for it in the history of a sender the user
    // has not acted on (see HistoryRoom). Made at once when nothing would be logged.
    HistoryRoom::Made makeRoom(const QString &address, const QString &text);
    // Drops the oldest messages of the address's file that begin at byte from or later,
    // at least atLeast bytes of them when there are, never more than atMost; what
    // lies before from stays. The bytes dropped.
    qint64 dropOldest(const QString &address, qint64 from, qint64 atLeast, qint64 atMost);

    // Creates a missing file empty; *ok (when given) is false when the file could not
    // be created or read.
    bool IsHistoryFileEncrypted(const QString &path, bool *ok = nullptr) const;

    // Converts a plain file to the encrypted format through a temporary file renamed
    // over it; records without text or name are dropped. True when the file is
    // encrypted afterwards.
    bool EncryptHistoryFile(const QString &path);

    // Where the message that begins with the record at index ends: the index after its
    // last record. A text longer than one field holds is stored over consecutive
    // records of the same direction, time and enciphered name, every field full but the
    // last (see StoredTextParts); in the older plain form every record is a message of
    // its own.
    static qsizetype messageEnd(const Contents &contents, qsizetype index);

    // Reads the file in one go, parses its records and finds the parts of longer texts;
    // a missing file is created empty.
    bool readContents(const QString &path, Contents *contents) const;

    // Leaves the file empty (0 bytes).
    bool deleteAllRecords(const QString &path);

    enum class Deletion { Deleted, Changed, Failed };
    // Rewrites the file without the given messages, each given as all its records as an
    // earlier read found them (HistoryRecord views into that read's bytes). A message
    // goes when the file still holds it: records equal to the given ones field for field,
    // making up one whole message there; for each given message one such message goes,
    // wherever it now lies. Messages logged, dropped or deleted since the read move no
    // other message into its place. When a given message is no longer in the file, nothing
    // is written and the result is Changed. The file written is always encrypted; a plain
    // file is converted on the way.
    Deletion deleteMessages(const QString &path, const QList<QList<HistoryRecord>> &messages);

    static bool isEncryptedContent(QByteArrayView bytes);
    // Whether AddHistoryEvent logs a text (with the history kept): every one but the
    // sub-messages (file offers and their cancellations, questions).
    static bool logsText(const QString &text);
    static void parseRecords(QByteArrayView bytes, qsizetype start, QList<HistoryRecord> *records, bool *damagedTail);

private:
    void findParts(Contents *contents) const;

    const HistoryHost &m_host;
    std::function<QDateTime()> m_clock;
    clsBlowfish::RandomSource m_randomSource;
    MessageFiles::AppendGuard m_appendGuard;
    KnownSenders *m_known = nullptr;
    HistoryRoom m_room;
};
