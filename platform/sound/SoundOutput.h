#pragma once

#include <QString>

// The sound output itself: wave files and synthesised tones on the default output.
// It lives in the sound module, which the program opens on the first sound, so that
// a start does not load the multimedia libraries.
namespace SoundOutput {

// Starts the file on the default output and returns at once; a new sound ends the one
// still playing. A file that cannot be decoded calls failed. Without an output nothing
// plays.
void playFile(const QString &absolutePath, void (*failed)());

// Starts the tone and returns at once; a new tone ends the one still sounding. The tone
// sounds only when playable(frequencyHz, lengthMs, the output's sample rate) says so.
void playTone(int frequencyHz, int lengthMs, bool (*playable)(int, int, int));

} // namespace SoundOutput
