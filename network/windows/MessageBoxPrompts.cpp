/*
 * Shows the network layer's prompts as modal QMessageBox dialogs over the owner window, turning
 * Yes/No answers into bools.
 */
#include "MessageBoxPrompts.h"

#include <QMessageBox>

MessageBoxPrompts::MessageBoxPrompts(QWidget *owner)
    : m_owner(owner)
{
}

void MessageBoxPrompts::ShowInformation(const QString &title, const QString &text)
{
    QMessageBox::information(m_owner, title, text);
}

// Yes is the default button; any other answer gives false.
bool MessageBoxPrompts::AskAfterError(const QString &title, const QString &text)
{
    return QMessageBox::critical(m_owner, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

bool MessageBoxPrompts::AskQuestion(const QString &title, const QString &text)
{
    return QMessageBox::question(m_owner, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}
