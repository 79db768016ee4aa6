#pragma once

#include <QLatin1String>
#include <QString>
#include <QtGlobal>

class SettingsStore;

// The rules of the program's start and end that need no window: its registry values,
// the "uninstall" run, the data folders and the own status a start restores.
namespace ProgramLifecycle {

// The application title: the main window's caption and the name of its values.
inline constexpr QLatin1String kApplicationTitle("Varlo");
// The running version, major.minor.revision.
inline constexpr QLatin1String kRunningVersion(VARLO_VERSION_TEXT);
// The registry key of the program's path and version.
QString programKey();

// The command-line word that removes the program's values: exactly "uninstall" in any
// letter case; the word followed by more text is an ordinary command line.
bool isUninstallCommand(const QString &commandLine);

// The command line as one text: the arguments after the program's name, joined by
// blanks.
QString commandLineText(const QStringList &arguments);

// Records the program's path and version under programKey(); false when not written.
bool registerProgram(const QString &programPath, const QString &version);

// The start-with-session value, and with it the desktop's autostart entry, as the
// setting says: the program's path in double quotes when the program starts with the
// desktop session, no value and no entry otherwise. The start applies it, so that what
// the preferences show holds from the first start on, and so does their Save. False
// when what the setting asks was not written.
bool applyStartWithSession(bool startWithSession, const QString &programPath);

// The uninstall run: removes the program's registry values and key, the
// start-with-session value (and with it the autostart entry) and every setting. It
// creates no file or folder: a registry file that does not exist holds nothing to
// remove and stays missing.
void uninstall(SettingsStore &store);

// Makes the data folder and its "Incoming", "Outgoing" and "History" folders, each
// only when missing, readable by the user only. False when one is missing afterwards.
bool createDataFolders(const QString &userPath);

// The own status a start restores from the stored one: never Offline, and a stored
// value that is no status code starts Online as well.
qint32 restoredStatus(qint32 savedStatus);

// Whether the start asks the user to choose the local address: none is chosen yet,
// the machine has at least two and their number changed since the last run.
bool shouldAskForLocalAddress(const QString &lastKnownLocalIP, int addressCount, int lastKnownCount);

} // namespace ProgramLifecycle
