#pragma once

#include <QAudioFormat>
#include <QIODevice>

// A sine tone of one frequency and length as PCM in a given audio format, computed
// as it is read so that a long tone needs no large buffer. Every channel carries the
// same signal; a few milliseconds of fade at both ends keep the speaker from clicking.
class ToneGenerator : public QIODevice
{
    Q_OBJECT
public:
    ToneGenerator(int frequencyHz, int lengthMs, const QAudioFormat &format, QObject *parent = nullptr);

    qint64 frameCount() const { return m_frames; }

    bool isSequential() const override { return false; }
    qint64 size() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    // The signal at one frame, between -1 and 1.
    double sampleAt(qint64 frame) const;

    int m_frequency;
    QAudioFormat m_format;
    qint64 m_frames;
    qint64 m_fadeFrames;
};
