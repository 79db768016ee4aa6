#pragma once

#include "FetchedFileRoom.h"
#include "PeerNetwork.h"
#include "TransferRetry.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MessageWindowServices;
class QFile;
struct stat;
class QTemporaryFile;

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
// The picture folders take only ".gif" pictures within their rooms: a contact picture
// within the picture room (ContactPictureRoom), an emoticon within the emoticon room
// (kMaxEmoticonSize and the counts and bytes below); a file of "Received files" is
// only ever one the user accepted.
// A received file is written to a temporary file beside its target and takes the
// target's place only once it is complete; a failed or refused transfer leaves no
// trace, and what a killed one left is removed at the next start
// (RemoveUnfinishedFiles). An accepted file never replaces one received before: it is
// stored under the first free name ("report (2).txt"), chosen when its transfer starts
// and kept for all its pieces, and chosen anew should a file appear under that name
// meanwhile. A request that hears nothing is repeated a few times (TransferRetry), then
// given up.
//
// No transfer of a file the user offered or accepted waits for ever: one that cannot
// start or stops moving ends on each side within the ticks a requester waits before
// it gives up, with a plain line in the window of the peer ("Could not send file: ",
// "Could not receive file: ") and the transfer's bar stopped where it was. The
// offering side follows an offer from the recipient's notice that it accepted
// (OfferAccepted).
//
// Fetching: the emoticons a message window lacks are asked for here (FetchEmote), each
// once per peer while its request is queued or its transfer under way, again only
// after a failure and a back-off, a bounded number per peer at a time; the requests
// wait in the send queue's second lane, so the user's own traffic goes first. A
// picture is stored once: a request whose picture came meanwhile is dropped unsent, and
// an answer for a picture that is here already is not fetched.
class FileTransfers : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    static constexpr qint64 kChunkSize = 4096;

    // Emoticons fetched from peers (a FetchedFileRoom). A user may add any GIF as an
    // emoticon: the shipped ones are under 1 KiB, a drawn or animated one a few KiB, and
    // 1 MiB holds a large one with many frames. One sender gets room for a large set of
    // its own in a run; all senders together, earlier runs included, a few thousand of
    // the usual size. When the room is full, a new emoticon takes the place of those
    // used least recently (used when it arrives and each time a window draws it),
    // never of one an open window shows; an emoticon beyond a sender's room, or one for
    // which no room can be made, is not fetched and its code stays as written. Shipped
    // emoticons, those of the user's own list and those the user put in the folder are
    // never counted nor removed.
    static constexpr qint64 kMaxEmoticonSize = 1024 * 1024;
    static constexpr int kEmoticonsPerSender = 256;
    static constexpr qint64 kEmoticonBytesPerSender = 8 * 1024 * 1024;
    static constexpr int kEmoticonFiles = 4096;
    static constexpr qint64 kEmoticonBytes = 16 * 1024 * 1024;
    // Of them, what senders new to the user may take, with the emoticons of earlier
    // runs: the rest stays for the senders the user already had. An emoticon counts by
    // its sender's standing now: once the user acts on a contact, what was fetched from
    // it before never gives way to the emoticons of senders new to the user.
    static constexpr int kEmoticonFilesOfNewSenders = 2048;
    static constexpr qint64 kEmoticonBytesOfNewSenders = 8 * 1024 * 1024;
    // The emoticons fetched so far, counted from the folder before the first fetch.
    const FetchedFileRoom &emoticonRoom() const { return m_emoticonRoom; }
    // Whether the user already had a sender: its emoticons take room of their own.
    // Asked each time the room counts its shares or makes room.
    void setSendersAlreadyHad(std::function<bool(const QString &)> alreadyHad)
    {
        m_emoticonRoom.setAlreadyHad(std::move(alreadyHad));
    }
    // The emoticons the open message windows show, which stay in the folder.
    void setEmoticonsInUse(std::function<QSet<QString>()> inUse) { m_emoticonRoom.setInUse(std::move(inUse)); }
    // A message window drew the emoticon of "Emotes" of that file name: a fetched one
    // counts as used now.
    void EmoticonShown(const QString &fileName);

    // Removes what transfers cut off by the end of an earlier run left: the temporary
    // files beside their targets in "Received files", "Emotes" and "Images". Run at
    // start, before any transfer.
    void RemoveUnfinishedFiles();

    // Fetches of emoticons queued or under way from one peer at a time; a failed fetch
    // is asked for again only after kFirstFetchBackOff milliseconds, doubled with each
    // further failure up to kLongestFetchBackOff.
    static constexpr int kMaxFetchesPerPeer = 32;
    static constexpr qint64 kFirstFetchBackOff = 30 * 1000;
    static constexpr qint64 kLongestFetchBackOff = 60 * 60 * 1000;

    FileTransfers(PeerNetwork &network, MessageWindowServices &messageWindows, QObject *parent = nullptr);
    ~FileTransfers() override;

    // The data folder the transfers read and write below; PersonalPath() unless set.
    void setDataFolder(const QString &nativeFolder);
    QString dataFolder() const;

    // A message window offered fileName (a file of "Sent files\") to peer: from now on
    // that peer may fetch it. Withdrawing (the offer was cancelled or declined) ends that.
    void RegisterFileOffer(const QString &peer, const QString &fileName);
    void WithdrawFileOffer(const QString &peer, const QString &fileName);
    // Peer says it accepted the offer of fileName and fetches it; fileName is the name
    // as the offer reached it, where characters the wire cannot carry came as "?". From
    // now on the recipient must ask for the file: if it does not, the transfer ends.
    void OfferAccepted(const QString &peer, const QString &fileName);

    // Asks peer for the emoticon name (a plain name, without ".gif") in the form its
    // version knows. True when it is asked for now or was already (its request queued
    // or its transfer under way); false when it is here, when this peer failed it and
    // its back-off has not passed, when kMaxFetchesPerPeer fetches from the peer are
    // going, when the emoticon room has none left for the peer, or for a name or
    // address that cannot be asked.
    bool FetchEmote(const QString &peer, const QString &name);
    // The clock of the back-offs; a monotonic one unless set (tests drive it).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The chunk field for the file at nativePath from the 1-based position of
    // positionText: at most kChunkSize bytes in Base64 lines; "EOF" past the end or for
    // a position that is not a positive number; "FNF" when there is no such file.
    static QString GetFileDataChunk(const QString &nativePath, const QString &positionText);

    // A file being served is found and opened once, when its transfer starts (or at the
    // first request that finds no transfer under way), and kept open while the peer
    // fetches it: at most kOpenServedFiles at once, the least recently asked for closed
    // first and opened again at its next piece. The transfer remembers the file as it
    // was opened (and as the peer was told its length): a file that changed meanwhile
    // (other bytes, another length, removed or replaced) is answered "FNF" and closed,
    // whether it stayed open or is opened again, so the peer drops what it has rather
    // than keep a mix of two files. A piece asked for where no transfer is under way is
    // served only from a file of the length the request carries. A transfer ends at
    // its last piece, when its offer is withdrawn or made again, and when its peer has
    // asked for nothing for kServedQuietTicks ticks of the quiet timer.
    static constexpr int kOpenServedFiles = 8;
    // Picture and emoticon transfers followed at once; beyond, the least recently
    // asked for is forgotten (its next piece is served as where none is under way).
    static constexpr int kFollowedPictureTransfers = 64;
    // Ticks without a request that a served transfer outlasts: as long as a requester
    // waits for an answer before it gives up (TransferRetry).
    static constexpr int kServedQuietTicks = 1 + TransferRetry::kMaxRetries;

    // The quiet timer's tick (every TransferRetry::kInterval): ends the transfers, and
    // the accepted offers, that have heard no request for too long. Runs only while
    // there is one.
    void tmrServedFiles_Timer();
    const QTimer &servedFilesTimer() const { return tmrServedFiles; }

    // The progress of a transfer in the peer's message window, on either side, is shown
    // at once, then at most once a kProgressInterval: each redraw of the window costs
    // far more than a piece. The end (100) is shown at once.
    static constexpr int kProgressInterval = 250; // milliseconds
    // The progress timer's tick: shows the latest progress of each transfer that moved
    // since it was last shown. Runs only while progress is being shown.
    void tmrShowProgress_Timer();
    const QTimer &progressTimer() const { return tmrShowProgress; }

    // The retry timer's tick: repeats the requests that went unanswered, gives up on
    // those that stayed unanswered too often.
    void tmrTransferRetry_Timer();
    const QTimer &retryTimer() const { return tmrTransferRetry; }
    // Requests and transfers under way.
    int pendingCount() const { return int(m_transfers.size()); }

private:
    using Key = std::pair<QString, QString>; // peer, requested name

    // The name field of a datagram as one peer sends it to one own address: a datagram
    // that carries these bytes again names what the first one named, without being
    // unscrambled again.
    struct WireName {
        QString ownAddress;
        QByteArray bytes;
        bool matches(const PeerDatagram &datagram, QByteArrayView field) const
        {
            return !bytes.isNull() && field == bytes && datagram.ownAddress == ownAddress;
        }
    };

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
        WireName answerName;                  // the name as the peer's answers carry it
        QByteArray totalText;                 // the total as this copy sends it, and a peer's answers return it
        std::unique_ptr<QTemporaryFile> file; // beside targetPath, until complete
        TransferRetry retry;
        // Another peer asked for the same name answered: this one's silence is no failure
        // (a conversation's members are all asked for a file one of them offered).
        bool answeredElsewhere = false;
        bool roomHeld = false;  // a picture's room is held for it
        bool keptOther = false; // complete, but a picture that came meanwhile kept its place
    };
    using TransferMap = std::map<Key, Transfer>;

    // How a fetch ended other than complete: said in the peer's window for a file the
    // user accepted, never for a picture.
    enum class FetchEnd { Unsaid, NoAnswer, Stopped, Gone, Damaged, NotSaved };

    // An emoticon asked for with FetchEmote, kept while its request is queued or its
    // transfer under way, and after a failure until its back-off has long passed.
    struct Fetch {
        bool queued = false; // its request waits in the send queue
        int failures = 0;    // in a row
        qint64 retryAt = 0;  // not asked for again before, after a failure
    };
    // Fetches remembered at most; the oldest failures are forgotten first.
    static constexpr qsizetype kMaxFetchRecords = 1024;

    void handleFileRequest(const PeerDatagram &datagram, QString &fields);
    void handleFileAnswer(const PeerDatagram &datagram, QString &fields);
    void handleChunkRequest(const PeerDatagram &datagram, QByteArrayView fields);
    void handleChunkAnswer(const PeerDatagram &datagram, QByteArrayView fields);
    void noteSentDatagram(const QString &host, const QByteArray &data);
    // The transfer an answer from the datagram's sender with that name field is for.
    TransferMap::iterator transferFor(const PeerDatagram &datagram, QByteArrayView nameField);

    // The native path a peer's request for name is served from; "" when this peer may
    // not have it.
    QString servedPath(const QString &peer, const QString &name) const;
    // Sends the answer to peer's request for name; false when it was not sent.
    bool sendAnswer(const QString &peer, const QString &name, const QByteArray &answer);

    // What a served file was when it was opened; a change of any of these means it is
    // no longer the file whose length the peer was told.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 length = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        bool operator==(const FileIdentity &) const = default;

        static FileIdentity of(const struct stat &status);
    };
    // A transfer being served; its file is open while file is set.
    struct ServedFile {
        Key key; // peer, requested name
        QString path;
        std::unique_ptr<QFile> file;
        FileIdentity identity; // as the file was when the transfer started
        QString offered;       // the file name of a "Sent files\" name, else ""
        QString barName;       // the name the transfer's bar goes by, as the recipient named the file
        bool showsProgress;    // not a picture: the offering window shows the progress
        QByteArray wireName;   // the name scrambled for the peer, as every answer carries it
        WireName requestName;  // the name as the peer's requests carry it
        QByteArray block;      // the bytes read ahead, from blockStart (1-based)
        qint64 blockStart = 0;
        TransferRetry quiet; // the requests heard, tick by tick
    };
    // An offer its recipient accepted and has not asked for yet.
    struct AcceptedOffer {
        QString barName;
        TransferRetry quiet;
    };
    // Bytes read from a served file at once, served piece by piece.
    static constexpr qint64 kReadAhead = 16 * kChunkSize;
    void sendFileRequest(const Transfer &transfer);
    void RequestFileChunk(Transfer &transfer);
    void storeChunk(TransferMap::iterator it, QByteArrayView chunkField);
    // The transfer of the key, made the most recently asked for; null when none.
    ServedFile *findServedFile(const Key &key);
    ServedFile *findServedFile(const PeerDatagram &datagram, QByteArrayView nameField);
    void markAsked(std::vector<ServedFile>::iterator it);
    // Starts serving the file at path to the key's peer, the file as it is now; with
    // toldLength, only a file of that length. Null when it is no readable file (or not
    // of that length).
    ServedFile *openServedFile(const Key &key, const QString &path, std::optional<qint64> toldLength = std::nullopt);
    // Opens the file of a transfer again; false when it is no longer the file the
    // transfer started with.
    bool reopenServedFile(ServedFile &served);
    // Makes room for one more open file.
    void closeLeastRecentlyAskedFile();
    void closeServedFile(const Key &key);
    // Closes the files of the transfers of that offer.
    void closeOfferedFiles(const QString &peer, const QString &fileName);
    void closeServedFiles(const std::function<bool(const ServedFile &)> &which);
    void stopServedFilesTimerWhenIdle();
    // The chunk field of the served file from the 1-based position; "FNF" once the
    // file is no longer the one its transfer started with.
    QByteArray servedChunk(ServedFile &served, qint64 position);
    // The transfer of the offer of fileName to peer ends before its end: the peer's
    // window says why, its bar (barName, "" for fileName) stopped. The offer stays: a
    // later request starts a transfer of its own. The names are taken as copies: they
    // may well be those of the transfer that ends.
    void endOfferedTransfer(const QString &peer, QString fileName, QString barName, QLatin1String why);
    void completeTransfer(TransferMap::iterator it);
    void endTransfer(TransferMap::iterator it, FetchEnd how = FetchEnd::Unsaid);
    // A transfer that ended before its end: the open window of peer, if any, stops the
    // bar of barName and shows line (markup).
    void showEnd(const QString &peer, const QString &barName, const QString &line);
    // The native path a picture asked for by that name is stored at; "" for none.
    QString picturePath(const QString &requestedName) const;
    // Whether the picture asked for by that name is here, with bytes in it.
    bool pictureIsHere(const QString &requestedName) const;
    bool fetchGoing(const Key &key, const Fetch &fetch) const;
    int fetchesGoing(const QString &peer) const;
    // Room for one more fetch record; false when every record is of a fetch going.
    bool makeRoomForFetch();
    // The fetch's request has left the send queue, sent or not.
    void fetchLeftQueue(const Key &key);
    // A fetch that is no longer queued nor under way ends: forgotten when its picture
    // is here, else backed off.
    void settleFetch(const Key &key);
    void showProgress(const QString &peer, const QString &name, qint64 part, qint64 total);
    void updatePercentage(const Key &window, int percentage);
    bool targetBusy(const QString &targetPath) const;
    // Holds the room of the picture or emoticon of the transfer, of size bytes; false
    // when there is none.
    bool holdRoom(Transfer &transfer, qint64 size);
    // The transfer ends without its picture: the room held for it is free again.
    void releaseRoom(const Transfer &transfer);
    // The emoticon room, opened first.
    FetchedFileRoom &countedEmoticonRoom();
    // The emoticons of the folder that are no peer's: the shipped ones and the pictures
    // of the user's own list, by their exact names (a name in other letter case is
    // another file, a peer's).
    QSet<QString> emoticonsNotFetched() const;
    // The first name in nativeFolder under which a received file of fileName replaces
    // nothing: no file or folder there, no transfer under way writing it. "" when the
    // numbered names run out.
    QString freeReceivedPath(const QString &nativeFolder, const QString &fileName) const;
    // Puts the complete temporary file of the transfer in place: a picture where its
    // name says, any other file under a name nothing else holds (targetPath changes
    // when its name was taken meanwhile). False when it could not be stored.
    bool placeReceivedFile(Transfer &transfer);

    PeerNetwork &m_network;
    MessageWindowServices &m_messageWindows;
    QString m_dataFolder; // "" for PersonalPath()
    TransferMap m_transfers;
    QHash<Key, Fetch> m_fetches; // peer, requested name
    FetchedFileRoom m_emoticonRoom{{kMaxEmoticonSize, kEmoticonsPerSender, kEmoticonBytesPerSender, kEmoticonFiles,
                                    kEmoticonBytes, kEmoticonFilesOfNewSenders, kEmoticonBytesOfNewSenders}};
    Clock m_clock;
    QSet<Key> m_offers;                            // peer, file name of "Sent files\"
    QSet<Key> m_completedOffers;                   // offers the peer has fetched to the end
    std::map<Key, AcceptedOffer> m_acceptedOffers; // peer, file name of "Sent files\"
    std::vector<ServedFile> m_servedFiles;         // most recently asked for last
    QMap<Key, int> m_pendingProgress;              // peer, file name: the percentage to show at the next tick
    QTimer tmrTransferRetry;
    QTimer tmrServedFiles;
    QTimer tmrShowProgress;
};
