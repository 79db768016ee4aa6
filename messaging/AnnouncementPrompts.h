#pragma once

#include <QString>

#include <functional>

class QWidget;

// The notices and questions of the announcement window; tests record them and answer in
// place of the user.
class AnnouncementPrompts
{
public:
    virtual ~AnnouncementPrompts() = default;

    // An OK box under the program's title; with error a stop icon, else an exclamation.
    virtual void ShowNotice(QWidget *owner, const QString &text, bool error) = 0;
    // A question with Yes and No; yes runs only when the user answers Yes.
    virtual void AskYesNo(QWidget *owner, const QString &text, std::function<void()> yes) = 0;
};

// Message boxes that open without waiting: the window stays responsive and no event
// loop runs inside the caller.
class MessageBoxAnnouncementPrompts : public AnnouncementPrompts
{
public:
    void ShowNotice(QWidget *owner, const QString &text, bool error) override;
    void AskYesNo(QWidget *owner, const QString &text, std::function<void()> yes) override;
};
