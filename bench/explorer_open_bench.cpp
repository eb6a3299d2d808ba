// Opening the large backup of backup_open_bench (LargeBackup.h: 200,000 files over the domains a
// phone fills) in the explorer: the page model's open() until it is ready, that is the reader
// opened, the file list read and sorted into the camera roll's photos and the files tab's
// domains, with the peak memory it adds. The password derivation is a keybag with tiny
// iteration counts, as in backup_open_bench.
//
// No secret store answers (the session bus leads nowhere), so the model asks for the password
// at once and the benchmark gives it.
//
// For timing whole processes side by side (/usr/bin/time -v, or backup_open_bench's
// BM_WholeExplorerOpen beside the openssl and sqlite3 tools):
//   explorer_open_bench --open FOLDER   opens the backup that `backup_open_bench --write FOLDER`
//                                       wrote, once, and prints the photos, the time from open()
//                                       to ready and the peak resident memory.
//   explorer_open_bench --open FOLDER --dump FILE
//                                       also writes the listing the model shows into FILE (every
//                                       domain row, every entry with its id and record, the photos
//                                       in order), to compare the listings of two builds.

#include "BenchHome.h"
#include "explorer/ExplorerModel.h"

// The synthetic backups of the reader's tests, built into this program.
#include "../tests/backupread/SyntheticBackup.cpp"

#include "LargeBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QTemporaryDir* root = nullptr;

const PhoneBackup& largeBackup() {
    static const PhoneBackup backup = LargeBackup::write(QDir(root->path()).filePath("large"));
    return backup;
}

qint64 statusField(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// The process's resident-memory peak, and its resident size now, in bytes; resetPeak() brings
// the peak down to the current size.
qint64 residentPeak() {
    return statusField("VmHWM:");
}
qint64 resident() {
    return statusField("VmRSS:");
}
void resetPeak() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs the event loop until `done` holds after a change of `model`, or `msecs` have passed;
// whether it holds. The loop sleeps between events, so the waiting costs no processor.
bool waitUntil(ExplorerModel& model, const std::function<bool()>& done, int msecs) {
    QEventLoop loop;
    QObject::connect(&model, &ExplorerModel::changed, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// A model of `backup` waiting for its password; nothing when it never asks.
std::unique_ptr<ExplorerModel> modelAskingPassword(const PhoneBackup& backup) {
    auto model = std::make_unique<ExplorerModel>(backup);
    if (!waitUntil(
            *model, [&] { return model->phase() == ExplorerModel::Phase::askPassword; }, 30'000))
        return nullptr;
    model->setPassword("secret");
    model->setRememberPassword(false);
    return model;
}

// Opens the model and waits until it is ready; false when it failed or took more than a minute.
bool openUntilReady(ExplorerModel& model) {
    model.open();
    return waitUntil(
               model, [&] { return model.phase() != ExplorerModel::Phase::loading; }, 60'000) &&
           model.phase() == ExplorerModel::Phase::ready;
}

void BM_ExplorerOpen(benchmark::State& state) {
    const PhoneBackup& backup = largeBackup();
    qint64 added = 0;
    qsizetype photos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ExplorerModel> model = modelAskingPassword(backup);
        if (!model) {
            state.SkipWithError("the password was never asked for");
            break;
        }
        resetPeak();
        const qint64 before = resident();
        state.ResumeTiming();
        if (!openUntilReady(*model)) {
            state.SkipWithError("the backup did not open");
            break;
        }
        state.PauseTiming();
        added = std::max(added, residentPeak() - before);
        photos = model->photos().size();
        model.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["photos"] = double(photos);
    state.counters["peakAddedMB"] = double(added) / 1e6;
}
BENCHMARK(BM_ExplorerOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The listing `model` shows, one line for each domain row, entry and photo.
bool dumpListing(const ExplorerModel& model, const QString& file) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text;
    for (const DomainRow& row : model.domains())
        text += "row\t" + row.domain.toUtf8() + '\t' + row.title.toUtf8() + '\t' +
                QByteArray::number(row.count) + '\n';
    for (const auto& [domain, list] : model.byDomain()) {
        for (const BackupEntry& entry : list) {
            const MBFileInfo meta = entry.meta();
            text += "entry\t" + domain.toUtf8() + '\t' + entry.domain.toUtf8() + '\t' +
                    (entry.path.isNull() ? QByteArray("null") : "=" + entry.path.toUtf8()) + '\t' +
                    entry.id().toUtf8() + '\t' + QByteArray::number(meta.size) + '\t' +
                    QByteArray::number(meta.mode) + '\t' + QByteArray::number(meta.protectionClass) + '\t' +
                    (meta.mtime ? meta.mtime->toString(Qt::ISODate).toUtf8() : QByteArray("-")) + '\t' +
                    (meta.encKey ? meta.encKey->toHex() : QByteArray("-")) + '\n';
        }
        if (text.size() > (1 << 20)) {
            if (out.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    for (const BackupPhoto& photo : model.photos())
        text += "photo\t" + photo.id().toUtf8() + '\t' + (photo.isVideo ? "video" : "photo") + '\t' +
                photo.date().toString(Qt::ISODate).toUtf8() + '\n';
    return out.write(text) == text.size() && out.flush();
}

// The step alone (see the top of this file); 0 on success.
int openOnce(const QString& folder, const QString& dump) {
    PhoneBackup backup;
    backup.id = QFileInfo(folder).fileName();
    backup.url = folder;
    backup.isEncrypted = true;
    std::unique_ptr<ExplorerModel> model = modelAskingPassword(backup);
    if (!model) {
        std::fprintf(stderr, "the password was never asked for\n");
        return 1;
    }
    const qint64 before = resident();
    QElapsedTimer clock;
    clock.start();
    if (!openUntilReady(*model)) {
        std::fprintf(stderr, "the backup did not open: %s\n", qPrintable(model->failureText()));
        return 1;
    }
    const qint64 elapsed = clock.elapsed();
    qsizetype entries = 0;
    for (const auto& [domain, list] : model->byDomain())
        entries += list.size();
    std::printf(
        "%lld entries, %lld photos, %lld domains, ready in %lld ms, peak resident %.1f MB, %.1f MB before "
        "opening\n",
        static_cast<long long>(entries), static_cast<long long>(model->photos().size()),
        static_cast<long long>(model->domains().size()), static_cast<long long>(elapsed),
        double(residentPeak()) / 1e6, double(before) / 1e6);
    if (!dump.isEmpty() && !dumpListing(*model, dump)) {
        std::fprintf(stderr, "the listing could not be written to %s\n", qPrintable(dump));
        return 1;
    }
    return entries == LargeBackup::rowCount ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchHome home;
    root = &home.root();
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ferrolin-bus");
    QCoreApplication app(argc, argv);
    if ((argc == 3 || (argc == 5 && qstrcmp(argv[3], "--dump") == 0)) && qstrcmp(argv[1], "--open") == 0)
        return openOnce(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(),
                        argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
