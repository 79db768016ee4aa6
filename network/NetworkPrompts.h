#pragma once

#include <QString>

// The message boxes of the network layer. The texts are built here; the main window
// shows them (MessageBoxPrompts does it with QMessageBox).
class NetworkPrompts
{
public:
    virtual ~NetworkPrompts() = default;

    // An information box with an OK button.
    virtual void ShowInformation(const QString &title, const QString &text) = 0;
    // A critical box with Yes and No; true for Yes.
    virtual bool AskAfterError(const QString &title, const QString &text) = 0;
    // A question box with Yes and No; true for Yes.
    virtual bool AskQuestion(const QString &title, const QString &text) = 0;
};
