/*
 * Answers lookups by address against the contact collection: names, picture names and the
 * really-old-version flag. The own address is answered from the settings' own name. Every contact
 * lookup goes through GetUserClassFromIP, so a record is used only when its address matches
 * exactly.
 */
#include "ContactLookups.h"

#include "AppSettings.h"
#include "ClientVersion.h"
#include "ContactListNetwork.h"

ContactLookups::ContactLookups(const colUsers &users, const ContactListNetwork &network, const AppSettings &settings)
    : m_users(users),
      m_network(network),
      m_settings(settings)
{
}

QString ContactLookups::GetNameFromIP(const QString &address) const
{
    // Checked before the collection, so the own address gives the own nickname even when a contact
    // record holds that address too.
    if (address == m_network.LocalIP())
        return m_settings.MyName;
    const colUsers::Pointer user = GetUserClassFromIP(address);
    if (!user)
        return {};
    return shownName(*user);
}

QString ContactLookups::GetMemberName(const clsUser &member) const
{
    QString name = GetNameFromIP(member.ipAddress);
    if (name.isEmpty())
        name = shownName(member);
    return name.isEmpty() ? member.ipAddress : name;
}

QString ContactLookups::shownName(const clsUser &user)
{
    return user.LocalUserName.isEmpty() ? user.Username : user.LocalUserName;
}

colUsers::Pointer ContactLookups::GetUserClassFromIP(const QString &address) const
{
    // Every contact is kept under its address: one look-up, however many contacts
    // there are (each arriving message asks several times).
    const colUsers::Pointer user = m_users.Item(address);
    return user && user->ipAddress == address ? user : colUsers::Pointer();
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
