#pragma once

#include "ContactListPrompts.h"

class QWidget;

// The contact list's questions and notices as dialogs, modal over an owner window.
class ContactListDialogs : public ContactListPrompts
{
public:
    explicit ContactListDialogs(QWidget *owner);

    QString InputBox(const QString &prompt, const QString &title) override;
    void ShowMessage(const QString &text, const QString &title, Icon icon) override;
    QString ChooseFileToOpen(const QString &title, const QString &filter, const QString &folder) override;

private:
    QWidget *m_owner;
};
