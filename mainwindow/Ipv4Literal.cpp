#include "Ipv4Literal.h"

#include <QAbstractSocket>
#include <QHostAddress>

bool isIpv4Literal(QStringView text)
{
    const QString value = text.toString();
    QHostAddress address;
    // The parser also takes forms such as "10.1" or "010.0.0.1"; only the text that
    // reads back unchanged is the dotted-decimal literal.
    return address.setAddress(value) && address.protocol() == QAbstractSocket::IPv4Protocol
        && address.toString() == value;
}
