// The folder copy and the disk scan on trees of many small files: a copy of 10,000 files of
// which half are already at the destination (the walk, then each file's skip rule or copy), the
// walk alone, and the disk break-down of a home folder of 100,000 files. A whole run over 10,000
// files of 2.1 GB, first into an empty folder and then again over the finished copy, is timed
// beside `cp -a`, `rsync -a` and `cp -au` when they are installed (argument 1 and up).

#include "folder-copy/FilesCopyEngine.h"
#include "folder-copy/FilesCopyModel.h"
#include "space/SpaceScan.h"

#include "WholeProcess.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string_view>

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

// 10,000 files of 10 to 410 KB (2.1 GB) in 100 folders of two levels, made once.
QString bigTree() {
    static QTemporaryDir root;
    static bool made = false;
    const QString source = root.filePath("source");
    if (made)
        return source;
    made = true;
    QRandomGenerator random(7);
    QByteArray block(410'000, Qt::Uninitialized);
    for (char& c : block)
        c = char(random.bounded(256));
    for (int f = 0; f < 100; ++f) {
        const QString folder = QString("%1/year%2/album%3").arg(source).arg(f / 10).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < 100; ++i) {
            QFile file(QString("%1/IMG_%2.JPG").arg(folder).arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(block.constData() + (f + i) % 64, 10'000 + qint64(f * 100 + i) * 40'000 % 400'000);
        }
    }
    return source;
}

// The copy as the page runs it.
void engineCopy(const QString& source, const QString& destination) {
    const std::atomic_bool stop = false;
    FilesCopyEngine::run(source, destination, stop, {});
}

// Runs one of the yardsticks; false when it is not installed or fails.
bool anchor(const std::string& program, std::vector<std::string> options, const QString& source,
            const QString& destination) {
    if (!WholeProcess::installed(program))
        return false;
    options.insert(options.begin(), program);
    options.push_back((source + '/').toStdString());
    options.push_back(destination.toStdString());
    return WholeProcess::run(options);
}

void copyWith(int64_t which, const QString& source, const QString& destination, benchmark::State& state) {
    static const std::pair<std::string, std::vector<std::string>> anchors[] = {
        {"cp", {"-a", "-T"}}, {"rsync", {"-a"}}, {"cp", {"-au", "-T"}}};
    if (which == 0)
        engineCopy(source, destination);
    else if (!anchor(anchors[which - 1].first, anchors[which - 1].second, source, destination))
        state.SkipWithError("the yardstick is not installed or failed");
}

// 0: this program's copy; 1: cp -a; 2: rsync -a.
void BM_FirstCopyOfTenThousandFiles(benchmark::State& state) {
    const QString source = bigTree();
    const QString destination = QFileInfo(source).absolutePath() + "/first";
    for (auto _ : state) {
        state.PauseTiming();
        QDir(destination).removeRecursively();
        QDir().mkpath(destination);
        state.ResumeTiming();
        copyWith(state.range(0), source, destination, state);
    }
    state.counters["GB/s"] = benchmark::Counter(2.1 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstCopyOfTenThousandFiles)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 0: this program's copy; 2: rsync -a; 3: cp -au, over a finished copy.
void BM_RecopyOfTenThousandFiles(benchmark::State& state) {
    const QString source = bigTree();
    const QString destination = QFileInfo(source).absolutePath() + "/again";
    if (!QFileInfo::exists(destination))
        anchor("cp", {"-a", "-T"}, source, destination);
    for (auto _ : state)
        copyWith(state.range(0), source, destination, state);
}
BENCHMARK(BM_RecopyOfTenThousandFiles)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

// `foldercopy_bench --copy SOURCE DESTINATION` runs one copy and ends, so that it can be timed
// or traced beside another program (/usr/bin/time -v, strace -c).
int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--copy") {
        engineCopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
