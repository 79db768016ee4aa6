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
        // A group row has no address and sends to nobody.
        if (!m_contacts.UserListGetKey(index).isEmpty())
            item->setData(PickerLists::kKeyRole, m_contacts.UserListGetIPAddress(index));
        lstUsers->addItem(item);
    }
}

void frmSendMsgToUser::lstUsers_DblClick()
{
    QStringList recipients;
    // A contact deleted while the picker was open is no longer written to.
    for (const QString &address : PickerLists::chosenKeys(*lstUsers)) {
        if (m_contacts.userCollection().Item(address))
            recipients.append(address);
    }
    if (!recipients.isEmpty())
        m_windows.SendMessageToUser(recipients.join(u','), false, QString());
}
