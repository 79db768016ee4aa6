#pragma once

#include "RecordCollection.h"
#include "clsWinsockMessage.h"

// An outgoing queue: datagrams in order of arrival, normally without keys. A missing
// position or key is reported by Item as null and by Remove as false.
class colWinsockMessages : public RecordCollection<clsWinsockMessage>
{
public:
    // Queues a datagram for RemoteIp at the end, under sKey when it is not empty.
    // Null (nothing queued) when sKey is already present.
    Pointer Add(const QString &Key, const QString &RemoteIp, const QString &sKey = QString());
};
