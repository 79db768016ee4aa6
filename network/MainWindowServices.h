#pragma once

#include "clsUser.h"

#include <QByteArray>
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

    // ---- pictures and helper files peers send ----
    // The whole content of the data folder's "Images" file of that plain name; false
    // (bytes unchanged) when there is no such file.
    virtual bool ReadImageFileBytes(const QString &fileName, QByteArray &bytes) = 0;
    // The same for a file of the program folder.
    virtual bool ReadProgramFileBytes(const QString &fileName, QByteArray &bytes) = 0;
    // The bytes become the whole content of the "Images" file of that plain name,
    // replaced in one step; false when nothing was written.
    virtual bool WriteImageFileBytes(const QString &fileName, const QByteArray &bytes) = 0;
    // The same for a file of the program folder.
    virtual bool WriteProgramFileBytes(const QString &fileName, const QByteArray &bytes) = 0;
    // Removes the "Images" file of that plain name; false when nothing was removed.
    virtual bool RemoveImageFile(const QString &fileName) = 0;
    // Loads the picture of the "Images" folder, with its status variants, into the
    // contact list's picture lists; false when it cannot be loaded.
    virtual bool LoadUserImageIntoImageLists(const QString &pictureName) = 0;
    // The contact gets the picture (unless it is ""), its row shows it and its
    // outstanding picture request ends. Nothing for an address that is no contact.
    virtual void RefreshUserIcons(const QString &address, const QString &pictureName) = 0;
    // Loads the idle-time helper of the program folder and starts the automatic away.
    virtual void StartIdleHook() = 0;

    // True when this run ends without saving and without telling the peers.
    virtual bool QuitWithoutSaving() const = 0;
    // Ends the program without saving anything (the sockets could not be opened).
    virtual void EndWithoutSaving() = 0;
};
