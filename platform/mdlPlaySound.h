#pragma once

#include <QString>

#include <functional>

// The program's wave sounds ("online.wav", "offline.wav", "message.wav"), played from
// the data folder's sound folder in the background.
namespace mdlPlaySound {

// The folder the sounds are played from; the main window sets it at start-up.
void setSoundFolder(const QString &folder);
QString soundFolder();

// Starts the sound folder's file of that name on the default sound output and returns
// at once; a new sound replaces one still playing. A file that is missing or cannot be
// decoded gives the desktop's default alert instead. Without a sound output an
// existing file plays nothing.
void PlaySoundFile(const QString &fileName);

// The desktop's default alert that stands in for a sound that cannot be played
// (QApplication::beep). Tests put a recorder here; an empty function brings the
// desktop's alert back.
void setDefaultAlert(std::function<void()> alert);

} // namespace mdlPlaySound
