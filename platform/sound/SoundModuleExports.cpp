// The entry points the program resolves when it opens the sound module.
#include "SoundModuleAbi.h"
#include "SoundOutput.h"

extern "C" {

Q_DECL_EXPORT void varloSoundPlayFile(const QString &absolutePath, void (*failed)())
{
    SoundOutput::playFile(absolutePath, failed);
}

Q_DECL_EXPORT void varloSoundPlayTone(int frequencyHz, int lengthMs, bool (*playable)(int, int, int))
{
    SoundOutput::playTone(frequencyHz, lengthMs, playable);
}

} // extern "C"
