#include "TcpUpdateSocket.h"

#include "PeerProtocol.h"
#include "PeerTransport.h"

#include <QHostAddress>
#include <QTimer>

#include <sys/socket.h>

// ---- one connection -----------------------------------------------------------------------

TcpUpdateConnection::TcpUpdateConnection(QTcpSocket *socket, PeerTransport &transport, QObject *parent)
    : UpdateConnection(parent),
      m_transport(transport),
      m_socket(socket)
{
    // Owned here, not by the listener, which goes when the sockets close.
    socket->setParent(this);
    connect(socket, &QTcpSocket::connected, this, &UpdateConnection::connected);
    connect(socket, &QTcpSocket::readyRead, this, &UpdateConnection::dataArrived);
    connect(socket, &QTcpSocket::bytesWritten, this, &TcpUpdateConnection::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, &TcpUpdateConnection::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &TcpUpdateConnection::onError);
    connect(&transport, &PeerTransport::socketsClosed, this, &TcpUpdateConnection::onSocketsClosed);
}

TcpUpdateConnection::~TcpUpdateConnection()
{
    close();
}

UpdateConnection::State TcpUpdateConnection::state() const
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

void TcpUpdateConnection::send(const QByteArray &bytes)
{
    if (m_socket)
        m_socket->write(bytes);
}

QByteArray TcpUpdateConnection::readAll()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

QString TcpUpdateConnection::peerAddress() const
{
    if (!m_socket)
        return QString();
    bool isV4 = false;
    const quint32 v4 = m_socket->peerAddress().toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : QString();
}

QTcpSocket *TcpUpdateConnection::release()
{
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    if (socket) {
        socket->disconnect(this);
        // It outlives this object while what was handed over still goes out, and goes
        // with the program's sockets at the latest.
        socket->setParent(&m_transport);
    }
    return socket;
}

void TcpUpdateConnection::close()
{
    QTcpSocket *socket = release();
    if (!socket)
        return;
    // What was handed over still goes out; the socket deletes itself once it has.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void TcpUpdateConnection::abort()
{
    QTcpSocket *socket = release();
    if (!socket)
        return;
    // A reset, not a close: the system would otherwise go on offering what it still
    // holds to a peer that reads nothing, for minutes.
    if (const qintptr descriptor = socket->socketDescriptor(); descriptor >= 0) {
        const linger reset{1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    socket->abort();
    socket->deleteLater();
}

void TcpUpdateConnection::failSoon()
{
    QTimer::singleShot(0, this, [this] {
        if (m_socket)
            emit errorOccurred();
    });
}

void TcpUpdateConnection::onSocketsClosed()
{
    if (!m_socket)
        return;
    // At once, whatever is still on its way: the copy has gone offline.
    abort();
    emit errorOccurred();
}

void TcpUpdateConnection::onBytesWritten()
{
    if (!m_socket)
        return;
    emit progress();
    if (m_socket && m_socket->bytesToWrite() == 0)
        emit sendComplete();
}

void TcpUpdateConnection::onDisconnected()
{
    if (!m_socket)
        return;
    // Whatever arrived with the close is read before the close is reported.
    if (m_socket->bytesAvailable() > 0)
        emit dataArrived();
    if (m_socket)
        emit closedByPeer();
}

void TcpUpdateConnection::onError(QAbstractSocket::SocketError error)
{
    // The other end closing is reported by the disconnect, not as an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (m_socket)
        emit errorOccurred();
}

// ---- the port -----------------------------------------------------------------------------

TcpUpdateSocket::TcpUpdateSocket(PeerTransport &transport, QObject *parent)
    : UpdateSocket(parent),
      m_transport(transport)
{
    connect(&m_transport, &PeerTransport::updateConnectionPending, this, &UpdateSocket::connectionRequest);
}

UpdateConnection *TcpUpdateSocket::acceptPending()
{
    QTcpSocket *socket = m_transport.nextUpdateConnection();
    return socket ? new TcpUpdateConnection(socket, m_transport) : nullptr;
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

UpdateConnection *TcpUpdateSocket::connectToHost(const QString &address)
{
    auto *socket = new QTcpSocket;
    auto *connection = new TcpUpdateConnection(socket, m_transport);
    // From the address the sockets are bound to, as every datagram goes out; nothing
    // goes out while they are closed (offline).
    const std::optional<QString> from = m_transport.updateAddress();
    if (!from || (!from->isEmpty() && !socket->bind(QHostAddress(*from)))) {
        connection->failSoon();
        return connection;
    }
    socket->connectToHost(QHostAddress(address), PeerProtocol::kUpdatePort);
    return connection;
}
