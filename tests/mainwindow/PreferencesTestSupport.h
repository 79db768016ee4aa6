#pragma once

#include "AppSettings.h"
#include "PreferencesHost.h"
#include "PreferencesPrompts.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>

namespace prefstest {

// Records what the preferences window asks of the main window; SaveMySettings runs
// the given function. The settings are the host's own values.
class FakePreferencesHost : public PreferencesHost
{
public:
    AppSettings values;
    QStringList calls;
    std::function<bool()> save = [] { return true; };

    const AppSettings &settings() const override { return values; }
    void setSettings(const AppSettings &settings) override { values = settings; }

    void applyIdleTimeout() override { calls << QStringLiteral("idle"); }
    void EnableStartupCompleteTimer() override { calls << QStringLiteral("startupTimer"); }
    void RefreshServers() override { calls << QStringLiteral("refreshServers"); }
    void refreshContactList() override { calls << QStringLiteral("contactList"); }
    bool SaveMySettings() override
    {
        calls << QStringLiteral("save");
        return save();
    }
    void RefreshMenuLook() override { calls << QStringLiteral("menus"); }
    void UpdateMessageFontDataOfOpenWindows() override { calls << QStringLiteral("fonts"); }
    void applyContactListOnTop() override { calls << QStringLiteral("onTop"); }
    QIcon mainWindowIcon() const override { return QIcon(); }
};

// Answers in place of the user: Yes or No to questions, a given font to the font
// dialog; every question and notice is kept.
class FakePreferencesPrompts : public PreferencesPrompts
{
public:
    bool answerYes = true;
    QString fontName = QStringLiteral("Serif");
    qint16 fontSize = 14;
    qint32 fontColour = 0x0000FF;
    QStringList questions;
    QStringList notices;
    QStringList openedFolders;

    void AskYesNo(QWidget *, const QString &text, const QString &title, std::function<void()> yes) override
    {
        questions << title + QStringLiteral(": ") + text;
        if (answerYes)
            yes();
    }
    void ShowNotice(QWidget *, const QString &text) override { notices << text; }
    void ChooseFont(QWidget *, const QString &, qint16, qint32, FontChosen chosen) override
    {
        chosen(fontName, fontSize, fontColour);
    }
    void OpenFolder(const QString &path) override { openedFolders << path; }
};

// Makes a file impossible to delete, even for root, for the life of the object.
class UndeletableFile
{
public:
    explicit UndeletableFile(const QString &path)
        : m_path(path)
    {
        m_ok = setImmutable(true);
    }
    ~UndeletableFile()
    {
        if (m_ok)
            setImmutable(false);
    }
    bool ok() const { return m_ok; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    bool m_ok = false;
};

} // namespace prefstest
