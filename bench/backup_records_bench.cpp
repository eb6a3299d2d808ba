// Decoding the archived file records of a backup's file database: the backup explorer decodes
// one per photo when it opens a backup. Target: 100,000 records in under a second on one core.

#include "backup/BackupEntry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A file record as the keyed archiver writes it (the fields a phone backup carries).
const QByteArray record = QByteArray::fromHex(
    "62706c6973743030d4010203040506070a582476657273696f6e592461726368697665725424746f7058246f626a65637473"
    "12000186a05f100f4e534b657965644172636869766572d1080954726f6f748001a70b0c2627282c3255246e756c6cdd0d0e"
    "0f101112131415161718191a1b1c1d1e1f2021221d2324255624636c6173735c4c6173744d6f64696669656455466c616773"
    "5747726f757049445f10104c6173745374617475734368616e67655542697274685453697a655b496e6f64654e756d626572"
    "544d6f6465565573657249445f100f50726f74656374696f6e436c6173735c52656c6174697665506174685d456e63727970"
    "74696f6e4b65798005126553f10010001101f5126553f1641264bb5a8080031200bc614e1181a41003800280045f10214d65"
    "6469612f4443494d2f3130304150504c452f494d475f303030312e4845494312002b4087d2290d2a2b574e532e646174614f"
    "102c03000000000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20212223242526278006d22d"
    "2e2f305a24636c6173736e616d655824636c6173736573564d4246696c65a22f31584e534f626a656374d22d2e33345d4e53"
    "4d757461626c6544617461a3333531564e534461746100080011001a00240029003200370049004c00510053005b0061007c"
    "008300900096009e00b100b700bc00c800cd00d400e600f3010101030108010a010d011201170119011e0121012301250127"
    "014b01500155015d018c018e0193019e01a701ae01b101ba01bf01cd01d10000000000000201000000000000003600000000"
    "0000000000000000000001d8");

void BM_DecodeFileRecords(benchmark::State& state) {
    const qsizetype count = state.range(0);
    std::vector<BackupEntry> entries;
    entries.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        entries.push_back(BackupEntry{QString::number(i), "CameraRollDomain", "Media", record, std::nullopt});
    for (auto _ : state) {
        qint64 total = 0;
        for (const BackupEntry& entry : entries)
            total += entry.meta().size;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DecodeFileRecords)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
