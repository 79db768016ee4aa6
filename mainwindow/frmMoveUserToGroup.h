#pragma once

#include "PickerWindow.h"

class ContactList;

// "Add Contact to Group": the groups, in alphabetical order; the contacts selected in
// the main window's contact list become members of each chosen group. The groups.dat
// file is written at shut-down.
class frmMoveUserToGroup : public PickerWindow
{
    Q_OBJECT
public:
    static constexpr QLatin1String kWidthKey{"MoveToGroupWidth"};
    static constexpr QLatin1String kHeightKey{"MoveToGroupHeight"};

    frmMoveUserToGroup(ContactList &list, SettingsStore &store, QWidget *owner);

    // Restores size and position and lists the groups of the contact list.
    void Form_Load(const QIcon &icon, bool alwaysOnTop);
    // Adds the contacts selected in the contact list to every selected group.
    void lstGroups_DblClick();

    QListWidget *const lstGroups;

signals:
    // The user put these contacts in a group.
    void contactsGrouped(const QStringList &addresses);

protected:
    void choose() override { lstGroups_DblClick(); }

private:
    ContactList &m_contacts;
};
