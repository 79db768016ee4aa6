#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

struct AppSettings;
class ContactList;
class ContactListNetwork;
class ContactListPrompts;
class ContactListWindows;

// What the user does to the contact list and to the own picture, name and status
// around it: the contact menu, the status menu, the window-opening items of the system
// menu, and the mouse and keyboard handling of the list. The windows these commands
// open are reached through ContactListWindows.
class ContactCommands : public QObject
{
    Q_OBJECT
public:
    ContactCommands(ContactList &list, ContactListNetwork &network, ContactListWindows &windows,
                    ContactListPrompts &prompts, AppSettings &settings, QObject *parent = nullptr);

    // The folder the send-file dialog starts in; the start-up sets it.
    QString LastImageSendDir;

    // Contact menu.
    void cmdSendMessage_Click();
    void cmdConversation_Click();
    void cmdSendBrew_Click();
    void cmdSendFile_Click();
    void cmdHistory_Click();
    void cmdAdd_Click();
    void cmdRename_Click();
    void cmdDelete_Click();
    void cmdMoveToGroup_Click();
    void cmdNewGroup_Click();
    void cmdManageGroup_Click();

    // Status menu.
    void cmdStatusOnline_Click();
    void cmdStatusAway_Click();
    void cmdStatusDND_Click();
    void cmdStatusInvisible_Click();
    void cmdStatusOffline_Click();

    // System menu.
    void cmdChangeMe_Click();
    void cmdAddUserFromIP_Click();
    void cmdsubSend_Click();
    void cmdShowLatestNews_Click();
    void cmdHelp_Click();

    // The contact list.
    void LVUsers_Click();
    void LVUsers_DblClick();
    void LVUsers_KeyPress(int key);
    void LVUsers_KeyUp(int key);
    void LVUsers_MouseUp(Qt::MouseButton button, const QPoint &globalPos);
    // The text a finished rename leaves in the row (1-based index); the entered text is
    // cut to what a row shows. A name with characters the list files cannot keep is
    // refused with a notice naming them.
    QString LVUsers_AfterLabelEdit(int index, const QString &entered);

    // The own picture, name and status around the list.
    void imgMe_DblClick();
    void lblMyName_DblClick();
    void picMe_DblClick();
    void picMe_MouseUp(Qt::MouseButton button, const QPoint &globalPos);
    void Status_DblClick();
    void Status_MouseUp(Qt::MouseButton button, const QPoint &globalPos);
    void picStatus_MouseUp(Qt::MouseButton button, const QPoint &globalPos);

    // Opens a message or conversation window to the selection, after the pending events.
    void StartMessageToSelected(bool conversation);
    // The addresses of the selected contacts and of the members of selected groups,
    // joined by "," in row order; "" when nothing is selected.
    QString GetStringOfIpsFromSelectedUsers() const;

signals:
    void contactMenuRequested(const QPoint &globalPos);
    void statusMenuRequested(const QPoint &globalPos);
    void systemMenuRequested(const QPoint &globalPos);

private:
    bool deleteFirstSelectedContact();
    void showPreferencesPage(qint16 page);

    ContactList &m_list;
    ContactListNetwork &m_network;
    ContactListWindows &m_windows;
    ContactListPrompts &m_prompts;
    AppSettings &m_settings; // the main window's; the commands keep the preferences page
};
