// The folder copy and the disk scan on trees of many small files: a copy of 10,000 files of
// which half are already at the destination (the walk, then each file's skip rule or copy), the
// walk alone, and the disk break-down of a home folder of 100,000 files.

#include "folder-copy/FilesCopyModel.h"
#include "space/SpaceScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void write(const QString& path, qint64 size) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
}

// `folders` folders of `perFolder` files of 1 to 4 KB below `root`; every `keepEvery`th file
// goes to `copyTo` too when it is given.
void makeTree(const QString& root, int folders, int perFolder, const QString& copyTo = {},
              int keepEvery = 2) {
    for (int f = 0; f < folders; ++f) {
        const QString folder = QString("%1/folder%2").arg(root).arg(f);
        QDir().mkpath(folder);
        if (!copyTo.isEmpty())
            QDir().mkpath(QString("%1/folder%2").arg(copyTo).arg(f));
        for (int i = 0; i < perFolder; ++i) {
            const qint64 size = 1000 + (i * 37) % 3000;
            write(QString("%1/file%2.dat").arg(folder).arg(i), size);
            if (!copyTo.isEmpty() && i % keepEvery == 0)
                write(QString("%1/folder%2/file%3.dat").arg(copyTo).arg(f).arg(i), size);
        }
    }
}

void BM_CopyTenThousandFilesHalfPresent(benchmark::State& state) {
    QTemporaryDir root;
    const QString source = root.filePath("source");
    makeTree(source, 100, 100);
    qint64 copied = 0;
    qint64 skipped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString destination = root.filePath(QString("dest%1").arg(state.iterations()));
        // Half the files already there, with their sizes.
        for (int f = 0; f < 100; ++f) {
            QDir().mkpath(QString("%1/folder%2").arg(destination).arg(f));
            for (int i = 0; i < 100; i += 2)
                QFile::copy(QString("%1/folder%2/file%3.dat").arg(source).arg(f).arg(i),
                            QString("%1/folder%2/file%3.dat").arg(destination).arg(f).arg(i));
        }
        state.ResumeTiming();
        copied = skipped = 0;
        for (const FilesCopyModel::Item& item : FilesCopyModel::walk(source)) {
            const auto outcome = FilesCopyModel::copyOne(item, source, destination);
            copied += outcome == FilesCopyModel::Outcome::copied;
            skipped += outcome == FilesCopyModel::Outcome::skipped;
        }
        state.PauseTiming();
        QDir(destination).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["copied"] = double(copied);
    state.counters["skipped"] = double(skipped);
    state.counters["files/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyTenThousandFilesHalfPresent)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_WalkTenThousandFiles(benchmark::State& state) {
    QTemporaryDir root;
    makeTree(root.filePath("source"), 100, 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(FilesCopyModel::walk(root.filePath("source")).size());
}
BENCHMARK(BM_WalkTenThousandFiles)->Unit(benchmark::kMillisecond);

void BM_DiskScanOfAHundredThousandFiles(benchmark::State& state) {
    QTemporaryDir home;
    // Ten top-level folders of 100 folders of 100 files each, and a few top-level files.
    for (int top = 0; top < 10; ++top)
        makeTree(home.filePath(QString("Top%1").arg(top)), 100, 100);
    for (int i = 0; i < 20; ++i)
        write(home.filePath(QString("loose%1.bin").arg(i)), 5000 + i);
    qsizetype entries = 0;
    for (auto _ : state) {
        const SpaceScan::Breakdown scan = SpaceScan::breakdown(home.path());
        entries = scan.entries.size();
        benchmark::DoNotOptimize(scan.total);
    }
    state.counters["entries"] = double(entries);
    state.counters["files/s"] =
        benchmark::Counter(100020.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DiskScanOfAHundredThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
