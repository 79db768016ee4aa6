#pragma once

#include <QLatin1String>
#include <QString>
#include <QtGlobal>

// The default of the setting "HistoryKey", the key the message files' cipher is given.
// By the files' key rule their fields end up enciphered with the cipher's initial
// tables whatever the key, so the files are obfuscated, not protected by a secret.
inline constexpr QLatin1String kDefaultHistoryKey("{5B7F1A9C-3E62-47d8-A15C-92E0B3D4F716}");

// The program's settings, which the settings store fills at start-up and writes back
// at exit; the main window owns the one set of a run and hands it to the parts. Every key of the section "Me" has a member of the same name and type here;
// the initial values are the keys' defaults (MyName and MyNameFull are worked out when
// the settings are loaded).
struct AppSettings {
    QString MyImage = QStringLiteral("people"); // own picture file name
    QString MyName;                             // own display name
    QString MyNameFull;                         // own full name
    QString MyDepartment;
    QString MyLocation;
    bool MyPlayOffline = true;     // offline sound
    bool MyPlayOnline = true;      // online sound
    bool MyPlayMessage = true;     // message sound
    qint16 MyLastTab = 1;          // Preferences tab to open
    bool ShowMsgOnRecv = false;    // open an incoming message at once
    bool LaunchWithWindows = true; // start with the desktop session
    bool ShowHideHelp = true;      // hint when closed to the tray
    bool SmallIcons = false;
    bool Horizontal = false;
    bool HighlightOnRecv = false;
    bool BeepOnRecv = false;
    qint16 BeepFreq = 1000;  // hertz
    qint16 BeepLength = 100; // milliseconds
    bool CloseMessageOnSend = false;
    bool MinimizeMessageOnSend = false;
    bool ShowNotifierOnRecv = true;
    bool MessagesAlwaysOnTop = false;
    QString BrewMessage = QStringLiteral("Brew, NOW!"); // last announcement text
    QString BrewQuestion = QStringLiteral("Brew?");     // last question text
    QString MessageDesign = QStringLiteral("Default");  // design folder, or ":Standard Text:"
    bool SendOnEnter = true;
    qint32 LastEmoteFileCount = 0;
    bool HideOfflineUsers = false;
    bool MoveOfflineToEnd = true;
    qint32 IdleTimeoutForAway = 2; // automatic-away choice 0..6, 0 = never
    QString MessageFont = QStringLiteral("Tahoma");
    qint16 MessageSize = 10; // points
    qint32 MessageColor = 0; // RGB number
    bool UseGroups = false;
    bool SortAscending = true;
    bool DisplayIcons = true;
    qint32 MessageSplitPos = 70;   // percent
    qint32 MessageSplitLVPos = 80; // percent
    QString LastKnownLocalIP;      // chosen own address, "" = system's choice
    bool TruncateURLs = true;
    bool AutoHideNotifier = true;
    bool KeepHistory = true;
    bool ManuallySetAway = false;
    bool PreviewMessageInNotifer = true;
    bool AllowHistoryDeletion = true;
    bool ContactListAlwaysOnTop = true;
    qint16 UserImageLimitIndex = 0; // 0 none, 1..5 = 32, 48, 64, 96, 128 pixels
    qint16 TypeMessageHintRemainingCount = 5;
    qint16 LastKnownIPCount = 0;
    bool ChatLeaveNotification = true;
    // Contact-label template: "NickName", "FullName", "FullName - NickName",
    // "NickName (FullName)", "FullName (Department)" or "FullName (Department, Location)".
    QString CustomContactLabel = QStringLiteral("NickName");
    bool SoundOnlyWhenNoFocus = true;
    QString HistoryKey = QString(kDefaultHistoryKey); // key of the message files' cipher

    // The own status stored at the last exit ("Status"), loaded into all three: the
    // status the start-up restores, and the ones a session change and a standby restore.
    qint32 SavedStatus = 0;
    qint32 SessionSavedStatus = 0;
    qint32 StandbySavedStatus = 0;

    bool operator==(const AppSettings &) const = default;
};
