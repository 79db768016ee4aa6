#pragma once

#include "PeerNetwork.h"
#include "TransferRetry.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class MessageWindowServices;
class QFile;
class QSaveFile;

// Files fetched from a peer in pieces ("FILES?", "FILES!", "FLCNK?", "FLCNK!"):
// emoticons, contact pictures and files offered in a message window. The receiver
// learns the length, then asks for one piece of at most kChunkSize bytes at a time,
// each in Base64 lines, until the peer answers "EOF".
//
// Serving: pictures and emoticons are served to contacts, within each one's answer
// budget (PeerNetwork::SendBoundedAnswer); a file of "Sent files\" only to a peer it was
// offered to (RegisterFileOffer), at the pace that peer asks. Receiving: an answer is taken only
// for a request this copy sent to that peer for that name (every "FILES?" that leaves
// the socket is noted, whoever sent it), and only up to the length the peer announced.
// The picture folders take only ".gif" pictures of at most kMaxPictureSize bytes; a
// file of "Received files" is only ever one the user accepted.
// A received file is written to a temporary file beside its target and takes the
// target's place only once it is complete; a failed or refused transfer leaves no
// trace and keeps an earlier file of that name. A request that hears nothing is
// repeated a few times (TransferRetry), then given up.
class FileTransfers : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kChunkSize = 4096;
    // The largest contact picture or emoticon taken from a peer.
    static constexpr qint64 kMaxPictureSize = 1024 * 1024;

    FileTransfers(PeerNetwork &network, MessageWindowServices &messageWindows, QObject *parent = nullptr);
    ~FileTransfers() override;

    // The data folder the transfers read and write below; PersonalPath() unless set.
    void setDataFolder(const QString &nativeFolder);
    QString dataFolder() const;

    // A message window offered fileName (a file of "Sent files\") to peer: from now on
    // that peer may fetch it. Withdrawing (the offer was cancelled or declined) ends that.
    void RegisterFileOffer(const QString &peer, const QString &fileName);
    void WithdrawFileOffer(const QString &peer, const QString &fileName);

    // The chunk field for the file at nativePath from the 1-based position of
    // positionText: at most kChunkSize bytes in Base64 lines; "EOF" past the end or for
    // a position that is not a positive number; "FNF" when there is no such file.
    static QString GetFileDataChunk(const QString &nativePath, const QString &positionText);

    // Files being served stay open between the requests of their transfers (at most
    // this many; the least recently asked for is closed first).
    static constexpr int kOpenServedFiles = 8;

    // The retry timer's tick: repeats the requests that went unanswered, gives up on
    // those that stayed unanswered too often.
    void tmrTransferRetry_Timer();
    const QTimer &retryTimer() const { return tmrTransferRetry; }
    // Requests and transfers under way.
    int pendingCount() const { return int(m_transfers.size()); }

private:
    using Key = std::pair<QString, QString>; // peer, requested name

    struct Transfer {
        QString peer;
        QString requestedName; // as this copy sends it in every request
        QString localName;
        bool isPicture = false; // the local name is a picture's
        QByteArray wireName;    // requestedName scrambled for the peer, as every request carries it
        QString targetPath;     // native
        bool sized = false;     // "FILES!" arrived: pieces are being fetched
        qint64 total = 0;
        qint64 received = 0;
        // A repeated piece request may be answered twice (the first answer was only
        // late); FLCNK! names no position, so the extra answers of the piece stored
        // last are known by their count and their bytes, and are not stored again.
        int requestsForPiece = 0; // requests sent for the piece now asked for
        int lateAnswers = 0;      // answers still due for the piece stored last
        QByteArray lastPiece;
        std::unique_ptr<QSaveFile> file;
        TransferRetry retry;
    };
    using TransferMap = std::map<Key, Transfer>;

    void handleFileRequest(const PeerDatagram &datagram, QString &fields);
    void handleFileAnswer(const PeerDatagram &datagram, QString &fields);
    void handleChunkRequest(const PeerDatagram &datagram, QString &fields);
    void handleChunkAnswer(const PeerDatagram &datagram, QByteArrayView fields);
    void noteSentDatagram(const QString &host, const QByteArray &data);

    // The native path a peer's request for name is served from; "" when this peer may
    // not have it.
    QString servedPath(const QString &peer, const QString &name) const;
    // Sends the answer to peer's request for name; false when it was not sent.
    bool sendAnswer(const QString &peer, const QString &name, const QByteArray &answer);
    void sendFileRequest(const Transfer &transfer);
    void RequestFileChunk(Transfer &transfer);
    void storeChunk(TransferMap::iterator it, QByteArrayView chunkField);
    // The chunk field for the file at nativePath from the 1-based position, read from
    // the open file when it is served already.
    QByteArray servedChunk(const QString &nativePath, qint64 position);
    void closeServedFile(const QString &nativePath);
    void completeTransfer(TransferMap::iterator it);
    void endTransfer(TransferMap::iterator it);
    void showProgress(const QString &peer, const QString &name, qint64 part, qint64 total);
    bool targetBusy(const QString &targetPath) const;

    PeerNetwork &m_network;
    MessageWindowServices &m_messageWindows;
    QString m_dataFolder; // "" for PersonalPath()
    TransferMap m_transfers;
    QSet<Key> m_offers;          // peer, file name of "Sent files\"
    QSet<Key> m_completedOffers; // offers the peer has fetched to the end
    struct ServedFile {
        QString path;
        std::unique_ptr<QFile> file;
    };
    std::vector<ServedFile> m_servedFiles; // most recently asked for last
    QTimer tmrTransferRetry;
};
