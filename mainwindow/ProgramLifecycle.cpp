/*
 * Carries out the start and end rules behind the main window: the values under the program's key
 * and the run key, the autostart entry tied to the run value, the uninstall run, the data folders,
 * and the status and local-address question of a start. Every registry access goes through
 * mdlRegistry under the current user's root.
 */
#include "ProgramLifecycle.h"

#include "AutostartEntry.h"
#include "ProgramFolders.h"
#include "SettingsStore.h"
#include "clsUser.h"
#include "mdlRegistry.h"

#include <QFile>
#include <QStringList>

namespace ProgramLifecycle {

using mdlRegistry::RootKey;

QString programKey()
{
    return QLatin1String("SOFTWARE\\") + kMakerName + u'\\' + kProductName;
}

bool isUninstallCommand(const QString &commandLine)
{
    // The whole text is compared without trimming: "Uninstall" matches, " uninstall" and
    // "uninstall now" do not.
    return commandLine.toLower() == QLatin1String("uninstall");
}

QString commandLineText(const QStringList &arguments)
{
    // Dropping the first argument leaves "" when only the program name is given.
    return arguments.mid(1).join(u' ');
}

bool registerProgram(const QString &programPath, const QString &version)
{
    // The value with an empty name holds the path. Both writes run even when the first one fails.
    const bool path = mdlRegistry::RegSetStringValue(RootKey::CurrentUser, programKey(), QString(), programPath);
    const bool versionWritten =
        mdlRegistry::RegSetStringValue(RootKey::CurrentUser, programKey(), QStringLiteral("Version"), version);
    return path && versionWritten;
}

bool applyStartWithSession(bool startWithSession, const QString &programPath)
{
    if (startWithSession) {
        // The path is quoted so that one containing blanks stays a single command.
        return mdlRegistry::RegSetStringValue(RootKey::CurrentUser, mdlRegistry::kRunKey, kApplicationTitle,
                                              u'"' + programPath + u'"');
    }
    // Nothing to take away leaves the registry file as it is: the start runs this too.
    if (mdlRegistry::RegQueryStringValue(RootKey::CurrentUser, mdlRegistry::kRunKey, kApplicationTitle)
        || QFile::exists(AutostartEntry::filePath()))
        mdlRegistry::RegDeleteValueName(RootKey::CurrentUser, mdlRegistry::kRunKey, kApplicationTitle);
    // The result is whether the autostart entry is gone afterwards.
    return !QFile::exists(AutostartEntry::filePath());
}

void uninstall(SettingsStore &store)
{
    if (QFile::exists(mdlRegistry::registryFilePath())) {
        // The values go before their key, and the run value comes last.
        mdlRegistry::RegDeleteValueName(RootKey::CurrentUser, programKey(), QString());
        mdlRegistry::RegDeleteValueName(RootKey::CurrentUser, programKey(), QStringLiteral("Version"));
        mdlRegistry::RegDeleteKeyName(RootKey::CurrentUser, programKey());
        mdlRegistry::RegDeleteValueName(RootKey::CurrentUser, mdlRegistry::kRunKey, kApplicationTitle);
    }
    // The autostart entry follows the start-with-session value; without a registry
    // file there is no value, and no entry should be left either.
    AutostartEntry::remove();
    store.removeAll();
}

bool createDataFolders(const QString &userPath)
{
    bool all = createPrivateFolder(userPath);
    for (const char *folder : {"Incoming", "Outgoing", "History"})
        all = createPrivateFolder(userPath + resolveFolderName(userPath, QLatin1String(folder))) && all;
    return all;
}

qint32 restoredStatus(qint32 savedStatus)
{
    switch (savedStatus) {
    case StatusCode::Away:
    case StatusCode::DoNotDisturb:
    case StatusCode::Invisible: return savedStatus;
    // Online, Offline and any unknown code all start Online.
    default: return StatusCode::Online;
    }
}

bool shouldAskForLocalAddress(const QString &lastKnownLocalIP, int addressCount, int lastKnownCount)
{
    // For example, with no chosen address, 3 addresses now and 2 last time, the user is asked;
    // with 3 and 3, or with only 1 address, not.
    return lastKnownLocalIP.isEmpty() && addressCount > 1 && addressCount != lastKnownCount;
}

} // namespace ProgramLifecycle
