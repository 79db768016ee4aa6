#pragma once

#include <QIcon>
#include <QString>

class QWidget;
class frmMessage;

// What the message windows need of the main window beyond the network: its pictures,
// the history and contact picker windows, and the folder the send-file dialog starts
// in. The main window implements it; tests record the calls.
class MessagingMainWindow
{
public:
    virtual ~MessagingMainWindow() = default;

    // The exit flag: the program is ending.
    virtual bool MustQuit() const = 0;

    // The picture of the main window's picture list under key ("message"), or the
    // picture of a contact's picture name; a null icon when there is none.
    virtual QIcon PictureIcon(const QString &key) const = 0;
    // A new history window showing the history of one contact.
    virtual void ShowHistory(const QString &address) = 0;
    // The contact picker of a message window, which invites the chosen contacts.
    virtual void ShowContactPicker(frmMessage &window) = 0;
    // The user wrote to the contact: typed a message and sent it to it. The contact is
    // one of the user's own from now on (see KnownSenders).
    virtual void actedOn(const QString &address) = 0;
    // The folder the send-file dialogs start in, shared by every window.
    virtual QString LastImageSendDir() const = 0;
    virtual void setLastImageSendDir(const QString &folder) = 0;
    // The contact list's window: the message windows open beside it and are kept above
    // it while it is kept on top. Null without one.
    virtual QWidget *ContactListWindow() const { return nullptr; }
};
