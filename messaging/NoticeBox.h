#pragma once

#include <QMessageBox>
#include <QString>

// An OK box under the program's title that opens without waiting: the window behind it
// stays responsive and no event loop runs inside the caller. The text is plain text.
void showNoticeBox(QWidget *owner, const QString &text, QMessageBox::Icon icon);
