/*
 * Opens and runs the machine's sockets for peers. These are one datagram socket on the datagram
 * port, receive-only broadcast listeners where the binding calls for them, and a TCP listener on
 * the update port. Every socket's readyRead drains into a bounded inbox that hasPendingDatagrams
 * and receiveDatagram serve, and datagramsPending is emitted when a notification kept something
 * new. holdUpdateListener closes and reopens the update listener; when reopening fails,
 * tmrUpdateRelisten retries until it listens. Opening either side first closes what that side had
 * open, and close shuts both sides and emits socketsClosed.
 */
#include "UdpPeerTransport.h"

#include "LogCategories.h"
#include "NetworkAddresses.h"
#include "PeerProtocol.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <limits>

namespace {

// Maps Qt's socket errors onto the two kinds that callers tell apart; number keeps Qt's own error
// code for every kind.
SocketOpenError errorOf(QAbstractSocket::SocketError error, const QString &description)
{
    SocketOpenError result;
    switch (error) {
    case QAbstractSocket::AddressInUseError: result.kind = SocketOpenError::AddressInUse; break;
    case QAbstractSocket::SocketAddressNotAvailableError: result.kind = SocketOpenError::AddressNotAvailable; break;
    default: result.kind = SocketOpenError::Other; break;
    }
    result.number = int(error);
    result.description = description;
    return result;
}

// Bind text that bindHostAddress rejects is reported as an unavailable address, with a description
// that quotes the text.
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

// An IPv4-mapped IPv6 sender comes out in dotted IPv4 form; any other non-IPv4 sender gives a null
// text.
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
    tmrUpdateRelisten.setInterval(kUpdateRelistenInterval);
    connect(&tmrUpdateRelisten, &QTimer::timeout, this, &UdpPeerTransport::tmrUpdateRelisten_Timer);
}

UdpPeerTransport::~UdpPeerTransport()
{
    close();
}

QHostAddress UdpPeerTransport::bindHostAddress(const QString &bindAddress)
{
    // An empty bind address means every IPv4 address. IPv6 or unparsable text gives a null
    // address, which both open methods report through notAnAddress.
    if (bindAddress.isEmpty())
        return QHostAddress(QHostAddress::AnyIPv4);
    const QHostAddress address(bindAddress);
    return address.protocol() == QAbstractSocket::IPv4Protocol ? address : QHostAddress();
}

QString UdpPeerTransport::primaryAddress()
{
    // Takes the first IPv4 address of the first interface, in the system's order, that is up,
    // running and not loopback; returns empty when there is none.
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
    // Reopening replaces everything, so the old sockets release the port before the bind below.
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
    // Room for a burst that arrives while the program is busy elsewhere, as during its
    // own start-up: every copy answers the start's presence probe at once.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
    // m_socket is set only after a successful bind, so isDatagramSocketOpen stays false after a
    // failed open.
    m_socket = socket;
    connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readSocket(socket); });

    const QList<QNetworkAddressEntry> entries = allAddressEntries();
    // The broadcast addresses are gathered afresh at each open; readOne passes them on to work out
    // the own address of a datagram.
    m_broadcasts.clear();
    for (const QNetworkAddressEntry &entry : entries) {
        if (!entry.broadcast().isNull())
            m_broadcasts.append(entry.broadcast());
    }
    m_primaryAddress = primaryAddress();
    // Stored as Qt's normalized text, or "" for every address. localAddress and readOne both
    // branch on whether it is empty.
    m_boundAddress = bindAddress.isEmpty() ? QString() : address.toString();
    // Cached interface entries are dropped, so lookups after a reopen see the interfaces as they
    // are now.
    m_interfaceEntries.clear();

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
        connect(listener, &QUdpSocket::readyRead, this, [this, listener] { readSocket(listener); });
        m_broadcastListeners.append(listener);
    }
    // An empty SocketOpenError means success, even when no broadcast listener could be opened.
    return {};
}

SocketOpenError UdpPeerTransport::openUpdateListener(const QString &bindAddress)
{
    closeUpdateListener();
    const QHostAddress address = bindHostAddress(bindAddress);
    if (address.isNull())
        return notAnAddress(bindAddress);
    // The address is recorded before the hold check, so a held port still knows where to listen
    // once it is released.
    m_updateAddress = bindAddress.isEmpty() ? QString() : address.toString();
    if (m_updateHeld)
        return {};
    const SocketOpenError error = listenForUpdates();
    // On failure the address is forgotten: updateAddress gives nullopt, and the relisten timer
    // finds nothing to retry.
    if (error.failed())
        m_updateAddress.reset();
    return error;
}

SocketOpenError UdpPeerTransport::listenForUpdates()
{
    auto *server = new QTcpServer(this);
    const QHostAddress address = bindHostAddress(m_updateAddress.value_or(QString()));
    if (!server->listen(address, PeerProtocol::kUpdatePort)) {
        const SocketOpenError error = errorOf(server->serverError(), server->errorString());
        delete server;
        return error;
    }
    m_updateListener = server;
    // Connections are only announced here; they wait in the server until nextUpdateConnection
    // takes them.
    connect(server, &QTcpServer::newConnection, this, &PeerTransport::updateConnectionPending);
    return {};
}

void UdpPeerTransport::holdUpdateListener(bool held)
{
    // Setting the same hold state again does nothing, so a repeated release does not trigger
    // another listen attempt.
    if (held == m_updateHeld)
        return;
    m_updateHeld = held;
    if (held) {
        // closeUpdateListener forgets the address, so it is saved around the call: a held port is
        // closed but keeps where it should listen.
        const std::optional<QString> address = m_updateAddress;
        closeUpdateListener();
        m_updateAddress = address;
    } else {
        // A release tries to listen at once through the timer's handler, which starts the timer
        // only if that attempt fails.
        tmrUpdateRelisten_Timer();
    }
}

void UdpPeerTransport::tmrUpdateRelisten_Timer()
{
    // The timer has nothing to do while the port is held, closed (no address) or already
    // listening, and it stops in each of these cases.
    if (m_updateHeld || !m_updateAddress || m_updateListener) {
        tmrUpdateRelisten.stop();
        return;
    }
    const SocketOpenError error = listenForUpdates();
    if (!error.failed()) {
        tmrUpdateRelisten.stop();
        return;
    }
    // Only the first failed attempt is logged, before the timer runs; later ticks find it active
    // and retry without a warning.
    if (!tmrUpdateRelisten.isActive())
        qCWarning(lcNetwork) << "the update port cannot listen again, trying every" << kUpdateRelistenInterval / 1000
                             << "s:" << error.description;
    tmrUpdateRelisten.start();
}

void UdpPeerTransport::closeDatagramSockets()
{
    // Closed at once so the port is free for the next bind; deleted later, since a
    // status change may come from inside one of their signals.
    auto dispose = [](QUdpSocket *socket) {
        if (!socket)
            return;
        // Signals are cut first, so no readyRead from a closing socket reaches readSocket.
        socket->disconnect();
        socket->close();
        socket->deleteLater();
    };
    dispose(m_socket);
    m_socket = nullptr;
    // The listeners are QPointers, so any already deleted come through as null, and dispose skips
    // them.
    for (const QPointer<QUdpSocket> &listener : std::as_const(m_broadcastListeners))
        dispose(listener);
    m_broadcastListeners.clear();
    m_boundAddress.clear();
    // What arrived before the close is not handled after it.
    m_inbox.clear();
    m_inboxBytes = 0;
}

void UdpPeerTransport::closeUpdateListener()
{
    // Stopping the retry timer here keeps a closed port from listening again by itself.
    tmrUpdateRelisten.stop();
    if (m_updateListener) {
        m_updateListener->close();
        m_updateListener->deleteLater();
    }
    m_updateListener = nullptr;
    m_updateAddress.reset();
}

void UdpPeerTransport::close()
{
    closeDatagramSockets();
    closeUpdateListener();
    // Emitted on every close, the destructor's included, whether or not anything was open.
    emit socketsClosed();
}

bool UdpPeerTransport::isDatagramSocketOpen() const
{
    return m_socket != nullptr;
}

QString UdpPeerTransport::localAddress() const
{
    // With no datagram socket open, the primary address is looked up afresh; otherwise the one
    // found at opening is used, unless the socket is bound to a chosen address.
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
    // The parsed destination is cached by its text, so a run of sends to one peer parses the
    // address once.
    if (host != m_lastDestinationText) {
        m_lastDestinationText = host;
        m_lastDestination = QHostAddress(host);
    }
    // Text that does not parse as IPv4 fails here without anything being sent.
    if (m_lastDestination.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // A failed write returns -1 and a short one returns fewer bytes; both count as failure.
    return m_socket->writeDatagram(data, m_lastDestination, PeerProtocol::kDatagramPort) == data.size();
}

QTcpSocket *UdpPeerTransport::nextUpdateConnection()
{
    QTcpSocket *socket = m_updateListener ? m_updateListener->nextPendingConnection() : nullptr;
    // The server no longer parents the socket, so closing the listener does not delete a
    // connection that was handed out; the caller takes ownership.
    if (socket)
        socket->setParent(nullptr);
    return socket;
}

bool UdpPeerTransport::hasPendingDatagrams() const
{
    return !m_inbox.empty();
}

std::optional<ReceivedDatagram> UdpPeerTransport::receiveDatagram()
{
    if (m_inbox.empty())
        return std::nullopt;
    ReceivedDatagram received = std::move(m_inbox.front());
    m_inbox.pop_front();
    // The byte count follows every removal, so the byte limit in readSocket measures what the
    // inbox holds now.
    m_inboxBytes -= received.data.size();
    return received;
}

void UdpPeerTransport::readSocket(QUdpSocket *socket)
{
    // The inbox size from before the reads decides whether to signal, so dropped or unreadable
    // datagrams alone emit nothing.
    const std::size_t before = m_inbox.size();
    const auto keep = [this](std::optional<ReceivedDatagram> &&received) {
        // Unreadable: consumed, nothing to hand on.
        if (!received)
            return;
        // Whichever limit is reached first drops the datagram: 4096 datagrams or 2 MiB of data. It
        // has already been read off the socket, so dropping it still consumes it.
        if (qsizetype(m_inbox.size()) >= kInboxLimit || m_inboxBytes + received->data.size() > kInboxByteLimit) {
            ++m_droppedDatagrams;
            return;
        }
        m_inboxBytes += received->data.size();
        m_inbox.push_back(std::move(*received));
    };
    int reads = 0;
    // The cap keeps one notification from holding the event loop during a flood; whatever is left
    // is read at later notifications.
    for (; reads < kReadsPerNotification; ++reads) {
        // The size of the next datagram, or -1 when none waits.
        const qint64 size = socket->pendingDatagramSize();
        if (size < 0)
            break;
        keep(readOne(socket, size));
    }
    // Woken with nothing to read: a read attempt all the same, or the socket waits for
    // one before it signals again. A datagram that came in meanwhile is kept.
    if (reads == 0)
        keep(readOne(socket, -1));
    if (m_inbox.size() > before)
        emit datagramsPending();
}

std::optional<ReceivedDatagram> UdpPeerTransport::readOne(QUdpSocket *socket, qint64 size)
{
    // Always an explicit size, so the read happens (and re-arms the socket) even when
    // nothing waits: the largest datagram when the size is not known.
    QNetworkDatagram datagram = socket->receiveDatagram(size >= 0 ? size : qint64(65536));
    if (!datagram.isValid())
        return std::nullopt;
    ReceivedDatagram received;
    received.data = datagram.data();
    if (size < 0)
        received.data = QByteArray(received.data.constData(), received.data.size()); // not 64 KiB kept per datagram
    const QHostAddress sender = datagram.senderAddress();
    // The sender's text is recomputed only when the sender changes or while the cached text is
    // null. The cached text is null before the first datagram and after a non-IPv4 sender.
    if (sender != m_lastSender || m_lastSenderText.isNull()) {
        m_lastSender = sender;
        m_lastSenderText = senderText(sender);
    }
    received.sender = m_lastSenderText;
    // Broadcast listeners, and a socket bound to a chosen address, report the bound address as
    // their own. Only the socket bound to every address works it out from each datagram's
    // destination and interface.
    if (socket != m_socket || !m_boundAddress.isEmpty()) {
        received.ownAddress = m_boundAddress;
    } else {
        received.ownAddress = NetworkAddresses::ownAddressForDatagram(datagram.destinationAddress(), m_broadcasts,
                                                                      interfaceEntries(datagram.interfaceIndex()),
                                                                      datagram.senderAddress(), m_primaryAddress);
    }
    return received;
}

QList<QNetworkAddressEntry> UdpPeerTransport::interfaceEntries(uint interfaceIndex)
{
    // Asking the system for an interface lists them all: once per interface.
    const auto known = m_interfaceEntries.constFind(interfaceIndex);
    if (known != m_interfaceEntries.constEnd())
        return *known;
    // An index beyond what the system's lookup takes names no interface it knows.
    const QList<QNetworkAddressEntry> entries = interfaceIndex <= uint(std::numeric_limits<int>::max())
        ? QNetworkInterface::interfaceFromIndex(int(interfaceIndex)).addressEntries()
        : QList<QNetworkAddressEntry>();
    // Empty lists are cached as well, so an index that names no interface is also looked up only
    // once.
    m_interfaceEntries.insert(interfaceIndex, entries);
    return entries;
}
