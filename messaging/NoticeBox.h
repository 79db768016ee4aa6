#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// An OK box under the program's title that opens without waiting: the window behind it
// stays responsive and no event loop runs inside the caller. The text is plain text.
// The box deletes itself when closed.
QMessageBox *showNoticeBox(QWidget *owner, const QString &text, QMessageBox::Icon icon);

// A question with Yes and No, opened the same way, under the title (the program's when
// empty); yes runs only when the user answers Yes.
void askYesNoBox(QWidget *owner, const QString &text, std::function<void()> yes, const QString &title = QString());
