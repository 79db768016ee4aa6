// A file of 20 MiB fetched piece by piece over loopback, both directions: a copy of the
// program's network layer (real socket, dispatcher and transfers) serving it and
// fetching it, each against a bare partner that answers or asks from memory at once
// in a thread of its own. The bound is the same exchange with a bare peer in the
// copy's place, measured in the same run. Goal: the copy reaches 0.95 of the bound.
//
//   unshare -n sh -c 'ip link set lo up && build/bench/bench_transfer [MiB=20] [rounds=5]'
//
// Uses 127.0.0.74 (the copy or the bare peer in its place) and 127.0.0.75 (partner).

#include "FileTransfers.h"
#include "LoopbackCopy.h"
#include "MinimalFilePeer.h"
#include "mdlCipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace networktest;

namespace {

const QString kSubject = QStringLiteral("127.0.0.74");
const QString kPartner = QStringLiteral("127.0.0.75");
const QString kName = QStringLiteral("Sent files\\big.bin");

struct Copy : LoopbackCopy {
    FileTransfers transfers{network, messageWindows};
    QTemporaryDir dataFolder;

    Copy()
        : LoopbackCopy(kSubject, kPartner, QStringLiteral("Copy"))
    {
        transfers.setDataFolder(dataFolder.path());
        network.StartWinsockControls();
        network.setMyStatusValue(StatusCode::Online);
    }
};

double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? double(bytes) / 1e6 / (double(nanoseconds) / 1e9) : 0.0;
}

// The partner fetches the file from the subject; MB/s, 0 when it did not arrive intact.
double timePartnerFetch(ThreadedFilePeer &partner, const QByteArray &content)
{
    QElapsedTimer clock;
    clock.start();
    partner.run([](MinimalFilePeer &peer) { peer.fetch(kSubject, kName); });
    if (!waitUntil([&] { return partner.peer().fetchDone() || partner.peer().fetchFailed(); }, 120000))
        return 0;
    const qint64 elapsed = clock.nsecsElapsed();
    bool same = false;
    partner.run([&](MinimalFilePeer &peer) { same = peer.received() == content; });
    return same ? megabytesPerSecond(content.size(), elapsed) : 0;
}

// Each returns MB/s, 0 when the transfer did not complete intact.
double boundServing(const QByteArray &content)
{
    MinimalFilePeer subject(kSubject);
    subject.serve(kName, content);
    ThreadedFilePeer partner(kPartner);
    return timePartnerFetch(partner, content);
}

double boundFetching(const QByteArray &content)
{
    MinimalFilePeer subject(kSubject);
    ThreadedFilePeer partner(kPartner);
    partner.run([&](MinimalFilePeer &peer) { peer.serve(kName, content); });
    QElapsedTimer clock;
    clock.start();
    subject.fetch(kPartner, kName);
    if (!waitUntil([&] { return subject.fetchDone() || subject.fetchFailed(); }, 120000))
        return 0;
    const qint64 elapsed = clock.nsecsElapsed();
    return subject.received() == content ? megabytesPerSecond(content.size(), elapsed) : 0;
}

double copyServing(const QByteArray &content)
{
    Copy copy;
    QDir(copy.dataFolder.path()).mkpath(QStringLiteral("Sent files"));
    QFile file(copy.dataFolder.filePath(QStringLiteral("Sent files/big.bin")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return 0;
    file.close();
    copy.transfers.RegisterFileOffer(kPartner, QStringLiteral("big.bin"));
    ThreadedFilePeer partner(kPartner);
    return timePartnerFetch(partner, content);
}

double copyFetching(const QByteArray &content)
{
    Copy copy;
    ThreadedFilePeer partner(kPartner);
    partner.run([&](MinimalFilePeer &peer) { peer.serve(kName, content); });
    QElapsedTimer clock;
    clock.start();
    copy.network.SendWinsockData(kPartner,
                                 QStringLiteral("FILES?") + kSubject + QStringLiteral("~!@~")
                                     + mdlCipher::EncryptText(kPartner, kName));
    if (!waitUntil([&] { return copy.transfers.pendingCount() == 0; }, 120000))
        return 0;
    const qint64 elapsed = clock.nsecsElapsed();
    QFile file(copy.dataFolder.filePath(QStringLiteral("Received files/big.bin")));
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != content)
        return 0;
    return megabytesPerSecond(content.size(), elapsed);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mebibytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;

    QByteArray content(mebibytes * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(2026);
    for (char &c : content)
        c = char(random.bounded(256));

    std::vector<double> bServe, cServe, bFetch, cFetch;
    // Interleaved, so a slower moment of the machine hits both sides of a ratio.
    for (int round = 0; round < rounds; ++round) {
        bServe.push_back(boundServing(content));
        cServe.push_back(copyServing(content));
        bFetch.push_back(boundFetching(content));
        cFetch.push_back(copyFetching(content));
        std::printf("round %d: serving copy %.1f / bound %.1f MB/s, fetching copy %.1f / bound %.1f MB/s\n", round + 1,
                    cServe.back(), bServe.back(), cFetch.back(), bFetch.back());
        std::fflush(stdout);
    }
    const double serveRatio = median(bServe) > 0 ? median(cServe) / median(bServe) : 0;
    const double fetchRatio = median(bFetch) > 0 ? median(cFetch) / median(bFetch) : 0;
    std::printf("%lld MiB, median of %d rounds:\n", mebibytes, rounds);
    std::printf("  copy serving   %7.1f MB/s   bound %7.1f MB/s   ratio %.3f\n", median(cServe), median(bServe),
                serveRatio);
    std::printf("  copy fetching  %7.1f MB/s   bound %7.1f MB/s   ratio %.3f\n", median(cFetch), median(bFetch),
                fetchRatio);
    std::printf("goal: ratio >= 0.95 both ways: %s\n", serveRatio >= 0.95 && fetchRatio >= 0.95 ? "met" : "not met");
    return 0;
}
