#pragma once

#include <QMessageBox>
#include <QString>

// An OK box under the program's title that opens without waiting: the window behind it
// stays responsive and no event loop runs inside the caller. The text is plain text.
// The box deletes itself when closed.
QMessageBox *showNoticeBox(QWidget *owner, const QString &text, QMessageBox::Icon icon);
