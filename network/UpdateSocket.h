#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// One connection of the update channel (TCP port 3978): one a peer opened to this copy's
// listener, or one this copy opened to a peer. The real one wraps QTcpSocket; tests use a
// recording fake and fire its events by hand.
class UpdateConnection : public QObject
{
    Q_OBJECT
public:
    enum State { Closed, Connecting, Connected };

    using QObject::QObject;
    ~UpdateConnection() override = default;

    virtual State state() const = 0;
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
    void connected(); // the connection this copy opened is made
    void dataArrived();
    void progress();      // some of the bytes handed over have gone out
    void sendComplete();  // every byte handed over has gone out
    void closedByPeer();  // the other end closed; what it sent has been read
    void errorOccurred(); // refused, reset, unreachable, or ended as the sockets closed
};

// The update port as the channel sees it: the listener, which belongs to the sockets of
// the program (PeerTransport) and listens whenever they are open unless the channel
// holds it, and the connections. A connection handed out belongs to the caller, which
// ends it with close() or abort() and deletes it later (deleteLater), never inside one of
// its own signals.
class UpdateSocket : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~UpdateSocket() override = default;

    // Takes the next connection waiting on the listener; null when none waits.
    virtual UpdateConnection *acceptPending() = 0;
    // Closes every connection waiting on the listener without reading from it.
    virtual void refusePending() = 0;
    // Whether the listener takes connections; while it does not, a peer's attempt to
    // connect is refused, as a busy copy's is.
    virtual void setListening(bool listening) = 0;
    // Opens a connection to the update port of address; it reports connected, or
    // errorOccurred, after the call. Never null.
    virtual UpdateConnection *connectToHost(const QString &address) = 0;

signals:
    void connectionRequest(); // a connection waits on the listener
};
