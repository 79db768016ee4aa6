#include "mdlSpeaker.h"

#include "ToneGenerator.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>

namespace mdlSpeaker {

namespace {

constexpr int kPreferredSampleRate = 48000;
// Time the output may take beyond the tone's length before the sink is let go.
constexpr int kDrainMarginMs = 500;

QPointer<QAudioSink> &soundingTone()
{
    static QPointer<QAudioSink> sink;
    return sink;
}

QAudioFormat toneFormat(const QAudioDevice &device)
{
    QAudioFormat format;
    format.setSampleRate(kPreferredSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return device.isFormatSupported(format) ? format : device.preferredFormat();
}

void playTone(int frequencyHz, int lengthMs)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    const QAudioFormat format = toneFormat(device);
    if (!isTonePlayable(frequencyHz, lengthMs, format.sampleRate()))
        return;

    // One speaker: a new tone ends the one before.
    if (QAudioSink *previous = soundingTone())
        previous->stop();

    auto *sink = new QAudioSink(device, format, qApp);
    auto *tone = new ToneGenerator(frequencyHz, lengthMs, format, sink);
    soundingTone() = sink;
    // The sink stays alive until the tone has played out; an output that fails or is
    // stopped gives it up at once.
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::StoppedState)
            sink->deleteLater();
    });
    const int lifetimeMs = lengthMs > std::numeric_limits<int>::max() - kDrainMarginMs
        ? std::numeric_limits<int>::max()
        : lengthMs + kDrainMarginMs;
    QTimer::singleShot(lifetimeMs, sink, [sink] { sink->stop(); });
    sink->start(tone);
    if (sink->state() == QAudio::StoppedState)
        sink->deleteLater();
}

} // namespace

int toneLengthMs(float lengthMs)
{
    if (!(lengthMs > 0.0f))
        return 0;
    if (lengthMs >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(std::nearbyint(lengthMs));
}

bool isTonePlayable(int frequencyHz, int lengthMs, int sampleRate)
{
    return frequencyHz >= kLowestFrequency && frequencyHz <= kHighestFrequency
        && 2 * qint64(frequencyHz) < sampleRate && lengthMs > 0;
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
