#pragma once

#include "colUsers.h"

#include <QString>

class ContactListNetwork;
struct AppSettings;

// Contact lookups by address, for message windows, the unread queue, the history and
// the peer protocol.
class ContactLookups
{
public:
    ContactLookups(const colUsers &users, const ContactListNetwork &network, const AppSettings &settings);

    // The own address gives the own nickname; a contact its local name, else its
    // nickname; anything else "".
    QString GetNameFromIP(const QString &address) const;
    // The name a group member is listed by: its contact's, as GetNameFromIP gives it;
    // for a member that is no contact (any more), the name it had when it left the
    // list, else its address. Never empty for a member with an address.
    QString GetMemberName(const clsUser &member) const;
    // The first contact with exactly this address, or null.
    colUsers::Pointer GetUserClassFromIP(const QString &address) const;
    // That contact's picture name, "" for an address that is no contact.
    QString GetImageNameFromIP(const QString &address) const;
    // Whether that contact runs a really old version; false for an address that is no
    // contact.
    bool GetIsReallyOldVersionFromIP(const QString &address) const;

private:
    // The name a contact record shows: the local name, else the announced one.
    static QString shownName(const clsUser &user);

    const colUsers &m_users;
    const ContactListNetwork &m_network;
    const AppSettings &m_settings;
};
