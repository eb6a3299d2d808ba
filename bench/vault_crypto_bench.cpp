// The vault's file format on a 1 GiB file: encrypting it into a vault file, decrypting it back
// into a file, and the verification pass of an add (decrypting without writing). Files live in
// a temporary folder of the system's temporary folder.

#include "platform/Crypto.h"
#include "vault/VaultCrypto.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 gibibyte = qint64(1) << 30;
QTemporaryDir* root = nullptr;
const QByteArray key = QByteArray(32, '\x5a');

QString plainFile() {
    const QString path = QDir(root->path()).filePath("plain.bin");
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < gibibyte; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
    return path;
}

QString vaultFile() {
    const QString path = QDir(root->path()).filePath("vault.frv");
    if (!QFile::exists(path))
        (void)VaultCrypto::encrypt(plainFile(), path, key);
    return path;
}

void BM_Encrypt1GiB(benchmark::State& state) {
    const QString source = plainFile();
    const QString destination = QDir(root->path()).filePath("out.frv");
    for (auto _ : state) {
        // The vault never replaces a file: each run writes a fresh one.
        state.PauseTiming();
        QFile::remove(destination);
        state.ResumeTiming();
        if (!VaultCrypto::encrypt(source, destination, key)) {
            state.SkipWithError("encryption failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * gibibyte);
}

void BM_Decrypt1GiB(benchmark::State& state) {
    const QString source = vaultFile();
    const QString destination = QDir(root->path()).filePath("back.bin");
    for (auto _ : state) {
        // The vault never replaces a file: each run writes a fresh one.
        state.PauseTiming();
        QFile::remove(destination);
        state.ResumeTiming();
        if (!VaultCrypto::decrypt(source, destination, key, gibibyte)) {
            state.SkipWithError("decryption failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * gibibyte);
}

void BM_Verify1GiB(benchmark::State& state) {
    const QString source = vaultFile();
    for (auto _ : state) {
        if (!VaultCrypto::decrypt(source, std::nullopt, key, gibibyte)) {
            state.SkipWithError("verification failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * gibibyte);
}

BENCHMARK(BM_Encrypt1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Decrypt1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Verify1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    root = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
