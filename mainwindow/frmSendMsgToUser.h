#pragma once

#include "PickerWindow.h"

class ContactList;
class ContactListWindows;

// "Send Message to Contact": every row of the contact list, in row order, marked with
// its status; the chosen contacts, and the members of the chosen groups, get one
// message window. Each entry keeps its contact's address (or its group's name), so a
// list that re-sorts while the picker is open changes nothing.
class frmSendMsgToUser : public PickerWindow
{
    Q_OBJECT
public:
    static constexpr QLatin1String kWidthKey{"SendtoUserWidth"};
    static constexpr QLatin1String kHeightKey{"SendtoUserHeight"};

    frmSendMsgToUser(ContactList &list, ContactListWindows &windows, SettingsStore &store, QWidget *owner);

    // Restores size and position and fills the list from the contact list.
    void Form_Load(const QIcon &icon, bool alwaysOnTop);
    // Opens the message window for the selected contacts and the members of the
    // selected groups, in list order.
    void lstUsers_DblClick();

    QListWidget *const lstUsers;

protected:
    void choose() override { lstUsers_DblClick(); }

private:
    // The role under which a group row keeps its group's name.
    static constexpr int kGroupRole = Qt::UserRole + 1;

    ContactList &m_contacts;
    ContactListWindows &m_windows;
};
