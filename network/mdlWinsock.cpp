#include "mdlWinsock.h"

#include "PeerProtocol.h"

#include <utility>

namespace mdlWinsock {

QString GetNextToken(QString &source, QStringView separator)
{
    Q_ASSERT(!separator.isEmpty());
    const qsizetype at = source.indexOf(separator);
    if (at < 0)
        return std::exchange(source, QString());
    const QString token = source.left(at);
    source.remove(0, at + separator.size());
    return token;
}

QString BuildDatagram(QStringView command, const QStringList &fields)
{
    return command.toString() + fields.join(PeerProtocol::kFieldSeparator);
}

} // namespace mdlWinsock
