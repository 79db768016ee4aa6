#pragma once

#include "UpdateSocket.h"

#include <QPointer>
#include <QTcpSocket>

class PeerTransport;

// The update channel's connection on a QTcpSocket; incoming connections come from the
// listener of the program's sockets.
class TcpUpdateSocket : public UpdateSocket
{
    Q_OBJECT
public:
    explicit TcpUpdateSocket(PeerTransport &transport, QObject *parent = nullptr);
    ~TcpUpdateSocket() override;

    State state() const override;
    bool acceptPending() override;
    void refusePending() override;
    void setListening(bool listening) override;
    void connectToHost(const QString &address) override;
    void send(const QByteArray &bytes) override;
    QByteArray readAll() override;
    QString peerAddress() const override;
    void close() override;
    void abort() override;

private:
    void adopt(QTcpSocket *socket);
    // Takes the connection out of the channel's hands, its signals cut; null when none.
    QTcpSocket *release();
    // Makes the connection this copy opens fail as a refused one does, after the call.
    void failConnect(QTcpSocket *socket);
    void onSocketsClosed();
    void onBytesWritten();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);

    PeerTransport &m_transport;
    QPointer<QTcpSocket> m_socket;
};
