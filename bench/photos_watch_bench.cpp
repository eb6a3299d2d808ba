// Waiting for a phone on the photo import page: the resident memory and the processor time of the
// page's model while it watches for devices, with the real camera library and the system's USB
// notices, and after the page goes. Three cases:
//   PageWaitsWithoutAPhone  the page open for FERROLIN_WATCH_SECONDS (600 by default: ten
//                           minutes) with nothing plugged in, then left: "open_kb" is what opening
//                           costs once (the camera module and its drivers' list), "wait_kb" the
//                           growth during the wait, "left_kb" the growth from the opening to after
//                           leaving, "looks" the camera lists asked for during the wait, "cpu_ms"
//                           the processor time of the whole process during the wait;
//   LooksAsAPollWould       the 200 camera lists that a look every 3 s would ask for in ten
//                           minutes, to set beside the wait ("kb_per_look");
//   DeviceNotices/20        20 USB device notices (through the watch's test backend), each one
//                           look: what plugging devices in and out costs ("kb_per_notice").
// Goal: wait_kb and left_kb within 1 MB, no look while nothing is plugged in, cpu_ms near zero.
//
//   FERROLIN_WATCH_SECONDS=600 build/bench/photos_watch_bench --benchmark_counters_tabular=true

#include "BenchHome.h"
#include "photos/PhotoBackupModel.h"
#include "platform/CameraDevices.h"
#include "platform/UsbDeviceWatch.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

qint64 residentKb() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4;
}

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Runs the main thread's queue for `ms`, sleeping between events as the window does.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the queue until the camera calls are over and their answers delivered.
void settle() {
    CameraDevices::waitForIdle();
    runFor(CameraDevices::settleMilliseconds * 2);
    CameraDevices::waitForIdle();
    runFor(50);
}

int waitSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("FERROLIN_WATCH_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 600;
}

void BM_PageWaitsWithoutAPhone(benchmark::State& state) {
    for (auto _ : state) {
        const qint64 start = residentKb();
        PhotoBackupModel model;
        auto page = std::make_unique<QObject>();
        model.watchWhile(page.get());
        settle();
        const qint64 opened = residentKb();
        const int looks = CameraDevices::detections();
        const double cpu = cpuMs();
        runFor(waitSeconds() * 1000);
        state.counters["cpu_ms"] = cpuMs() - cpu;
        state.counters["looks"] = CameraDevices::detections() - looks;
        state.counters["wait_kb"] = double(residentKb() - opened);
        page.reset();
        settle();
        state.counters["left_kb"] = double(residentKb() - opened);
        state.counters["watches"] = UsbDeviceWatch::active();
        state.counters["open_kb"] = double(opened - start);
    }
}

void BM_LooksAsAPollWould(benchmark::State& state) {
    constexpr int looks = 200;
    // The camera module and its drivers' list, loaded once.
    if (const auto first = CameraDevices::detect(); !first) {
        state.SkipWithError(first.error().cause.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        const qint64 start = residentKb();
        for (int i = 0; i < looks; ++i)
            benchmark::DoNotOptimize(CameraDevices::detect());
        state.counters["kb_per_look"] = double(residentKb() - start) / looks;
        state.counters["growth_kb"] = double(residentKb() - start);
    }
}

void BM_DeviceNotices(benchmark::State& state) {
    UsbDeviceWatch::setTestBackendForTesting(true);
    for (auto _ : state) {
        PhotoBackupModel model;
        auto page = std::make_unique<QObject>();
        model.watchWhile(page.get());
        settle();
        const qint64 start = residentKb();
        const int before = CameraDevices::detections();
        for (int i = 0; i < state.range(0); ++i) {
            UsbDeviceWatch::announceForTesting();
            settle();
        }
        state.counters["looks"] = CameraDevices::detections() - before;
        state.counters["kb_per_notice"] = double(residentKb() - start) / double(state.range(0));
    }
    UsbDeviceWatch::setTestBackendForTesting(false);
}

BENCHMARK(BM_PageWaitsWithoutAPhone)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LooksAsAPollWould)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeviceNotices)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const BenchHome home;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Ferrolin");
    QCoreApplication::setApplicationName("Ferrolin");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
