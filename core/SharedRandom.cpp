/*
 * Keeps one 32-bit state in a function-local static, shared by reset, seed and every draw across
 * the process. A caller that needs a repeatable sequence calls reset(), then seed(), then draws,
 * with nothing else drawing in between.
 */
#include "SharedRandom.h"

#include <QDateTime>

namespace {

constexpr quint32 kResetState = 0x3C6EF35Fu;
constexpr quint32 kMultiplier = 1664525u;
constexpr quint32 kIncrement = 1013904223u;
constexpr int kFractionBits = 24;

} // namespace

quint32 &SharedRandom::state()
{
    static quint32 value = kResetState;
    return value;
}

void SharedRandom::reset()
{
    state() = kResetState;
}

void SharedRandom::seed(qint32 value)
{
    state() ^= quint32(value);
}

void SharedRandom::seedFromClock()
{
    // Only the low 32 bits of the millisecond clock are mixed in.
    seed(qint32(quint32(QDateTime::currentMSecsSinceEpoch())));
}

quint32 SharedRandom::drawBits()
{
    quint32 &s = state();
    s = s * kMultiplier + kIncrement;
    return s >> (32 - kFractionBits);
}

float SharedRandom::draw()
{
    return float(drawBits()) / float(1u << kFractionBits);
}

int SharedRandom::drawBelow(int range)
{
    Q_ASSERT(range > 0 && range <= 256);
    // drawBits() < 2^24 and range <= 2^8, so the product fits 32 bits.
    return int((drawBits() * quint32(range)) >> kFractionBits);
}
