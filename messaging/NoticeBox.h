#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// An OK box under the program's title that opens without waiting: the window behind it
// stays responsive and no event loop runs inside the caller. The text is plain text.
// The box deletes itself when closed.
QMessageBox *showNoticeBox(QWidget *owner, const QString &text, QMessageBox::Icon icon);

// The same for a notice of what happened meanwhile rather than of what the user did (a
// peer's flood, a file that cannot be read): it blocks no window and takes no focus, so
// whatever the user is doing goes on while it stands.
QMessageBox *showBackgroundNoticeBox(QWidget *owner, const QString &text, QMessageBox::Icon icon);

// A question with Yes and No, opened the same way, under the title (the program's when
// empty); yes runs only when the user answers Yes.
void askYesNoBox(QWidget *owner, const QString &text, std::function<void()> yes, const QString &title = QString());
