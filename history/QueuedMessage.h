#pragma once

#include <QString>

// One waiting message: an entry of the unread queue, and the record form of the
// "Outgoing" and "Incoming" message files (fields in this order).
struct QueuedMessage {
    QString messageData;     // the text; empty marks a free queue slot
    QString FromName;        // sender's display name
    QString HostName;        // sender's address (recipient's in "Outgoing")
    QString IconName;        // sender's picture name
    QString MessageTime;     // time text in the regional format
    QString MessageDate;     // date text in the regional short format
    QString UniqueSessionId; // session id of the window the message belongs to
};
