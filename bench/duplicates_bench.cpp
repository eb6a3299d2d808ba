// The duplicate finder's heavy paths on a folder of 10,000 photos: the whole scan (listing,
// exact duplicates by size, edges, then content, difference hashes of every photo, grouping),
// and its parts alone: listing, SHA-256 fingerprints of the same-size candidates, one difference
// hash, the pair search over 20,000 to 1,000,000 hashes of many shapes (the screenshots' hashes
// drawn by make_duplicate_photos) beside a plain loop over every pair, and how soon a search asked
// to stop returns. The shapes are still easier than real libraries (see HashShapes.h): their shots
// flip bits independently where a real burst's bits drift together, their moments are spread
// evenly rather than in runs of a second with pauses, and no library mixes many shapes at once.
//
// The folder, written by make_duplicate_photos beside this program (which alone links Qt GUI to
// draw them): 200 distinct 1024 x 768 JPEG pictures, each written 45 times with a different tail
// after its end-of-image marker (so 9,000 files of distinct content that decode to 200
// pictures), plus 1,000 byte-for-byte copies in a second folder.
//
// Side by side with jdupes (the scan of videos has no similar search, so both only look for
// identical files): BM_WholeScan and BM_WholeJdupes time the two whole processes, start-up
// included, on four folders made for the run (shape 0 to 3):
//   0. videos: by default 2,000 of about 100 KiB (with --videos FOLDER, a folder made by --make);
//   1. big files: three of --big-mib MiB (1,024 unless said) of random bytes, two identical and
//      the third differing in its middle byte, so that it too is read whole;
//   2. many videos and big sparse files: --movies videos (10,000 unless said) of about 250 KiB,
//      and three identical sparse files of twice --big-mib MiB;
//   3. many small files: --small videos (200,000 unless said) of 2 to 6 KiB, each no longer than
//      its two edges, so read whole at once.
// Small sizes (e.g. --big-mib 16 --movies 500 --small 20000) make a quick run. BM_WholeJdupes is
// skipped without jdupes. Steps:
//   duplicates_bench --make FOLDER FILES KIB   writes FILES videos of a half to one and a half
//       times KIB KiB of random bytes, ten to a size, one in ten a copy of another of its size
//   duplicates_bench --make-big FOLDER MIB     writes the big files of shape 1
//   duplicates_bench --make-sparse FOLDER MOVIES MIB   writes shape 2, its sparse files of MIB MiB
//   duplicates_bench --scan FOLDER [--groups]  one whole scan; prints how many groups it found
//       (with --groups, then each exact group's paths), and on the error stream the time of the
//       scan alone, without the process's start-up
// e.g. /usr/bin/time -v duplicates_bench --scan FOLDER, then /usr/bin/time -v jdupes -r -q FOLDER,
// in turn, for their times and peak memory.

#include "../tests/duplicates/HashShapes.h"
#include "WholeProcess.h"
#include "duplicates/DuplicateScanner.h"
#include "duplicates/SimilarSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

QTemporaryDir* root = nullptr;
QString videosGiven; // --videos FOLDER
int bigMib = 1024;   // --big-mib MIB
int movies = 10'000; // --movies COUNT
int smallFiles = 200'000; // --small COUNT

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The drawing program beside this one.
std::string maker() {
    return QFileInfo(QString::fromStdString(WholeProcess::self())).dir().filePath("make_duplicate_photos").toStdString();
}

// The 10,000-photo folder, made once by the drawing program.
QString photoFolder() {
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    folder = root->filePath("Photos");
    if (!WholeProcess::run({maker(), folder.toStdString()}))
        std::fprintf(stderr, "make_duplicate_photos failed\n");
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

// The hashes of `count` screenshots, drawn and hashed once by the drawing program.
std::vector<quint64> screenshotHashes(int count) {
    static std::vector<quint64> hashes;
    if (int(hashes.size()) >= count)
        return {hashes.begin(), hashes.begin() + count};
    const QString path = root->filePath("screenshots.txt");
    if (!WholeProcess::run({maker(), "--screenshot-hashes", path.toStdString(), std::to_string(count)}))
        std::fprintf(stderr, "make_duplicate_photos failed\n");
    QFile file(path);
    hashes.clear();
    if (file.open(QIODevice::ReadOnly))
        while (!file.atEnd())
            hashes.push_back(file.readLine().trimmed().toULongLong(nullptr, 16));
    if (int(hashes.size()) != count)
        std::fprintf(stderr, "%d screenshot hashes read of %d\n", int(hashes.size()), count);
    return hashes;
}

// The pair search over the hashes of a library of state.range(1) photos of the shape
// state.range(0) (see HashShapes.h for the shapes and where they are still easier than real
// libraries), or of screenshots (white screens with a few coloured boxes) hashed by the scan's own
// hash, shape -1. Each repetition draws its library, and the parameters of its shape, from a seed
// of its own (counted as "seed"); the processor time is the whole process's, every thread of the
// search included.
constexpr int screenshotShape = -1;

HashShapes::Library libraryOf(const benchmark::State& state) {
    static quint64 runs = 0;
    const quint64 seed = 7 + runs++;
    if (state.range(0) == screenshotShape) {
        HashShapes::Library library{screenshotHashes(int(state.range(1))), {}, {}};
        for (std::size_t i = 0; i < library.hashes.size(); ++i)
            library.moments.push_back(1'000'000'000'000 + qint64(i) * 90'000);
        return library;
    }
    HashShapes::Library library =
        HashShapes::make(HashShapes::Shape(state.range(0)), int(state.range(1)), seed);
    library.parameters = QString("seed %1%2").arg(seed).arg(library.parameters);
    return library;
}

void BM_PairSearch(benchmark::State& state) {
    const HashShapes::Library library = libraryOf(state);
    std::size_t groups = 0;
    SimilarSearch::Stats stats;
    for (auto _ : state)
        groups = SimilarSearch::groups(library.hashes, library.moments, nullptr, &stats).size();
    state.counters["groups"] = double(groups);
    state.counters["comparisons"] = double(stats.comparisons.load()) / double(state.iterations());
    state.SetLabel(library.parameters.toStdString());
}

// Every shape at 20,000 and 100,000 photos; random ones at 1,000,000 too.
void pairSearchShapes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"shape", "photos"});
    for (const int photos : {20'000, 100'000})
        benchmark->Args({screenshotShape, photos});
    for (const HashShapes::Shape shape : HashShapes::allShapes)
        for (const int photos : {20'000, 100'000})
            benchmark->Args({int(shape), photos});
    benchmark->Args({int(HashShapes::Shape::random), 1'000'000});
}
BENCHMARK(BM_PairSearch)
    ->Apply(pairSearchShapes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The yardstick of the search's processor time: a plain loop over every pair on one thread,
// joining the alike ones, as a search that knew no better would.
void BM_EveryPair(benchmark::State& state) {
    const HashShapes::Library library = libraryOf(state);
    const std::vector<quint64>& hashes = library.hashes;
    const std::vector<qint64>& moments = library.moments;
    std::vector<std::size_t> parent(hashes.size());
    const auto top = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::size_t groups = 0;
    for (auto _ : state) {
        std::iota(parent.begin(), parent.end(), std::size_t(0));
        for (std::size_t a = 0; a < hashes.size(); ++a)
            for (std::size_t b = a + 1; b < hashes.size(); ++b)
                if (SimilarSearch::alike(hashes[a], moments[a], hashes[b], moments[b]))
                    parent[top(a)] = top(b);
        std::vector<std::size_t> members(hashes.size(), 0);
        for (std::size_t i = 0; i < hashes.size(); ++i)
            ++members[top(i)];
        groups =
            std::size_t(std::count_if(members.begin(), members.end(), [](std::size_t m) { return m >= 2; }));
    }
    state.counters["groups"] = double(groups);
    state.SetLabel(library.parameters.toStdString());
}
BENCHMARK(BM_EveryPair)
    ->ArgNames({"shape", "photos"})
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        for (const HashShapes::Shape shape : HashShapes::allShapes)
            benchmark->Args({int(shape), 20'000});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// How long a search asked to stop takes to return: the library of state.range(0) is searched on a
// thread of its own, asked to stop after a delay drawn at random up to the search's own length,
// and the time from the request to its return is measured (manual time: the worst of the
// repetitions is the figure).
void BM_StopLatency(benchmark::State& state) {
    const HashShapes::Library library = libraryOf(state);
    QRandomGenerator random(quint32(state.range(1)));
    QElapsedTimer whole;
    whole.start();
    SimilarSearch::groups(library.hashes, library.moments);
    const qint64 length = std::max<qint64>(1, whole.nsecsElapsed());
    for (auto _ : state) {
        std::atomic_bool cancel = false;
        std::atomic<qint64> returned = 0;
        QElapsedTimer timer;
        timer.start();
        std::thread search([&] {
            SimilarSearch::groups(library.hashes, library.moments, &cancel);
            returned = timer.nsecsElapsed();
        });
        const qint64 delay = qint64(random.bounded(1.0) * double(length));
        std::this_thread::sleep_for(std::chrono::nanoseconds(delay));
        const qint64 asked = timer.nsecsElapsed();
        cancel = true;
        search.join();
        state.SetIterationTime(double(std::max<qint64>(0, returned - asked)) / 1e9);
    }
    state.counters["searchMs"] = double(length) / 1e6;
    state.SetLabel(library.parameters.toStdString());
}
BENCHMARK(BM_StopLatency)
    ->ArgNames({"shape", "photos"})
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        for (const HashShapes::Shape shape : HashShapes::allShapes)
            benchmark->Args({int(shape), 100'000});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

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

// Three files of `mib` MiB of random bytes: two identical, the third differing in its middle
// byte. A byte at either end would tell it apart by its edges, unread; a copy edited inside (a
// video whose metadata was rewritten) must be read to where it differs.
int makeBigFiles(const QString& folder, int mib) {
    QDir().mkpath(folder);
    std::vector<std::unique_ptr<QFile>> files;
    for (const char* name : {"IMG_0001.MOV", "copy/IMG_0001.MOV", "IMG_0002.MOV"}) {
        QDir().mkpath(QFileInfo(folder + "/" + name).path());
        files.push_back(std::make_unique<QFile>(folder + "/" + name));
        if (!files.back()->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
    }
    QRandomGenerator random(13);
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < mib; ++i) {
        random.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        for (const std::unique_ptr<QFile>& file : files) {
            if (file == files.back() && i == mib / 2) // the last written of this piece
                piece[0] = char(piece[0] ^ 1);
            if (file->write(piece) != piece.size())
                return 1;
        }
    }
    return 0;
}

// `count` videos of about 250 KiB as --make writes them, and three identical sparse files of
// `mib` MiB beside them, holding a few bytes at their start, middle and end.
int makeVideosAndSparseFiles(const QString& folder, int count, int mib) {
    if (makeVideos(folder, count, 250) != 0)
        return 1;
    const qint64 size = qint64(mib) * 1024 * 1024;
    for (const char* name : {"big/FULL_1.MOV", "big/FULL_2.MOV", "big/again/FULL_1.MOV"}) {
        QDir().mkpath(QFileInfo(folder + "/" + name).path());
        QFile file(folder + "/" + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
            return 1;
        for (const qint64 at : {qint64(0), size / 2, size - 8})
            if (!file.seek(at) || file.write("ftypqt  ", 8) != 8)
                return 1;
    }
    return 0;
}

// The folders the whole processes are timed on.
enum class Shape { videos, bigFiles, videosAndSparseFiles, smallFiles };

QString folderOf(Shape shape) {
    static QHash<int, QString> folders;
    QString& folder = folders[int(shape)];
    if (!folder.isEmpty())
        return folder;
    switch (shape) {
    case Shape::videos:
        folder = videosGiven;
        if (folder.isEmpty()) {
            folder = root->filePath("Videos");
            makeVideos(folder, 2'000, 100);
        }
        break;
    case Shape::bigFiles:
        folder = root->filePath("Big");
        if (makeBigFiles(folder, bigMib) != 0)
            std::fprintf(stderr, "the big files could not be written\n");
        break;
    case Shape::videosAndSparseFiles:
        folder = root->filePath("VideosAndSparse");
        if (makeVideosAndSparseFiles(folder, movies, 2 * bigMib) != 0)
            std::fprintf(stderr, "the videos and sparse files could not be written\n");
        break;
    case Shape::smallFiles:
        folder = root->filePath("Small");
        makeVideos(folder, smallFiles, 4);
        break;
    }
    return folder;
}

// The whole process against `jdupes -r -q`: this program's --scan step, start-up included.
void BM_WholeScan(benchmark::State& state) {
    WholeProcess::time(state, {WholeProcess::self(), "--scan", folderOf(Shape(state.range(0))).toStdString()});
}
BENCHMARK(BM_WholeScan)->ArgName("shape")->DenseRange(0, 3)->UseManualTime()->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_WholeJdupes(benchmark::State& state) {
    if (!WholeProcess::installed("jdupes")) {
        state.SkipWithError("jdupes is not installed");
        return;
    }
    WholeProcess::time(state, {"jdupes", "-r", "-q", folderOf(Shape(state.range(0))).toStdString()});
}
BENCHMARK(BM_WholeJdupes)->ArgName("shape")->DenseRange(0, 3)->UseManualTime()->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// With `listed`, every exact group's paths follow, a blank line after each, as jdupes prints
// them, so that the two sets of groups can be compared once sorted.
int scanOnce(const QString& folder, bool listed) {
    QElapsedTimer timer;
    timer.start();
    const DuplicateScanner::Result result = DuplicateScanner::scan(folder, {});
    const qint64 inProcess = timer.elapsed();
    qint64 copies = 0;
    for (const auto& group : result.exact)
        copies += group.size() - 1;
    std::printf("%lld exact groups, %lld extra copies, %lld similar groups, %lld photos unread%s\n",
                qlonglong(result.exact.size()), qlonglong(copies), qlonglong(result.similar.size()),
                qlonglong(result.unread.size()), result.missing ? " (a part missing)" : "");
    if (listed) {
        for (const auto& group : result.exact) {
            for (const DupFile& file : group)
                std::printf("%s\n", QFile::encodeName(file.url.toLocalFile()).constData());
            std::printf("\n");
        }
    }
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
    if (arguments.size() == 4 && arguments[1] == "--make-big")
        return makeBigFiles(arguments[2], arguments[3].toInt());
    if (arguments.size() == 5 && arguments[1] == "--make-sparse")
        return makeVideosAndSparseFiles(arguments[2], arguments[3].toInt(), arguments[4].toInt());
    if ((arguments.size() == 3 || (arguments.size() == 4 && arguments[3] == "--groups")) && arguments[1] == "--scan")
        return scanOnce(arguments[2], arguments.size() == 4);
    QTemporaryDir dir(QDir::temp().filePath("ferrolin-bench-XXXXXX"));
    root = &dir;
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--videos") == 0)
            videosGiven = QFileInfo(QFile::decodeName(argv[i + 1])).absoluteFilePath();
        else if (std::strcmp(argv[i], "--big-mib") == 0)
            bigMib = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--movies") == 0)
            movies = std::max(10, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--small") == 0)
            smallFiles = std::max(10, std::atoi(argv[i + 1]));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
