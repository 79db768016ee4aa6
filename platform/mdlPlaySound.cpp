/*
 * Plays a named file from a stored sound folder through the sound module; an empty name or a path
 * that is no regular file gives the alert instead, and the module gets the same alert for files it
 * cannot decode.
 */
#include "mdlPlaySound.h"

#include "SoundModule.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace mdlPlaySound {

namespace {

QString &folder()
{
    static QString path;
    return path;
}

std::function<void()> &alertReplacement()
{
    static std::function<void()> alert;
    return alert;
}

// A plain function, so it can go to the module as a pointer; the replacement is read each time it
// runs, not when the sound starts.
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
    // The sound module is opened here, on the first sound, not with the program.
    SoundModule::playFile(file.absoluteFilePath(), &defaultAlert);
}

} // namespace mdlPlaySound
