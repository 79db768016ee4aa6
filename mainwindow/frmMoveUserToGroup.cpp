#include "frmMoveUserToGroup.h"

#include "ContactList.h"
#include "PickerLists.h"

#include <QListWidget>

frmMoveUserToGroup::frmMoveUserToGroup(ContactList &list, SettingsStore &store, QWidget *owner)
    : PickerWindow(store, {kWidthKey, kHeightKey}, QStringLiteral("Add Contact to Group"), owner),
      lstGroups(m_list),
      m_contacts(list)
{
    setObjectName(QStringLiteral("frmMoveUserToGroup"));
    lstGroups->setObjectName(QStringLiteral("lstGroups"));
}

void frmMoveUserToGroup::Form_Load(const QIcon &icon, bool alwaysOnTop)
{
    PickerWindow::Form_Load(icon, alwaysOnTop);
    // Group rows are the rows without a contact key, whether the list shows pictures or
    // not; each entry keeps its group's name.
    for (int index = 1; index <= m_contacts.UserListGetCount(); ++index) {
        if (m_contacts.UserListGetKey(index).isEmpty()) {
            const QString name = m_contacts.UserListGetText(index);
            PickerLists::AddItemToListInOrder(*lstGroups, name, name);
        }
    }
}

void frmMoveUserToGroup::lstGroups_DblClick()
{
    QStringList grouped;
    for (const QString &name : PickerLists::chosenKeys(*lstGroups)) {
        const colGroups::Pointer group = m_contacts.groupCollection().Item(name);
        if (!group)
            continue;
        for (int index = 1; index <= m_contacts.UserListGetCount(); ++index) {
            // Selected group rows never become members; a known member is refused.
            if (m_contacts.UserListGetSelected(index) && !m_contacts.UserListGetKey(index).isEmpty()) {
                group->UsersInGroup.Add(m_contacts.UserListGetIPAddress(index));
                grouped << m_contacts.UserListGetIPAddress(index);
            }
        }
    }
    if (!grouped.isEmpty())
        emit contactsGrouped(grouped);
}
