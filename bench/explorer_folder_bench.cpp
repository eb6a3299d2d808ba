// Showing a flat folder of 150,000 files in the backup explorer's page (LargeBackup::writeFlat, a
// plain backup): from the click that opens the folder until its rows are in the list and painted.
// The figure that matters is the longest time the window's event loop stood still meanwhile
// (longestPauseMs: a timer asks to run every millisecond, and the longest gap between two of its
// runs is the longest the window could not answer); shownMs is the time until the rows are there.
// extractClickMs is what a click on "Extraire tout ce dossier" holds the main thread for before
// its folder panel opens (the extraction made and let go), and leaveMs what deleting the page
// holds it for at the end.
// The page is a real one, shown on the offscreen platform at 900 by 640 pixels, about its room in
// the smallest window. BM_OpenFlatBackup times the page model's opening of that backup.
//
//   explorer_folder_bench [--files N]   N files instead of 150,000 (the Google Benchmark flags too)

#include "BenchHome.h"
#include "EventLoop.h"
#include "explorer/BackupExplorerView.h"
#include "explorer/ExplorerModel.h"
#include "explorer/RowList.h"
#include "shell/FerrolinApp.h"

// The synthetic backups of the reader's tests, built into this program.
#include "../tests/backupread/SyntheticBackup.cpp"

#include "LargeBackup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

QTemporaryDir* root = nullptr;
int fileCount = 150'000;

const PhoneBackup& flatBackup() {
    static const PhoneBackup backup = LargeBackup::writeFlat(QDir(root->path()).filePath("flat"), fileCount);
    return backup;
}

// The longest gap between two runs of a timer due every millisecond on the main thread, from
// start() on: how long the event loop stood still at most.
class PauseWatch {
public:
    PauseWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest pause so far, in milliseconds, counting the one under way.
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void BM_ShowFlatFolder(benchmark::State& state) {
    const PhoneBackup& backup = flatBackup();
    auto owned = std::make_unique<BackupExplorerView>(backup, [] {});
    BackupExplorerView& page = *owned;
    page.resize(900, 640);
    page.show();
    ExplorerModel* model = page.model();
    if (!runEventsUntil([&] { return model->phase() != ExplorerModel::Phase::loading; }, 120'000) ||
        model->phase() != ExplorerModel::Phase::ready) {
        state.SkipWithError("the backup did not open");
        return;
    }
    model->setTab(1);
    model->openDomain(LargeBackup::flatDomain);
    model->openSubfolder(LargeBackup::flatFolder.section('/', 0, 0));
    RowListView* list = page.findChild<RowListView*>("folderList");
    const auto showing = [&](int rows) {
        return [&, rows] { return list->isVisible() && list->model()->rowCount() == rows; };
    };
    if (list == nullptr || !runEventsUntil(showing(1), 60'000)) {
        state.SkipWithError("the folder above the flat one is not shown");
        return;
    }
    PauseWatch pauses;
    double longest = 0;
    double shown = 0;
    double extractClick = 0;
    for (auto _ : state) {
        pauses.start();
        QElapsedTimer clock;
        clock.start();
        // As a click does: from inside the event loop.
        QTimer::singleShot(0, model,
                           [model] { model->openSubfolder(LargeBackup::flatFolder.section('/', 1)); });
        if (!runEventsUntil(showing(fileCount), 120'000)) {
            state.SkipWithError("the flat folder was not shown");
            break;
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        // Its rows painted too.
        page.repaint();
        runEventsUntil([] { return false; }, 50);
        longest = std::max(longest, pauses.longestMs());
        QElapsedTimer click;
        click.start();
        benchmark::DoNotOptimize(model->canExtract(model->currentFolderExtraction()));
        extractClick = std::max(extractClick, double(click.nsecsElapsed()) / 1e6);
        shown = std::max(shown, elapsed);
        state.SetIterationTime(elapsed / 1e3);
        pauses.stop();
        model->goUp(1);
        if (!runEventsUntil(showing(1), 60'000)) {
            state.SkipWithError("the folder above the flat one is not shown again");
            break;
        }
    }
    QElapsedTimer leaving;
    leaving.start();
    owned.reset();
    state.counters["leaveMs"] = double(leaving.nsecsElapsed()) / 1e6;
    state.counters["extractClickMs"] = extractClick;
    state.counters["files"] = fileCount;
    state.counters["longestPauseMs"] = longest;
    state.counters["shownMs"] = shown;
}
BENCHMARK(BM_ShowFlatFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The page model's opening of the same plain backup, from open() until it is ready: reading its
// file list (into a private copy first) and sorting it into photos and domains.
void BM_OpenFlatBackup(benchmark::State& state) {
    const PhoneBackup& backup = flatBackup();
    for (auto _ : state) {
        ExplorerModel model(backup);
        model.open();
        if (!runEventsUntil([&] { return model.phase() != ExplorerModel::Phase::loading; }, 120'000) ||
            model.phase() != ExplorerModel::Phase::ready) {
            state.SkipWithError("the backup did not open");
            break;
        }
        state.PauseTiming();
        model.releaseReader();
        state.ResumeTiming();
    }
    state.counters["listMB"] = double(QFileInfo(QDir(backup.url).filePath("Manifest.db")).size()) / 1e6;
}
BENCHMARK(BM_OpenFlatBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    BenchHome home;
    root = &home.root();
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ferrolin-bus");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--files") == 0) {
            fileCount = std::max(1, QByteArray(argv[i + 1]).toInt());
            std::copy(argv + i + 2, argv + argc, argv + i);
            argc -= 2;
            break;
        }
    }
    QApplication app(argc, argv);
    FerrolinApp::setUpLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
