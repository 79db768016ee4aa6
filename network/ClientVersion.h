#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A version text: three "."-separated whole numbers (major, minor, revision), each a
// signed 16-bit number; anything after a third "." is ignored, so "1.0.1032.7" reads
// as 1, 0, 1032.
struct VersionNumbers {
    qint16 major = 0;
    qint16 minor = 0;
    qint16 revision = 0;

    auto operator<=>(const VersionNumbers &) const = default;
};

// The numbers of a version text; nullopt for an empty or malformed one ("1.0", "a.b.c",
// "1.0.40000").
std::optional<VersionNumbers> ReadVersionText(const QString &version);

// The running program's own version, fixed when it is built (the project version).
// The version tests compare with it, never with the "0.0.0" the presence messages
// announce.
VersionNumbers RunningVersion();

// True when version is newer than the running version (or than running, when given);
// a malformed text is never newer.
bool IsVersionNewer(const QString &version);
bool IsVersionNewer(const QString &version, const VersionNumbers &running);

// True when both texts are readable and candidate is newer than current.
bool IsNewerVersion(const QString &current, const QString &candidate);

// True for a peer version text whose third "."-separated part (the revision) is a
// 16-bit whole number from 1 to 558: the old releases that name emoticons without
// their folder. Every other text, an empty, malformed or out-of-range one included,
// is not really old.
bool IsReallyOldVersion(const QString &version);
