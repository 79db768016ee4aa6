#pragma once

#include <QString>
#include <QStringList>

// Recipient lists: addresses joined by "," without blanks. Lists are read entry by
// entry; rebuilt lists never begin or end with "," and hold no empty entry.
namespace RecipientLists {

// The non-empty entries, in list order.
QStringList entries(const QString &list);

// Each address once, the last occurrence kept in list order: "a,b,a" gives "b,a".
QString RemoveDuplicateIpAddresses(const QString &ipString);

// The entries other than ipToRemove, in their order.
QString RemoveIpAddressFromIpAddressList(const QString &ipString, const QString &ipToRemove);

// A new session id: the upper-case hexadecimal text, without leading zeros, of a number
// below kSessionIdRange drawn from the system's random source, so that another copy
// cannot guess the id of a conversation it is not part of.
inline constexpr quint32 kSessionIdRange = 42949672;
QString NewSessionId();

} // namespace RecipientLists
