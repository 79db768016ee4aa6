#include "ContactLookups.h"

#include "AppSettings.h"
#include "ContactListNetwork.h"

namespace {

// Peers before this revision understand only the old forms of some messages.
constexpr qint64 kFirstRevision = 1;
constexpr qint64 kLastReallyOldRevision = 558;

} // namespace

ContactLookups::ContactLookups(const colUsers &users, const ContactListNetwork &network)
    : m_users(users)
    , m_network(network)
{}

QString ContactLookups::GetNameFromIP(const QString &address) const
{
    if (address == m_network.LocalIP())
        return appSettings().MyName;
    const colUsers::Pointer user = GetUserClassFromIP(address);
    if (!user)
        return {};
    return user->LocalUserName.isEmpty() ? user->Username : user->LocalUserName;
}

colUsers::Pointer ContactLookups::GetUserClassFromIP(const QString &address) const
{
    for (const colUsers::Pointer &user : m_users) {
        if (user->ipAddress == address)
            return user;
    }
    return {};
}

QString ContactLookups::GetImageNameFromIP(const QString &address) const
{
    const colUsers::Pointer user = GetUserClassFromIP(address);
    return user ? user->IconName : QString();
}

bool ContactLookups::GetIsReallyOldVersionFromIP(const QString &address) const
{
    const colUsers::Pointer user = GetUserClassFromIP(address);
    return user && IsReallyOldVersion(user->ClientVersion);
}

bool ContactLookups::IsReallyOldVersion(const QString &version)
{
    const QStringList fields = version.split(u'.');
    if (fields.size() < 3)
        return false;
    const QString &revision = fields.at(2);
    qsizetype digits = 0;
    while (digits < revision.size() && revision.at(digits) >= u'0' && revision.at(digits) <= u'9')
        ++digits;
    if (digits == 0)
        return false;
    bool ok = false;
    const qint64 number = revision.left(digits).toLongLong(&ok);
    return ok && number >= kFirstRevision && number <= kLastReallyOldRevision;
}
