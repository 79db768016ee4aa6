#pragma once

#include <QString>

// The questions and notices of the contact list commands. ContactListDialogs shows them
// as dialogs over the main window; tests answer them.
class ContactListPrompts
{
public:
    enum class Icon { Information, Exclamation };

    virtual ~ContactListPrompts() = default;

    // A line of text from the user; "" when the user cancels.
    virtual QString InputBox(const QString &prompt, const QString &title) = 0;

    // A notice with an OK button. The text is shown as plain text.
    virtual void ShowMessage(const QString &text, const QString &title, Icon icon) = 0;

    // A file to open; filter is pairs of description and pattern, each ended by a zero
    // character. "" when the user cancels.
    virtual QString ChooseFileToOpen(const QString &title, const QString &filter, const QString &folder) = 0;
};
