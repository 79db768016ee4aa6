#pragma once

#include "PeerTransport.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <deque>

// The sockets on the machine's network: QUdpSocket on the datagram port, QTcpServer
// on the update port.
//
// A socket bound to one unicast address does not receive broadcasts on Linux, so a
// copy bound to a chosen address also listens, receive-only, on that address's subnet
// broadcast and on the limited broadcast; datagrams heard there count as sent to the
// chosen address. A socket bound to every address reads each datagram's destination
// to tell which own address it was meant for.
//
// Reading: each socket is read only from its own readyRead, and every readyRead reads
// at least once. An unbuffered QUdpSocket emits readyRead once and then waits for a
// read before it signals again: a readyRead that finds the socket empty (drained in
// the meantime, or woken by a datagram the kernel then discarded) and reads nothing
// leaves its read notifier switched off for good. So a notification reads what waits
// (up to kReadsPerNotification) into an inbox of bounded size, and the program takes
// its datagrams from the inbox, at its own pace, without touching the sockets.
class UdpPeerTransport : public PeerTransport
{
    Q_OBJECT
public:
    explicit UdpPeerTransport(QObject *parent = nullptr);
    ~UdpPeerTransport() override;

    SocketOpenError openDatagramSocket(const QString &bindAddress) override;
    SocketOpenError openUpdateListener(const QString &bindAddress) override;
    void close() override;
    bool isDatagramSocketOpen() const override;

    QString localAddress() const override;
    QString localHostName() const override;

    bool sendDatagram(const QString &host, const QByteArray &data) override;
    bool hasPendingDatagrams() const override;
    std::optional<ReceivedDatagram> receiveDatagram() override;
    QTcpSocket *nextUpdateConnection() override;
    std::optional<QString> updateAddress() const override { return m_updateAddress; }
    void holdUpdateListener(bool held) override;

    // The receive buffer asked of the system for the datagram socket; the system caps
    // it (net.core.rmem_max on Linux). The usual default holds about 250 short
    // datagrams, fewer than the answers a start's presence probe brings back from a
    // network of a few hundred copies.
    static constexpr int kReceiveBufferBytes = 1024 * 1024;
    // Datagrams read from the sockets at one notification, at most.
    static constexpr int kReadsPerNotification = 1024;
    // Datagrams (and their bytes) the inbox holds at most; further ones are read and
    // dropped, as the kernel drops what overflows a socket's buffer.
    static constexpr qsizetype kInboxLimit = 4096;
    static constexpr qsizetype kInboxByteLimit = 2 * 1024 * 1024; // of datagram bytes

    // The listener of the update channel while it is open.
    QTcpServer *updateListener() const { return m_updateListener; }
    // Datagrams read and dropped because the inbox was full (since construction).
    quint64 droppedDatagrams() const { return m_droppedDatagrams; }

    // Runs while the update port should listen again and could not (another program
    // took the port meanwhile): each tick tries again, as the sockets' own restart does,
    // until it listens, is held again or the sockets close.
    static constexpr int kUpdateRelistenInterval = 5000;
    QTimer tmrUpdateRelisten;
    void tmrUpdateRelisten_Timer();

private:
    // Reads what waits on socket into the inbox; at least one read, so the socket
    // signals the next arrival.
    void readSocket(QUdpSocket *socket);
    // Reads one datagram of the given size (-1: not known).
    std::optional<ReceivedDatagram> readOne(QUdpSocket *socket, qint64 size);
    QList<QNetworkAddressEntry> interfaceEntries(uint interfaceIndex);

    void closeDatagramSockets();
    // Listens on the update port of m_updateAddress.
    SocketOpenError listenForUpdates();
    void closeUpdateListener();
    // The address to bind: AnyIPv4 for "", null for text that is no IPv4 address.
    static QHostAddress bindHostAddress(const QString &bindAddress);
    static QString primaryAddress();

    QPointer<QUdpSocket> m_socket;
    QList<QPointer<QUdpSocket>> m_broadcastListeners;
    QPointer<QTcpServer> m_updateListener;
    std::optional<QString> m_updateAddress;                      // the update listener's bind address, while open
    bool m_updateHeld = false;                                   // the update port does not listen meanwhile
    QString m_boundAddress;                                      // "" while bound to every address
    QString m_primaryAddress;                                    // the machine's first address, found at opening
    QList<QHostAddress> m_broadcasts;                            // the machine's broadcast addresses, found at opening
    QHash<uint, QList<QNetworkAddressEntry>> m_interfaceEntries; // by interface index, found when first needed
    // The address last sent to and the sender last heard from, as text and as address:
    // a transfer's datagrams go to and come from one peer, each worked out once.
    QString m_lastDestinationText;
    QHostAddress m_lastDestination;
    QHostAddress m_lastSender;
    QString m_lastSenderText;
    std::deque<ReceivedDatagram> m_inbox;
    qsizetype m_inboxBytes = 0;
    quint64 m_droppedDatagrams = 0;
};
