#pragma once

#include "clsUser.h"

#include <QString>

#include <memory>

// What the network layer needs of the main window: the contact list, the presence
// display, the tray, sounds and the way to end the program. The main window
// implements it; tests put a recording fake in its place.
class MainWindowServices
{
public:
    virtual ~MainWindowServices() = default;

    // Adds the contact to the collection, or has the stored contact take over the
    // record's Username, IconName, ClientVersion, LastActiveMode and ActiveMode (the
    // presence handlers pass the stored record itself when there is one). A contact
    // that comes from offline or invisible to a visible status gets
    // PresenceExchange::PlayOnlineSound and ShowUserOnlineChange(true, address). With
    // requestPicture a missing picture is asked from the contact; with refreshList a
    // delayed refresh of the list is scheduled.
    virtual void AddUserToList(const std::shared_ptr<clsUser> &user, bool refreshList, bool requestPicture) = 0;
    // Rebuilds the contact list view from the collection and the groups.
    virtual void RefreshUsersList() = 0;
    // Redraws the row of one contact; stamps LastDateOnline when it is visible.
    virtual void RefreshUserStatus(const QString &address) = 0;
    // Re-applies the list's sort order.
    virtual void UserListResetSorting() = 0;

    // The presence display: the status bar's text and the own name label. The own
    // picture follows MyImage (the main window falls back to "people" when it cannot
    // load it) in its variant for the own status.
    virtual void ShowPresence(const QString &statusBarText, const QString &ownName) = 0;
    // The tray icon shows the picture of trayPictureKey with the tip trayTip; the
    // status picture of the window shows statusPictureKey, or stays as it is for "".
    virtual void ShowOwnStatus(const QString &trayPictureKey, const QString &trayTip,
                               const QString &statusPictureKey) = 0;
    // Plays one of the program's wave sounds ("online.wav", "offline.wav").
    virtual void PlaySoundFile(const QString &fileName) = 0;

    // True when this run ends without saving and without telling the peers.
    virtual bool QuitWithoutSaving() const = 0;
    // Ends the program without saving anything (the sockets could not be opened).
    virtual void EndWithoutSaving() = 0;
};
