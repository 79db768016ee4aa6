#pragma once

#include <QString>

#include <functional>

// The send queue of the network layer, as the offline message store uses it.
class OutgoingQueue
{
public:
    // Told, once a queued datagram leaves the queue, whether the socket took it.
    using SendReport = std::function<void(bool handedToSocket)>;

    virtual ~OutgoingQueue() = default;

    // The own address as the UDP socket is bound to it.
    virtual QString LocalIP() const = 0;

    // Queues one datagram for the address. False when the queue refuses it (for
    // example while the sockets are closed); the caller then keeps the message. report
    // (when given) learns whether the socket took it once it leaves the queue.
    virtual bool AddDelayedWinsockMsg(const QString &destination, const QString &datagram, SendReport report) = 0;

    // Whether the contact at address is there for this copy's datagrams now: this copy
    // is not offline and shows the contact present. Datagrams meant for a contact that
    // is there (typing notices, leave notices) go only to such a one.
    virtual bool contactThere(const QString &address) const = 0;
    // Whether a message the user writes to address goes now: the contact is there and
    // nothing is held for it (a new message would overtake what is). Otherwise it is
    // held, to go when the contact asks.
    virtual bool messageGoesNow(const QString &address) const = 0;

    // A stored message for address has left the queue, taken by the socket or not;
    // moreQueued tells whether others for address still wait in it. Once none does,
    // the recipient is asked whether it is there, which confirms what it took.
    virtual void OfflineMessageLeft(const QString &address, bool moreQueued) = 0;
};
