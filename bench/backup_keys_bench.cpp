// The password derivation of an encrypted backup: PBKDF2-HMAC-SHA256 at 10,000,000 iterations
// through our Crypto, next to the same derivation by the openssl command-line tool in the same
// run. The two should stay within a few percent of each other.

#include "platform/Crypto.h"

#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 rounds = 10'000'000;
const QByteArray salt = "0123456789abcdef0123456789abcdef";

void BM_Pbkdf2Sha256Crypto(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Crypto::pbkdf2(Crypto::KdfDigest::sha256, "x", salt, rounds, 32));
}
BENCHMARK(BM_Pbkdf2Sha256Crypto)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pbkdf2Sha256OpensslTool(benchmark::State& state) {
    const QStringList arguments{"kdf",
                                "-keylen",
                                "32",
                                "-kdfopt",
                                "digest:SHA256",
                                "-kdfopt",
                                "pass:x",
                                "-kdfopt",
                                "salt:" + QString::fromLatin1(salt),
                                "-kdfopt",
                                QStringLiteral("iter:%1").arg(rounds),
                                "PBKDF2"};
    for (auto _ : state) {
        QProcess tool;
        tool.start("openssl", arguments);
        if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
            state.SkipWithError("openssl kdf failed");
            return;
        }
    }
}
BENCHMARK(BM_Pbkdf2Sha256OpensslTool)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
