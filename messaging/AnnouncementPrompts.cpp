/*
 * Forwards the announcement window's prompts to the shared message-box helpers.
 */
#include "AnnouncementPrompts.h"

#include "NoticeBox.h"

void MessageBoxAnnouncementPrompts::ShowNotice(QWidget *owner, const QString &text, bool error)
{
    showNoticeBox(owner, text, error ? QMessageBox::Critical : QMessageBox::Warning);
}

void MessageBoxAnnouncementPrompts::AskYesNo(QWidget *owner, const QString &text, std::function<void()> yes)
{
    // The callback is moved on to the helper.
    askYesNoBox(owner, text, std::move(yes));
}
