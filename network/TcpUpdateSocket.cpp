#include "TcpUpdateSocket.h"

#include "PeerProtocol.h"
#include "PeerTransport.h"

#include <QHostAddress>
#include <QTimer>

TcpUpdateSocket::TcpUpdateSocket(PeerTransport &transport, QObject *parent)
    : UpdateSocket(parent),
      m_transport(transport)
{
    connect(&m_transport, &PeerTransport::updateConnectionPending, this, &UpdateSocket::connectionRequest);
    connect(&m_transport, &PeerTransport::socketsClosed, this, &TcpUpdateSocket::onSocketsClosed);
}

TcpUpdateSocket::~TcpUpdateSocket()
{
    close();
}

UpdateSocket::State TcpUpdateSocket::state() const
{
    if (!m_socket)
        return Closed;
    switch (m_socket->state()) {
    case QAbstractSocket::ConnectedState: return Connected;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState: return Connecting;
    default: return Closed;
    }
}

void TcpUpdateSocket::adopt(QTcpSocket *socket)
{
    // Owned here, not by the listener, which goes when the sockets close.
    socket->setParent(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::connected, this, &UpdateSocket::connected);
    connect(socket, &QTcpSocket::readyRead, this, &UpdateSocket::dataArrived);
    connect(socket, &QTcpSocket::bytesWritten, this, &TcpUpdateSocket::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, &TcpUpdateSocket::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &TcpUpdateSocket::onError);
}

bool TcpUpdateSocket::acceptPending()
{
    if (m_socket)
        return false;
    QTcpSocket *socket = m_transport.nextUpdateConnection();
    if (!socket)
        return false;
    adopt(socket);
    return true;
}

void TcpUpdateSocket::refusePending()
{
    while (QTcpSocket *socket = m_transport.nextUpdateConnection()) {
        socket->abort();
        socket->deleteLater();
    }
}

void TcpUpdateSocket::setListening(bool listening)
{
    m_transport.holdUpdateListener(!listening);
}

void TcpUpdateSocket::connectToHost(const QString &address)
{
    close();
    auto *socket = new QTcpSocket(this);
    adopt(socket);
    // From the address the sockets are bound to, as every datagram goes out; nothing
    // goes out while they are closed (offline).
    const std::optional<QString> from = m_transport.updateAddress();
    if (!from || (!from->isEmpty() && !socket->bind(QHostAddress(*from)))) {
        failConnect(socket);
        return;
    }
    socket->connectToHost(QHostAddress(address), PeerProtocol::kUpdatePort);
}

void TcpUpdateSocket::failConnect(QTcpSocket *socket)
{
    QTimer::singleShot(0, socket, [this, socket] {
        if (m_socket == socket)
            emit errorOccurred();
    });
}

void TcpUpdateSocket::send(const QByteArray &bytes)
{
    if (m_socket)
        m_socket->write(bytes);
}

QByteArray TcpUpdateSocket::readAll()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

QString TcpUpdateSocket::peerAddress() const
{
    if (!m_socket)
        return QString();
    bool isV4 = false;
    const quint32 v4 = m_socket->peerAddress().toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : QString();
}

QTcpSocket *TcpUpdateSocket::release()
{
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    if (socket)
        socket->disconnect(this);
    return socket;
}

void TcpUpdateSocket::close()
{
    QTcpSocket *socket = release();
    if (!socket)
        return;
    // What was handed over still goes out; the socket deletes itself once it has.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void TcpUpdateSocket::abort()
{
    QTcpSocket *socket = release();
    if (!socket)
        return;
    socket->abort();
    socket->deleteLater();
}

void TcpUpdateSocket::onSocketsClosed()
{
    if (!m_socket)
        return;
    // At once, whatever is still on its way: the copy has gone offline.
    abort();
    emit errorOccurred();
}

void TcpUpdateSocket::onBytesWritten()
{
    if (!m_socket)
        return;
    emit progress();
    if (m_socket && m_socket->bytesToWrite() == 0)
        emit sendComplete();
}

void TcpUpdateSocket::onDisconnected()
{
    if (!m_socket)
        return;
    // Whatever arrived with the close is read before the close is reported.
    if (m_socket->bytesAvailable() > 0)
        emit dataArrived();
    if (m_socket)
        emit closedByPeer();
}

void TcpUpdateSocket::onError(QAbstractSocket::SocketError error)
{
    // The other end closing is reported by the disconnect, not as an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (m_socket)
        emit errorOccurred();
}
