// The duplicate finder's heavy paths on a folder of 10,000 photos: the whole scan (listing,
// exact duplicates by size then SHA-256, difference hashes of every photo, grouping), and its
// parts alone: listing, fingerprints of the same-size candidates, one difference hash, and the
// pair search over 10,000 to 100,000 hashes.
//
// The folder: 200 distinct 1024 x 768 JPEG pictures, each written 45 times with a different
// tail after its end-of-image marker (so 9,000 files of distinct content that decode to 200
// pictures), plus 1,000 byte-for-byte copies in a second folder.
//
// Side by side with jdupes, as two commands (the scan of videos has no similar search, so both
// only look for identical files):
//   duplicates_bench --make FOLDER FILES KIB   writes FILES videos of about KIB KiB of random
//       bytes, ten to a size, one in ten a copy of another of its size
//   duplicates_bench --scan FOLDER             one whole scan; prints the groups found, and on
//       the error stream the time of the scan alone, without the process's start-up
//   /usr/bin/time -v jdupes -r -q FOLDER, then /usr/bin/time -v duplicates_bench --scan FOLDER
// for their times and peak memory.

#include "BenchPictures.h"
#include "duplicates/DuplicateScanner.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QTemporaryDir* root = nullptr;
constexpr int pictures = 200;
constexpr int variants = 45;
constexpr int copies = 1000;

QByteArray jpegOf(int seed) {
    const QImage image = BenchPictures::scene(seed, QSize(1024, 768), 40, 20, 160);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The 10,000-photo folder, made once.
QString photoFolder() {
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    folder = root->filePath("Photos");
    QDir().mkpath(folder + "/2024");
    QDir().mkpath(folder + "/Copies");
    int written = 0;
    for (int picture = 0; picture < pictures; ++picture) {
        const QByteArray jpeg = jpegOf(picture);
        for (int variant = 0; variant < variants; ++variant) {
            const QByteArray bytes = jpeg + QByteArray(variant * pictures + picture + 1, char(variant));
            const QString name = QString("IMG_%1.JPG").arg(written, 5, 10, QLatin1Char('0'));
            write(folder + "/2024/" + name, bytes);
            if (written % (pictures * variants / copies) == 0)
                write(folder + "/Copies/" + name, bytes);
            ++written;
        }
    }
    return folder;
}

void BM_ScanTenThousandPhotos(benchmark::State& state) {
    const QString folder = photoFolder();
    DuplicateScanner::Result result;
    for (auto _ : state) {
        result = DuplicateScanner::scan(folder, {});
        benchmark::DoNotOptimize(result);
    }
    state.counters["exactGroups"] = double(result.exact.size());
    state.counters["similarGroups"] = double(result.similar.size());
}
BENCHMARK(BM_ScanTenThousandPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ListTenThousandPhotos(benchmark::State& state) {
    const QString folder = photoFolder();
    qsizetype count = 0;
    for (auto _ : state)
        count = DuplicateScanner::listFiles(folder).size();
    state.counters["files"] = double(count);
}
BENCHMARK(BM_ListTenThousandPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();

// The exact pass alone: every file of a shared size fingerprinted.
void BM_FingerprintCandidates(benchmark::State& state) {
    const QList<DupFile> files = DuplicateScanner::listFiles(photoFolder());
    QHash<qint64, int> bySize;
    for (const DupFile& file : files)
        ++bySize[file.size];
    QList<DupFile> candidates;
    for (const DupFile& file : files)
        if (bySize.value(file.size) > 1)
            candidates.append(file);
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const DupFile& file : candidates) {
            benchmark::DoNotOptimize(DuplicateScanner::fingerprint(file.url.toLocalFile(), file.size));
            bytes += file.size;
        }
    }
    state.counters["candidates"] = double(candidates.size());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FingerprintCandidates)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DHashOnePhoto(benchmark::State& state) {
    const QString path = photoFolder() + "/2024/IMG_00000.JPG";
    for (auto _ : state)
        benchmark::DoNotOptimize(DuplicateScanner::dHash(path));
}
BENCHMARK(BM_DHashOnePhoto)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PairSearchTenThousandHashes(benchmark::State& state) {
    QRandomGenerator random(7);
    QList<DupFile> photos;
    QList<quint64> hashes;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (int i = 0; i < state.range(0); ++i) {
        photos.append({QUrl::fromLocalFile(QString("/p/%1.jpg").arg(i)), 1000, start.addSecs(i * 90)});
        hashes.append(random.generate64());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DuplicateScanner::similarGroups(photos, hashes));
}
BENCHMARK(BM_PairSearchTenThousandHashes)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The data set for the comparison with jdupes.
int makeVideos(const QString& folder, int files, int kib) {
    QRandomGenerator random(11);
    const int sizes = std::max(1, files / 10);
    QList<QByteArray> written; // the last file of every size, for the copies
    for (int i = 0; i < files; ++i) {
        const int sizeIndex = i % sizes;
        const qint64 size = qint64(kib) * 1024 / 2 + qint64(sizeIndex) * kib * 1024 / sizes + 1;
        QByteArray bytes;
        if (i >= sizes && random.bounded(10) == 0) {
            bytes = written[sizeIndex];
        } else {
            bytes = QByteArray(size, char(0));
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        }
        if (written.size() <= sizeIndex)
            written.append(bytes);
        else
            written[sizeIndex] = bytes;
        const QString sub = QString("%1/%2").arg(folder).arg(i / 1000, 3, 10, QLatin1Char('0'));
        QDir().mkpath(sub);
        write(QString("%1/CLIP_%2.MOV").arg(sub).arg(i, 6, 10, QLatin1Char('0')), bytes);
    }
    return 0;
}

int scanOnce(const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    const DuplicateScanner::Result result = DuplicateScanner::scan(folder, {});
    const qint64 inProcess = timer.elapsed();
    qint64 copies = 0;
    for (const auto& group : result.exact)
        copies += group.size() - 1;
    std::printf("%lld exact groups, %lld extra copies, %lld similar groups\n", qlonglong(result.exact.size()),
                qlonglong(copies), qlonglong(result.similar.size()));
    // The scan alone, without the process's start-up.
    std::fprintf(stderr, "scan: %lld ms\n", qlonglong(inProcess));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == "--make")
        return makeVideos(arguments[2], arguments[3].toInt(), arguments[4].toInt());
    if (arguments.size() == 3 && arguments[1] == "--scan")
        return scanOnce(arguments[2]);
    QTemporaryDir dir(QDir::temp().filePath("ferrolin-bench-XXXXXX"));
    root = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
