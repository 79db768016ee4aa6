#pragma once

#include <QString>

// The sound module beside the program, opened on the first sound and kept for the rest
// of the run. Without the module (or with one that does not fit, see ModuleInterface)
// nothing sounds.
namespace SoundModule {

// See SoundOutput: the same calls, made in the module.
void playFile(const QString &absolutePath, void (*failed)());
void playTone(int frequencyHz, int lengthMs, bool (*playable)(int, int, int));

bool isLoaded();

// Where the module is looked for: beside the program unless a test names another file.
QString modulePath();
void setModulePath(const QString &path);

} // namespace SoundModule
