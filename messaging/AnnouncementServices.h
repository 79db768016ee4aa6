#pragma once

#include <QPixmap>
#include <QString>

struct AppSettings;
class MessageDrafts;
class QWidget;

// What the announcement windows need of the program around them: sending at once, the
// own address and status, contact names, the history and the settings. The message
// windows' manager implements it with the network and the history file it holds;
// tests record.
class AnnouncementServices
{
public:
    virtual ~AnnouncementServices() = default;

    // Sends one datagram at once to the peer's datagram port (SendWinsockData); false
    // when the socket refused it.
    virtual bool SendWinsockData(const QString &address, const QString &datagram) = 0;
    // The own address, the first field of every datagram built here.
    virtual QString LocalIP() const = 0;
    // The own status code (1 = Offline).
    virtual qint32 MyStatus() const = 0;
    // The program is ending (the exit flag is set).
    virtual bool IsShuttingDown() const = 0;
    // The contact's display name; "" for an address that is no contact.
    virtual QString GetNameFromIP(const QString &address) const = 0;
    // Logs a sent or received text in the contact's history.
    virtual void AddHistoryEvent(bool incoming, const QString &address, const QString &text) = 0;
    // The user sent an announcement or a question to the contact: it is one of the
    // user's own from now on.
    virtual void actedOn(const QString &address) = 0;
    // The settings BrewMessage, BrewQuestion and MessagesAlwaysOnTop.
    virtual AppSettings &settings() const = 0;
    // The "message" picture of the contact pictures; a null pixmap when there is none.
    virtual QPixmap MessagePicture() const = 0;
    // The contact list's window, which the windows are kept above; null without one.
    virtual QWidget *ContactListWindow() const { return nullptr; }
    // Where a window closed with an unsent text keeps it; null keeps none.
    virtual MessageDrafts *drafts() { return nullptr; }
};
