/*
 * Collects the IPv4 addresses of the interfaces that are up and turns them into the sorted dotted
 * list the callers show, plus a clamped count of it; LocalIpAddresses() without arguments chains
 * the two steps.
 */
#include "mdlIPAddressTable.h"

#include <QNetworkInterface>

#include <algorithm>
#include <limits>

namespace mdlIPAddressTable {

QList<QHostAddress> MachineAddressTable()
{
    QList<QHostAddress> table;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                table.append(entry.ip());
        }
    }
    return table;
}

QStringList LocalIpAddresses(const QList<QHostAddress> &table)
{
    QList<quint32> numeric;
    for (const QHostAddress &address : table) {
        bool ok = false;
        const quint32 value = address.toIPv4Address(&ok);
        if (ok)
            numeric.append(value);
    }
    std::sort(numeric.begin(), numeric.end());
    const quint32 localHost = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    QStringList texts;
    for (const quint32 value : std::as_const(numeric)) {
        if (value != localHost)
            texts.append(QHostAddress(value).toString());
    }
    return texts;
}

QStringList LocalIpAddresses()
{
    return LocalIpAddresses(MachineAddressTable());
}

qint16 CountLocalIpAddresses(const QStringList &localAddresses)
{
    // Clamped to 32767, so a larger count cannot wrap negative in qint16.
    return qint16(std::min<qsizetype>(localAddresses.size(), std::numeric_limits<qint16>::max()));
}

} // namespace mdlIPAddressTable
