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

// A new session id: 64 bits from the system's random source as kSessionIdLength
// upper-case hexadecimal digits, so that no copy guesses the id of a conversation it is
// not part of (the id is all a newcomer needs to join one). Peers only echo it; ids
// they make keep whatever form they have.
inline constexpr int kSessionIdLength = 16;
QString NewSessionId();
// Whether an id has the form NewSessionId gives it, so that no sweep of ids finds it.
bool isRandomSessionId(const QString &sessionId);

} // namespace RecipientLists
