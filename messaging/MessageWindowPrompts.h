#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

// The boxes and dialogs of a message window. Each opens without waiting: the answer
// comes through the callback once the user has given it (never for a cancelled
// dialog), so no event loop runs inside the caller. Tests answer in place of the user.
class MessageWindowPrompts
{
public:
    using FileChosen = std::function<void(const QString &path)>;
    using FontChosen = std::function<void(const QString &fontName, qint16 fontSize, qint32 colour)>;

    virtual ~MessageWindowPrompts() = default;

    // An OK box under the program's title, with a stop icon when critical.
    virtual void ShowNotice(QWidget *owner, const QString &text, bool critical) = 0;
    // A file to open; filter is pairs of description and pattern, each ended by a
    // zero character.
    virtual void ChooseFileToOpen(QWidget *owner, const QString &title, const QString &filter, const QString &folder,
                                  FileChosen chosen) = 0;
    // A font, preset with the three values; colours as 0x00BBGGRR numbers.
    virtual void ChooseFont(QWidget *owner, const QString &fontName, qint16 fontSize, qint32 colour,
                            FontChosen chosen) = 0;
    // A yes/no question; yes runs only when the user answers Yes.
    virtual void AskYesNo(QWidget *owner, const QString &text, std::function<void()> yes) = 0;
};

// The dialogs themselves, window-modal over their owner.
class DialogMessageWindowPrompts : public MessageWindowPrompts
{
public:
    void ShowNotice(QWidget *owner, const QString &text, bool critical) override;
    void ChooseFileToOpen(QWidget *owner, const QString &title, const QString &filter, const QString &folder,
                          FileChosen chosen) override;
    void ChooseFont(QWidget *owner, const QString &fontName, qint16 fontSize, qint32 colour,
                    FontChosen chosen) override;
    void AskYesNo(QWidget *owner, const QString &text, std::function<void()> yes) override;
};
