#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QTcpSocket;

// One datagram taken from the socket.
struct ReceivedDatagram {
    QByteArray data;
    QString sender; // source address, dotted IPv4
    // The own address this datagram reached: the key its scrambled fields were made
    // with, and the address the echo test compares with.
    QString ownAddress;
};

// Why a socket could not be opened.
struct SocketOpenError {
    enum Kind { None, AddressInUse, AddressNotAvailable, Other };
    Kind kind = None;
    int number = 0;      // the socket layer's error code, shown to the user
    QString description; // the socket layer's text for it

    bool failed() const { return kind != None; }
};

// The program's two sockets: the UDP socket that carries every peer command and the
// TCP listener of the update channel. The network layer talks only to this interface;
// the real one wraps QUdpSocket and QTcpServer, tests use a recording fake.
class PeerTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PeerTransport() override = default;

    // Opens the UDP socket on the datagram port of bindAddress ("" = every IPv4
    // address of the machine). A socket already open is closed first.
    virtual SocketOpenError openDatagramSocket(const QString &bindAddress) = 0;
    // Opens the listener on the update port of bindAddress, likewise.
    virtual SocketOpenError openUpdateListener(const QString &bindAddress) = 0;
    // Closes both; afterwards the program holds neither port.
    virtual void close() = 0;
    virtual bool isDatagramSocketOpen() const = 0;

    // The own address: the bound one, or the machine's first IPv4 address when the
    // socket takes every address (also while it is closed); "" when there is none.
    virtual QString localAddress() const = 0;
    // The machine's host name as the socket layer reports it.
    virtual QString localHostName() const = 0;

    // Sends one datagram to the datagram port of host (dotted IPv4). False when the
    // socket refused it: closed, an address that is not one, a network error.
    virtual bool sendDatagram(const QString &host, const QByteArray &data) = 0;

    virtual bool hasPendingDatagrams() const = 0;
    // Takes the next pending datagram; nullopt when none could be read.
    virtual std::optional<ReceivedDatagram> receiveDatagram() = 0;

    // Takes the next connection waiting on the update listener; the caller owns it.
    // nullptr when none waits.
    virtual QTcpSocket *nextUpdateConnection() { return nullptr; }
    // The address the update listener was opened on ("" = every IPv4 address) while
    // the sockets are open, else nullopt. The update channel's own connections go out
    // from it, and none go out while the sockets are closed.
    virtual std::optional<QString> updateAddress() const { return std::nullopt; }
    // While held, the update port does not listen, so that a peer's connection attempt
    // is refused (the update channel is busy); released, it listens again while the
    // sockets are open.
    virtual void holdUpdateListener(bool held) { Q_UNUSED(held) }

signals:
    // The sockets have been closed (going offline, a restart): the update channel's
    // connection ends with them.
    void socketsClosed();
    // Datagrams wait to be read.
    void datagramsPending();
    // A connection waits on the update listener.
    void updateConnectionPending();
};
