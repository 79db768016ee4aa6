#pragma once

#include "AppSettings.h"
#include "ConversationHost.h"
#include "ProgramFolders.h"
#include "ScopedXdgHome.h"
#include "mdlVarloPackedFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

// A conversation host that writes down every call as one line and answers from
// fields the test sets.
class RecordingConversationHost : public ConversationHost
{
public:
    RecordingConversationHost();

    const AppSettings &Settings() const override { return settings; }
    QString LocalIP() const override { return localIp; }
    QString RecipientList() const override { return recipients; }
    QString ContactIconName(const QString &address) const override { return contactIcons.value(address); }
    QString OwnIconName() const override { return ownIcon; }
    QString CurrentTimeText() const override { return timeText; }
    QString CurrentDateText() const override { return dateText; }

    void ShowLastMessageCaption(const QString &caption) override { calls << QStringLiteral("caption ") + caption; }
    // A line takes one line of the box, and one more for each line break it holds.
    int AppendPlainHistoryLine(const QString &line) override
    {
        calls << QStringLiteral("plain ") + line;
        return int(line.count(QLatin1String("\r\n"))) + 1;
    }
    void RemovePlainHistoryLines(int lineCount) override { calls << QStringLiteral("trim %1").arg(lineCount); }
    void BeginSendMessage(const QString &theMessage, const QString &theName, const QString &theTime,
                          const QString &theDate, bool removeHTMLcode, bool sendLocal, bool dontCloseOrHide,
                          bool isASystemMsg) override;
    void SendWinsockMessageToMultiple(const QString &addressList, const QString &head, const QString &payload,
                                      int versionFilter) override;
    void FetchEmotePicture(const QString &name) override { calls << QStringLiteral("fetch ") + name; }
    void ContactPictureShown(const QString &fileName) override { shownPictures << fileName; }
    void EmoticonShown(const QString &fileName) override { shownEmoticons << fileName; }
    void InsertEmoteCode(const QString &code) override { calls << QStringLiteral("emote ") + code; }
    void RegisterFileOffer(const QString &fileName) override { calls << QStringLiteral("offer ") + fileName; }
    void WithdrawFileOffer(const QString &fileName) override { calls << QStringLiteral("withdraw ") + fileName; }
    void FileOfferAccepted(const QString &peer, const QString &fileName) override
    {
        calls << QStringLiteral("accepted ") + peer + u' ' + fileName;
    }
    void OpenLink(const QUrl &url) override;
    void ConfirmOpenFileLink(const QUrl &url) override;

    // The calls whose line starts with prefix.
    QStringList callsOf(const QString &prefix) const;

    AppSettings settings;
    QString localIp = QStringLiteral("127.0.0.1");
    QString recipients = QStringLiteral("127.0.0.2");
    QHash<QString, QString> contactIcons{{QStringLiteral("127.0.0.2"), QStringLiteral("bear")}};
    QString ownIcon = QStringLiteral("people");
    QString timeText = QStringLiteral("10:15:00 AM");
    QString dateText = QStringLiteral("1/2/2026");
    QStringList calls;
    // The files of "Images" and "Emotes" drawn, one entry a drawing.
    QStringList shownPictures;
    QStringList shownEmoticons;
};

// A plain picture of that size as PNG bytes; the program and the browser take it for a
// picture whatever its file is named.
QByteArray pictureBytes(int width, int height);

// A private data folder holding the program's own packed content, unpacked as the
// program does at its first start: designs, emoticons and contact pictures.
class UnpackedDataFolder
{
public:
    UnpackedDataFolder();

    // A path below the data folder.
    QString path(const QString &relative) const { return PersonalPath() + relative; }

    void write(const QString &relative, const QByteArray &bytes) const;
    void remove(const QString &relative) const;
    QByteArray read(const QString &relative) const;

private:
    struct AlwaysContinue : UnpackErrorQuestion {
        bool askToContinue(int, const QString &) override { return true; }
    };

    void unpack(const QString &resource, const QString &folder);

    ScopedXdgHome m_home;
};

} // namespace testsupport
