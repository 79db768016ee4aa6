#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>
#include <QStringList>

class SettingsStore;

// Address rules of the network layer, free of sockets so tests can drive them.
namespace NetworkAddresses {

// The broadcast address used when the settings name none: the /24 broadcast of the
// local address (its text up to the last "." and "255"), "255.255.255.255" when
// there is no local address.
QString defaultBroadcastAddress(const QString &localIP);

// The list a first start stores: the limited broadcast, then the /8, /16 and /24
// broadcasts built from the text of the local address.
QStringList firstStartBroadcastAddresses(const QString &localIP);

// The broadcast addresses from the settings section "Connections": entries without a
// value read as the default broadcast address, and nothing stored yet (a highest index
// of 0 without "Address0") gives the first-start list.
QStringList buildBroadcastAddresses(const SettingsStore &store, const QString &localIP);

// A unicast IPv4 address in canonical dotted form: not 0.x.x.x, not multicast, not the
// reserved range that holds the limited broadcast.
bool isUnicastIpv4(QStringView text);

// The addresses on which a socket bound to the unicast address bound must also listen
// to hear broadcasts to its subnet: the broadcast address of bound's own entry among
// entries (the machine's interface addresses) and the limited broadcast. None for a
// loopback address or one that no entry holds.
QList<QHostAddress> broadcastListenAddresses(const QHostAddress &bound, const QList<QNetworkAddressEntry> &entries);

// The own address a datagram reached, on a socket that takes every address: its
// destination when that is a unicast address; for a broadcast (destination among
// broadcasts, the limited broadcast, multicast, or unknown) the address of the
// receiving interface on the sender's subnet, else that interface's first IPv4
// address, else fallback.
QString ownAddressForDatagram(const QHostAddress &destination, const QList<QHostAddress> &broadcasts,
                              const QList<QNetworkAddressEntry> &receivingInterface, const QHostAddress &sender,
                              const QString &fallback);

} // namespace NetworkAddresses
