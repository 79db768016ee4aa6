/*
 * Makes a faded sine as PCM on demand: the constructor turns the length into frames and fade
 * frames, readData computes whole frames from the current position through sampleAt, and size and
 * bytesAvailable give the sink a finite, seekable stream.
 */
#include "ToneGenerator.h"

#include <cmath>
#include <cstring>

namespace {

// Loud enough to be noticed, well short of full scale.
constexpr double kAmplitude = 0.4;
// Length of each fade; the constructor caps it at half the frames, so a very short tone is all
// fade.
constexpr int kFadeMs = 3;

// Samples travel in the machine's own byte order.
template <typename T>
void put(char *out, T value)
{
    std::memcpy(out, &value, sizeof value);
}

} // namespace

// Example at 48000 Hz and 100 ms: 4800 frames and 144 fade frames; a negative length gives 0
// frames.
ToneGenerator::ToneGenerator(int frequencyHz, int lengthMs, const QAudioFormat &format, QObject *parent)
    : QIODevice(parent),
      m_frequency(frequencyHz),
      m_format(format),
      m_frames(qMax<qint64>(0, qint64(format.sampleRate()) * qMax(0, lengthMs) / 1000)),
      m_fadeFrames(qMin<qint64>(qint64(format.sampleRate()) * kFadeMs / 1000, m_frames / 2))
{
    // A format with no frame size makes the tone empty, so size() reports 0.
    if (m_format.bytesPerFrame() <= 0)
        m_frames = 0;
    open(QIODevice::ReadOnly);
}

qint64 ToneGenerator::size() const
{
    return m_frames * m_format.bytesPerFrame();
}

qint64 ToneGenerator::bytesAvailable() const
{
    // Adds what QIODevice still holds buffered to the tone's unread bytes.
    return size() - pos() + QIODevice::bytesAvailable();
}

double ToneGenerator::sampleAt(qint64 frame) const
{
    double gain = kAmplitude;
    if (m_fadeFrames > 0) {
        // Distance to the nearer end; the gain rises from 0 over the opening fade and falls back
        // to 0 at the last frame.
        const qint64 edge = qMin(frame, m_frames - 1 - frame);
        if (edge < m_fadeFrames)
            gain *= double(edge) / double(m_fadeFrames);
    }
    const double phase = 2.0 * M_PI * double(m_frequency) * double(frame) / m_format.sampleRate();
    return gain * std::sin(phase);
}

qint64 ToneGenerator::readData(char *data, qint64 maxSize)
{
    const int frameBytes = m_format.bytesPerFrame();
    const int sampleBytes = m_format.bytesPerSample();
    if (frameBytes <= 0)
        return -1;
    qint64 frame = pos() / frameBytes;
    // Whole frames only; the sink asks again for the rest.
    const qint64 frames = qMin(maxSize / frameBytes, m_frames - frame);
    if (frames <= 0)
        return 0;

    char *out = data;
    for (qint64 i = 0; i < frames; ++i, ++frame) {
        const double v = sampleAt(frame);
        for (int c = 0; c < m_format.channelCount(); ++c, out += sampleBytes) {
            switch (m_format.sampleFormat()) {
            // Unsigned 8-bit samples centre on 128, the signed formats on 0.
            case QAudioFormat::UInt8: *reinterpret_cast<quint8 *>(out) = quint8(std::lround(128.0 + v * 127.0)); break;
            case QAudioFormat::Int16: put(out, qint16(std::lround(v * 32767.0))); break;
            case QAudioFormat::Int32: put(out, qint32(std::llround(v * 2147483647.0))); break;
            case QAudioFormat::Float: put(out, float(v)); break;
            // Any other sample format gets silence rather than unwritten bytes.
            default: std::memset(out, 0, std::size_t(sampleBytes)); break;
            }
        }
    }
    return frames * frameBytes;
}

qint64 ToneGenerator::writeData(const char *, qint64)
{
    return -1;
}
