#include "HistoryPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>

bool DialogHistoryPrompts::askYesNo(QWidget *parent, const QString &title, const QString &prompt)
{
    return QMessageBox::question(parent, title, prompt, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString DialogHistoryPrompts::exportFileName(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Export to..."),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst().trimmed();
}

void DialogHistoryPrompts::showError(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), text);
}
