// Opening an encrypted phone backup whose file list has 200,000 rows and listing every entry,
// apart from the password derivation (a keybag with tiny iteration counts), beside the
// derivation alone with the iteration counts phones use (10,000,000 rounds of PBKDF2-SHA256 and
// 10,000 of PBKDF2-SHA1).

#include "backup/BackupKeyBag.h"
#include "backup/IPhoneBackupReader.h"
#include "platform/PropertyList.h"

// The synthetic backups of the reader's tests, built into this program.
#include "../tests/backupread/SyntheticBackup.cpp"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir* root = nullptr;
constexpr int rowCount = 200'000;

const PhoneBackup& largeBackup() {
    static const PhoneBackup backup = [] {
        SyntheticBackup synthetic(true);
        synthetic.files.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            SyntheticBackup::File file;
            file.domain = i % 3 == 0 ? "CameraRollDomain" : "AppDomain-net.whatsapp.WhatsApp";
            file.path = QStringLiteral("Media/DCIM/%1APPLE/IMG_%2.HEIC")
                            .arg(100 + i / 1000)
                            .arg(i, 6, 10, QChar('0'));
            file.content = QByteArray(1, 'x');
            file.recordedSize = 1'500'000 + i;
            file.stored = false;
            synthetic.files.push_back(std::move(file));
        }
        return synthetic.write(QDir(root->path()).filePath("large"));
    }();
    return backup;
}

void BM_OpenAndListAfterDerivation(benchmark::State& state) {
    const PhoneBackup& backup = largeBackup();
    qint64 listed = 0;
    for (auto _ : state) {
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
    }
    state.counters["entries"] = double(listed);
    state.counters["fileListMB"] = double(QFileInfo(QDir(backup.url).filePath("Manifest.db")).size()) / 1e6;
}
BENCHMARK(BM_OpenAndListAfterDerivation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir::temp().filePath("ferrolin-bench-XXXXXX"));
    root = &dir;
    const QString home = dir.filePath("home");
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
