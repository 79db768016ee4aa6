/*
 * Tests the audio side of the platform. It covers a tone generator read as a device of PCM samples
 * in several formats, and the rules by which speaker beeps are accepted and their lengths rounded.
 * It also covers wave playback from a sound folder through a sound module opened on demand, the
 * fallback alert for missing sounds, and window flashing. Helpers decode generated bytes back to
 * per-channel values and count sign changes to check frequency, and build a small wave file to
 * play. Playback tests check only that calls return and what got loaded, since no sound device is
 * assumed.
 */
#include "SoundModule.h"
#include "ToneGenerator.h"
#include "mdlPlaySound.h"
#include "mdlSpeaker.h"
#include "mdlWindowFlash.h"

#include <QAudioFormat>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Only rate, channel count and sample format are set; frame and sample sizes follow from these.
QAudioFormat audioFormat(int rate, int channels, QAudioFormat::SampleFormat sampleFormat)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    return format;
}

// One channel's samples as values between -1 and 1.
QList<double> channelSamples(const QByteArray &pcm, const QAudioFormat &format, int channel)
{
    QList<double> samples;
    const int frameBytes = format.bytesPerFrame();
    // Only whole frames are read, so a trailing partial frame is ignored. Each sample is scaled by
    // its format's maximum, UInt8 being centred on 128, so 255 gives 1.0 and 1 gives -1.0. Other
    // formats add nothing.
    for (qsizetype at = 0; at + frameBytes <= pcm.size(); at += frameBytes) {
        const char *p = pcm.constData() + at + channel * format.bytesPerSample();
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8: samples.append((quint8(*p) - 128) / 127.0); break;
        case QAudioFormat::Int16: {
            qint16 v;
            std::memcpy(&v, p, sizeof v);
            samples.append(v / 32767.0);
            break;
        }
        case QAudioFormat::Int32: {
            qint32 v;
            std::memcpy(&v, p, sizeof v);
            samples.append(v / 2147483647.0);
            break;
        }
        case QAudioFormat::Float: {
            float v;
            std::memcpy(&v, p, sizeof v);
            samples.append(v);
            break;
        }
        default: break;
        }
    }
    return samples;
}

int signChanges(const QList<double> &samples)
{
    int changes = 0;
    int lastSign = 0;
    for (double s : samples) {
        // Values within 0.001 of zero are skipped so a sample sitting on the crossing doesn't
        // count twice; 1, 0, -1, 1 gives 2.
        const int sign = s > 1e-3 ? 1 : (s < -1e-3 ? -1 : 0);
        if (sign == 0)
            continue;
        if (lastSign != 0 && sign != lastSign)
            ++changes;
        lastSign = sign;
    }
    return changes;
}

struct ToneCase {
    int frequency;
    int lengthMs;
    int rate;
    int channels;
    QAudioFormat::SampleFormat sampleFormat;
};

// The cases cover all four sample formats, mono and stereo, rates from 8 kHz to 96 kHz and lengths
// from 20 ms to one second.
const ToneCase kToneCases[] = {
    {1000, 100, 48000, 1, QAudioFormat::Int16}, // the settings' default beep
    {440, 250, 8000, 1, QAudioFormat::Int16},   {2500, 40, 44100, 2, QAudioFormat::Float},
    {37, 1000, 22050, 1, QAudioFormat::UInt8},  {3000, 20, 96000, 2, QAudioFormat::Int32},
};

TEST(ToneGenerator, SamplesHaveTheAskedLengthAndFrequency)
{
    for (const ToneCase &c : kToneCases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.lengthMs << " ms, " << c.rate << " Hz x"
                                        << c.channels << " format " << c.sampleFormat);
        const QAudioFormat format = audioFormat(c.rate, c.channels, c.sampleFormat);
        ToneGenerator tone(c.frequency, c.lengthMs, format);
        // Frames use truncating integer math: 44100 Hz for 40 ms gives 1764, and 8000 Hz for 250
        // ms gives 2000.
        const qint64 frames = qint64(c.rate) * c.lengthMs / 1000;
        EXPECT_EQ(tone.frameCount(), frames);
        EXPECT_EQ(tone.size(), frames * format.bytesPerFrame());

        const QByteArray pcm = tone.readAll();
        ASSERT_EQ(pcm.size(), tone.size());
        EXPECT_TRUE(tone.atEnd());

        const QList<double> left = channelSamples(pcm, format, 0);
        // A sine of f Hz changes sign twice per period.
        const double expectedChanges = 2.0 * c.frequency * c.lengthMs / 1000.0;
        // For 440 Hz over 250 ms that is 220 changes; the slack of 2 allows for the partial
        // periods at the ends.
        EXPECT_NEAR(signChanges(left), expectedChanges, 2.0);
        double peak = 0;
        for (double s : left)
            peak = qMax(peak, std::abs(s));
        // Above 0.2 rules out a near-silent tone; at most 1.0 keeps every value within full scale.
        EXPECT_GT(peak, 0.2);
        EXPECT_LE(peak, 1.0);
        // Faded in and out: no click at either end.
        EXPECT_NEAR(left.first(), 0.0, 0.01);
        // The last sample is allowed 0.05 against 0.01 for the first.
        EXPECT_NEAR(left.last(), 0.0, 0.05);
        // Every further channel must carry exactly the first channel's samples.
        for (int ch = 1; ch < c.channels; ++ch)
            EXPECT_EQ(channelSamples(pcm, format, ch), left);
    }
}

TEST(ToneGenerator, ReadsInOddPiecesGiveTheSameStream)
{
    const QAudioFormat format = audioFormat(44100, 2, QAudioFormat::Int16);
    ToneGenerator whole(880, 60, format);
    const QByteArray expected = whole.readAll();

    ToneGenerator pieces(880, 60, format);
    QByteArray got;
    char buffer[1001];
    // The guard bounds the loop only in case atEnd is never reached.
    for (int guard = 0; guard < 100000 && !pieces.atEnd(); ++guard) {
        const qint64 n = pieces.read(buffer, 7 + guard % 1000);
        ASSERT_GE(n, 0);
        got.append(buffer, n);
    }
    EXPECT_EQ(got, expected);

    // Seeking back replays the same samples.
    ASSERT_TRUE(pieces.seek(format.bytesPerFrame() * 100));
    EXPECT_EQ(pieces.read(64), expected.mid(format.bytesPerFrame() * 100, 64));
}

TEST(ToneGenerator, EmptyForNoLength)
{
    const QAudioFormat format = audioFormat(48000, 1, QAudioFormat::Int16);
    // Zero and negative lengths both give an empty stream.
    for (int length : {0, -50}) {
        ToneGenerator tone(1000, length, format);
        EXPECT_EQ(tone.size(), 0);
        EXPECT_TRUE(tone.readAll().isEmpty());
    }
}

TEST(Speaker, WhichTonesSound)
{
    struct Case {
        int frequency;
        int lengthMs;
        int rate;
        bool plays;
    } cases[] = {
        {1000, 100, 48000, true},  {37, 100, 48000, true}, // the lowest tone
        {36, 100, 48000, false},                           // too low for the speaker
        {0, 100, 48000, false},    {-1000, 100, 48000, false},
        {23999, 100, 48000, true}, {24000, 100, 48000, false}, // half the sample rate and above cannot be reproduced
        {32767, 100, 96000, true}, {1000, 0, 48000, false},
    };
    // Each edge is bracketed: 37 Hz plays and 36 doesn't; at 48 kHz, 23999 plays and 24000, half
    // the rate, doesn't; zero length never plays.
    for (const Case &c : cases)
        EXPECT_EQ(mdlSpeaker::isTonePlayable(c.frequency, c.lengthMs, c.rate), c.plays)
            << c.frequency << " Hz, " << c.lengthMs << " ms at " << c.rate;
}

TEST(Speaker, LengthRoundsToWholeMilliseconds)
{
    struct Case {
        float length;
        int ms;
    } cases[] = {
        {100.0f, 100}, {99.6f, 100}, {100.4f, 100}, {100.5f, 100},      {101.5f, 102},
        {0.4f, 0},     {0.0f, 0},    {-20.0f, 0},   {std::nanf(""), 0}, {1e30f, 2147483647},
    };
    // Halves round to even, so 100.5 gives 100 and 101.5 gives 102; negatives and NaN give 0, and
    // a huge length stops at the int maximum.
    for (const Case &c : cases)
        EXPECT_EQ(mdlSpeaker::toneLengthMs(c.length), c.ms) << c.length;
}

// A small mono PCM wave file.
QByteArray waveFile()
{
    const int rate = 8000;
    QByteArray pcm;
    for (int i = 0; i < 800; ++i) {
        // 800 samples at 8000 Hz are a tenth of a second of 440 Hz at about a quarter of full
        // scale.
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        pcm.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after it: 36 header bytes plus 1600 data bytes gives 1636.
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    // fmt chunk: 16 bytes long, PCM format 1, one channel, the rate, byte rate 16000, block align
    // 2, 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), pcm.size());
    return wav;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // False if the file won't open or fewer bytes are written than given.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Playback is never waited for: without a sound device it never reports an end.
TEST(Sound, PlayingReturnsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("message.wav")), waveFile()));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("broken.wav")), "not a wave file at all"));

    // The sound module is opened on the first sound that exists, not before.
    SoundModule::setModulePath(QStringLiteral(VARLO_SOUND_MODULE));
    mdlPlaySound::setSoundFolder(dir.path());
    EXPECT_EQ(mdlPlaySound::soundFolder(), dir.path());
    // A missing file does not open the module.
    mdlPlaySound::PlaySoundFile(QStringLiteral("missing.wav"));
    EXPECT_FALSE(SoundModule::isLoaded());
    // A valid wave, a file that isn't one, a missing name and an empty name; events are processed
    // after each so queued work runs.
    for (const char *name : {"message.wav", "broken.wav", "missing.wav", "", "message.wav"}) {
        mdlPlaySound::PlaySoundFile(QString::fromLatin1(name));
        QCoreApplication::processEvents();
    }

    mdlSpeaker::SpeakerBeep(1000, 100.0f);
    mdlSpeaker::SpeakerBeep(1000, 100.0f); // replaces the first
    // 20 Hz is below the 37 Hz floor checked above, and the next call's negative length rounds to
    // 0 ms, so neither is playable.
    mdlSpeaker::SpeakerBeep(20, 100.0f);
    mdlSpeaker::SpeakerBeep(1000, -5.0f);
    mdlSpeaker::PortBeep(1000, 100.0f);
    mdlSpeaker::PortBeep(0, 100.0f);
    QCoreApplication::processEvents();
    // The module must be open by now, after a real wave was played.
    EXPECT_TRUE(SoundModule::isLoaded());
    // The folder is shared state, so it is cleared for later tests.
    mdlPlaySound::setSoundFolder(QString());
}

// A sound that is not in the sound folder gives the desktop's alert in its place; one
// that is there does not (whether or not a sound output exists).
TEST(Sound, MissingSoundGivesTheDefaultAlert)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("online.wav")), waveFile()));
    // A directory named like a wave shows that only files count as sounds.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.wav")));

    int alerts = 0;
    // The callback counts alerts in place of the desktop's own.
    mdlPlaySound::setDefaultAlert([&alerts] { ++alerts; });
    mdlPlaySound::setSoundFolder(dir.path());
    struct Case {
        const char *name;
        int alerts;
    } cases[] = {
        {"online.wav", 0},
        {"offline.wav", 1}, // not in the folder
        {"folder.wav", 1},  // a folder is no sound
        {"", 1},
    };
    for (const Case &c : cases) {
        alerts = 0;
        mdlPlaySound::PlaySoundFile(QString::fromLatin1(c.name));
        EXPECT_EQ(alerts, c.alerts) << c.name;
    }
    mdlPlaySound::setSoundFolder(QString());
    // Folder and alert callback are shared state, so both are cleared before the next test.
    mdlPlaySound::setDefaultAlert({});
    QCoreApplication::processEvents();
}

TEST(WindowFlash, StartAndStopOnAnyWindow)
{
    // A null window and one never shown are passed; the test only requires that these calls
    // return.
    mdlWindowFlash::FlashWindowStart(nullptr, 5);
    mdlWindowFlash::FlashWindowStop(nullptr);

    QWidget neverShown;
    mdlWindowFlash::FlashWindowStart(&neverShown, 5);
    mdlWindowFlash::FlashWindowStop(&neverShown);

    QWidget shown;
    QWidget child(&shown);
    shown.show();
    mdlWindowFlash::FlashWindowStop(&shown);     // not flashing: nothing changes
    mdlWindowFlash::FlashWindowStart(&child, 5); // the child's window is the one asked
    mdlWindowFlash::FlashWindowStart(&shown, 5);
    mdlWindowFlash::FlashWindowStop(&shown);
    mdlWindowFlash::FlashWindowStop(&shown);
    // Flashing and stopping leave the window shown.
    EXPECT_TRUE(shown.isVisible());
}

} // namespace
