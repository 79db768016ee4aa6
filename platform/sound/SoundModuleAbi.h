#pragma once

#include <QString>

// What the program and its sound module agree on: the module's file name, the IID of
// its plugin metadata and the types of its entry points. A module built against another
// form of this file is not loaded (see ModuleInterface).
#define VarloSoundModule_iid "org.orvane.Varlo.SoundModule/1"

namespace SoundModuleAbi {

inline constexpr char kFileName[] = "libvarlo_sound.so";
inline constexpr char kIid[] = VarloSoundModule_iid;
inline constexpr char kPlayFileEntry[] = "varloSoundPlayFile";
inline constexpr char kPlayToneEntry[] = "varloSoundPlayTone";

using PlayFile = void (*)(const QString &absolutePath, void (*failed)());
using PlayTone = void (*)(int frequencyHz, int lengthMs, bool (*playable)(int, int, int));

} // namespace SoundModuleAbi
