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

void askYesNoBox(QWidget *owner, const QString &text, std::function<void()> yes, const QString &title)
{
    auto *box = new QMessageBox(QMessageBox::Question, title.isEmpty() ? QString(kProductName) : title, text,
                                QMessageBox::Yes | QMessageBox::No, owner);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, yes](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            yes();
    });
    box->open();
}
