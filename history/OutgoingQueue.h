#pragma once

#include <QString>

// The send queue of the network layer, as the offline message store uses it.
class OutgoingQueue
{
public:
    virtual ~OutgoingQueue() = default;

    // The own address as the UDP socket is bound to it.
    virtual QString LocalIP() const = 0;

    // Queues one datagram for the address. False when the queue refuses it (for
    // example while the sockets are closed); the caller then keeps the message.
    virtual bool AddDelayedWinsockMsg(const QString &destination, const QString &datagram) = 0;
};
