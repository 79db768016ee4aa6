#include "AnnouncementPrompts.h"

#include "ProgramFolders.h"

#include <QMessageBox>

void MessageBoxAnnouncementPrompts::ShowNotice(QWidget *owner, const QString &text, bool error)
{
    auto *box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Warning, QString(kProductName), text,
                                QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}
