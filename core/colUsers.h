#pragma once

#include "RecordCollection.h"
#include "clsUser.h"

// The contacts, keyed by address. Item gives null for a missing position or key and
// Remove ignores one (its result may be dropped): nothing here is an error.
class colUsers : public RecordCollection<clsUser>
{
public:
    // A new contact with this address and every other field empty, added at the end.
    // Null (nothing added) when the address is empty or already present.
    Pointer Add(const QString &sIPAddress);

    // Adds the given record under its own address; null and no change when that address
    // is empty or already present.
    Pointer AddExisting(const Pointer &objNewMember);

    // Members whose ActiveMode is online, away or do not disturb.
    int OnlineCount() const;

    // The member at 0-based position index among those OnlineCount counts, in collection
    // order; null for a negative index or one not below OnlineCount().
    Pointer GetItemFromOnlineIndex(int index) const;

    // Addresses of the members that are neither offline nor invisible, leaving out
    // theirIP, ourIP and empty addresses, sorted as text by character code, each
    // followed by "," ("10.0.0.10,10.0.0.9,"); "" when none qualifies. Peers checksum
    // this text, so two copies with the same online contacts must build the same bytes.
    QString GetSortedListOfIps(const QString &theirIP, const QString &ourIP) const;
    // The addresses that list counts, in the order the contacts were learned.
    QStringList ComparedIps(const QString &theirIP, const QString &ourIP) const;
};
