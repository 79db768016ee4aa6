#include "ContactCommands.h"

#include "AppSettings.h"
#include "ContactList.h"
#include "ContactListNetwork.h"
#include "ContactListPrompts.h"
#include "ContactListWindows.h"
#include "Ipv4.h"
#include "MessageText.h"
#include "ProgramFolders.h"
#include "Windows1252.h"

#include <QFileInfo>
#include <QMetaObject>

namespace {

const QLatin1String kNewGroupName("New Group");
const QLatin1String kGroupPicture("group");

// The preferences pages the own name and the own picture open.
constexpr qint16 kPersonalPage = 1;
constexpr qint16 kPicturePage = 2;

QString applicationTitle()
{
    return QString(kProductName);
}

} // namespace

ContactCommands::ContactCommands(ContactList &list, ContactListNetwork &network, ContactListWindows &windows,
                                 ContactListPrompts &prompts, AppSettings &settings, QObject *parent)
    : QObject(parent),
      m_list(list),
      m_network(network),
      m_windows(windows),
      m_prompts(prompts),
      m_settings(settings)
{
    m_list.model().setLabelEditHandler(
        [this](int row, const QString &newText) { return LVUsers_AfterLabelEdit(row + 1, newText); });
}

// --- messages, announcements, files, history --------------------------------------

void ContactCommands::cmdSendMessage_Click()
{
    // Pending paint and input events are handled before the window opens.
    QMetaObject::invokeMethod(
        this, [this] { StartMessageToSelected(false); }, Qt::QueuedConnection);
}

void ContactCommands::cmdConversation_Click()
{
    QMetaObject::invokeMethod(
        this, [this] { StartMessageToSelected(true); }, Qt::QueuedConnection);
}

void ContactCommands::StartMessageToSelected(bool conversation)
{
    if (m_list.UserListGetCount() == 0)
        return;
    const QString recipients = GetStringOfIpsFromSelectedUsers();
    QMetaObject::invokeMethod(
        this, [this, recipients, conversation] { m_windows.SendMessageToUser(recipients, conversation, QString()); },
        Qt::QueuedConnection);
}

void ContactCommands::cmdSendBrew_Click()
{
    if (m_list.UserListGetCount() > 0)
        m_windows.SendAnnouncementToUser(GetStringOfIpsFromSelectedUsers());
}

void ContactCommands::cmdSendFile_Click()
{
    if (m_list.UserListGetCount() == 0)
        return;
    const QString recipients = GetStringOfIpsFromSelectedUsers();
    if (recipients.isEmpty())
        return;
    const QString filter = QStringLiteral("All Files (*.*)") + QChar(0) + QStringLiteral("*.*") + QChar(0);
    const QString chosen = m_prompts.ChooseFileToOpen(
        QStringLiteral("Send a file to ") + m_windows.GetUserNamesFromIpList(recipients), filter, LastImageSendDir);
    if (chosen.isEmpty())
        return;

    LastImageSendDir = QFileInfo(chosen).absolutePath();
    m_windows.OfferFile(recipients, chosen);
}

void ContactCommands::cmdHistory_Click()
{
    if (m_list.UserListGetCount() == 0)
        return;
    QStringList addresses;
    for (int index = 1; index <= m_list.UserListGetCount(); ++index) {
        if (m_list.UserListGetSelected(index) && !m_list.UserListGetKey(index).isEmpty())
            addresses.append(m_list.UserListGetIPAddress(index));
    }
    if (!addresses.isEmpty())
        m_windows.ShowHistory(addresses);
}

QString ContactCommands::GetStringOfIpsFromSelectedUsers() const
{
    QStringList addresses;
    for (int index = 1; index <= m_list.UserListGetCount(); ++index) {
        if (!m_list.UserListGetSelected(index))
            continue;
        if (!m_list.UserListGetKey(index).isEmpty())
            addresses.append(m_list.UserListGetIPAddress(index));
        else
            addresses.append(m_list.GroupMemberAddresses(m_list.UserListGetText(index)));
    }
    return addresses.join(u',');
}

// --- adding, renaming, deleting ---------------------------------------------------

void ContactCommands::cmdAdd_Click()
{
    const QString address = m_prompts.InputBox(QStringLiteral("Enter IP Address of User to Add"), applicationTitle());
    if (address.isEmpty())
        return;
    // Nothing is sent to, or stored under, a text that is not an address.
    if (!isCanonicalIpv4(address)) {
        m_prompts.ShowMessage(QStringLiteral("The entered address was not a valid IP Address."),
                              QStringLiteral("Not a valid IP Address"), ContactListPrompts::Icon::Exclamation);
        return;
    }

    // Placeholders until the peer answers the presence request.
    auto contact = std::make_shared<clsUser>();
    contact->ipAddress = address;
    contact->ActiveMode = StatusCode::Offline;
    contact->LastActiveMode = StatusCode::Offline;
    contact->ClientVersion = QStringLiteral("0.0.0");
    contact->Username = address;
    contact->IconName = QStringLiteral("people");
    contact->LastDateOnline = m_list.todayText();
    m_list.AddUserToList(contact, true, true);
    m_windows.actedOn(address);
    m_network.ProtocolSendRequestAlive(address);
}

void ContactCommands::cmdRename_Click()
{
    m_list.UserListRename();
}

QString ContactCommands::LVUsers_AfterLabelEdit(int index, const QString &entered)
{
    const QString key = m_list.UserListGetKey(index);
    const QString oldText = m_list.UserListGetText(index);
    // A name is kept as long as a row shows.
    const QString newText = shownText(entered);

    // The list files keep names in Windows-1252: a name they cannot keep is not taken,
    // and not dropped either. Once the user has read why, the edit opens again with the
    // name as typed, to be changed (Escape keeps the old name).
    if (!Windows1252::canEncode(newText)) {
        const QPersistentModelIndex row(m_list.model().index(index - 1));
        m_prompts.ShowMessage(QLatin1String("The contact list cannot keep these characters of the name: ")
                                  + MessageText::missingCharactersText(newText)
                                  + QLatin1String("\n\nChange the name, or press Escape to keep the old one."),
                              applicationTitle(), ContactListPrompts::Icon::Exclamation);
        // After the view has closed the editor that handed the name over.
        QMetaObject::invokeMethod(
            this,
            [this, row, entered] {
                if (row.isValid())
                    m_list.model().editLabelAgain(row.row(), entered);
            },
            Qt::QueuedConnection);
        return oldText;
    }

    if (key.isEmpty()) {
        colGroups &groups = m_list.groupCollection();
        if (newText.isEmpty()) {
            m_list.tmrAfterRenameResort.start();
            return oldText;
        }
        // The names compare without regard to letter case. The group's own name is no
        // other group's: Return on a name left as it was (a new group's too), or a name
        // that only changes its letter case, is no clash.
        const colGroups::Pointer group = groups.Item(oldText);
        const colGroups::Pointer named = groups.Item(newText);
        if (named && named != group) {
            m_prompts.ShowMessage(QStringLiteral("A group with that name already exists."), applicationTitle(),
                                  ContactListPrompts::Icon::Information);
            return oldText;
        }
        if (!group)
            return oldText;
        if (newText == group->GroupName) {
            m_list.tmrAfterRenameResort.start();
            return newText;
        }
        group->GroupName = newText;
        groups.Remove(oldText);
        groups.AddExisting(group);
        m_list.tmrAfterRenameResort.start();
        return newText;
    }

    const colUsers::Pointer contact = m_list.userCollection().Item(ContactList::GetIPFromKey(key));
    m_list.tmrAfterRenameResort.start();
    if (!contact)
        return newText.isEmpty() ? oldText : newText;
    // An edit that leaves the shown name as it was (Return, or a click elsewhere, after
    // F2) gives no name: the row keeps following the names the contact announces, and
    // the contact is not acted on.
    if (contact->LocalUserName.isEmpty() && newText == oldText)
        return oldText;
    // A local name is seen only by this user; an empty one brings back the display name.
    contact->LocalUserName = newText;
    if (!newText.isEmpty())
        m_windows.actedOn(contact->ipAddress);
    return newText.isEmpty() ? contact->GetUserName(false, m_settings.CustomContactLabel) : newText;
}

// The first contact (collection order) whose row is selected is told and forgotten.
// False when no contact has a selected row.
bool ContactCommands::deleteFirstSelectedContact()
{
    colUsers &users = m_list.userCollection();
    for (const colUsers::Pointer &contact : users.NewEnum()) {
        const int index = m_list.GetListIndexFromIP(contact->ipAddress);
        if (index <= 0 || !m_list.UserListGetSelected(index))
            continue;
        // A text that is not an address (from an old contact list file) cannot be
        // told; the contact is removed all the same.
        if (isCanonicalIpv4(contact->ipAddress))
            m_network.SendDyingNotice(contact->ipAddress);
        // Its groups keep it, and the names it had to list it by.
        for (const colGroups::Pointer &group : m_list.groupCollection().NewEnum()) {
            if (const colUsers::Pointer member = group->UsersInGroup.Item(contact->ipAddress)) {
                member->Username = contact->Username;
                member->LocalUserName = contact->LocalUserName;
            }
        }
        users.Remove(contact->ipAddress);
        if (m_settings.UseGroups)
            m_list.UserListRemove(index);
        return true;
    }
    return false;
}

void ContactCommands::cmdDelete_Click()
{
    if (!m_settings.UseGroups) {
        while (deleteFirstSelectedContact()) {}
        for (int index = 1; index <= m_list.UserListGetCount();) {
            if (m_list.UserListGetSelected(index))
                m_list.UserListRemove(index);
            else
                ++index;
        }
        return;
    }

    // With groups, one contact per command; a group only when no contact is selected.
    if (deleteFirstSelectedContact())
        return;
    for (int index = 1; index <= m_list.UserListGetCount(); ++index) {
        if (m_list.UserListGetSelected(index) && m_list.UserListGetKey(index).isEmpty()) {
            m_list.groupCollection().Remove(m_list.UserListGetText(index));
            m_list.UserListRemove(index);
            return;
        }
    }
}

// --- groups -----------------------------------------------------------------------

void ContactCommands::cmdMoveToGroup_Click()
{
    for (int index = 1; index <= m_list.UserListGetCount(); ++index) {
        if (m_list.UserListGetSelected(index) && m_list.UserListGetIcon(index).toLower() != kGroupPicture) {
            m_windows.ShowMoveToGroupPicker();
            return;
        }
    }
}

void ContactCommands::cmdNewGroup_Click()
{
    if (m_list.groupCollection().Add(kNewGroupName, kGroupPicture))
        m_list.UserListAdd(QString(), kNewGroupName, kGroupPicture, QString(), true);
    m_list.UserListResetSorting();
    // A group still called "New Group" is renamed instead of getting a twin.
    for (int index = 1; index <= m_list.UserListGetCount(); ++index) {
        if (m_list.UserListGetText(index) == kNewGroupName && m_list.UserListGetKey(index).isEmpty()) {
            m_list.UserListSetSelected(index);
            m_list.UserListRename();
            return;
        }
    }
}

void ContactCommands::cmdManageGroup_Click()
{
    for (int index = 1; index <= m_list.UserListGetCount(); ++index) {
        if (!m_list.UserListGetSelected(index) || !m_list.UserListGetKey(index).isEmpty())
            continue;
        if (const colGroups::Pointer group = m_list.groupCollection().Item(m_list.UserListGetText(index)))
            m_windows.ShowGroupEditor(group);
        return;
    }
}

// --- own status -------------------------------------------------------------------

void ContactCommands::cmdStatusOnline_Click()
{
    m_network.ChooseMyStatus(StatusCode::Online);
}

void ContactCommands::cmdStatusAway_Click()
{
    m_network.ChooseMyStatus(StatusCode::Away);
}

void ContactCommands::cmdStatusDND_Click()
{
    m_network.ChooseMyStatus(StatusCode::DoNotDisturb);
}

void ContactCommands::cmdStatusInvisible_Click()
{
    m_network.ChooseMyStatus(StatusCode::Invisible);
}

void ContactCommands::cmdStatusOffline_Click()
{
    m_network.ChooseMyStatus(StatusCode::Offline);
}

// --- system menu and the own picture and name -------------------------------------

void ContactCommands::cmdChangeMe_Click()
{
    m_windows.ShowPreferences(false);
}

void ContactCommands::cmdAddUserFromIP_Click()
{
    m_windows.ShowConnectionsEditor();
}

void ContactCommands::cmdsubSend_Click()
{
    m_windows.ShowQuickSendPicker();
}

void ContactCommands::cmdShowLatestNews_Click()
{
    m_windows.ShowUpdateNews();
}

void ContactCommands::cmdHelp_Click()
{
    m_windows.ShowHelp();
}

void ContactCommands::showPreferencesPage(qint16 page)
{
    m_settings.MyLastTab = page;
    m_windows.ShowPreferences(true);
}

void ContactCommands::imgMe_DblClick()
{
    showPreferencesPage(kPicturePage);
}

void ContactCommands::lblMyName_DblClick()
{
    showPreferencesPage(kPersonalPage);
}

void ContactCommands::picMe_DblClick()
{
    cmdChangeMe_Click();
}

void ContactCommands::picMe_MouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    if (button == Qt::RightButton)
        emit systemMenuRequested(globalPos);
}

void ContactCommands::Status_DblClick()
{
    cmdChangeMe_Click();
}

void ContactCommands::Status_MouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    if (button == Qt::RightButton)
        emit statusMenuRequested(globalPos);
}

void ContactCommands::picStatus_MouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    Status_MouseUp(button, globalPos);
}

// --- list events ------------------------------------------------------------------

void ContactCommands::LVUsers_Click()
{
    m_list.RefreshUserMenuItems();
}

void ContactCommands::LVUsers_DblClick()
{
    if (m_list.UserListGetCount() == 0)
        return;
    const int index = m_list.model().selectedItem() + 1;
    // Only a row that blinks has messages of its own waiting. Small and large icons that
    // differ are no sign of one: the small icon follows every status change, while the
    // large one stays as the row was made.
    if (m_windows.AnyMessageWaiting() && index > 0 && ContactList::isMessageBlink(m_list.UserListGetSmallIcon(index))) {
        m_windows.ShowNextMessage(m_list.UserListGetIPAddress(index), false);
        return;
    }
    cmdSendMessage_Click();
}

void ContactCommands::LVUsers_KeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        LVUsers_DblClick();
}

void ContactCommands::LVUsers_KeyUp(int key)
{
    if (key == Qt::Key_F2)
        cmdRename_Click();
}

void ContactCommands::LVUsers_MouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    m_list.RefreshUserMenuItems();
    // Also on an empty list: its menu is where a new user finds Add.
    if (button == Qt::RightButton) {
        m_windows.RefreshMenuLook();
        emit contactMenuRequested(globalPos);
    }
}
