#pragma once

#include "QueuedMessage.h"

#include <QString>

// What the unread queue tells the "Incoming" files each time it changes, so that the
// files hold every message still waiting at any moment and a crash loses none.
class UnreadMessageFiles
{
public:
    virtual ~UnreadMessageFiles() = default;

    // A message was taken into the queue.
    virtual void unreadMessageAdded(const QueuedMessage &entry) = 0;
    // Waiting messages of HostName left the queue: they were shown or handed to a
    // window.
    virtual void unreadMessagesTaken(const QString &HostName) = 0;
};
