/*
 * Splits and rebuilds comma-joined address lists, and makes and checks session ids. Every rebuild
 * goes through entries, so empty entries drop out and a joined list carries no stray commas.
 */
#include "RecipientLists.h"

#include <QRandomGenerator>

#include <algorithm>

namespace RecipientLists {

QStringList entries(const QString &list)
{
    return list.split(u',', Qt::SkipEmptyParts);
}

QString RemoveDuplicateIpAddresses(const QString &ipString)
{
    const QStringList all = entries(ipString);
    QStringList kept;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // An entry is kept only when no equal entry follows it, so the later position of each
        // address wins.
        if (all.indexOf(all.at(i), i + 1) < 0)
            kept.append(all.at(i));
    }
    return kept.join(u',');
}

QString RemoveIpAddressFromIpAddressList(const QString &ipString, const QString &ipToRemove)
{
    QStringList kept = entries(ipString);
    kept.removeAll(ipToRemove);
    return kept.join(u',');
}

QString NewSessionId()
{
    // Base 16 drops leading zeros, so the padding restores the fixed width: 0xABC gives
    // "0000000000000ABC".
    return QString::number(QRandomGenerator::system()->generate64(), 16)
        .toUpper()
        .rightJustified(kSessionIdLength, u'0');
}

bool isRandomSessionId(const QString &sessionId)
{
    return sessionId.size() == kSessionIdLength && std::all_of(sessionId.cbegin(), sessionId.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
           });
}

} // namespace RecipientLists
