#include "SoundOutput.h"

#include "ToneGenerator.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace SoundOutput {

namespace {

constexpr int kPreferredSampleRate = 48000;
// Time the output may take beyond the tone's length before the sink is let go.
constexpr int kDrainMarginMs = 500;

QPointer<QSoundEffect> &playingSound()
{
    static QPointer<QSoundEffect> effect;
    return effect;
}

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

} // namespace

void playFile(const QString &absolutePath, void (*failed)())
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;

    // Like the system's wave player: one sound at a time.
    if (QSoundEffect *previous = playingSound()) {
        previous->stop();
        previous->deleteLater();
    }

    auto *effect = new QSoundEffect(device, qApp);
    playingSound() = effect;
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect, failed] {
        if (effect->status() == QSoundEffect::Error) {
            if (failed)
                failed();
            effect->deleteLater();
        }
    });
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying() && effect->status() == QSoundEffect::Ready)
            effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(absolutePath));
    effect->play();
}

void playTone(int frequencyHz, int lengthMs, bool (*playable)(int, int, int))
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    const QAudioFormat format = toneFormat(device);
    if (!playable || !playable(frequencyHz, lengthMs, format.sampleRate()))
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
    const int lifetimeMs = lengthMs > std::numeric_limits<int>::max() - kDrainMarginMs ? std::numeric_limits<int>::max()
                                                                                       : lengthMs + kDrainMarginMs;
    QTimer::singleShot(lifetimeMs, sink, [sink] { sink->stop(); });
    sink->start(tone);
    if (sink->state() == QAudio::StoppedState)
        sink->deleteLater();
}

} // namespace SoundOutput
