#pragma once

#include "AppSettings.h"
#include "clsUser.h"

#include <QString>
#include <QStringList>

class SettingsStore;

// The longest own nick name, full name, department and location, in characters: what
// a contact's texts are held to as well, as much as a row of the contact list shows.
// The preferences window's boxes take no more, and every presence datagram, which
// carries the nick name, fits one UDP datagram with room to spare.
inline constexpr qsizetype kMaxOwnTextLength = kMaxShownTextLength;

// Reads every key of the section "Me" into settings; a missing key, or a stored text
// that does not convert to the key's type, gives the key's default. MyName defaults to
// the login name, " on " and the host name; MyNameFull to the MyName just read; MyImage
// passes through GetUserImageFilenameAsGifInsteadOfIco. The own texts are cut to
// kMaxOwnTextLength. "Status" goes to SavedStatus,
// SessionSavedStatus and StandbySavedStatus. ManuallySetAway is reset to false unless
// MyStatus, the current own status, is Away (2).
void LoadMySettings(const SettingsStore &store, AppSettings &settings, qint32 MyStatus);

// Writes every key of "Me" from settings, "Status" from MyStatus, and saves the store.
// "MyVersionRaw" is not touched. False when the file was not written; then nothing of
// it changed on disk.
bool SaveMySettings(SettingsStore &store, const AppSettings &settings, qint32 MyStatus);

// The section "Connections": "MAXBroadcastAddresses" (the highest index) and
// "Address0", "Address1", ... (one address each).
struct BroadcastAddressList {
    QStringList addresses;       // indices 0..MAXBroadcastAddresses
    bool address0Stored = false; // tells a stored one-entry list from nothing stored yet
};

// Entries without a key read as defaultAddress. A highest index outside 0..1023 (only
// a hand edit makes one) reads as 0.
BroadcastAddressList readBroadcastAddresses(const SettingsStore &store, const QString &defaultAddress);

// Stores the list: the highest index ("0" also for an empty list), the keys "Address0"
// to "Address100" removed, then one key per non-empty entry; saves the store.
bool writeBroadcastAddresses(SettingsStore &store, const QStringList &addresses);
