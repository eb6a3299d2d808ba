// The disk scan of the space page on generated trees of files, beside the earlier walk through
// QDirIterator, and as a whole process beside `du -sb` (when installed). Run by hand:
//   space_scan_bench                      Google Benchmark on trees of 4,000 and 40,000 files;
//                                         BM_WholeScan and BM_WholeDu time the two processes,
//                                         BM_WholeQtCoreAlone a program of Qt Core alone
//   space_scan_bench --tree N FOLDER      makes a tree of N small files in FOLDER
//   space_scan_bench --scan FOLDER        one breakdown of FOLDER, as the page runs it (to time
//                                         the whole process beside `du -sb FOLDER`)
//   space_scan_bench --scan-qdir FOLDER   the same with the earlier QDirIterator walk
//   space_scan_bench --inside-vs-du FOLDER [RUNS]
//                                         the page's scan timed inside this process beside
//                                         `du -sb FOLDER` less du's own start (du on an empty
//                                         folder), in interleaved runs: the comparison a user
//                                         sees, since the program is already running when the
//                                         page scans (BM_InsideAgainstDu does it on the trees)

#include "WholeProcess.h"
#include "platform/Volume.h"
#include "space/SpaceScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

// N files of 1 to 4 KiB, 100 to a folder, folders 10 to a parent, as a home's trees are.
void makeTree(const QString& root, int files) {
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(i / 1000).arg(i / 100 % 10);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/f%2.bin").arg(folder).arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(1024 * (1 + i % 4), 'x'));
    }
}

// The earlier walk: a QFileInfo for every item, its type and size asked of it.
qint64 qdirIteratorSize(const QString& folder) {
    qint64 sum = 0;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isSymLink()) {
            struct stat link {};
            if (::lstat(QFile::encodeName(info.filePath()).constData(), &link) == 0)
                sum += qint64(link.st_size);
            continue;
        }
        if (!info.isDir())
            sum += qMax<qint64>(0, info.size());
    }
    return sum;
}

const QString& tree(int files) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> trees;
    auto& dir = trees[files];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        makeTree(dir->path(), files);
    }
    static QString path;
    path = dir->path();
    return path;
}

void BM_FolderSize(benchmark::State& state) {
    const QString root = tree(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SpaceScan::folderSize(root));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FolderSize)->Arg(4'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_QDirIteratorWalk(benchmark::State& state) {
    const QString root = tree(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qdirIteratorSize(root));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QDirIteratorWalk)->Arg(4'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_Breakdown(benchmark::State& state) {
    const QString root = tree(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SpaceScan::breakdown(root));
}
BENCHMARK(BM_Breakdown)->Arg(0)->Arg(4'000)->Unit(benchmark::kMillisecond);

// The whole process against `du -sb`: this program's --scan step, start-up included, then du.
void BM_WholeScan(benchmark::State& state) {
    WholeProcess::time(state, {WholeProcess::self(), "--scan", tree(int(state.range(0))).toStdString()});
}
BENCHMARK(BM_WholeScan)->Arg(0)->Arg(4'000)->Arg(40'000)->UseManualTime()->Iterations(3)->Repetitions(7)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_WholeDu(benchmark::State& state) {
    if (!WholeProcess::installed("du")) {
        state.SkipWithError("du is not installed");
        return;
    }
    WholeProcess::time(state, {"du", "-sb", tree(int(state.range(0))).toStdString()});
}
BENCHMARK(BM_WholeDu)->Arg(0)->Arg(4'000)->Arg(40'000)->UseManualTime()->Iterations(3)->Repetitions(7)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The floor of a Qt program: loading Qt Core and exiting, beside du on the small tree. A scan in
// a Qt program cannot take less than this; where it is near du's whole run, no Qt program comes
// within a few tenths of du, however fast its walk.
void BM_WholeQtCoreAlone(benchmark::State& state) {
    const std::string self = WholeProcess::self();
    WholeProcess::time(state, {self.substr(0, self.rfind('/') + 1) + "qtcore_minimal_bench", "x"});
}
BENCHMARK(BM_WholeQtCoreAlone)->UseManualTime()->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The median in milliseconds of the page's scan inside this process, of `du -sb folder`, and of
// `du -sb` on an empty folder (du's own start), each round running the three in turn.
struct InsideAgainstDu {
    double inside = 0;
    double du = 0;
    double duStart = 0;
    double duWalk() const { return std::max(du - duStart, 1e-3); }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

InsideAgainstDu insideAgainstDu(const QString& folder, int runs) {
    const QTemporaryDir empty;
    std::vector<double> inside, du, duStart;
    const auto millisecondsOf = [](auto&& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (int run = 0; run < runs; ++run) {
        inside.push_back(millisecondsOf([&] { benchmark::DoNotOptimize(SpaceScan::breakdown(folder)); }));
        du.push_back(millisecondsOf([&] { WholeProcess::run({"du", "-sb", folder.toStdString()}); }));
        duStart.push_back(millisecondsOf([&] { WholeProcess::run({"du", "-sb", empty.path().toStdString()}); }));
    }
    return {median(inside), median(du), median(duStart)};
}

void BM_InsideAgainstDu(benchmark::State& state) {
    if (!WholeProcess::installed("du")) {
        state.SkipWithError("du is not installed");
        return;
    }
    const QString root = tree(int(state.range(0)));
    InsideAgainstDu figures;
    for (auto _ : state) {
        figures = insideAgainstDu(root, 9);
        state.SetIterationTime(figures.inside / 1000);
    }
    state.counters["du_walk_ms"] = figures.duWalk();
    state.counters["ratio"] = figures.inside / figures.duWalk();
}
BENCHMARK(BM_InsideAgainstDu)->Arg(4'000)->Arg(40'000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--tree") == 0) {
        makeTree(QFile::decodeName(argv[3]), std::atoi(argv[2]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) {
        qint64 total = 0;
        for (const SpaceDiskEntry& entry : SpaceScan::breakdown(QFile::decodeName(argv[2])).entries)
            total += entry.sizeBytes;
        std::printf("%lld\n", static_cast<long long>(total));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--scan-qdir") == 0) {
        // The earlier breakdown: each top-level item walked with QDirIterator, then the volume.
        qint64 total = 0;
        const QDir home(QFile::decodeName(argv[2]));
        for (const QFileInfo& child :
             home.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted))
            total += child.isDir() ? qdirIteratorSize(child.filePath()) : child.size();
        benchmark::DoNotOptimize(Volume::capacity(home.path()));
        std::printf("%lld\n", static_cast<long long>(total));
        return 0;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--inside-vs-du") == 0) {
        const InsideAgainstDu figures =
            insideAgainstDu(QFile::decodeName(argv[2]), argc == 4 ? std::max(1, std::atoi(argv[3])) : 9);
        std::printf("scan inside the process %.1f ms, du -sb %.1f ms less its start %.1f ms = %.1f ms: %.2fx\n",
                    figures.inside, figures.du, figures.duStart, figures.duWalk(), figures.inside / figures.duWalk());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
