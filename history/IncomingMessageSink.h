#pragma once

#include <QString>

// The unread-message queue of the message windows, as the unread message store
// replays into it.
class IncomingMessageSink
{
public:
    virtual ~IncomingMessageSink() = default;

    // One message kept unread at the last exit, taken in again as if it had just
    // arrived from HostName, except that it is already in the history and its text
    // stays in the unread files, under the number record. It goes before every message
    // that arrived in this run: it is older. False when it could not be taken; the
    // caller then keeps it for the next replay.
    virtual bool ReplayIncomingMessage(const QString &HostName, quint64 record, const QString &UniqueSessionId,
                                       const QString &MessageDate, const QString &MessageTime) = 0;

    // Messages an earlier run left are going to be put back (pending), or the putting
    // back is over (not pending): a message that arrives meanwhile is newer than all of
    // them and must not be shown or listed before them.
    virtual void leftOverMessagesPending(bool pending) = 0;
};
