#pragma once

#include <QHostAddress>
#include <QList>
#include <QStringList>

// The machine's own IPv4 addresses, as the connections editor and the start-up's
// question for the local address list them.
namespace mdlIPAddressTable {

// The IPv4 addresses of the network interfaces that are up, in no particular order.
QList<QHostAddress> MachineAddressTable();

// The local addresses of a table: every IPv4 address sorted by its numeric value, as
// dotted text, leaving out only "127.0.0.1" (other loopback addresses are listed, so
// copies bound to 127.0.0.2, 127.0.0.3, ... can be chosen).
QStringList LocalIpAddresses(const QList<QHostAddress> &table);

// The local addresses of this machine.
QStringList LocalIpAddresses();

// How many addresses LocalIpAddresses lists; 0 when the table cannot be read.
qint16 CountLocalIpAddresses(const QStringList &localAddresses);

} // namespace mdlIPAddressTable
