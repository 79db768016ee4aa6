// Throughput of the file cipher's Blowfish-CBC against OpenSSL's BF-CBC on the same
// 16 MiB buffer, measured in one run; the ratios ours / OpenSSL are printed at the end.

#include "clsBlowfish.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// 16 MiB, a multiple of Blowfish's 8-byte block, so OpenSSL with padding off turns the whole
// buffer into output in one update call, with nothing held back for a final block.
constexpr qsizetype kBufferSize = 16 * 1024 * 1024;
// Each benchmark runs this many times; the reporter keeps one throughput per repetition, and the
// printed ratios use the middle one.
constexpr int kRepetitions = 5;
const unsigned char kOpenSslKey[16] = {0x5B, 0x7F, 0x1A, 0x9C, 0x3E, 0x62, 0x47, 0xD8,
                                       0xA1, 0x5C, 0x92, 0xE0, 0xB3, 0xD4, 0xF7, 0x16};

// Built on first use only; the fixed seed gives every benchmark and every run the same bytes.
// fillRange writes size/4 32-bit words, which covers the whole buffer because its size is a
// multiple of 4.
const QByteArray &sourceBuffer()
{
    static const QByteArray buffer = [] {
        QByteArray b(kBufferSize, Qt::Uninitialized);
        QRandomGenerator gen(1234);
        gen.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
        return b;
    }();
    return buffer;
}

// A private copy of source with room for the envelope, so the timed call neither
// shares nor reallocates the buffer.
void refill(QByteArray &bytes, const QByteArray &source)
{
    bytes.reserve(source.size() + 16);
    // The resize sets the length back to the source's, since the previous timed call may have left
    // the buffer longer; the capacity from the reserve is kept.
    bytes.resize(source.size());
    std::memcpy(bytes.data(), source.constData(), size_t(source.size()));
}

// A function-local static, keyed once through the lambda. The first call comes before any timing
// loop, so keying is never measured.
clsBlowfish &ourCipher()
{
    static clsBlowfish bf;
    static const bool keyed = [] {
        bf.Key(QStringLiteral("{5B7F1A9C-3E62-47d8-A15C-92E0B3D4F716}"));
        return true;
    }();
    Q_UNUSED(keyed);
    return bf;
}

void BM_OursEncrypt(benchmark::State &state)
{
    clsBlowfish &bf = ourCipher();
    QByteArray bytes;
    for (auto _ : state) {
        // The 16 MiB copy is kept out of the measurement; only the cipher call is timed.
        state.PauseTiming();
        refill(bytes, sourceBuffer());
        state.ResumeTiming();
        bf.EncryptByte(bytes, QString());
        benchmark::DoNotOptimize(bytes.constData());
    }
    // Counted as plaintext bytes, not the longer encrypted result, so the figure compares directly
    // with OpenSSL's, which processes the same count.
    state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void BM_OursDecrypt(benchmark::State &state)
{
    clsBlowfish &bf = ourCipher();
    // The ciphertext is made once, outside timing. DecryptByte works in place, so each iteration
    // restores the ciphertext with refill.
    QByteArray cipher = sourceBuffer();
    bf.EncryptByte(cipher, QString());
    QByteArray bytes;
    for (auto _ : state) {
        state.PauseTiming();
        refill(bytes, cipher);
        state.ResumeTiming();
        bf.DecryptByte(bytes, QString());
        benchmark::DoNotOptimize(bytes.constData());
    }
    // Checked after the loop on the last decrypted buffer: it must equal the original bytes, or
    // the timing is reported as an error.
    if (bytes != sourceBuffer())
        state.SkipWithError("round trip failed");
    state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void openSslCbc(benchmark::State &state, bool encrypt)
{
    // Returns null when the legacy provider is not loaded (main loads it), and the benchmark is
    // skipped.
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "BF-CBC", nullptr);
    if (!cipher) {
        state.SkipWithError("BF-CBC not available (legacy provider)");
        return;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const unsigned char iv[8] = {};
    const OSSL_PARAM noParams[] = {OSSL_PARAM_END};
    // 16 bytes of room beyond the input, so the output always fits.
    std::vector<unsigned char> out(size_t(kBufferSize) + 16);
    const auto *in = reinterpret_cast<const unsigned char *>(sourceBuffer().constData());
    for (auto _ : state) {
        int outLength = 0;
        // The context is reinitialised with the same key and IV on every iteration, so each pass
        // is a fresh encryption or decryption from the same start. Padding is off, so no final
        // call is needed.
        if (!EVP_CipherInit_ex2(ctx, cipher, kOpenSslKey, iv, encrypt ? 1 : 0, noParams)
            || !EVP_CIPHER_CTX_set_padding(ctx, 0)
            || !EVP_CipherUpdate(ctx, out.data(), &outLength, in, int(kBufferSize))) {
            state.SkipWithError("OpenSSL cipher call failed");
            // Leaving the loop still reaches the frees below.
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void BM_OpenSslEncrypt(benchmark::State &state)
{
    openSslCbc(state, true);
}

void BM_OpenSslDecrypt(benchmark::State &state)
{
    openSslCbc(state, false);
}

BENCHMARK(BM_OursEncrypt)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSslEncrypt)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OursDecrypt)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSslDecrypt)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// Console output as usual, keeping each repetition's throughput for the ratios.
class ThroughputReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Only per-repetition runs are kept. This skips the mean, median and stddev rows that
            // Repetitions adds, and any run that failed. A skipped OpenSSL benchmark therefore
            // leaves no samples.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // This is the counter that SetBytesProcessed produces.
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                m_samples[run.run_name.function_name].push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double median(const std::string &name) const
    {
        const auto it = m_samples.find(name);
        if (it == m_samples.end() || it->second.empty())
            return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        // With 5 samples, index 2 is the exact middle; with an even count, the upper of the two
        // middle values is used.
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> m_samples;
};

void printRatio(const ThroughputReporter &reporter, const char *what, const std::string &ours,
                const std::string &theirs)
{
    const double a = reporter.median(ours);
    const double b = reporter.median(theirs);
    // median returns 0 when there are no samples, so this catches any benchmark that skipped or
    // never ran.
    if (a <= 0 || b <= 0) {
        std::printf("%s: no measurement\n", what);
        return;
    }
    // Bytes per second are divided by 2^20 to give MiB/s; a ratio above 1 means ours is faster.
    std::printf("%s: ours %.1f MiB/s, OpenSSL %.1f MiB/s, ratio ours/OpenSSL %.3f\n", what, a / (1 << 20),
                b / (1 << 20), a / b);
}

} // namespace

int main(int argc, char **argv)
{
    // Blowfish lives in OpenSSL 3's legacy provider; loading it explicitly also needs
    // the default provider to be loaded by hand.
    OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Both providers are loaded into the default library context, the same one
    // EVP_CIPHER_fetch(nullptr, ...) searches.
    OSSL_PROVIDER *defaults = OSSL_PROVIDER_load(nullptr, "default");

    benchmark::Initialize(&argc, argv);
    // Exits with 1 on any flag the benchmark library does not know.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nBlowfish-CBC on 16 MiB, median of %d repetitions\n", kRepetitions);
    printRatio(reporter, "encrypt", "BM_OursEncrypt", "BM_OpenSslEncrypt");
    printRatio(reporter, "decrypt", "BM_OursDecrypt", "BM_OpenSslDecrypt");

    // Both providers are unloaded only after every cipher has been freed.
    if (defaults)
        OSSL_PROVIDER_unload(defaults);
    if (legacy)
        OSSL_PROVIDER_unload(legacy);
    return 0;
}
