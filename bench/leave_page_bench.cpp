// Leaving a page while its longest work runs: the time the delete of the page's model takes on
// the main thread (what a page switch does), while the window stands still. Four cases:
//   whatsAppImport  reading a WhatsApp export of 1,000,000 lines, left after 1 s;
//   conversationPdf making the PDF of a 200,000-message conversation, left after 1.5 s;
//   duplicateThumbs the duplicates page's thumbnails of 80 large screenshots, left at once;
//   queuedPieces    48 queued pieces of 100 ms that never look at their stop, left at once: /0 the
//                   owner waits for those under way, /1 it lets them end on their own.
// Each iteration also counts how long the stopped work went on afterwards, off the main thread
// ("work_ms"), until the program's pool is idle. Goal: every delete under 200 ms (aim 50 ms).
//
//   build/bench/leave_page_bench --benchmark_counters_tabular=true

#include "conversations/ConversationsModel.h"
#include "duplicates/DupThumb.h"
#include "platform/Background.h"
#include "platform/Paths.h"

#include "BenchPictures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir(QDir::temp().filePath("ferrolin-leave-bench-XXXXXX"));
    return dir;
}

// Runs the main thread's queue for `ms`, as the window does while the work runs.
void runFor(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the main thread's queue until `ready` holds; false after a minute.
template <class Ready>
bool runUntil(Ready ready) {
    const QDeadlineTimer deadline(60'000);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Deletes `owner` and gives the time the delete took; counts the work's own end in `workMs`.
template <class Owner>
double timedDelete(Owner* owner, double& workMs) {
    QElapsedTimer clock;
    clock.start();
    delete owner;
    const double deleteMs = double(clock.nsecsElapsed()) / 1e6;
    Background::waitForDone();
    workMs += double(clock.nsecsElapsed()) / 1e6;
    // What the work posted before it ended lands nowhere; it is let through before the next run.
    QCoreApplication::processEvents();
    return deleteMs;
}

// A WhatsApp export of `messages` messages, every other one two lines long: 1.5 lines a message.
QString whatsAppExport(const QString& name, int lines) {
    const QString path = scratch().filePath(name);
    if (QFile::exists(path))
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray text;
    const char* senders[] = {"Alice", "Bob", "Carol"};
    for (int i = 0, written = 0; written < lines; ++i) {
        const int day = 1 + i % 28, hour = i % 24, minute = i % 60;
        text += QStringLiteral("[%1/03/2023, %2:%3:%4] %5: Message numéro %6, une phrase ordinaire\n")
                    .arg(day, 2, 10, QChar('0'))
                    .arg(hour, 2, 10, QChar('0'))
                    .arg(minute, 2, 10, QChar('0'))
                    .arg(i % 60, 2, 10, QChar('0'))
                    .arg(senders[i % 3])
                    .arg(i)
                    .toUtf8();
        ++written;
        if (i % 2 == 1 && written < lines) {
            text += "une ligne de plus dans le même message\n";
            ++written;
        }
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
    return path;
}

void whatsAppImport(benchmark::State& state) {
    const QString path = whatsAppExport("million.txt", 1'000'000);
    double workMs = 0;
    for (auto _ : state) {
        auto* model = new ConversationsModel;
        model->openFile(path);
        runFor(1000);
        if (!model->busy())
            state.SkipWithError("the import ended within the second");
        state.SetIterationTime(timedDelete(model, workMs) / 1000);
    }
    state.counters["work_ms"] = workMs / double(state.iterations());
}
BENCHMARK(whatsAppImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void conversationPdf(benchmark::State& state) {
    // 200,000 messages in 300,000 lines.
    const QString path = whatsAppExport("pdf.txt", 300'000);
    double workMs = 0;
    for (auto _ : state) {
        auto* model = new ConversationsModel;
        model->openFile(path);
        if (!runUntil([&] { return !model->busy(); }) || !model->selectedRow() ||
            model->selectedRow()->transcript->messages.size() != 200'000) {
            state.SkipWithError("the conversation was not read");
            delete model;
            break;
        }
        model->createPDF();
        runFor(1500);
        if (!model->busy())
            state.SkipWithError("the PDF was made within 1.5 s");
        state.SetIterationTime(timedDelete(model, workMs) / 1000);
    }
    state.counters["work_ms"] = workMs / double(state.iterations());
    QDir(Paths::appSubfolder(QStringLiteral("Conversations"))).removeRecursively();
}
BENCHMARK(conversationPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void duplicateThumbs(benchmark::State& state) {
    // Screenshots of a large laptop screen, as PNG.
    QList<QUrl> shots;
    for (int i = 0; i < 80; ++i) {
        const QString path = scratch().filePath(QStringLiteral("Capture %1.png").arg(i));
        if (!QFile::exists(path))
            BenchPictures::scene(i, QSize(3024, 1964), 400, 20, 300).save(path, "PNG");
        shots << QUrl::fromLocalFile(path);
    }
    double workMs = 0;
    for (auto _ : state) {
        auto* thumbs = new DupThumb;
        for (const QUrl& shot : shots)
            thumbs->request(shot);
        runFor(100); // the first ones are under way
        state.SetIterationTime(timedDelete(thumbs, workMs) / 1000);
    }
    state.counters["work_ms"] = workMs / double(state.iterations());
}
BENCHMARK(duplicateThumbs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// An owner whose work reads nothing of it.
struct Owner : QObject {
    Background::Jobs jobs;
};

// The owner waits for the pieces under way (Leaving::wait, its default), or lets them end on their
// own (Leaving::letFinish, as work that reads nothing of its owner is kept).
void queuedPieces(benchmark::State& state) {
    const auto leaving = state.range(0) == 0 ? Background::Leaving::wait : Background::Leaving::letFinish;
    double workMs = 0;
    for (auto _ : state) {
        auto* owner = new Owner;
        for (int i = 0; i < 48; ++i)
            owner->jobs.run(owner, [](const Background::Stop&) { QThread::msleep(100); }, [] {}, leaving);
        runFor(10); // the first ones are under way
        state.SetIterationTime(timedDelete(owner, workMs) / 1000);
    }
    state.counters["work_ms"] = workMs / double(state.iterations());
}
BENCHMARK(queuedPieces)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // A home of its own: the PDFs go to its data folder.
    const QString home = scratch().filePath("home");
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Ferrolin");
    QCoreApplication::setApplicationName("Ferrolin");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
