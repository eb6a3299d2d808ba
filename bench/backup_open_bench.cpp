// Opening an encrypted phone backup whose file list has 200,000 rows (LargeBackup.h: the domains
// and paths of a phone) and listing every entry,
// apart from the password derivation (a keybag with tiny iteration counts), with the peak memory
// it adds; beside it the same work by `openssl enc -d` then `sqlite3` when both tools are
// installed (skipped otherwise), and the derivation alone with the iteration counts phones use
// (10,000,000 rounds of PBKDF2-SHA256 and 10,000 of PBKDF2-SHA1).
//
// BM_WholeOpen times this program's --open step as a whole process, start-up included, to set
// beside the anchor's two processes in the same run; BM_WholeExplorerOpen the explorer's opening
// of the same backup (explorer_open_bench --open: the page model from open() to ready, the
// sorting into photos and domains included), a process that loads the desktop's libraries.
//
// For timing whole processes side by side (/usr/bin/time -v), the program also runs one step alone:
//   backup_open_bench --write FOLDER   writes the large backup into FOLDER and prints the
//                                      openssl and sqlite3 command lines of the anchor;
//   backup_open_bench --open FOLDER    opens that backup once and lists its entries.

#include "BenchHome.h"
#include "WholeProcess.h"
#include "backup/BackupKeyBag.h"
#include "backup/IPhoneBackupReader.h"
#include "platform/Crypto.h"
#include "platform/PropertyList.h"

// The synthetic backups of the reader's tests, built into this program.
#include "../tests/backupread/SyntheticBackup.cpp"

#include "LargeBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QTemporaryDir* root = nullptr;
using LargeBackup::rowCount;

const PhoneBackup& largeBackup() {
    static const PhoneBackup backup = LargeBackup::write(QDir(root->path()).filePath("large"));
    return backup;
}

// The process's resident-memory peak ("VmHWM") in bytes; resetPeak() brings it down to the
// current resident size.
qint64 residentPeak() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

qint64 resident() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

void resetPeak() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

const char* const listQuery = "SELECT fileID, domain, relativePath, file FROM Files WHERE flags = 1";

// The arguments of `openssl` that decipher the backup's file list into `plain`.
QStringList decipherArguments(const PhoneBackup& backup, const QString& plain) {
    const QString key = QString::fromLatin1(Crypto::sha256("file list key").toHex());
    return {"enc", "-d", "-aes-256-cbc", "-nopad", "-K", key, "-iv", QString(32, '0'), "-in",
            QDir(backup.url).filePath("Manifest.db"), "-out", plain};
}

void BM_OpenAndListAfterDerivation(benchmark::State& state) {
    const PhoneBackup& backup = largeBackup();
    qint64 listed = 0;
    qint64 added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const qint64 before = resident();
        state.ResumeTiming();
        auto reader = IPhoneBackupReader::open(backup, QString("secret"));
        if (!reader) {
            state.SkipWithError("opening failed");
            break;
        }
        const auto entries = (*reader)->loadEntries();
        (*reader)->closeDatabase();
        listed = entries ? qint64(entries->size()) : -1;
        if (listed != rowCount)
            state.SkipWithError("wrong number of entries");
        benchmark::DoNotOptimize(entries);
        added = std::max(added, residentPeak() - before);
    }
    state.counters["entries"] = double(listed);
    state.counters["peakAddedMB"] = double(added) / 1e6;
    state.counters["fileListMB"] = double(QFileInfo(QDir(backup.url).filePath("Manifest.db")).size()) / 1e6;
}
BENCHMARK(BM_OpenAndListAfterDerivation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The anchor: the file list deciphered by the openssl tool into a file, then listed by the
// sqlite3 tool, with the same key and query.
void BM_OpensslThenSqlite3(benchmark::State& state) {
    const QString openssl = QStandardPaths::findExecutable("openssl");
    const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
    if (openssl.isEmpty() || sqlite3.isEmpty()) {
        state.SkipWithError("openssl or sqlite3 is not installed");
        return;
    }
    const PhoneBackup& backup = largeBackup();
    const QString plain = QDir(root->path()).filePath("anchor.db");
    for (auto _ : state) {
        QFile::remove(plain);
        QProcess decipher;
        decipher.start(openssl, decipherArguments(backup, plain));
        QProcess list;
        list.setStandardOutputFile(QProcess::nullDevice());
        if (!decipher.waitForFinished(-1) || decipher.exitCode() != 0) {
            state.SkipWithError("openssl failed");
            return;
        }
        list.start(sqlite3, {plain, listQuery});
        if (!list.waitForFinished(-1) || list.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
    }
    QFile::remove(plain);
}
BENCHMARK(BM_OpensslThenSqlite3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same opening and listing as a whole process (this program's --open step), start-up
// included, as the anchor's tools are timed.
void BM_WholeOpen(benchmark::State& state) {
    WholeProcess::time(state, {WholeProcess::self(), "--open", largeBackup().url.toStdString()});
}
BENCHMARK(BM_WholeOpen)->UseManualTime()->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The explorer's opening of the same backup as a whole process: explorer_open_bench, built
// beside this program.
void BM_WholeExplorerOpen(benchmark::State& state) {
    const std::string self = WholeProcess::self();
    const std::string explorer = self.substr(0, self.rfind('/') + 1) + "explorer_open_bench";
    WholeProcess::time(state, {explorer, "--open", largeBackup().url.toStdString()});
}
BENCHMARK(BM_WholeExplorerOpen)->UseManualTime()->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_PasswordDerivation(benchmark::State& state) {
    static const QByteArray keybag = [] {
        SyntheticBackup synthetic(true);
        synthetic.firstIterations = 10'000'000;
        synthetic.iterations = 10'000;
        const PhoneBackup backup = synthetic.write(QDir(root->path()).filePath("realistic"));
        QFile plist(QDir(backup.url).filePath("Manifest.plist"));
        plist.open(QIODevice::ReadOnly);
        return PropertyList::parse(plist.readAll())->toMap().value("BackupKeyBag").toByteArray();
    }();
    for (auto _ : state) {
        std::optional<BackupKeyBag> bag = BackupKeyBag::parse(keybag);
        if (!bag || !bag->unlock("secret"))
            state.SkipWithError("unlock failed");
    }
}
BENCHMARK(BM_PasswordDerivation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

// One step alone (see the top of this file); 0 on success.
int runStep(const QString& step, const QString& folder) {
    if (step == "--write") {
        const PhoneBackup backup = LargeBackup::write(folder);
        const QString plain = QDir::temp().filePath("ferrolin-anchor.db");
        QStringList decipher = decipherArguments(backup, plain);
        for (QString& argument : decipher)
            argument = "'" + argument + "'";
        std::printf("openssl %s && sqlite3 '%s' '%s' >/dev/null\n", qPrintable(decipher.join(' ')),
                    qPrintable(plain), listQuery);
        return 0;
    }
    PhoneBackup backup;
    backup.id = QFileInfo(folder).fileName();
    backup.url = folder;
    backup.isEncrypted = true;
    const qint64 before = resident();
    auto reader = IPhoneBackupReader::open(backup, QString("secret"));
    if (!reader) {
        std::fprintf(stderr, "%s\n", qPrintable(reader.error().message()));
        return 1;
    }
    const auto entries = (*reader)->loadEntries();
    (*reader)->closeDatabase();
    // The peak of a fresh process: the benchmark's repeated runs reuse memory freed by the runs
    // before, so their figure is lower than a first opening's.
    std::printf("%lld entries, peak resident %.1f MB, %.1f MB before opening\n",
                entries ? static_cast<long long>(entries->size()) : -1LL, double(residentPeak()) / 1e6,
                double(before) / 1e6);
    return entries && entries->size() == rowCount ? 0 : 1;
}

int main(int argc, char** argv) {
    BenchHome home;
    root = &home.root();
    QCoreApplication app(argc, argv);
    if (argc == 3 && (qstrcmp(argv[1], "--write") == 0 || qstrcmp(argv[1], "--open") == 0))
        return runStep(QString::fromLocal8Bit(argv[1]), QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
