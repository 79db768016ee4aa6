/*
 * Builds message boxes that delete themselves on close and are shown without exec(), so the caller
 * returns at once; plain text format shows any markup in the text literally.
 */
#include "NoticeBox.h"

#include "ProgramFolders.h"

namespace {

QMessageBox *showBox(QWidget *owner, const QString &text, QMessageBox::Icon icon, bool background)
{
    auto *box = new QMessageBox(icon, QString(kProductName), text, QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A background box blocks no window and does not take focus; a foreground box blocks only its
    // owner's window.
    box->setWindowModality(background ? Qt::NonModal : Qt::WindowModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating, background);
    box->show();
    return box;
}

} // namespace

QMessageBox *showNoticeBox(QWidget *owner, const QString &text, QMessageBox::Icon icon)
{
    return showBox(owner, text, icon, false);
}

QMessageBox *showBackgroundNoticeBox(QWidget *owner, const QString &text, QMessageBox::Icon icon)
{
    return showBox(owner, text, icon, true);
}

void askYesNoBox(QWidget *owner, const QString &text, std::function<void()> yes, const QString &title)
{
    auto *box = new QMessageBox(QMessageBox::Question, title.isEmpty() ? QString(kProductName) : title, text,
                                QMessageBox::Yes | QMessageBox::No, owner);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // finished fires on every close, including Escape or the close button; only a click on Yes
    // runs the callback.
    QObject::connect(box, &QMessageBox::finished, box, [box, yes](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            yes();
    });
    box->open();
}
