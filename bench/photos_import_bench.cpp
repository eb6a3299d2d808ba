// The iPhone import over a camera of 2,000 files: libgphoto2's directory driver stands in for
// the phone, so the figure covers the camera library's listing and transfer, the month folders,
// the copy history and the page model's one-file-at-a-time run. A second run over the same
// files measures the skip through the history.

#include "BenchHome.h"
#include "photos/CopyHistory.h"
#include "photos/PhotoBackupModel.h"
#include "platform/CameraDevices.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int fileCount = 2000;
// One full import moves 2,000 × 262,144 bytes, about 524 MB.
constexpr int fileBytes = 256 * 1024;

// Made by makeCamera and deleted at the end of main; without that delete the folder would stay on
// disk.
QTemporaryDir* camera = nullptr;

void makeCamera() {
    camera = new QTemporaryDir;
    const QByteArray bytes(fileBytes, 'p');
    const QDateTime first(QDate(2022, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < fileCount; ++i) {
        // Five hundred files to a folder, from 100APPLE to 103APPLE: number 1234 is
        // 102APPLE/IMG_1234.JPG.
        const QString folder = camera->filePath(QString("DCIM/%1APPLE").arg(100 + i / 500));
        QDir().mkpath(folder);
        QFile file(QString("%1/IMG_%2.JPG").arg(folder).arg(i, 4, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // The bytes must reach the file before its time is set, or the later write would replace
        // that time with the present.
        file.flush();
        // Three hours apart, the files run from 1 January to 8 September 2022, so they span nine
        // months.
        file.setFileTime(first.addSecs(qint64(i) * 3 * 3600), QFileDevice::FileModificationTime);
    }
    CameraDevices::setDetectedForTesting(
        QList<CameraDeviceInfo>{{"Directory Browse", "disk:" + camera->path()}});
}

// The model advances through the main thread's events, so waiting means running them, for ten
// minutes at most. The loop polls without sleeping, which counts as processor time.
bool waitFor(PhotoBackupModel& model, PhotoBackupModel::State::Kind kind) {
    QElapsedTimer timer;
    timer.start();
    while (model.state().kind != kind && timer.elapsed() < 600'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return model.state().kind == kind;
}

// One import into a fresh folder; `again` runs a second time over the same history.
void importRun(benchmark::State& state, bool again) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir destination;
        Settings::setString("photoBackupFolder", destination.path());
        CopyHistory::reset();
        PhotoBackupModel model;
        model.start();
        if (!waitFor(model, PhotoBackupModel::State::Kind::ready)) {
            state.SkipWithError("the camera did not open");
            // SkipWithError does not leave the loop by itself, hence the return.
            return;
        }
        // This first import is not timed; it fills the history that the timed one then consults.
        if (again) {
            model.begin();
            waitFor(model, PhotoBackupModel::State::Kind::finished);
        }
        state.ResumeTiming();
        model.begin();
        waitFor(model, PhotoBackupModel::State::Kind::finished);
        state.PauseTiming();
        const auto& end = model.state();
        // Each pass overwrites the counters, so the report shows the last one's.
        state.counters["copied"] = double(end.done);
        state.counters["skipped"] = double(end.total);
        state.counters["failed"] = double(model.failedCount());
        // The timer must be running again when the next pass pauses it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
    // Only the copying run reports a byte rate.
    if (!again)
        state.SetBytesProcessed(state.iterations() * qint64(fileCount) * fileBytes);
}

void BM_ImportTwoThousandFiles(benchmark::State& state) {
    importRun(state, false);
}
void BM_SkipTwoThousandCopiedFiles(benchmark::State& state) {
    importRun(state, true);
}

// The count is fixed because each pass prepares an import of its own, too costly to repeat until
// the library is satisfied.
BENCHMARK(BM_ImportTwoThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SkipTwoThousandCopiedFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application is constructed, so this comes first; no display
    // is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const BenchHome home;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Ferrolin");
    QCoreApplication::setApplicationName("Ferrolin");
    makeCamera();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete camera;
    return 0;
}
