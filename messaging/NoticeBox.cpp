#include "NoticeBox.h"

#include "ProgramFolders.h"

QMessageBox *showNoticeBox(QWidget *owner, const QString &text, QMessageBox::Icon icon)
{
    auto *box = new QMessageBox(icon, QString(kProductName), text, QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
    return box;
}
