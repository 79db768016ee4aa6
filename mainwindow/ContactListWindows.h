#pragma once

#include "colGroups.h"

#include <QString>
#include <QStringList>

// What the contact list commands need from the main window and from the windows that
// other parts of the program open. The main window implements it; tests record the
// calls.
class ContactListWindows
{
public:
    virtual ~ContactListWindows() = default;

    // The exit flag: the program is ending, the list is no longer brought up to date.
    virtual bool MustQuit() const = 0;

    // Whether any message waits in the unread queue.
    virtual bool AnyMessageWaiting() const = 0;
    // Shows the waiting messages of that contact.
    virtual void ShowNextMessage(const QString &address, bool dontActivateMessageWindow) = 0;

    // Opens (or brings forward) the message or conversation window for a recipient list
    // (addresses joined by ","); an empty session id lets the window lookup make one.
    virtual void SendMessageToUser(const QString &recipients, bool conversation, const QString &sessionId) = 0;
    // Opens the announcement window for a recipient list.
    virtual void SendAnnouncementToUser(const QString &recipients) = 0;
    // Offers a file the user chose to the recipients: its copy in the data folder's
    // "Sent files" is what they fetch.
    virtual void OfferFile(const QString &recipients, const QString &chosenFile) = 0;
    // The display names of a recipient list, for window titles.
    virtual QString GetUserNamesFromIpList(const QString &recipients) = 0;

    // One new history window that reads the history of each address in turn.
    virtual void ShowHistory(const QStringList &addresses) = 0;

    // The move-to-group picker, the group editor loaded with a group, the preferences
    // window (opened on its remembered page when selectPage is true), the connections
    // editor, the quick-send picker, the news window and the help file.
    virtual void ShowMoveToGroupPicker() = 0;
    virtual void ShowGroupEditor(const colGroups::Pointer &group) = 0;
    virtual void ShowPreferences(bool selectLastTab) = 0;
    virtual void ShowConnectionsEditor() = 0;
    virtual void ShowQuickSendPicker() = 0;
    virtual void ShowUpdateNews() = 0;
    virtual void ShowHelp() = 0;

    // Switches the menus' own look off and on again, so that items shown or hidden since
    // are measured anew before a menu pops up.
    virtual void RefreshMenuLook() = 0;

    // The user acted on the contact: added it by hand or gave it a name. Such a contact's
    // messages keep room of their own (see KnownSenders).
    virtual void actedOn(const QString &address) = 0;
};
