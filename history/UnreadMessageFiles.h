#pragma once

#include "QueuedMessage.h"

#include <QList>
#include <QString>

#include <optional>

// Where the unread queue keeps the texts of its waiting messages: the "Incoming" files
// hold each message from the moment it is taken in until it is shown, so a crash loses
// none, and the queue keeps in memory only what lists them. The files know each
// message they keep by a number of their own.
class UnreadMessageFiles
{
public:
    virtual ~UnreadMessageFiles() = default;

    // The rooms of waiting messages: each sender's own, the one that senders new to the
    // user share, and the one of all senders together.
    enum class Room { Sender, NewSenders, All };

    // Waiting messages of a sender that gave way to a message of another's: they left
    // the files, and the queue lets go of them unshown.
    struct GaveWay {
        QString HostName;
        QList<quint64> records;
    };

    // What the files made of a message offered to them.
    struct Kept {
        // The waiting messages fill a room the message would take: it is not kept, and
        // so not taken in.
        bool refused = false;
        // The number to read the text back with; 0 when the files keep nothing for
        // the sender (the queue then holds the text itself).
        quint64 record = 0;
        // Which room is full, when refused.
        Room full = Room::Sender;
        // Who gave way to make room for the message, when it was kept.
        QList<GaveWay> gaveWay;

        static Kept refusedFor(Room full)
        {
            Kept kept;
            kept.refused = true;
            kept.full = full;
            return kept;
        }
        static Kept as(quint64 record)
        {
            Kept kept;
            kept.record = record;
            return kept;
        }
    };

    // A message is about to be taken into the queue.
    virtual Kept unreadMessageAdded(const QueuedMessage &entry) = 0;
    // The text of a message kept under record; none when it cannot be read back.
    virtual std::optional<QString> unreadMessageText(const QString &HostName, quint64 record) = 0;
    // Waiting messages of HostName left the queue: they were shown or handed to a
    // window.
    virtual void unreadMessagesTaken(const QString &HostName, const QList<quint64> &records) = 0;
    // Whether the waiting messages of HostName take room of the one senders new to the
    // user share.
    virtual bool takesNewSendersRoom(const QString &HostName) const = 0;
};
