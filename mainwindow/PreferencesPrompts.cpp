/*
 * Passes each preferences prompt on to the shared dialog helpers, so the preferences window and
 * the message windows show the same boxes.
 */
#include "PreferencesPrompts.h"

#include "MessageWindowPrompts.h"
#include "NoticeBox.h"
#include "ProgramFolders.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

void DialogPreferencesPrompts::AskYesNo(QWidget *owner, const QString &text, const QString &title,
                                        std::function<void()> yes)
{
    askYesNoBox(owner, text, std::move(yes), title);
}

void DialogPreferencesPrompts::ShowNotice(QWidget *owner, const QString &text)
{
    // Every notice here shows with the warning icon.
    showNoticeBox(owner, text, QMessageBox::Warning);
}

void DialogPreferencesPrompts::ChooseFont(QWidget *owner, const QString &fontName, qint16 fontSize, qint32 colour,
                                          FontChosen chosen)
{
    // The message windows' font dialog, the same in both places.
    DialogMessageWindowPrompts().ChooseFont(owner, fontName, fontSize, colour, std::move(chosen));
}

void DialogPreferencesPrompts::OpenFolder(const QString &path)
{
    // The local path becomes a file URL, which Qt opens with the desktop's default handler.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
