// Opening a contact's history of 100,000 records: reading the file, deciphering the
// listed fields and building the rows (the viewer's data), and the same through the
// history window with its list. Goal: the viewer's data within half a second.

#include "HistoryCipher.h"
#include "HistoryFile.h"
#include "HistoryHost.h"
#include "HistoryRecord.h"
#include "HistoryViewer.h"
#include "OleDate.h"
#include "RecordWriter.h"
#include "frmHistory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Every benchmark checks that the viewer ends up with exactly this many rows.
constexpr int kRecords = 100000;
const QString kContact = QStringLiteral("10.0.0.9");

// The user path is a temporary directory, so the history file is removed when the program ends.
// Apart from the two fields set here, the settings keep their defaults, including the history key.
class BenchHost : public HistoryHost
{
public:
    BenchHost()
    {
        values.MyName = QStringLiteral("Me");
        values.LastKnownLocalIP = QStringLiteral("127.0.0.2");
    }
    QString UserPath() const override { return dir.path() + QLatin1Char('/'); }
    const AppSettings &settings() const override { return values; }
    QString GetNameFromIP(const QString &) const override { return QStringLiteral("Bob Example"); }

    QTemporaryDir dir;
    AppSettings values;
};

// One history file of kRecords records, written once for every benchmark: texts of
// 10 to 200 characters, some with line breaks, alternating directions.
BenchHost &host()
{
    static BenchHost h;
    static const bool written = [] {
        QDir().mkpath(h.UserPath() + QStringLiteral("History"));
        HistoryCipher cipher(h.settings().HistoryKey);
        const QByteArray name = cipher.encryptText(QStringLiteral("Bob Example"));
        // The file is the marker followed by the records that the writer appends.
        QByteArray bytes(HistoryFile::kMarker, HistoryFile::kMarkerLength);
        RecordWriter writer(&bytes);
        const QByteArray words("the quick brown fox jumps over the lazy dog\r\n");
        for (int i = 0; i < kRecords; ++i) {
            QByteArray text;
            // The length ranges from 10 to 200; for example, i = 6 gives 222 % 191 = 31, so 41
            // characters.
            const int length = 10 + (i * 37) % 191;
            while (text.size() < length)
                text += words;
            text.truncate(length);
            const QByteArray stored = cipher.encryptBytes(text);
            HistoryRecord record;
            record.incoming = i % 2 ? HistoryRecord::kIncoming : HistoryRecord::kOutgoing;
            record.MessageText = stored;
            record.UserName = name;
            // Adds 1/1440 of a day per record, so consecutive records are one minute apart.
            record.EventTime = 45000.0 + i / 1440.0;
            record.write(writer);
        }
        QFile f(h.UserPath() + QStringLiteral("History/") + kContact);
        // True only when every byte was written; without the file no benchmark can measure
        // anything, so the program aborts.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }();
    if (!written)
        std::abort();
    return h;
}

void BM_ViewerData(benchmark::State &state)
{
    BenchHost &h = host();
    HistoryFile file(h);
    HistoryViewer viewer(file, h);
    for (auto _ : state) {
        // Each iteration reads and deciphers the whole file again and rebuilds the rows.
        viewer.ReadHistory(kContact, HistoryViewer::Both);
        benchmark::DoNotOptimize(viewer.rows().size());
    }
    if (viewer.rows().size() != kRecords)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = double(viewer.rows().size());
}
BENCHMARK(BM_ViewerData)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HistoryWindow(benchmark::State &state)
{
    BenchHost &h = host();
    HistoryFile file(h);
    frmHistory window(file, h);
    // Turned off because the window lives on the stack; deleting it on close would free it twice.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    for (auto _ : state) {
        window.ReadHistory(kContact, HistoryViewer::Both);
        // Lets the window handle the updates the read queued, so that work is counted in the time.
        QCoreApplication::processEvents();
    }
    if (window.viewer().rows().size() != kRecords)
        state.SkipWithError("wrong row count");
}
BENCHMARK(BM_HistoryWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Runs without a display unless a platform is already chosen; this must be set before the
    // application object is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
