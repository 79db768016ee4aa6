#pragma once

#include "PeerNetwork.h"
#include "TransferRetry.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <optional>
#include <utility>

class PresenceExchange;

// Files that travel whole, in one datagram each: ".ico" contact pictures of the
// "Images" folder ("IMAGE?", "IMAGE!") and the helper files of the program folder
// ("SYSDL?", "SYSDL!"). An answer is the tag, the scrambled name, the separator and
// then the file's bytes as they are.
//
// Only plain file names are acted on, and only contacts are answered, within each
// one's answer budget (PeerNetwork::SendBoundedAnswer). A picture is taken only from a
// peer this copy asked for it (every "IMAGE?" that leaves the socket is noted; one unanswered is
// repeated a few times, TransferRetry). Only the helper files of
// HelperFiles::kServedHelperFiles are served (a request for another name gets the
// header alone), and a received one is stored only while it is wanted and only when it
// is byte for byte the program's own packed copy.
class WholeFileTransfers : public QObject
{
    Q_OBJECT
public:
    WholeFileTransfers(PeerNetwork &network, PresenceExchange &presence, QObject *parent = nullptr);
    ~WholeFileTransfers() override;

    // Marks the helper file wanted and asks every contact not offline for it. While it
    // is wanted, every presence message received asks again.
    void RequestSystemDLL(const QString &name);
    const QString &pendingSystemDLLUpdate() const { return m_pendingSystemDLLUpdate; }

    // The packed system files a received helper file is compared with; the program's
    // own resource unless set.
    void setPackedSystemFiles(const QByteArray &packed) { m_packedSystemFiles = packed; }

    // The retry timer's tick for picture requests.
    void tmrImageRetry_Timer();
    const QTimer &retryTimer() const { return tmrImageRetry; }
    int pendingImageRequests() const { return int(m_imageRequests.size()); }

private:
    using Key = std::pair<QString, QString>; // peer, file name

    void handleRequest(const PeerDatagram &datagram, QString &fields, bool helperFile);
    void handleImageAnswer(const PeerDatagram &datagram);
    void handleSystemFileAnswer(const PeerDatagram &datagram);
    void noteSentDatagram(const QString &host, const QByteArray &data);
    void sendImageRequest(const QString &peer, const QString &name);
    void repeatPendingRequest();

    PeerNetwork &m_network;
    QString m_pendingSystemDLLUpdate;
    std::optional<QByteArray> m_packedSystemFiles;
    std::map<Key, TransferRetry> m_imageRequests;
    QTimer tmrImageRetry;
};
