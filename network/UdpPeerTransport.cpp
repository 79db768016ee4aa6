#include "UdpPeerTransport.h"

#include "NetworkAddresses.h"
#include "PeerProtocol.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

SocketOpenError errorOf(QAbstractSocket::SocketError error, const QString &description)
{
    SocketOpenError result;
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        result.kind = SocketOpenError::AddressInUse;
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        result.kind = SocketOpenError::AddressNotAvailable;
        break;
    default:
        result.kind = SocketOpenError::Other;
        break;
    }
    result.number = int(error);
    result.description = description;
    return result;
}

SocketOpenError notAnAddress(const QString &bindAddress)
{
    return {SocketOpenError::AddressNotAvailable, int(QAbstractSocket::SocketAddressNotAvailableError),
            QStringLiteral("\"%1\" is not an IPv4 address").arg(bindAddress)};
}

QList<QNetworkAddressEntry> allAddressEntries()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface &netInterface : QNetworkInterface::allInterfaces())
        entries += netInterface.addressEntries();
    return entries;
}

QString senderText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : QString();
}

} // namespace

UdpPeerTransport::UdpPeerTransport(QObject *parent)
    : PeerTransport(parent)
{
}

UdpPeerTransport::~UdpPeerTransport()
{
    close();
}

QHostAddress UdpPeerTransport::bindHostAddress(const QString &bindAddress)
{
    if (bindAddress.isEmpty())
        return QHostAddress(QHostAddress::AnyIPv4);
    const QHostAddress address(bindAddress);
    return address.protocol() == QAbstractSocket::IPv4Protocol ? address : QHostAddress();
}

QString UdpPeerTransport::primaryAddress()
{
    for (const QNetworkInterface &netInterface : QNetworkInterface::allInterfaces()) {
        const auto flags = netInterface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : netInterface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return QString();
}

SocketOpenError UdpPeerTransport::openDatagramSocket(const QString &bindAddress)
{
    closeDatagramSockets();
    const QHostAddress address = bindHostAddress(bindAddress);
    if (address.isNull())
        return notAnAddress(bindAddress);

    auto *socket = new QUdpSocket(this);
    // Never shared: a second copy on the same address must fail here, not share the port.
    if (!socket->bind(address, PeerProtocol::kDatagramPort, QAbstractSocket::DontShareAddress)) {
        const SocketOpenError error = errorOf(socket->error(), socket->errorString());
        delete socket;
        return error;
    }
    m_socket = socket;
    connect(socket, &QUdpSocket::readyRead, this, &PeerTransport::datagramsPending);

    const QList<QNetworkAddressEntry> entries = allAddressEntries();
    m_broadcasts.clear();
    for (const QNetworkAddressEntry &entry : entries) {
        if (!entry.broadcast().isNull())
            m_broadcasts.append(entry.broadcast());
    }
    m_primaryAddress = primaryAddress();
    m_boundAddress = bindAddress.isEmpty() ? QString() : address.toString();

    // Receive-only sockets for the broadcasts a unicast binding would miss. Shared, as
    // other copies on the machine listen there too; one that cannot be opened costs
    // only the broadcasts it would have heard.
    for (const QHostAddress &broadcast : NetworkAddresses::broadcastListenAddresses(address, entries)) {
        auto *listener = new QUdpSocket(this);
        if (!listener->bind(broadcast, PeerProtocol::kDatagramPort,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            delete listener;
            continue;
        }
        connect(listener, &QUdpSocket::readyRead, this, &PeerTransport::datagramsPending);
        m_broadcastListeners.append(listener);
    }
    return {};
}

SocketOpenError UdpPeerTransport::openUpdateListener(const QString &bindAddress)
{
    closeUpdateListener();
    const QHostAddress address = bindHostAddress(bindAddress);
    if (address.isNull())
        return notAnAddress(bindAddress);
    auto *server = new QTcpServer(this);
    if (!server->listen(address, PeerProtocol::kUpdatePort)) {
        const SocketOpenError error = errorOf(server->serverError(), server->errorString());
        delete server;
        return error;
    }
    m_updateListener = server;
    connect(server, &QTcpServer::newConnection, this, &PeerTransport::updateConnectionPending);
    return {};
}

void UdpPeerTransport::closeDatagramSockets()
{
    // Closed at once so the port is free for the next bind; deleted later, since a
    // status change may come from inside one of their signals.
    auto dispose = [](QUdpSocket *socket) {
        if (!socket)
            return;
        socket->disconnect();
        socket->close();
        socket->deleteLater();
    };
    dispose(m_socket);
    m_socket = nullptr;
    for (const QPointer<QUdpSocket> &listener : std::as_const(m_broadcastListeners))
        dispose(listener);
    m_broadcastListeners.clear();
    m_boundAddress.clear();
}

void UdpPeerTransport::closeUpdateListener()
{
    if (m_updateListener) {
        m_updateListener->close();
        m_updateListener->deleteLater();
    }
    m_updateListener = nullptr;
}

void UdpPeerTransport::close()
{
    closeDatagramSockets();
    closeUpdateListener();
}

bool UdpPeerTransport::isDatagramSocketOpen() const
{
    return m_socket != nullptr;
}

QString UdpPeerTransport::localAddress() const
{
    if (!m_socket)
        return primaryAddress();
    return m_boundAddress.isEmpty() ? m_primaryAddress : m_boundAddress;
}

QString UdpPeerTransport::localHostName() const
{
    return QHostInfo::localHostName();
}

bool UdpPeerTransport::sendDatagram(const QString &host, const QByteArray &data)
{
    if (!m_socket)
        return false;
    const QHostAddress address(host);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return m_socket->writeDatagram(data, address, PeerProtocol::kDatagramPort) == data.size();
}

QTcpSocket *UdpPeerTransport::nextUpdateConnection()
{
    QTcpSocket *socket = m_updateListener ? m_updateListener->nextPendingConnection() : nullptr;
    if (socket)
        socket->setParent(nullptr);
    return socket;
}

bool UdpPeerTransport::hasPendingDatagrams() const
{
    if (m_socket && m_socket->hasPendingDatagrams())
        return true;
    for (const QPointer<QUdpSocket> &listener : m_broadcastListeners) {
        if (listener && listener->hasPendingDatagrams())
            return true;
    }
    return false;
}

std::optional<ReceivedDatagram> UdpPeerTransport::receiveDatagram()
{
    ReceivedDatagram received;
    if (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            return std::nullopt;
        received.data = datagram.data();
        received.sender = senderText(datagram.senderAddress());
        if (!m_boundAddress.isEmpty()) {
            received.ownAddress = m_boundAddress;
        } else {
            const QNetworkInterface receiving = QNetworkInterface::interfaceFromIndex(datagram.interfaceIndex());
            received.ownAddress = NetworkAddresses::ownAddressForDatagram(
                datagram.destinationAddress(), m_broadcasts, receiving.addressEntries(), datagram.senderAddress(),
                m_primaryAddress);
        }
        return received;
    }
    for (const QPointer<QUdpSocket> &listener : std::as_const(m_broadcastListeners)) {
        if (!listener || !listener->hasPendingDatagrams())
            continue;
        const QNetworkDatagram datagram = listener->receiveDatagram();
        if (!datagram.isValid())
            return std::nullopt;
        received.data = datagram.data();
        received.sender = senderText(datagram.senderAddress());
        received.ownAddress = m_boundAddress;
        return received;
    }
    return std::nullopt;
}
