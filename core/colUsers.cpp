/*
 * Keeps the contacts keyed by address and answers presence queries over them. The online count and
 * the online index share countsAsOnline. The compared address list uses its own test, which also
 * lets through status codes outside 0 to 4.
 */
#include "colUsers.h"

#include <algorithm>

namespace {

// Invisible counts as offline here, so an invisible contact is neither counted nor reachable by
// online index.
bool countsAsOnline(const clsUser &user)
{
    return user.ActiveMode == StatusCode::Online || user.ActiveMode == StatusCode::Away
        || user.ActiveMode == StatusCode::DoNotDisturb;
}

} // namespace

colUsers::Pointer colUsers::Add(const QString &sIPAddress)
{
    auto user = std::make_shared<clsUser>();
    user->ipAddress = sIPAddress;
    return AddExisting(user);
}

colUsers::Pointer colUsers::AddExisting(const Pointer &objNewMember)
{
    return objNewMember ? addKeyed(objNewMember, objNewMember->ipAddress) : nullptr;
}

int colUsers::OnlineCount() const
{
    return int(std::count_if(begin(), end(), [](const Pointer &u) { return countsAsOnline(*u); }));
}

colUsers::Pointer colUsers::GetItemFromOnlineIndex(int index) const
{
    if (index < 0)
        return {};
    // counter advances only on online members. With members online, offline and away in that
    // order, index 1 returns the away member.
    int counter = 0;
    for (const Pointer &user : *this) {
        if (!countsAsOnline(*user))
            continue;
        if (counter == index)
            return user;
        ++counter;
    }
    return {};
}

QStringList colUsers::ComparedIps(const QString &theirIP, const QString &ourIP) const
{
    QStringList addresses;
    for (const Pointer &user : *this) {
        const QString &ip = user->ipAddress;
        // Blank addresses are skipped so the checksummed text never holds an empty entry between
        // commas.
        if (ip.isEmpty() || ip == theirIP || ip == ourIP)
            continue;
        if (user->ActiveMode == StatusCode::Offline || user->ActiveMode == StatusCode::Invisible)
            continue;
        addresses.append(ip);
    }
    return addresses;
}

QString colUsers::GetSortedListOfIps(const QString &theirIP, const QString &ourIP) const
{
    QStringList addresses = ComparedIps(theirIP, ourIP);
    // QString's operator< compares UTF-16 code units: ordinal, a prefix first.
    std::sort(addresses.begin(), addresses.end());

    QString list;
    for (const QString &ip : std::as_const(addresses))
        list += ip + QLatin1Char(',');
    return list;
}
