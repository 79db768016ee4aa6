/*
 * Shows the contact list's prompts as Qt dialogs, modal over the owner window. Text input goes
 * through QInputDialog, notices through QMessageBox, and the file chooser through mdlCommonDialog.
 */
#include "ContactListDialogs.h"

#include "mdlCommonDialog.h"

#include <QInputDialog>
#include <QMessageBox>

ContactListDialogs::ContactListDialogs(QWidget *owner)
    : m_owner(owner)
{
}

QString ContactListDialogs::InputBox(const QString &prompt, const QString &title)
{
    bool ok = false;
    // The initial text is empty, and ok tells a confirmed answer from a cancelled one.
    const QString answer = QInputDialog::getText(m_owner, title, prompt, QLineEdit::Normal, QString(), &ok);
    // On cancel this returns a null QString, whatever was typed.
    return ok ? answer : QString();
}

void ContactListDialogs::ShowMessage(const QString &text, const QString &title, Icon icon)
{
    // Only Exclamation gets the warning icon; Information shows the information icon.
    QMessageBox box(icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::Information, title, text,
                    QMessageBox::Ok, m_owner);
    // Plain text keeps markup-like characters in names or paths from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString ContactListDialogs::ChooseFileToOpen(const QString &title, const QString &filter, const QString &folder)
{
    return mdlCommonDialog::ShowOpenDialog(m_owner, title, folder, filter);
}
