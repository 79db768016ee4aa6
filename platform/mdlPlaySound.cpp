#include "mdlPlaySound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace mdlPlaySound {

namespace {

QString &folder()
{
    static QString path;
    return path;
}

QPointer<QSoundEffect> &playingSound()
{
    static QPointer<QSoundEffect> effect;
    return effect;
}

std::function<void()> &alertReplacement()
{
    static std::function<void()> alert;
    return alert;
}

void defaultAlert()
{
    if (alertReplacement())
        alertReplacement()();
    else
        QApplication::beep();
}

} // namespace

void setDefaultAlert(std::function<void()> alert)
{
    alertReplacement() = std::move(alert);
}

void setSoundFolder(const QString &path)
{
    folder() = path;
}

QString soundFolder()
{
    return folder();
}

void PlaySoundFile(const QString &fileName)
{
    const QFileInfo file(QDir(folder()).filePath(fileName));
    if (fileName.isEmpty() || !file.isFile()) {
        defaultAlert();
        return;
    }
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
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error) {
            defaultAlert();
            effect->deleteLater();
        }
    });
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying() && effect->status() == QSoundEffect::Ready)
            effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    effect->play();
}

} // namespace mdlPlaySound
