#include "FileTransfers.h"
#include "LoopbackCopy.h"
#include "mdlCipher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace networktest;

namespace {

// A copy with its transfers and a data folder of its own, online.
struct Copy : LoopbackCopy {
    FileTransfers transfers{network, messageWindows};
    QTemporaryDir dataFolder;

    Copy(const QString &address, const QString &other)
        : LoopbackCopy(address, other, address)
    {
        transfers.setDataFolder(dataFolder.path());
        network.StartWinsockControls();
        network.setMyStatusValue(StatusCode::Online);
    }

    QString path(const QString &relative) const { return dataFolder.filePath(relative); }

    // Writes a file into its own "Sent files" and offers it to peer; false when the file
    // could not be written whole (nothing is offered then).
    bool offer(const QString &peer, const QString &name, const QByteArray &content)
    {
        QDir(dataFolder.path()).mkpath(QStringLiteral("Sent files"));
        QFile file(path(QStringLiteral("Sent files/") + name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        file.close();
        transfers.RegisterFileOffer(peer, name);
        return true;
    }

    // Asks peer for an offered file, as the message window does when its offer is accepted.
    bool fetch(const QString &peer, const QString &name)
    {
        return network.AddDelayedWinsockMsg(peer,
                                            QStringLiteral("FILES?") + settings.LastKnownLocalIP
                                                + QStringLiteral("~!@~")
                                                + mdlCipher::EncryptText(peer, QStringLiteral("Sent files\\") + name));
    }
};

bool showsProgress(const RecordingMessageWindow &window)
{
    return !window.calls.filter(QStringLiteral("UpdateFileTransferPercentage")).isEmpty();
}

// Runs the event loop a while, so that what is on its way arrives.
void letArrive()
{
    waitUntil([] { return false; }, 100);
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

TEST(FileTransferEndToEnd, OfferedFilesOfEverySizeArriveIntact)
{
    const QString addressA = QStringLiteral("127.0.0.20");
    const QString addressB = QStringLiteral("127.0.0.21");
    Copy a(addressA, addressB);
    Copy b(addressB, addressA);
    ASSERT_TRUE(a.transport.isDatagramSocketOpen());
    ASSERT_TRUE(b.transport.isDatagramSocketOpen());

    // All five at once: the transfers run side by side.
    const qint64 sizes[] = {0, 1, 4096, 4097, 1000000};
    QRandomGenerator random(20240607);
    QMap<QString, QByteArray> hashes;
    for (const qint64 size : sizes) {
        const QString name = QStringLiteral("file-%1.bin").arg(size);
        QByteArray content(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            content[i] = char(random.bounded(256));
        hashes.insert(name, sha256(content));
        ASSERT_TRUE(a.offer(addressB, name, content));
        ASSERT_TRUE(b.fetch(addressA, name));
    }

    const auto received = [&] {
        int count = 0;
        for (const auto &window : b.messageWindows.windows)
            count += int(window->calls.filter(QStringLiteral("AddMessage Successfully received file")).size());
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return received() == int(std::size(sizes)); }, 60000))
        << received() << " of " << std::size(sizes);
    EXPECT_EQ(b.transfers.pendingCount(), 0);
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it) {
        const QString stored = b.path(QStringLiteral("Received files/") + it.key());
        EXPECT_EQ(fileSha256(stored).toHex(), it.value().toHex()) << it.key().toStdString();
    }
    // Each success notice goes back to the offering copy.
    ASSERT_EQ(b.messageWindows.windows.size(), 1u);
    EXPECT_EQ(b.messageWindows.windows.front()->tag, addressA);
    EXPECT_EQ(b.messageWindows.windows.front()->calls.filter(QStringLiteral("BeginSendMessage cancelfilead:!")).size(),
              qsizetype(std::size(sizes)));
}

// A copy whose partner vanishes in the middle of a transfer (its program ended at once,
// nothing said) ends its side of the transfer within a few ticks of its timers, with a
// plain line in the partner's window: the fetching copy when the offering one vanished,
// and the offering copy when the fetching one did.
TEST(FileTransferEndToEnd, ATransferWhosePartnerVanishesMidwayEndsWithAPlainLine)
{
    const QString addressA = QStringLiteral("127.0.17.1");
    const QString addressB = QStringLiteral("127.0.17.2");
    const QByteArray content(8 * 1024 * 1024, 'v');
    for (const bool offeringVanishes : {true, false}) {
        auto a = std::make_unique<Copy>(addressA, addressB); // offers
        auto b = std::make_unique<Copy>(addressB, addressA); // fetches
        ASSERT_TRUE(a->transport.isDatagramSocketOpen() && b->transport.isDatagramSocketOpen());
        RecordingMessageWindow &windowA = a->messageWindows.openWindow(addressB);
        RecordingMessageWindow &windowB = b->messageWindows.openWindow(addressA);
        ASSERT_TRUE(a->offer(addressB, QStringLiteral("big.bin"), content));
        a->transfers.OfferAccepted(addressB, QStringLiteral("big.bin"));
        ASSERT_TRUE(b->fetch(addressA, QStringLiteral("big.bin")));
        ASSERT_TRUE(waitUntil([&] { return showsProgress(windowA) && showsProgress(windowB); }, 10000));

        std::unique_ptr<Copy> &vanishing = offeringVanishes ? a : b;
        vanishing.reset();
        RecordingMessageWindow &window = offeringVanishes ? windowB : windowA;
        const QString expected = offeringVanishes
            ? QStringLiteral("AddMessage Could not receive file: big.bin - the sender stopped answering.")
            : QStringLiteral("AddMessage Could not send file: big.bin - the recipient stopped asking for it.");
        // The timers' ticks are driven; the repeated requests travel for real.
        for (int tick = 0; tick < 2 + std::max(TransferRetry::kMaxRetries, FileTransfers::kServedQuietTicks); ++tick) {
            letArrive();
            if (offeringVanishes)
                b->transfers.tmrTransferRetry_Timer();
            else
                a->transfers.tmrServedFiles_Timer();
        }
        letArrive();
        EXPECT_EQ(window.calls.filter(QStringLiteral("AddMessage")).size(), 1) << offeringVanishes;
        EXPECT_TRUE(window.calls.filter(QStringLiteral("AddMessage")).value(0).startsWith(expected))
            << window.calls.filter(QStringLiteral("AddMessage")).value(0).toStdString();
        if (offeringVanishes) {
            EXPECT_EQ(b->transfers.pendingCount(), 0);
            EXPECT_FALSE(QFileInfo::exists(b->path(QStringLiteral("Received files/big.bin"))));
        } else {
            EXPECT_FALSE(a->transfers.servedFilesTimer().isActive());
        }
    }
}

} // namespace
