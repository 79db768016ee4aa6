#pragma once

#include "AppSettings.h"
#include "MainWindowServices.h"
#include "MessageStoreServices.h"
#include "MessageWindowFakes.h"
#include "NetworkPrompts.h"
#include "PeerNetwork.h"
#include "PeerTransport.h"
#include "SettingsStore.h"
#include "Windows1252.h"
#include "colUsers.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace networktest {

// A datagram the fake transport was asked to send, its bytes read back as text.
struct SentDatagram {
    QString host;
    QString text;
    bool operator==(const SentDatagram &) const = default;
};

// The socket layer as a recording: opens succeed unless told otherwise, sends are
// recorded, arriving datagrams are pushed by the test.
class RecordingTransport : public PeerTransport
{
public:
    QString address = QStringLiteral("10.0.0.1"); // what localAddress reports
    QString hostName = QStringLiteral("testhost");
    // Errors the next opens give, by step, for a given bind address ("" = any).
    std::function<SocketOpenError(const QString &bindAddress)> datagramOpenError = [](const QString &) {
        return SocketOpenError{};
    };
    std::function<SocketOpenError(const QString &bindAddress)> listenerOpenError = [](const QString &) {
        return SocketOpenError{};
    };
    QSet<QString> refusedHosts; // sends to these fail

    QStringList opens; // "udp <bind>" / "tcp <bind>" / "close", in order
    QList<SentDatagram> sent;
    QList<QByteArray> sentBytes;
    QList<ReceivedDatagram> pending;
    bool udpOpen = false;

    SocketOpenError openDatagramSocket(const QString &bindAddress) override
    {
        opens << QStringLiteral("udp ") + bindAddress;
        const SocketOpenError error = datagramOpenError(bindAddress);
        udpOpen = !error.failed();
        if (udpOpen && !bindAddress.isEmpty())
            address = bindAddress;
        return error;
    }
    SocketOpenError openUpdateListener(const QString &bindAddress) override
    {
        opens << QStringLiteral("tcp ") + bindAddress;
        return listenerOpenError(bindAddress);
    }
    void close() override
    {
        opens << QStringLiteral("close");
        udpOpen = false;
    }
    bool isDatagramSocketOpen() const override { return udpOpen; }
    QString localAddress() const override { return address; }
    QString localHostName() const override { return hostName; }
    bool sendDatagram(const QString &host, const QByteArray &data) override
    {
        if (!udpOpen || refusedHosts.contains(host))
            return false;
        sent.append({host, Windows1252::toUnicode(data)});
        sentBytes.append(data);
        return true;
    }
    bool hasPendingDatagrams() const override { return !pending.isEmpty(); }
    std::optional<ReceivedDatagram> receiveDatagram() override
    {
        if (pending.isEmpty())
            return std::nullopt;
        return pending.takeFirst();
    }

    // Queues a datagram as if it had arrived from sender at the own address and
    // signals it, as the socket does.
    void arrive(const QString &sender, const QString &text)
    {
        pending.append({Windows1252::fromUnicode(text), sender, address});
        emit datagramsPending();
    }

    // The texts sent to one host, in order.
    QStringList sentTo(const QString &host) const
    {
        QStringList texts;
        for (const SentDatagram &d : sent) {
            if (d.host == host)
                texts << d.text;
        }
        return texts;
    }

    QStringList sentTexts() const
    {
        QStringList texts;
        for (const SentDatagram &d : sent)
            texts << d.text;
        return texts;
    }
};

// The main window as a recording. AddUserToList keeps the collection as the real one
// does (add, or the stored record takes the fields over).
class RecordingMainWindow : public MainWindowServices
{
public:
    colUsers *users = nullptr; // the collection AddUserToList keeps
    std::function<void(const std::shared_ptr<clsUser> &)> onComesOnline;

    QStringList calls;
    QStringList statusBarTexts;
    QStringList ownNames;
    QStringList trayPictures;
    QStringList trayTips;
    QStringList statusPictures;
    QStringList sounds;
    bool quitWithoutSaving = false;
    int endWithoutSavingCalls = 0;

    void AddUserToList(const std::shared_ptr<clsUser> &user, bool refreshList, bool requestPicture) override
    {
        calls << QStringLiteral("AddUserToList ") + user->ipAddress;
        if (!users)
            return;
        std::shared_ptr<clsUser> stored = users->Item(user->ipAddress);
        if (!stored) {
            stored = users->AddExisting(user);
        } else if (stored != user) {
            stored->Username = user->Username;
            stored->IconName = user->IconName;
            stored->ClientVersion = user->ClientVersion;
            stored->LastActiveMode = user->LastActiveMode;
            stored->ActiveMode = user->ActiveMode;
        }
        const auto hidden = [](qint32 mode) { return mode == StatusCode::Offline || mode == StatusCode::Invisible; };
        if (stored && onComesOnline && hidden(stored->LastActiveMode) && !hidden(stored->ActiveMode))
            onComesOnline(stored);
    }
    void RefreshUsersList() override { calls << QStringLiteral("RefreshUsersList"); }
    void RefreshUserStatus(const QString &address) override { calls << QStringLiteral("RefreshUserStatus ") + address; }
    void UserListResetSorting() override { calls << QStringLiteral("UserListResetSorting"); }
    void ShowPresence(const QString &statusBarText, const QString &ownName) override
    {
        statusBarTexts << statusBarText;
        ownNames << ownName;
    }
    void ShowOwnStatus(const QString &trayPictureKey, const QString &trayTip, const QString &statusPictureKey) override
    {
        trayPictures << trayPictureKey;
        trayTips << trayTip;
        statusPictures << statusPictureKey;
    }
    void PlaySoundFile(const QString &fileName) override { sounds << fileName; }
    // The "Images" and program folders, by file name.
    QHash<QString, QByteArray> imageFiles;
    QHash<QString, QByteArray> programFiles;

    bool ReadImageFileBytes(const QString &fileName, QByteArray &bytes) override
    {
        return readFrom(imageFiles, fileName, bytes);
    }
    bool ReadProgramFileBytes(const QString &fileName, QByteArray &bytes) override
    {
        return readFrom(programFiles, fileName, bytes);
    }
    bool WriteImageFileBytes(const QString &fileName, const QByteArray &bytes) override
    {
        calls << QStringLiteral("WriteImageFileBytes ") + fileName;
        imageFiles.insert(fileName, bytes);
        return true;
    }
    bool WriteProgramFileBytes(const QString &fileName, const QByteArray &bytes) override
    {
        calls << QStringLiteral("WriteProgramFileBytes ") + fileName;
        programFiles.insert(fileName, bytes);
        return true;
    }
    bool LoadUserImageIntoImageLists(const QString &pictureName) override
    {
        calls << QStringLiteral("LoadUserImageIntoImageLists ") + pictureName;
        return true;
    }
    void RefreshUserIcons(const QString &address, const QString &pictureName) override
    {
        calls << QStringLiteral("RefreshUserIcons ") + address + u' ' + pictureName;
    }
    void StartIdleHook() override { calls << QStringLiteral("StartIdleHook"); }

    bool QuitWithoutSaving() const override { return quitWithoutSaving; }
    void EndWithoutSaving() override { ++endWithoutSavingCalls; }

private:
    static bool readFrom(const QHash<QString, QByteArray> &folder, const QString &fileName, QByteArray &bytes)
    {
        const auto it = folder.find(fileName);
        if (it == folder.end())
            return false;
        bytes = *it;
        return true;
    }
};

struct Prompt {
    QString kind; // "information", "error", "question"
    QString title;
    QString text;
    bool operator==(const Prompt &) const = default;
};

class RecordingPrompts : public NetworkPrompts
{
public:
    QList<Prompt> shown;
    bool answer = true; // Yes

    void ShowInformation(const QString &title, const QString &text) override
    {
        shown.append({QStringLiteral("information"), title, text});
    }
    bool AskAfterError(const QString &title, const QString &text) override
    {
        shown.append({QStringLiteral("error"), title, text});
        return answer;
    }
    bool AskQuestion(const QString &title, const QString &text) override
    {
        shown.append({QStringLiteral("question"), title, text});
        return answer;
    }
};

class RecordingMessageStore : public MessageStoreServices
{
public:
    QStringList calls;
    void SendUserTheirOfflineMessages(const QString &address) override
    {
        calls << QStringLiteral("SendUserTheirOfflineMessages ") + address;
    }
    void ReadIncomingMessageFiles() override { calls << QStringLiteral("ReadIncomingMessageFiles"); }
};

// A settings file of its own in a temporary folder.
struct TempSettings {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("Varlo.ini"))};
};

// One network layer on a recording transport, its settings and its neighbours.
struct NetworkRig {
    TempSettings settingsFile;
    AppSettings settings;
    RecordingTransport transport;
    RecordingMainWindow mainWindow;
    RecordingPrompts prompts;
    PeerNetwork network{transport, settings, settingsFile.store, mainWindow, prompts};

    NetworkRig()
    {
        settings.MyName = QStringLiteral("Me");
        mainWindow.users = &network.userCollection();
    }

    // Opens the sockets and leaves the own status online.
    void goOnline()
    {
        network.StartWinsockControls();
        network.setMyStatusValue(StatusCode::Online);
    }

    std::shared_ptr<clsUser> addContact(const QString &address, qint32 mode, const QString &version = {})
    {
        auto user = network.userCollection().Add(address);
        user->ActiveMode = mode;
        user->ClientVersion = version;
        user->Username = QStringLiteral("user ") + address;
        return user;
    }

    QStringList queuedTexts() const
    {
        QStringList texts;
        for (const auto &entry : network.sendQueue())
            texts << entry->DestinationIp + QLatin1Char(' ') + entry->Key;
        return texts;
    }
};

} // namespace networktest
