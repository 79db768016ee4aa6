// A file of 20 MiB fetched piece by piece over loopback, both directions: a copy of the
// program's network layer (real socket, dispatcher and transfers) serving it and
// fetching it, each against a bare partner that answers or asks from memory at once
// in a thread of its own. The bound is the same exchange with a bare peer in the
// copy's place, measured in the same run. The bare peer in the copy's place keeps what
// it fetches in memory taken once for the whole file, as the copy keeps it in a file;
// the partner that fetches from the copy only checks each piece against the content.
// Goal: the copy reaches 0.95 of the bound.
//
// Besides the speed, the processor time the subject (the copy, or the bare peer in its
// place) spends per piece: on a machine that other work shares, wake-ups vary from run
// to run and move the speeds, while this figure shows the copy's own cost.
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

#include <sys/resource.h>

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

// Processor time of the calling thread (the subject's), in microseconds.
double threadMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// One timed transfer: MB/s and the subject's processor microseconds per piece; both 0
// when the file did not arrive intact.
struct Figure {
    double speed = 0;
    double perPiece = 0;
};

class Timing
{
public:
    Timing() { m_clock.start(); }
    // The figure of a transfer of that many bytes that took that long (by default,
    // since this timing began).
    Figure done(qint64 bytes, qint64 nanoseconds = -1) const
    {
        const double seconds = double(nanoseconds >= 0 ? nanoseconds : m_clock.nsecsElapsed()) / 1e9;
        const double pieces = double((bytes + FileTransfers::kChunkSize - 1) / FileTransfers::kChunkSize + 1);
        return {double(bytes) / 1e6 / seconds, (threadMicroseconds() - m_cpu) / pieces};
    }

private:
    QElapsedTimer m_clock;
    double m_cpu = threadMicroseconds();
};

// The partner fetches the file from the subject, which runs in this thread. The fetch
// is timed in the partner's thread: this thread, once it has answered the last
// request, may sleep until its next timer before it sees that the fetch has ended.
Figure timePartnerFetch(ThreadedFilePeer &partner, const QByteArray &content)
{
    const Timing timing;
    partner.run([&](MinimalFilePeer &peer) { peer.fetchExpecting(kSubject, kName, content); });
    if (!waitUntil([&] { return partner.peer().fetchDone() || partner.peer().fetchFailed(); }, 120000))
        return {};
    const Figure figure = timing.done(content.size(), partner.peer().fetchNanoseconds());
    return partner.peer().fetchDone() ? figure : Figure{};
}

Figure boundServing(const QByteArray &content)
{
    MinimalFilePeer subject(kSubject);
    subject.serve(kName, content);
    ThreadedFilePeer partner(kPartner);
    return timePartnerFetch(partner, content);
}

Figure boundFetching(const QByteArray &content)
{
    MinimalFilePeer subject(kSubject);
    ThreadedFilePeer partner(kPartner);
    partner.run([&](MinimalFilePeer &peer) { peer.serve(kName, content); });
    const Timing timing;
    subject.fetch(kPartner, kName);
    if (!waitUntil([&] { return subject.fetchDone() || subject.fetchFailed(); }, 120000))
        return {};
    const Figure figure = timing.done(content.size());
    return subject.received() == content ? figure : Figure{};
}

Figure copyServing(const QByteArray &content)
{
    Copy copy;
    QDir(copy.dataFolder.path()).mkpath(QStringLiteral("Sent files"));
    QFile file(copy.dataFolder.filePath(QStringLiteral("Sent files/big.bin")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    file.close();
    copy.transfers.RegisterFileOffer(kPartner, QStringLiteral("big.bin"));
    ThreadedFilePeer partner(kPartner);
    return timePartnerFetch(partner, content);
}

Figure copyFetching(const QByteArray &content)
{
    Copy copy;
    ThreadedFilePeer partner(kPartner);
    partner.run([&](MinimalFilePeer &peer) { peer.serve(kName, content); });
    const Timing timing;
    copy.network.SendWinsockData(kPartner,
                                 QStringLiteral("FILES?") + kSubject + QStringLiteral("~!@~")
                                     + mdlCipher::EncryptText(kPartner, kName));
    if (!waitUntil([&] { return copy.transfers.pendingCount() == 0; }, 120000))
        return {};
    const Figure figure = timing.done(content.size());
    QFile file(copy.dataFolder.filePath(QStringLiteral("Received files/big.bin")));
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != content)
        return {};
    return figure;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series {
    std::vector<double> speeds;
    std::vector<double> perPiece;
    void add(const Figure &figure)
    {
        speeds.push_back(figure.speed);
        perPiece.push_back(figure.perPiece);
    }
};

double ratio(const Series &copy, const Series &bound)
{
    return median(bound.speeds) > 0 ? median(copy.speeds) / median(bound.speeds) : 0;
}

void printDirection(const char *direction, const Series &copy, const Series &bound)
{
    std::printf("  copy %-8s %7.1f MB/s   bound %7.1f MB/s   ratio %.3f   subject per piece: copy %.1f us, bound "
                "%.1f us\n",
                direction, median(copy.speeds), median(bound.speeds), ratio(copy, bound), median(copy.perPiece),
                median(bound.perPiece));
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

    Series bServe, cServe, bFetch, cFetch;
    // Interleaved, so a slower moment of the machine hits both sides of a ratio.
    for (int round = 0; round < rounds; ++round) {
        bServe.add(boundServing(content));
        cServe.add(copyServing(content));
        bFetch.add(boundFetching(content));
        cFetch.add(copyFetching(content));
        std::printf("round %d: serving copy %.1f / bound %.1f MB/s, fetching copy %.1f / bound %.1f MB/s\n", round + 1,
                    cServe.speeds.back(), bServe.speeds.back(), cFetch.speeds.back(), bFetch.speeds.back());
        std::fflush(stdout);
    }
    std::printf("%lld MiB, median of %d rounds:\n", mebibytes, rounds);
    printDirection("serving", cServe, bServe);
    printDirection("fetching", cFetch, bFetch);
    const bool met = ratio(cServe, bServe) >= 0.95 && ratio(cFetch, bFetch) >= 0.95;
    std::printf("goal: ratio >= 0.95 both ways: %s\n", met ? "met" : "not met");
    return 0;
}
