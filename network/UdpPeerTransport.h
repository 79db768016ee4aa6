#pragma once

#include "PeerTransport.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QPointer>
#include <QTcpServer>
#include <QUdpSocket>


// The sockets on the machine's network: QUdpSocket on the datagram port, QTcpServer
// on the update port.
//
// A socket bound to one unicast address does not receive broadcasts on Linux, so a
// copy bound to a chosen address also listens, receive-only, on that address's subnet
// broadcast and on the limited broadcast; datagrams heard there count as sent to the
// chosen address. A socket bound to every address reads each datagram's destination
// to tell which own address it was meant for.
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

    // The listener of the update channel while it is open.
    QTcpServer *updateListener() const { return m_updateListener; }

private:
    void closeDatagramSockets();
    void closeUpdateListener();
    // The address to bind: AnyIPv4 for "", null for text that is no IPv4 address.
    static QHostAddress bindHostAddress(const QString &bindAddress);
    static QString primaryAddress();

    QPointer<QUdpSocket> m_socket;
    QList<QPointer<QUdpSocket>> m_broadcastListeners;
    QPointer<QTcpServer> m_updateListener;
    QString m_boundAddress;           // "" while bound to every address
    QString m_primaryAddress;         // the machine's first address, found at opening
    QList<QHostAddress> m_broadcasts; // the machine's broadcast addresses, found at opening
};
