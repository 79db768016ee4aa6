/*
 * Turns a tone length into whole milliseconds and hands the tone to the sound module, which checks
 * it against the output's sample rate with isTonePlayable.
 */
#include "mdlSpeaker.h"

#include "SoundModule.h"

#include <cmath>
#include <limits>

namespace mdlSpeaker {

namespace {

// A plain function, so the check can go to the module as a function pointer.
bool playable(int frequencyHz, int lengthMs, int sampleRate)
{
    return isTonePlayable(frequencyHz, lengthMs, sampleRate);
}

void playTone(int frequencyHz, int lengthMs)
{
    // The sound module is opened here, on the first tone, not with the program.
    SoundModule::playTone(frequencyHz, lengthMs, &playable);
}

} // namespace

int toneLengthMs(float lengthMs)
{
    // Written as a negated comparison so that NaN gives 0 as well.
    if (!(lengthMs > 0.0f))
        return 0;
    // Clamped before converting, since converting a float beyond int's range is undefined.
    if (lengthMs >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(std::nearbyint(lengthMs));
}

bool isTonePlayable(int frequencyHz, int lengthMs, int sampleRate)
{
    return frequencyHz >= kLowestFrequency && frequencyHz <= kHighestFrequency && 2 * qint64(frequencyHz) < sampleRate
        && lengthMs > 0;
}

void SpeakerBeep(qint16 frequency, float lengthMs)
{
    playTone(frequency, toneLengthMs(lengthMs));
}

void PortBeep(qint16 frequency, float lengthMs)
{
    SpeakerBeep(frequency, lengthMs);
}

} // namespace mdlSpeaker
