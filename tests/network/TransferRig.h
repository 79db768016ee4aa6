#pragma once

#include "FetchedFileRecord.h"
#include "FileTransfers.h"
#include "NetworkFakes.h"
#include "mdlCipher.h"
#include "mdlEnc64.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

namespace networktest {

// Records the file name of nativeFolder, as it is now, as one an earlier run fetched
// from peer, a sender new to the user.
inline bool recordAsFetched(const QString &nativeFolder, const QString &name, const QString &peer)
{
    const std::optional<FetchedFileRoom::Stamp> stamp = FetchedFileRoom::Stamp::of(nativeFolder + u'/' + name);
    return stamp
        && FetchedFileRecord(nativeFolder)
               .append({name, peer, stamp->size, stamp->modified, stamp->fileNumber, 1, true});
}

// A network layer on a recording transport with the chunked transfers, whose data
// folder is "data/" inside a temporary folder of its own; the rest of that folder
// stands for everything outside the program's folders.
struct TransferRig : NetworkRig {
    static inline const QString kOwn = QStringLiteral("10.0.0.1");
    static inline const QString kPeer = QStringLiteral("10.0.0.2");

    QTemporaryDir root;
    RecordingMessageWindows messageWindows;
    FileTransfers transfers{network, messageWindows};

    TransferRig()
    {
        goOnline();
        QDir(root.path()).mkpath(QStringLiteral("data"));
        transfers.setDataFolder(dataPath(QString()));
    }

    QString dataPath(const QString &relative) const { return root.filePath(QStringLiteral("data/") + relative); }

    // Writes a file below the temporary folder (relative path with "/").
    void writeFile(const QString &relative, const QByteArray &bytes) const
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Every file below the temporary folder with its content.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files.insert(QDir(root.path()).relativeFilePath(path), file.readAll());
        }
        return files;
    }

    // Another part of the program asks peer for name, as the contact list and the
    // message windows do; what was sent so far is forgotten.
    void request(const QString &name, const QString &peer = kPeer)
    {
        network.SendWinsockData(
            peer, QStringLiteral("FILES?") + kOwn + QStringLiteral("~!@~") + mdlCipher::EncryptText(peer, name));
        transport.sent.clear();
    }

    void arrive(const QString &text, const QString &from = kPeer) { transport.arrive(from, text); }

    // The answers and requests the peers get, "<host> <text>".
    QStringList sentTexts() const
    {
        QStringList texts;
        for (const SentDatagram &d : transport.sent)
            texts << d.host + u' ' + d.text;
        return texts;
    }

    // A name scrambled for this copy, as a peer sends it.
    static QString toUs(const QString &name) { return mdlCipher::EncryptText(kOwn, name); }
    // A name scrambled for a peer, as this copy sends it.
    static QString toPeer(const QString &name, const QString &peer = kPeer)
    {
        return mdlCipher::EncryptText(peer, name);
    }
    static QString chunk(const QByteArray &bytes) { return QString::fromLatin1(mdlEnc64::MyEncode(bytes)); }
};

} // namespace networktest
