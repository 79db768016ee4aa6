#pragma once

#include <QtGlobal>

// The one pseudo-random generator of the process. The wire scrambler resets and seeds
// it at every call, so its state transition, its reset value and its seeding are part
// of the protocol: every copy of the program must draw exactly the same sequence.
//
// State: one unsigned 32-bit word. A draw advances it as a linear congruential
// generator (multiplier 1664525, increment 1013904223, modulo 2^32) and yields its top
// 24 bits, read as a fraction in [0, 1).
class SharedRandom
{
public:
    // Puts the generator into the fixed state that belongs to the reset draw.
    static void reset();

    // Mixes a seed into the current state (state XOR seed, as unsigned 32 bits).
    static void seed(qint32 value);

    // Mixes the current time into the state, for users that want a fresh sequence.
    static void seedFromClock();

    // Advances the state and returns its top 24 bits, 0 to 2^24 - 1.
    static quint32 drawBits();

    // Advances the state and returns the next value r, 0 <= r < 1 (drawBits() / 2^24).
    static float draw();

    // A whole number 0 <= k < range from the next draw: floor(r * range), in integers
    // so every copy gets the same k. range must be 1 to 256.
    static int drawBelow(int range);

private:
    static quint32 &state();
};
