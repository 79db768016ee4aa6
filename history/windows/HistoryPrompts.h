#pragma once

#include <QString>

class QWidget;

// The questions and notices of the history window; tests answer them in place of
// the user.
class HistoryPrompts
{
public:
    virtual ~HistoryPrompts() = default;

    // A Yes/No question; true only for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &title, const QString &prompt) = 0;
    // The file to export to, offering the suggested path; "" when cancelled.
    virtual QString exportFileName(QWidget *parent, const QString &suggestion) = 0;
    // A notice with an exclamation icon under the program's title.
    virtual void showError(QWidget *parent, const QString &text) = 0;
};

// The standard dialogs.
class DialogHistoryPrompts : public HistoryPrompts
{
public:
    bool askYesNo(QWidget *parent, const QString &title, const QString &prompt) override;
    QString exportFileName(QWidget *parent, const QString &suggestion) override;
    void showError(QWidget *parent, const QString &text) override;
};
