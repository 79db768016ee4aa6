#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared pieces of the libFuzzer targets: the input as bytes, the one application
// object, and a private home for everything a target writes.
namespace fuzzsupport {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Creates the application object once (offscreen, for the targets that open windows),
// and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR at one
// fresh temporary folder, so that a run never touches the user's files.
void initialize(bool widgets);

// The temporary folder of this run; a sub-folder of it by name (created).
QString home();
QString folder(const QString &name);

// Stops the run with a message when an invariant does not hold, so libFuzzer keeps
// the input.
void check(bool condition, const char *what);

} // namespace fuzzsupport
