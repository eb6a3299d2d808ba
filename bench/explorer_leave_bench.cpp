// Leaving the backup explorer while an encrypted backup opens: the page's model is deleted half
// a second after the opening started, while the password derivation with the counts phones write
// (10,000,000 rounds of PBKDF2-SHA256, then 10,000 of PBKDF2-SHA1) runs. The figure is the time
// the delete keeps the main thread, which is how long the window stands still.
//
// No secret store answers (the session bus leads nowhere), so the model asks for the password
// at once and the benchmark gives it.

#include "BenchHome.h"
#include "EventLoop.h"
#include "explorer/ExplorerModel.h"

// The synthetic backups of the reader's tests, built into this program.
#include "../tests/backupread/SyntheticBackup.cpp"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QTemporaryDir* root = nullptr;

const PhoneBackup& phoneLikeBackup() {
    static const PhoneBackup backup = [] {
        SyntheticBackup synthetic(true);
        synthetic.firstIterations = 10'000'000;
        synthetic.iterations = 10'000;
        SyntheticBackup::File photo;
        photo.path = "Media/DCIM/100APPLE/IMG_0001.JPG";
        photo.content = QByteArray(1000, 'j');
        synthetic.files.push_back(photo);
        return synthetic.write(QDir(root->path()).filePath("phone"));
    }();
    return backup;
}

void BM_DeleteWhileOpening(benchmark::State& state) {
    const PhoneBackup& backup = phoneLikeBackup();
    for (auto _ : state) {
        auto* model = new ExplorerModel(backup);
        if (!runEventsUntil([&] { return model->phase() == ExplorerModel::Phase::askPassword; }, 30'000)) {
            state.SkipWithError("the password was never asked for");
            delete model;
            break;
        }
        model->setPassword("secret");
        model->open();
        runEventsUntil([] { return false; }, 500);
        if (model->phase() != ExplorerModel::Phase::loading) {
            state.SkipWithError("the opening ended before the page was left");
            delete model;
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        delete model;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // What the deleted model's work posted back is dropped here, outside the timing.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_DeleteWhileOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

} // namespace

int main(int argc, char** argv) {
    BenchHome home;
    root = &home.root();
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ferrolin-bus");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
