#include "FileTransfers.h"
#include "LoopbackCopy.h"
#include "mdlCipher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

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
};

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
    QDir(a.dataFolder.path()).mkpath(QStringLiteral("Sent files"));
    for (const qint64 size : sizes) {
        const QString name = QStringLiteral("file-%1.bin").arg(size);
        QByteArray content(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            content[i] = char(random.bounded(256));
        QFile file(a.path(QStringLiteral("Sent files/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), size);
        file.close();
        hashes.insert(name, sha256(content));

        a.transfers.RegisterFileOffer(addressB, name);
        // As the message window asks when the offer is accepted: through the send queue.
        ASSERT_TRUE(b.network.AddDelayedWinsockMsg(
            addressA,
            QStringLiteral("FILES?") + addressB + QStringLiteral("~!@~")
                + mdlCipher::EncryptText(addressA, QStringLiteral("Sent files\\") + name)));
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

} // namespace
