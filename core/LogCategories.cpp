/*
 * Defines the subsystem trace categories, each enabled from info level upward by default. Also
 * builds the short command-and-size text under which a datagram appears in traces.
 */
#include "LogCategories.h"

#include "PeerProtocol.h"

Q_LOGGING_CATEGORY(lcNetwork, "varlo.network", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTransfer, "varlo.transfer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcContacts, "varlo.contacts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "varlo.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "varlo.history", QtInfoMsg)
Q_LOGGING_CATEGORY(lcIdle, "varlo.idle", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "varlo.ui", QtInfoMsg)

namespace LogCategories {

// A datagram shorter than the command shows only the bytes it has; an empty one gives " (0
// bytes)".
QString datagramSummary(QByteArrayView datagram)
{
    // The command is ASCII; anything else in its place shows as "?".
    const QByteArrayView command = datagram.first(qMin<qsizetype>(PeerProtocol::kCommandLength, datagram.size()));
    QString text;
    // Reserves room for the command plus the size suffix, as in "MESSG! (120 bytes)".
    text.reserve(command.size() + 24);
    for (const char c : command)
        text.append(c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('?'));
    text += QLatin1String(" (") + QString::number(datagram.size()) + QLatin1String(" bytes)");
    return text;
}

} // namespace LogCategories
