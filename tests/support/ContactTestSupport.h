#pragma once

#include "AppSettings.h"
#include "ContactCommands.h"
#include "ContactList.h"
#include "ContactListNetwork.h"
#include "ContactListPrompts.h"
#include "ContactListWindows.h"
#include "ContactPictures.h"
#include "ScopedXdgHome.h"
#include "colGroups.h"
#include "colUsers.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace contacttest {

// A datagram handed to one of the queues or sent at once.
struct SentDatagram {
    QString queue; // "fetch", "image", "alive", "dying"
    QString address;
    QString text;
    bool operator==(const SentDatagram &) const = default;
};

class FakeNetwork : public ContactListNetwork
{
public:
    QString localIp = QStringLiteral("127.0.0.2");
    bool startupPending = false;
    QList<SentDatagram> sent;
    QList<qint32> statusChanges;
    QList<qint32> chosenStatuses; // by the status menu
    int onlineSounds = 0;
    QStringList onlineNotices; // addresses told "back online"
    int onlineCountUpdates = 0;

    QString LocalIP() const override { return localIp; }
    void AddDelayedFetchRequest(const QString &a, const QString &d) override
    {
        sent.append({QStringLiteral("fetch"), a, d});
    }
    void AddDelayedImageRequest(const QString &a, const QString &d) override
    {
        sent.append({QStringLiteral("image"), a, d});
    }
    void ProtocolSendRequestAlive(const QString &a) override { sent.append({QStringLiteral("alive"), a, {}}); }
    void SendDyingNotice(const QString &a) override { sent.append({QStringLiteral("dying"), a, {}}); }
    void SetMyStatus(qint32 status, bool messageWaiting) override
    {
        if (!messageWaiting)
            statusChanges.append(status);
    }
    void ChooseMyStatus(qint32 status) override { chosenStatuses.append(status); }
    bool StartupCompletePending() const override { return startupPending; }
    void PlayOnlineSound() override { ++onlineSounds; }
    void ShowUserOnlineChange(bool online, const QString &a) override
    {
        if (online)
            onlineNotices.append(a);
    }
    void UpdateOnlineCount() override { ++onlineCountUpdates; }
};

// Records every window the commands open, as one line each.
class FakeWindows : public ContactListWindows
{
public:
    // The settings tell the page the preferences open on.
    explicit FakeWindows(const AppSettings &settings)
        : m_settings(settings)
    {
    }

    bool mustQuit = false;
    bool messageWaiting = false;
    QStringList calls;

    bool MustQuit() const override { return mustQuit; }
    bool AnyMessageWaiting() const override { return messageWaiting; }
    void ShowNextMessage(const QString &a, bool) override { calls.append(QStringLiteral("next:") + a); }
    void SendMessageToUser(const QString &r, bool conversation, const QString &session) override
    {
        calls.append((conversation ? QStringLiteral("conversation:") : QStringLiteral("message:")) + r + u'|'
                     + session);
    }
    void SendAnnouncementToUser(const QString &r) override { calls.append(QStringLiteral("announce:") + r); }
    void OfferFile(const QString &r, const QString &path) override
    {
        calls.append(QStringLiteral("file:") + r + u'|' + path);
    }
    QString GetUserNamesFromIpList(const QString &r) override { return QStringLiteral("names of ") + r; }
    void ShowHistory(const QStringList &a) override { calls.append(QStringLiteral("history:") + a.join(u',')); }
    void ShowMoveToGroupPicker() override { calls.append(QStringLiteral("movetogroup")); }
    void ShowGroupEditor(const colGroups::Pointer &g) override
    {
        calls.append(QStringLiteral("groupeditor:") + g->GroupName);
    }
    void ShowPreferences(bool selectLastTab) override
    {
        calls.append(QStringLiteral("preferences:")
                     + (selectLastTab ? QString::number(m_settings.MyLastTab) : QString()));
    }
    void ShowConnectionsEditor() override { calls.append(QStringLiteral("connections")); }
    void ShowQuickSendPicker() override { calls.append(QStringLiteral("quicksend")); }
    void ShowUpdateNews() override { calls.append(QStringLiteral("news")); }
    void ShowHelp() override { calls.append(QStringLiteral("help")); }
    void RefreshMenuLook() override { calls.append(QStringLiteral("menulook")); }
    void actedOn(const QString &a) override { calls.append(QStringLiteral("actedon:") + a); }

private:
    const AppSettings &m_settings;
};

// Answers questions from a script and records the notices.
class FakePrompts : public ContactListPrompts
{
public:
    struct Notice {
        QString text;
        QString title;
        Icon icon;
    };
    std::deque<QString> answers; // InputBox answers in turn ("" = cancel)
    QString fileToOpen;
    QStringList questions;
    QList<Notice> notices;
    QString fileDialogTitle;
    QString fileDialogFolder;
    // Runs while a notice is open, as the events a modal box lets through would.
    std::function<void()> whileNoticeOpen;

    QString InputBox(const QString &prompt, const QString &title) override
    {
        questions.append(prompt + u'|' + title);
        if (answers.empty())
            return {};
        const QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowMessage(const QString &text, const QString &title, Icon icon) override
    {
        notices.append({text, title, icon});
        if (whileNoticeOpen)
            whileNoticeOpen();
    }
    QString ChooseFileToOpen(const QString &title, const QString &, const QString &folder) override
    {
        fileDialogTitle = title;
        fileDialogFolder = folder;
        return fileToOpen;
    }
};

// Writes the settings file the start-up loads.
void writeSettingsFile(const QString &text);

// Writes a picture file into the data folder's "Images" folder, filled with one colour.
// The format follows the content, not the name, so any name reads back.
void writePicture(const QString &fileName, const QColor &colour, int size = 32, const char *format = "PNG");

// A contact record as a presence message leaves it.
colUsers::Pointer makeContact(const QString &address, const QString &name, qint32 status,
                              const QString &icon = QStringLiteral("people.gif"));

// The whole contact list with fakes around it, in a private data folder, with the
// default pictures loaded as the start-up loads them.
class ContactListHarness
{
public:
    ContactListHarness();

    testsupport::ScopedXdgHome home;
    AppSettings settings; // the main window's, which the list and the commands share
    colUsers users;
    colGroups groups;
    ContactPictures pictures;
    FakeNetwork network;
    FakeWindows windows{settings};
    FakePrompts prompts;
    ContactList list{users, groups, pictures, network, windows, settings};
    ContactCommands commands{list, network, windows, prompts, settings};

    // Enters a contact as a presence message does and refreshes the list.
    colUsers::Pointer addContact(const QString &address, const QString &name, qint32 status,
                                 const QString &icon = QStringLiteral("people.gif"));
    // The rows' texts from the top.
    QStringList rowTexts() const;
    // The index of the first row with that text, 0 when none.
    int indexOfText(const QString &text) const;
    // Selects exactly the rows with these texts.
    void selectOnly(const QStringList &texts);
};

// The harness as a test fixture, with short names for what most tests use.
class ContactListFixture : public ::testing::Test
{
protected:
    ContactListHarness h;
    ContactList &list = h.list;
    ContactCommands &commands = h.commands;
    AppSettings &settings = h.settings;
};

} // namespace contacttest
