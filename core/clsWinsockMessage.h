#pragma once

#include <QString>

// One datagram waiting in an outgoing queue.
class clsWinsockMessage
{
public:
    QString Key;           // the whole datagram text
    QString DestinationIp; // the address to send it to
    qint16 Timeout = 5;
    QString UniqueSessionId;
};
