#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>

// The program's few registry values (its path and version, and the start-with-session
// value) in a store of our own: $XDG_CONFIG_HOME/Orvane/registry.ini, one section per
// key (the key path with "\" separators, compared without regard to letter case), one
// entry per value ("@" is the key's default value). A key created without values is
// kept. Every call reads the file, changes it and writes it back in one step.
//
// The value named after the program under kRunKey is also the desktop's autostart
// entry (AutostartEntry): writing it writes the entry with that command, deleting it
// (or its key) removes the entry.
namespace mdlRegistry {

enum class RootKey { CurrentUser };

inline constexpr QLatin1String kRunKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

QString registryFilePath();

// The value; none when the key or the value is missing or the file cannot be read.
std::optional<QString> RegQueryStringValue(RootKey root, const QString &subKey, const QString &valueName);

// Creates the key when missing and sets the value; true only when everything, the
// autostart entry included, was written.
bool RegSetStringValue(RootKey root, const QString &subKey, const QString &valueName, const QString &text);

// Creates the key when missing and deletes the value; failures are ignored.
void RegDeleteValueName(RootKey root, const QString &subKey, const QString &valueName);

// Deletes a key that has no sub-keys, with its values; failures are ignored.
void RegDeleteKeyName(RootKey root, const QString &subKey);

} // namespace mdlRegistry
