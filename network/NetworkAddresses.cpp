/*
 * Builds broadcast address lists from the text of the local address and the stored settings, tests
 * text for a unicast IPv4 address, and works out two things for a bound socket: the extra
 * addresses it must listen on, and which of its own addresses a datagram reached. Every function
 * depends only on its arguments and the settings store it is given.
 */
#include "NetworkAddresses.h"

#include "Ipv4.h"
#include "MySettings.h"
#include "PeerProtocol.h"

namespace NetworkAddresses {

namespace {

// The text up to and including its n-th "." (n from 1); "" when it has fewer.
QString upToDot(const QString &text, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = text.indexOf(QLatin1Char('.'), at + 1);
        if (at < 0)
            return QString();
    }
    return text.left(at + 1);
}

bool isIpv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

QString defaultBroadcastAddress(const QString &localIP)
{
    if (localIP.isEmpty())
        return PeerProtocol::kLimitedBroadcast;
    return localIP.left(localIP.lastIndexOf(QLatin1Char('.')) + 1) + QLatin1String("255");
}

QStringList firstStartBroadcastAddresses(const QString &localIP)
{
    return {PeerProtocol::kLimitedBroadcast, upToDot(localIP, 1) + QLatin1String("255.255.255"),
            upToDot(localIP, 2) + QLatin1String("255.255"),
            localIP.left(localIP.lastIndexOf(QLatin1Char('.')) + 1) + QLatin1String("255")};
}

QStringList buildBroadcastAddresses(const SettingsStore &store, const QString &localIP)
{
    const BroadcastAddressList stored = readBroadcastAddresses(store, defaultBroadcastAddress(localIP));
    // A single entry without a stored "Address0" means the list holds only the default, so the
    // first-start list is used instead.
    if (stored.addresses.size() == 1 && !stored.address0Stored)
        return firstStartBroadcastAddresses(localIP);
    return stored.addresses;
}

bool isUnicastIpv4(QStringView text)
{
    if (!isCanonicalIpv4(text))
        return false;
    // This is the first octet, read once the text has passed the canonical check. Values of 224
    // and above cover multicast and the reserved range, which includes 255.255.255.255.
    const int first = text.left(text.indexOf(u'.')).toInt();
    return first != 0 && first < 224;
}

QList<QHostAddress> broadcastListenAddresses(const QHostAddress &bound, const QList<QNetworkAddressEntry> &entries)
{
    if (!isIpv4(bound) || bound.isLoopback())
        return {};
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip() != bound)
            continue;
        QList<QHostAddress> listen;
        // An entry whose broadcast address is bound itself adds nothing beyond the socket's own
        // address.
        if (isIpv4(entry.broadcast()) && entry.broadcast() != bound)
            listen.append(entry.broadcast());
        listen.append(QHostAddress(QString(PeerProtocol::kLimitedBroadcast)));
        return listen;
    }
    return {};
}

QString ownAddressForDatagram(const QHostAddress &destination, const QList<QHostAddress> &broadcasts,
                              const QList<QNetworkAddressEntry> &receivingInterface, const QHostAddress &sender,
                              const QString &fallback)
{
    // Any destination that is not a plain unicast IPv4 address, or that is one of the configured
    // broadcasts, is treated as a broadcast.
    const bool broadcast = destination.isNull() || !isIpv4(destination) || destination.isMulticast()
        || destination.isBroadcast() || destination == QHostAddress(QHostAddress::AnyIPv4)
        || broadcasts.contains(destination);
    if (!broadcast)
        return destination.toString();

    QString first;
    for (const QNetworkAddressEntry &entry : receivingInterface) {
        if (!isIpv4(entry.ip()))
            continue;
        if (first.isEmpty())
            first = entry.ip().toString();
        if (entry.prefixLength() >= 0 && sender.isInSubnet(entry.ip(), entry.prefixLength()))
            return entry.ip().toString();
    }
    return first.isEmpty() ? fallback : first;
}

} // namespace NetworkAddresses
