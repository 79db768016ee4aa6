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

    SocketOpenError openDatagramSocket(const QString &bindAddress) override;
    SocketOpenError openUpdateListener(const QString &bindAddress) override;
    void close() override;
    bool isDatagramSocketOpen() const override { return udpOpen; }
    QString localAddress() const override { return address; }
    QString localHostName() const override { return hostName; }
    bool sendDatagram(const QString &host, const QByteArray &data) override;
    bool hasPendingDatagrams() const override { return !pending.isEmpty(); }
    std::optional<ReceivedDatagram> receiveDatagram() override;

    // Queues a datagram as if it had arrived from sender at the own address and
    // signals it, as the socket does.
    void arrive(const QString &sender, const QString &text);

    // The texts sent to one host, in order.
    QStringList sentTo(const QString &host) const;
    QStringList sentTexts() const;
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

    void AddUserToList(const std::shared_ptr<clsUser> &user, bool refreshList, bool requestPicture) override;
    void RefreshUsersList() override;
    void RefreshUserStatus(const QString &address) override;
    void UserListResetSorting() override;
    void ShowPresence(const QString &statusBarText, const QString &ownName) override;
    void ShowOwnStatus(const QString &trayPictureKey, const QString &trayTip, const QString &statusPictureKey) override;
    void PlaySoundFile(const QString &fileName) override;
    // The "Images" and program folders, by file name.
    QHash<QString, QByteArray> imageFiles;
    QHash<QString, QByteArray> programFiles;

    bool ReadImageFileBytes(const QString &fileName, QByteArray &bytes) override;
    bool ReadProgramFileBytes(const QString &fileName, QByteArray &bytes) override;
    bool WriteImageFileBytes(const QString &fileName, const QByteArray &bytes) override;
    bool WriteProgramFileBytes(const QString &fileName, const QByteArray &bytes) override;
    bool RemoveImageFile(const QString &fileName) override;
    bool LoadUserImageIntoImageLists(const QString &pictureName) override;
    void RefreshUserIcons(const QString &address, const QString &pictureName) override;
    void StartIdleHook() override;

    bool QuitWithoutSaving() const override { return quitWithoutSaving; }
    void EndWithoutSaving() override { ++endWithoutSavingCalls; }

private:
    static bool readFrom(const QHash<QString, QByteArray> &folder, const QString &fileName, QByteArray &bytes);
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

    void ShowInformation(const QString &title, const QString &text) override;
    bool AskAfterError(const QString &title, const QString &text) override;
    bool AskQuestion(const QString &title, const QString &text) override;
};

class RecordingMessageStore : public MessageStoreServices
{
public:
    QStringList calls;
    // The addresses stored messages are for, by where they are: waiting to be asked
    // for, in the send queue, left with no probe since, left and followed by a probe.
    QSet<QString> held;
    QSet<QString> queued;
    QSet<QString> left;
    QSet<QString> probed;
    QSet<QString> returned; // held again for want of an answer, not handed over or probed since
    QStringList introduced; // the addresses of the hand-overs asked to introduce their sessions
    // Moves what is held for address to queued ("SendUserTheirOfflineMessages <address>").
    void SendUserTheirOfflineMessages(const QString &address, bool introduce) override;
    bool HoldsOfflineMessages(const QString &address) const override { return held.contains(address); }
    QStringList HeldMessageAddresses() const override;
    bool OfflineMessagesQueued(const QString &address) const override { return queued.contains(address); }
    bool OfflineMessagesAwaitSign(const QString &address) const override
    {
        return left.contains(address) || probed.contains(address);
    }
    // What left is followed by a probe; what was returned is no longer confirmed late.
    void OfflineMessagesProbed(const QString &address) override;
    // "confirmed <address>" when what left was followed by a probe; it goes.
    bool OfflineMessagesConfirmed(const QString &address) override;
    // "returned <address>" when something had left; it is held again.
    bool ReturnOfflineMessages(const QString &address) override;
    // "confirmed late <address>" when what was returned is still held; it goes.
    bool ConfirmReturnedOfflineMessages(const QString &address) override;
    // "resend <address>" when something had left or was returned; it is held, and no
    // late answer confirms it.
    bool ResendOfflineMessages(const QString &address) override;
    void ReadIncomingMessageFiles() override;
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

    NetworkRig();

    // Opens the sockets and leaves the own status online.
    void goOnline();
    std::shared_ptr<clsUser> addContact(const QString &address, qint32 mode, const QString &version = {});
    // What waits in the send queue, "address datagram", in the order its lanes leave.
    QStringList queuedTexts() const;
};

} // namespace networktest
