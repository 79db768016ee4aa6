#pragma once

#include <QString>

// Which system family and version the program runs on. Callers use the answers to
// choose between older and newer ways of doing a thing: the platform code picks how
// the speaker sounds, the version name how windows flash.
namespace mdlOSVersion {

// The system families a version record can name.
enum OsFamily : int {
    FamilyNineX = 1, // the old single-user family
    FamilyNT = 2,    // the current family
};

// Version codes: 0 is unknown, which covers every version past the newest one named.
enum VersionCode : int {
    VersionUnknown = 0,
    Version95 = 1,
    VersionNT351 = 2,
    VersionNT40 = 3,
    Version98 = 4,
    VersionMe = 5,
    Version2000 = 6,
    VersionXP = 7,
    VersionServer2003 = 8,
};

// Platform codes: note the order differs from the family numbers.
enum PlatformCode : int {
    PlatformNT = 0,
    PlatformNineX = 1,
    PlatformOther = 2,
};

struct VersionRecord {
    int platformId = 0;
    int majorVersion = 0;
    int minorVersion = 0;
};

// The record this system answers with. Linux offers everything the newest family
// stands for (a sound device for tones, attention requests for windows), so it
// reports a version of that family past the table: name "", code 0, platform 0.
VersionRecord currentVersionRecord();

QString GetWindowsVersionName(const VersionRecord &record);
int GetWindowsVersionCode(const VersionRecord &record);
int GetWindowsPlatform(const VersionRecord &record);

// The same questions about the running system.
QString GetWindowsVersionName();
int GetWindowsVersionCode();
int GetWindowsPlatform();

} // namespace mdlOSVersion
