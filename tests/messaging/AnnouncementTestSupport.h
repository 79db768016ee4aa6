/*
 * Test doubles for the announcement windows. RecordingAnnouncementServices stands in for the main
 * window: it keeps every outgoing datagram and history entry in public lists and answers the
 * address, status, shutdown and name queries from public fields that a test sets beforehand.
 * RecordingAnnouncementPrompts records notices and yes/no questions and runs the yes action only
 * when answerYes is set.
 */
#pragma once

#include "AnnouncementPrompts.h"
#include "AnnouncementServices.h"
#include "AppSettings.h"
#include "MessageDrafts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

// The main window as the announcement windows see it: every datagram and history
// entry is recorded; sending to an address listed in refused fails.
struct RecordingAnnouncementServices : AnnouncementServices {
    // One successful send; failed sends are not stored here.
    struct Sent {
        QString address;
        QString datagram;
    };
    struct History {
        bool incoming;
        QString address;
        QString text;
    };

    // Kept in call order, so tests can index a recipient's datagram and history entry by position.
    QList<Sent> sent;
    QList<History> history;
    QSet<QString> refused;
    // The sender address that the asker and the reply put in each datagram's first field.
    QString localIP = QStringLiteral("127.0.0.2");
    // Returned by MyStatus; the reply tests vary it to decide whether an answer goes out.
    qint32 status = 0;
    bool shuttingDown = false;
    // Only these two addresses have names; QHash::value gives an empty name for any other.
    QHash<QString, QString> names{{QStringLiteral("127.0.0.3"), QStringLiteral("Alice")},
                                  {QStringLiteral("127.0.0.4"), QStringLiteral("Bob")}};
    // Mutable because settings() is const yet hands out a modifiable reference.
    mutable AppSettings appSettings; // the settings store, which sending changes

    bool SendWinsockData(const QString &address, const QString &datagram) override
    {
        // The check comes before recording, so a refused address never appears in sent.
        if (refused.contains(address))
            return false;
        sent.append({address, datagram});
        return true;
    }
    QString LocalIP() const override { return localIP; }
    qint32 MyStatus() const override { return status; }
    bool IsShuttingDown() const override { return shuttingDown; }
    QString GetNameFromIP(const QString &address) const override { return names.value(address); }
    void AddHistoryEvent(bool incoming, const QString &address, const QString &text) override
    {
        history.append({incoming, address, text});
    }
    QStringList actedOnAddresses; // the user's own from now on, in order
    void actedOn(const QString &address) override { actedOnAddresses.append(address); }
    AppSettings &settings() const override { return appSettings; }
    QPixmap MessagePicture() const override { return {}; }
    MessageDrafts *draftStore = nullptr; // none unless a test gives one
    MessageDrafts *drafts() override { return draftStore; }
};

struct RecordingAnnouncementPrompts : AnnouncementPrompts {
    struct Notice {
        QString text;
        bool error;
    };
    QList<Notice> notices;
    QStringList questions;
    bool answerYes = false;
    void ShowNotice(QWidget *, const QString &text, bool error) override { notices.append({text, error}); }
    // The question is recorded in every case; yes runs at once, and only when answerYes is set.
    void AskYesNo(QWidget *, const QString &text, std::function<void()> yes) override
    {
        questions << text;
        if (answerYes)
            yes();
    }
};
