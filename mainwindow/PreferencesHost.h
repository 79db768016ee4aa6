#pragma once

#include <QIcon>
#include <QString>

struct AppSettings;

// What the preferences window asks of the main window: the settings it shows, and when
// the user saves, the changed settings handed back; the calls after that store them
// and make the rest of the program apply them at once.
class PreferencesHost
{
public:
    virtual ~PreferencesHost() = default;

    // The program's settings as they stand.
    virtual const AppSettings &settings() const = 0;
    // Takes the saved values in place of the settings.
    virtual void setSettings(const AppSettings &settings) = 0;

    // Automatic away follows IdleTimeoutForAway: stopped for 0, started otherwise.
    virtual void applyIdleTimeout() = 0;
    // The start-up-complete timer runs again: the list is refreshed and the contacts
    // are asked again for stored messages and for a list comparison.
    virtual void EnableStartupCompleteTimer() = 0;
    // Presence requests to the broadcast addresses and the offline contacts.
    virtual void RefreshServers() = 0;
    // The contact list takes the new look, sort order and grouping.
    virtual void refreshContactList() = 0;
    // Writes the section "Me"; false when the file was not written.
    virtual bool SaveMySettings() = 0;
    // The menus are rebuilt with their own look.
    virtual void RefreshMenuLook() = 0;
    // Every open message window takes the new message font.
    virtual void UpdateMessageFontDataOfOpenWindows() = 0;
    // The main window is topmost or not, as ContactListAlwaysOnTop says.
    virtual void applyContactListOnTop() = 0;

    // The main window's icon, for the window's own.
    virtual QIcon mainWindowIcon() const = 0;
};
