#include "frmSendMsgToUser.h"

#include "ContactList.h"
#include "ContactListWindows.h"
#include "PickerLists.h"

#include <QListWidget>

frmSendMsgToUser::frmSendMsgToUser(ContactList &list, ContactListWindows &windows, SettingsStore &store, QWidget *owner)
    : PickerWindow(store, {kWidthKey, kHeightKey}, QStringLiteral("Send Message to Contact"), owner),
      lstUsers(m_list),
      m_contacts(list),
      m_windows(windows)
{
    setObjectName(QStringLiteral("frmSendMsgToUser"));
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
}

void frmSendMsgToUser::Form_Load(const QIcon &icon, bool alwaysOnTop)
{
    PickerWindow::Form_Load(icon, alwaysOnTop);
    for (int index = 1; index <= m_contacts.UserListGetCount(); ++index) {
        auto *item = new QListWidgetItem(m_contacts.UserListGetText(index)
                                         + PickerLists::StatusMark(m_contacts.UserListGetIcon(index)));
        // A contact row keeps its address; a group row, which has none, its group's name.
        if (!m_contacts.UserListGetKey(index).isEmpty())
            item->setData(PickerLists::kKeyRole, m_contacts.UserListGetIPAddress(index));
        else
            item->setData(kGroupRole, m_contacts.UserListGetText(index));
        lstUsers->addItem(item);
    }
}

void frmSendMsgToUser::lstUsers_DblClick()
{
    QStringList recipients;
    for (int row = 0; row < lstUsers->count(); ++row) {
        const QListWidgetItem *item = lstUsers->item(row);
        if (!item->isSelected())
            continue;
        // A group stands for its members as they are now, as in the contact list.
        const QString group = item->data(kGroupRole).toString();
        if (!group.isEmpty()) {
            recipients.append(m_contacts.GroupMemberAddresses(group));
            continue;
        }
        // A contact deleted while the picker was open is no longer written to.
        const QString address = item->data(PickerLists::kKeyRole).toString();
        if (!address.isEmpty() && m_contacts.userCollection().Item(address))
            recipients.append(address);
    }
    if (!recipients.isEmpty())
        m_windows.SendMessageToUser(recipients.join(u','), false, QString());
}
