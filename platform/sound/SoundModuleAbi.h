#pragma once

#include <QString>

// What the program and its sound module agree on: the module's file name and the
// types of its entry points. A module of another version is not used.
namespace SoundModuleAbi {

inline constexpr char kFileName[] = "libvarlo_sound.so";
inline constexpr char kVersionEntry[] = "varloSoundModuleVersion";
inline constexpr char kPlayFileEntry[] = "varloSoundPlayFile";
inline constexpr char kPlayToneEntry[] = "varloSoundPlayTone";

using Version = const char *(*)();
using PlayFile = void (*)(const QString &absolutePath, void (*failed)());
using PlayTone = void (*)(int frequencyHz, int lengthMs, bool (*playable)(int, int, int));

} // namespace SoundModuleAbi
