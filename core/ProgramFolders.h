#pragma once

#include <QLatin1String>
#include <QString>

// The maker's and the product's names as folder, file and key names use them.
inline constexpr QLatin1String kMakerName("Orvane");
inline constexpr QLatin1String kProductName("Varlo");

// The program's two folders, native paths ending in "/". The main window builds them
// once and hands them to the parts that read or write there.
struct ProgramFolders {
    QString personal; // the data folder, <application data>/Orvane/Varlo/
    QString app;      // the folder of the executable

    // This user's data folder and this executable's folder.
    static ProgramFolders defaults();
};

// The data folder as this user's environment names it.
QString defaultPersonalPath();
// The folder of the running executable.
QString defaultAppPath();

// The data folder, as defaultPersonalPath(): it follows the environment, so every part
// that reads it agrees with the main window's folders.
QString PersonalPath();

// Creates a folder of the program's own (and any missing parents) readable by the user
// only. An existing folder is left as it is. True when the folder exists afterwards.
bool createPrivateFolder(const QString &nativeFolder);

// The native path of a wire name ("Images\people.gif", "Incoming\") below a native
// base folder. Every folder part is matched without regard to letter case against the
// folders that exist ("images\" finds "Images/"); the last part is matched so only
// when it names a folder. A trailing "\" gives a trailing "/". Returns "" when any
// part fails the plain-name check, so a name can never reach outside the base.
QString nativePathFromWire(const QString &nativeBase, const QString &wireName);

// The existing sub-folder of a native folder whose name equals name without regard to
// letter case; the exact spelling wins, and name itself when there is none.
QString resolveFolderName(const QString &nativeFolder, const QString &name);

// nativePathFromWire below PersonalPath().
QString dataFolderPath(const QString &wireName);
