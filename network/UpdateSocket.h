#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The connection of the update channel (TCP port 3978) as the channel sees it: at
// most one connection at a time, either one a peer opened to this copy's listener or
// one this copy opened to a peer. The listener itself belongs to the sockets of the
// program (PeerTransport) and listens whenever they are open. The real one wraps
// QTcpSocket; tests use a recording fake and fire its events by hand.
class UpdateSocket : public QObject
{
    Q_OBJECT
public:
    enum State { Closed, Connecting, Connected };

    using QObject::QObject;
    ~UpdateSocket() override = default;

    virtual State state() const = 0;
    // Takes the connection waiting on the listener as the channel's connection; false
    // when none waits. Only while Closed.
    virtual bool acceptPending() = 0;
    // Closes every connection waiting on the listener without reading from it.
    virtual void refusePending() = 0;
    // Whether the listener takes connections; while it does not, a peer's attempt to
    // connect is refused, as a busy copy's is.
    virtual void setListening(bool listening) = 0;
    // Opens a connection to the update port of address.
    virtual void connectToHost(const QString &address) = 0;
    // Hands bytes to the connection; sendComplete follows when all have gone out.
    virtual void send(const QByteArray &bytes) = 0;
    // Everything that has arrived and not been read yet.
    virtual QByteArray readAll() = 0;
    // The address of the other end, dotted IPv4.
    virtual QString peerAddress() const = 0;
    // Ends the connection (what was handed over still goes out); no events follow.
    virtual void close() = 0;
    // Ends the connection at once, dropping what has not gone out; no events follow.
    virtual void abort() = 0;

signals:
    void connectionRequest(); // a connection waits on the listener
    void connected();         // the connection this copy opened is made
    void dataArrived();
    void progress();      // some of the bytes handed over have gone out
    void sendComplete();  // every byte handed over has gone out
    void closedByPeer();  // the other end closed; what it sent has been read
    void errorOccurred(); // refused, reset, unreachable, or ended as the sockets closed
};
