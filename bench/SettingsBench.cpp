// Reading and writing a settings file that has grown large: the usual sections plus
// 10,000, 40,000 and 200,000 further keys in "Me" (200,000 make 5.4 MB). Reading is
// what a start does (the file loaded, "Me" and "Connections" read), writing what an
// exit does. Goal: linear in the keys, a start with 200,000 keys well under a second.
//
//   build/bench/bench_SettingsBench [--benchmark_filter=Read]

#include "AppSettings.h"
#include "MySettings.h"
#include "SettingsStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>

namespace {

// The settings file with extraKeys more keys, written once per size.
QString settingsFile(int extraKeys)
{
    static QTemporaryDir dir;
    static std::map<int, QString> written;
    if (const auto found = written.find(extraKeys); found != written.end())
        return found->second;
    const QString path = dir.filePath(QStringLiteral("Varlo-%1.ini").arg(extraKeys));
    QByteArray bytes("[Me]\nMyName=Ann on desk\nMyImage=people\nStatus=0\nLastKnownLocalIP=10.0.0.1\n");
    for (int i = 0; i < extraKeys; ++i)
        bytes +=
            "ExtraKey" + QByteArray::number(i).rightJustified(6, '0') + "=the value " + QByteArray::number(i) + '\n';
    bytes += "\n[Settings]\nLeft=1200\nTop=900\nWidth=4000\nHeight=8000\n\n[Connections]\nMAXBroadcastAddresses=1\n"
             "Address0=10.0.0.255\nAddress1=10.0.1.255\n\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    written.emplace(extraKeys, path);
    return path;
}

void BM_ReadSettings(benchmark::State &state)
{
    const QString path = settingsFile(int(state.range(0)));
    for (auto _ : state) {
        SettingsStore store(path);
        store.load();
        AppSettings settings;
        LoadMySettings(store, settings, 0);
        benchmark::DoNotOptimize(readBroadcastAddresses(store, QStringLiteral("10.0.0.255")));
        if (settings.MyName != QLatin1String("Ann on desk"))
            state.SkipWithError("settings not read");
    }
    state.counters["keys"] = double(state.range(0));
}
BENCHMARK(BM_ReadSettings)->Arg(10000)->Arg(40000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_WriteSettings(benchmark::State &state)
{
    const QString path = settingsFile(int(state.range(0)));
    SettingsStore store(path);
    store.load();
    AppSettings settings;
    LoadMySettings(store, settings, 0);
    const QStringList addresses{QStringLiteral("10.0.0.255"), QStringLiteral("10.0.1.255")};
    for (auto _ : state) {
        if (!SaveMySettings(store, settings, 0) || !writeBroadcastAddresses(store, addresses))
            state.SkipWithError("settings not written");
    }
    state.counters["keys"] = double(state.range(0));
}
BENCHMARK(BM_WriteSettings)->Arg(10000)->Arg(40000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
