#pragma once

#include <QtGlobal>

// The speaker tone the user can ask for on every incoming message: a tone of a chosen
// frequency and length, synthesised and played on the default sound output without
// holding up the event loop. Without a sound output nothing sounds.
namespace mdlSpeaker {

// The range of frequencies a tone may have, in Hz.
constexpr int kLowestFrequency = 37;
constexpr int kHighestFrequency = 32767;

// The length in whole milliseconds, halves rounded to the even neighbour; 0 for a
// length that is not a positive number.
int toneLengthMs(float lengthMs);

// A tone sounds when its frequency lies in the range above, below half the output's
// sample rate (higher ones cannot be reproduced and would be heard as a different,
// lower tone), and its length is at least one millisecond.
bool isTonePlayable(int frequencyHz, int lengthMs, int sampleRate);

// Starts the tone and returns at once. A new tone replaces one still sounding; a tone
// that cannot sound is silently not played.
void SpeakerBeep(qint16 frequency, float lengthMs);

// Driving the speaker through the timer chip's ports needs a PC speaker and root
// rights; here it sounds the same tone as SpeakerBeep.
void PortBeep(qint16 frequency, float lengthMs);

} // namespace mdlSpeaker
