#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

// The questions and dialogs of the preferences window. Each opens without waiting:
// the answer comes through the callback once the user has given it, so no event loop
// runs inside the window's handlers. Tests answer in place of the user.
class PreferencesPrompts
{
public:
    using FontChosen = std::function<void(const QString &fontName, qint16 fontSize, qint32 colour)>;

    virtual ~PreferencesPrompts() = default;

    // A question with Yes and No; yes runs only when the user answers Yes.
    virtual void AskYesNo(QWidget *owner, const QString &text, const QString &title, std::function<void()> yes) = 0;
    // A notice with an OK button, under the program's title.
    virtual void ShowNotice(QWidget *owner, const QString &text) = 0;
    // A font, preset with the three values; colours as 0x00BBGGRR numbers.
    virtual void ChooseFont(QWidget *owner, const QString &fontName, qint16 fontSize, qint32 colour,
                            FontChosen chosen) = 0;
    // Opens a folder in the desktop's file manager.
    virtual void OpenFolder(const QString &path) = 0;
};

// The real dialogs, window-modal over their owner.
class DialogPreferencesPrompts : public PreferencesPrompts
{
public:
    void AskYesNo(QWidget *owner, const QString &text, const QString &title, std::function<void()> yes) override;
    void ShowNotice(QWidget *owner, const QString &text) override;
    void ChooseFont(QWidget *owner, const QString &fontName, qint16 fontSize, qint32 colour,
                    FontChosen chosen) override;
    void OpenFolder(const QString &path) override;
};
