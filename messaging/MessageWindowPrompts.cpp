/*
 * Implements the message window prompts with real dialogs. Each dialog opens window-modal, deletes
 * itself when closed, and reports through the callback only on a real answer.
 */
#include "MessageWindowPrompts.h"

#include "FontDialog.h"
#include "NoticeBox.h"
#include "ProgramFolders.h"
#include "mdlCommonDialog.h"

#include <QFileDialog>
#include <QMessageBox>

void DialogMessageWindowPrompts::ShowNotice(QWidget *owner, const QString &text, bool critical)
{
    showNoticeBox(owner, text, critical ? QMessageBox::Critical : QMessageBox::NoIcon);
}

void DialogMessageWindowPrompts::ChooseFileToOpen(QWidget *owner, const QString &title, const QString &filter,
                                                  const QString &folder, FileChosen chosen)
{
    // Released so that WA_DeleteOnClose owns the dialog from here on.
    QFileDialog *dialog = mdlCommonDialog::createOpenDialog(owner, title, folder, filter).release();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // With the dialog as context, the connection ends with it. An empty path never reaches the
    // callback.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) {
        if (!path.isEmpty())
            chosen(path);
    });
    dialog->open();
}

void DialogMessageWindowPrompts::ChooseFont(QWidget *owner, const QString &fontName, qint16 fontSize, qint32 colour,
                                            FontChosen chosen)
{
    auto *dialog = new FontDialog(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFontName(fontName);
    dialog->setPointSize(fontSize);
    dialog->setColour(mdlCommonDialog::colourFromLong(colour));
    // Runs only on accept, reading the values before the dialog is deleted; the point size is
    // narrowed to qint16.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] {
        chosen(dialog->fontName(), qint16(dialog->pointSize()), mdlCommonDialog::longFromColour(dialog->colour()));
    });
    dialog->open();
}

void DialogMessageWindowPrompts::AskYesNo(QWidget *owner, const QString &text, std::function<void()> yes)
{
    askYesNoBox(owner, text, std::move(yes));
}
