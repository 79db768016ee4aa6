/*
 * The standard Qt dialogs behind HistoryPrompts: a Yes/No question box, a save dialog for the
 * export file and a warning box titled with the application's display name.
 */
#include "HistoryPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

bool DialogHistoryPrompts::askYesNo(QWidget *parent, const QString &title, const QString &prompt)
{
    return QMessageBox::question(parent, title, prompt, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString DialogHistoryPrompts::exportFileName(QWidget *parent, const QString &suggestion)
{
    const QFileInfo suggested(suggestion);
    // The dialog opens in the folder of the suggested path with its file name preselected; a name
    // typed without a suffix gets ".txt", and the dialog itself does not ask before replacing an
    // existing file.
    QFileDialog dialog(parent, QStringLiteral("Export to..."), suggested.absolutePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(suggested.fileName());
    // Cancelling, or accepting with nothing selected, gives an empty string, which callers read as
    // cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst().trimmed();
}

void DialogHistoryPrompts::showError(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), text);
}
