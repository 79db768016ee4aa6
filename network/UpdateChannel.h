#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class UpdateConnection;
class UpdateSocket;

// What the update channel reports to the update wizard while the copy downloads.
class UpdateChannelReports
{
public:
    virtual ~UpdateChannelReports() = default;
    // The status text of the current host's row (and a redraw of the host list).
    virtual void SetCurrentHostStatus(const QString &text) = 0;
    // The wizard's connection check, switched off by a header and on by an error.
    virtual void StopConnectionCheck() = 0;
    virtual void StartConnectionCheck() = 0;
    virtual void UpdateComplete() = 0;
    virtual void BadDownloadStartNext(const QString &reason) = 0;
};

// What the update channel needs of the main window.
class UpdateChannelHost
{
public:
    virtual ~UpdateChannelHost() = default;
    virtual void SetMainCaption(const QString &caption) = 0;
    virtual QString GetNameFromIP(const QString &address) const = 0;
    virtual bool MustQuit() const = 0;
    // The PublisherKey setting ("Me"): the publisher's Ed25519 public key in Base64.
    virtual QString PublisherKey() const = 0;
};

// The update channel on TCP port 3978. Every copy serves its own program file to a
// peer that asks with "UPDATE!": "%BEGIN%FILELEN!<length>%END%" and the first 4096
// bytes in one send, then the next 4096 bytes each time a send has gone out, then the
// close. A copy in download mode instead fetches a newer build over the connection it
// opened to the wizard's current host into a temporary file beside the program; the
// download becomes the program's candidate (DownloadFileName) only when it has exactly
// the announced length, passes the publisher check and was signed for the version the
// host announced, a version newer than the running one; only then is it executable.
//
// Serving, one peer at a time is sent the program, and nobody can hold that slot
// without using it. Connections that have not asked yet wait beside it (a few, one per
// peer address, each for kRequestTimeout at most) and take nothing from a peer that
// asks. The listener stays open while the slot is free; while a transfer moves it is
// held, so that another peer's attempt is refused and its wizard counts down to "Busy".
// A transfer that has moved no byte for kStallGrace opens the listener again, and the
// next peer that asks takes the slot from it; one that nobody claims is ended after
// kNoProgressTimeout.
class UpdateChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kPieceSize = 4096;
    static constexpr int kRequestTimeout = 3000;     // ms for a connected peer to send "UPDATE!"
    static constexpr int kStallGrace = 2000;         // ms a transfer may stand still before another asker takes it
    static constexpr int kNoProgressTimeout = 30000; // ms a transfer may go without a byte
    static constexpr qsizetype kMaxWaiting = 8;      // connections that have not asked yet, at most
    static constexpr qint64 kMaxDownloadSize = qint64(256) * 1024 * 1024;
    static constexpr QByteArrayView kRequest = "UPDATE!";
    static constexpr QByteArrayView kFileLengthTag = "FILELEN!";
    static const QString kInvalidFilesize;
    static const QString kWrongVersion;
    static const QString kTimedOut;

    // The download beside the program, and the temporary file it grows in.
    static QString DownloadFileName() { return QStringLiteral("varlo-new"); }
    static QString PartialFileName() { return QStringLiteral("varlo-new.part"); }

    // programFile: the running program file, served as it is; the download is written
    // into its folder.
    UpdateChannel(UpdateSocket &socket, UpdateChannelHost &host, const QString &programFile, QObject *parent = nullptr);
    ~UpdateChannel() override;

    void setReports(UpdateChannelReports *reports) { m_reports = reports; }
    // Free bytes of the program folder's file system; replaceable for tests.
    void setFreeSpaceQuery(std::function<qint64(const QString &folder)> query) { m_freeSpace = std::move(query); }
    // Milliseconds of a clock that never goes back; replaceable for tests.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Download mode: on from a newer version announced until the wizard has tried every
    // host without a good download, or is closed. Meanwhile the copy serves nobody.
    bool DownloadingUpdate() const { return m_downloadingUpdate; }
    void setDownloadingUpdate();
    // Leaves download mode: an attempt under way is dropped with what it wrote (a
    // complete download stays), and the copy serves again. Also at the end of a run.
    void endDownloadingUpdate();
    qint64 ExpectedUpdateSize() const { return m_expectedUpdateSize; }
    qint64 UpdateSendLength() const { return m_updateSendLength; }
    qint64 UpdateSendOffset() const { return m_updateSendOffset; }
    // Whether a peer is being sent the program.
    bool isServing() const { return m_sending != nullptr; }
    // Connections that have not asked yet.
    qsizetype waitingConnections() const { return m_waiting.size(); }

    QString programFile() const { return m_programFile; }
    QString downloadPath() const;
    QString partialPath() const;
    // Deletes the download and its temporary file.
    void removeDownload() const;
    // Deletes the temporary file of a download that did not finish (left by a run that
    // ended while it downloaded); a complete download stays.
    void removeUnfinishedDownload() const;

    // The wizard's side: the connection this copy opens to a host.
    bool isClosed() const;
    void close();
    // Connects to the update port of address for the build of version, the one the
    // host announced.
    void connectTo(const QString &address, const QString &version);
    // Whether a build signed for signedVersion may replace the running program when
    // announcedVersion was asked for: the same version, and a newer one than running.
    static bool IsWantedVersion(const QString &signedVersion, const QString &announcedVersion);

    // A connection waits on the listener.
    void UpdateClient_ConnectionRequest();
    // Connections that have not asked in time are closed.
    void tmrRequestTimeout_Timer();
    void tmrNoProgress_Timer();
    void tmrSendStall_Timer();

    // True when data begins with "%BEGIN%" and tag, exactly.
    static bool IsFrameOfType(const QByteArray &data, QByteArrayView tag);
    // Cuts the frame from its "%BEGIN%" through the first "%END%" after the tag out of
    // data; data without the tag becomes empty.
    static void RemoveFrame(QByteArrayView tag, QByteArray &data);

    // Runs while a connection has not asked yet, to the first of their deadlines.
    QTimer tmrRequestTimeout;
    // Runs while a connection serves or downloads; every byte that goes out or comes in
    // starts it again. When it runs out the connection is ended: a peer that stopped
    // reading loses the serving slot, a host that stopped sending fails as "Timed out".
    QTimer tmrNoProgress;
    // Runs while a transfer goes out; every byte that goes out starts it again. When it
    // runs out the transfer stands still, and the next peer that asks takes its slot.
    QTimer tmrSendStall;

private:
    enum class Download { None, AwaitingHeader, Receiving, Ended };

    // A peer's connection that has not asked yet.
    struct Waiting {
        UpdateConnection *connection = nullptr;
        QByteArray request;   // what it sent so far
        qint64 since = 0;     // when it was taken
        bool refused = false; // it sent something else, which gets no answer
    };

    // ---- serving
    void admit(UpdateConnection *connection);
    void waitingDataArrived(UpdateConnection *connection);
    void dropWaiting(qsizetype index);
    qsizetype waitingIndex(const UpdateConnection *connection) const;
    void armRequestTimeout();
    void startSending(UpdateConnection *connection);
    void sendProgress();
    void sendComplete();
    void sendNextPiece();
    // Ends the transfer under way, if any: abort drops what has not gone out.
    void endServing(bool abort);
    // Ends serving altogether: the transfer and every connection that has not asked.
    void endAllServing();
    // The listener takes connections unless the copy downloads or a transfer moves.
    void updateListening();
    // ---- downloading
    void ownConnected();
    void ownDataArrived();
    void ownClosedByPeer();
    void ownError();
    void takeDownloadBytes(const QByteArray &block);
    void takeHeader();
    void appendToDownload(const QByteArray &bytes);
    // Ends the download attempt: the files go, the socket closes, the wizard moves on.
    void refuseDownload(const QString &reason);
    void finishDownload();
    void setStatus(const QString &text);
    QString programFolder() const;

    // Ends a connection and lets it go once its own signal (if any) has returned.
    static void dispose(UpdateConnection *connection, bool abort);

    UpdateSocket &m_socket;
    UpdateChannelHost &m_host;
    UpdateChannelReports *m_reports = nullptr;
    QString m_programFile;
    std::function<qint64(const QString &)> m_freeSpace;
    std::function<qint64()> m_clock;

    bool m_downloadingUpdate = false;
    QList<Waiting> m_waiting;
    UpdateConnection *m_sending = nullptr;
    bool m_sendStalled = false;
    UpdateConnection *m_own = nullptr; // the connection this copy opened
    Download m_download = Download::None;
    QString m_announcedVersion; // of the host this copy downloads from
    QByteArray m_pending;       // the header while it is still arriving
    qint64 m_expectedUpdateSize = 0;
    qint64 m_received = 0;
    qint64 m_updateSendLength = 0;
    qint64 m_updateSendOffset = 0;
};
