#pragma once

#include "SharedRoom.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

class HistoryFile;
class KnownSenders;

// What the history keeps of the senders the user has not acted on (see KnownSenders),
// shown or waiting, is bounded as their waiting messages are: each one's file takes at
// most kBytesPerSender beyond what it held when that standing was first recorded, and
// all of them together kBytes, their share of a room that is not bounded otherwise.
// A received message that does not fit is refused (neither shown nor waiting), unless a
// sender holding more gives way, by the rule of every room (see SharedRoom): its oldest
// messages of since then leave its file. Files are counted in whole blocks of the disk,
// so many addresses with a small file each take their room too. The senders the user
// acted on never count, and their history is never cut: their standing is asked when
// the room chooses who gives way.
class HistoryRoom
{
public:
    static constexpr qint64 kBytes = 48 * 1024 * 1024;
    static constexpr qint64 kBytesPerSender = 16 * 1024 * 1024;
    static constexpr qint64 kBlock = 4096;
    // A sender that gives way frees at least this part of what it holds at once, so a
    // flood of newcomers does not make it write its file anew for each message.
    static constexpr int kFreedAtOnce = 4;
    // The room seems full: it is counted anew from the folder (files deleted meanwhile),
    // at most this often.
    static constexpr qint64 kRecountMs = 1000;

    enum class Full { None, Sender, All };
    // What making room for a message came to.
    struct Made {
        Full full = Full::None;
        QStringList gaveWay;  // senders whose oldest messages left for it
        bool bounded = false; // the sender's history takes of the room
        bool refused() const { return full != Full::None; }
    };

    explicit HistoryRoom(HistoryFile &history);

    void setKnownSenders(const KnownSenders *known);

    // Room for a message of bytes (its records as written) from address.
    Made makeRoom(const QString &address, qint64 bytes, const QDateTime &now);
    // The address's file was written or changed.
    void changed(const QString &address);
    // The user acted on the address: its history takes no room any more.
    void actedOn(const QString &address);

private:
    bool counts(const QString &address) const;
    // What the address's file holds now, counted in blocks; 0 for one that does not count.
    qint64 heldOnDisk(const QString &address) const;
    // The room taken as the file is now.
    void refresh(const QString &address);
    void recount(const QDateTime &now);

    HistoryFile &m_history;
    const KnownSenders *m_known = nullptr;
    SharedRoom m_room{SharedRoom::kUnbounded, {kBytes, 0}, kFreedAtOnce};
    bool m_counted = false;
    QDateTime m_lastCount;
};
