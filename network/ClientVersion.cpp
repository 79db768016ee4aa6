/*
 * Reads a version text into three 16-bit numbers and compares versions through `VersionNumbers`'
 * defaulted ordering, which looks at major, then minor, then revision.
 */
#include "ClientVersion.h"

#include "mdlWinsock.h"

namespace {
constexpr int kFirstOldRevision = 1;
constexpr int kLastOldRevision = 558;
} // namespace

std::optional<VersionNumbers> ReadVersionText(const QString &version)
{
    QString rest = version;
    qint16 parts[3] = {};
    for (qint16 &part : parts) {
        bool ok = false;
        // An empty token fails `toShort`, so "1.0" is refused at its third part.
        part = mdlWinsock::GetNextToken(rest, u".").trimmed().toShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Whatever follows the third part stays in `rest` and is not read.
    return VersionNumbers{parts[0], parts[1], parts[2]};
}

VersionNumbers RunningVersion()
{
    return {VARLO_VERSION_MAJOR, VARLO_VERSION_MINOR, VARLO_VERSION_PATCH};
}

bool IsVersionNewer(const QString &version)
{
    return IsVersionNewer(version, RunningVersion());
}

bool IsVersionNewer(const QString &version, const VersionNumbers &running)
{
    const std::optional<VersionNumbers> numbers = ReadVersionText(version);
    // The comparison is member by member, so 1.2.0 is newer than 1.1.900.
    return numbers && *numbers > running;
}

bool IsNewerVersion(const QString &current, const QString &candidate)
{
    const std::optional<VersionNumbers> currentNumbers = ReadVersionText(current);
    // Here the candidate is measured against `current` rather than against the running version.
    return currentNumbers && IsVersionNewer(candidate, *currentNumbers);
}

bool IsReallyOldVersion(const QString &version)
{
    const std::optional<VersionNumbers> numbers = ReadVersionText(version);
    // Only the revision is tested, with both bounds included: "2.0.558" counts as old, "0.0.559"
    // does not.
    return numbers && numbers->revision >= kFirstOldRevision && numbers->revision <= kLastOldRevision;
}
