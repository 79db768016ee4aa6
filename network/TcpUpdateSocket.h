#pragma once

#include "UpdateSocket.h"

#include <QPointer>
#include <QTcpSocket>

class PeerTransport;

// One connection of the update channel on a QTcpSocket. It ends with the program's
// sockets: going offline or restarting them ends it at once, as an error.
class TcpUpdateConnection : public UpdateConnection
{
    Q_OBJECT
public:
    TcpUpdateConnection(QTcpSocket *socket, PeerTransport &transport, QObject *parent = nullptr);
    ~TcpUpdateConnection() override;

    State state() const override;
    void send(const QByteArray &bytes) override;
    QByteArray readAll() override;
    QString peerAddress() const override;
    void close() override;
    void abort() override;

    // Makes a connection this copy opens fail as a refused one does, after the call.
    void failSoon();

private:
    // Takes the socket out of use, its signals cut; null when it is gone already.
    QTcpSocket *release();
    void onSocketsClosed();
    void onBytesWritten();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);

    PeerTransport &m_transport;
    QPointer<QTcpSocket> m_socket;
};

// The update port on the program's sockets: the listener of PeerTransport and
// QTcpSocket connections.
class TcpUpdateSocket : public UpdateSocket
{
    Q_OBJECT
public:
    explicit TcpUpdateSocket(PeerTransport &transport, QObject *parent = nullptr);

    UpdateConnection *acceptPending() override;
    void refusePending() override;
    void setListening(bool listening) override;
    UpdateConnection *connectToHost(const QString &address) override;

private:
    PeerTransport &m_transport;
};
