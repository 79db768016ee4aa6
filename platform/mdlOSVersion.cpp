/*
 * Maps a version record through one lookup to a display name and a version code, and its family to
 * a separate platform code. The functions without arguments answer for the fixed current record.
 * Name and code both come from lookUp, so they match for any record.
 */
#include "mdlOSVersion.h"

namespace mdlOSVersion {

namespace {

struct VersionRow {
    QString name;
    int code;
};

VersionRow lookUp(const VersionRecord &r)
{
    // This family is told apart by minor number alone; an unlisted minor gives an empty name and
    // code 0.
    if (r.platformId == FamilyNineX) {
        switch (r.minorVersion) {
        case 0: return {QStringLiteral("Windows 95"), Version95};
        case 10: return {QStringLiteral("Windows 98"), Version98};
        case 90: return {QStringLiteral("Windows Me"), VersionMe};
        default: return {QString(), VersionUnknown};
        }
    }
    if (r.platformId == FamilyNT) {
        switch (r.majorVersion) {
        // Every minor number of major 3 gets this row.
        case 3: return {QStringLiteral("Windows NT 3.51"), VersionNT351};
        case 4: return {QStringLiteral("Windows NT 4.0"), VersionNT40};
        case 5:
            switch (r.minorVersion) {
            case 0: return {QStringLiteral("Windows 2000"), Version2000};
            case 1: return {QStringLiteral("Windows XP"), VersionXP};
            case 2: return {QStringLiteral("Server 2003"), VersionServer2003};
            default: return {QString(), VersionUnknown};
            }
        default: return {QString(), VersionUnknown};
        }
    }
    // A family outside both gives the name "Failed" with code 0.
    return {QStringLiteral("Failed"), VersionUnknown};
}

} // namespace

VersionRecord currentVersionRecord()
{
    // Major 6 matches no row of this family: empty name, code 0, platform code 0.
    return {FamilyNT, 6, 0};
}

QString GetWindowsVersionName(const VersionRecord &record)
{
    return lookUp(record).name;
}

int GetWindowsVersionCode(const VersionRecord &record)
{
    return lookUp(record).code;
}

int GetWindowsPlatform(const VersionRecord &record)
{
    switch (record.platformId) {
    case FamilyNineX: return PlatformNineX;
    case FamilyNT: return PlatformNT;
    default: return PlatformOther;
    }
}

QString GetWindowsVersionName()
{
    return GetWindowsVersionName(currentVersionRecord());
}

int GetWindowsVersionCode()
{
    return GetWindowsVersionCode(currentVersionRecord());
}

int GetWindowsPlatform()
{
    return GetWindowsPlatform(currentVersionRecord());
}

} // namespace mdlOSVersion
