// A long session in one process: the real window visits each page many times, then runs each
// main job many times through its page's model, the page left after each, and prints the
// program's resident memory ("rss") and the heap's bytes in use ("heap") before and after, with
// the growth per visit or per run. A session that stays flat grows by about nothing a visit; a
// job whose memory goes back to the system leaves "rss" near where it started.
//
//   QT_QPA_PLATFORM=offscreen build/bench/soak_bench [RUNS [ONLY]]
//
// RUNS is 100 by default; ONLY, a page's raw value ("print") or a job's name ("print layout"),
// runs that one alone, e.g. under a heap profiler.
//
// The first visit of a page and the first run of a job are left out of the figures: they load
// the modules, fonts and caches that the program keeps for the whole session.

#include "BenchHome.h"
#include "BenchPictures.h"

#include "app/AppPages.h"
#include "conversations/ConversationsModel.h"
#include "duplicates/DuplicatesModel.h"
#include "folder-copy/FilesCopyModel.h"
#include "lighten/LightenModel.h"
#include "platform/Background.h"
#include "platform/CameraDevices.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "print/PrintModel.h"
#include "space/SpaceModel.h"
#include "vault/OwnerPasswordDialog.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

qint64 residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4;
}

qint64 heapKb() {
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd) / 1024;
}

// Runs the main thread's queue until `ready` holds (and the pool and the cameras are idle); false
// after two minutes.
bool runUntil(const std::function<bool()>& ready) {
    const QDeadlineTimer deadline(120'000);
    while (!ready() || !Background::waitForDone(0) || !CameraDevices::waitForIdle(0)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // What the pages left for deletion goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}

struct Figures {
    qint64 rss;
    qint64 heap;
};

Figures now() {
    return {residentKb(), heapKb()};
}

void report(const QString& what, const char* unit, int runs, Figures before, Figures after) {
    std::printf("%-26s rss %7lld -> %7lld KB (%+7.1f KB/%s)   heap %7lld -> %7lld KB (%+7.1f KB/%s)\n",
                qPrintable(what), before.rss, after.rss, double(after.rss - before.rss) / runs, unit,
                before.heap, after.heap, double(after.heap - before.heap) / runs, unit);
    std::fflush(stdout);
}

// The files the jobs work on, made once in the run's own folder.
struct Material {
    QString photo;  // a 12 MP photo for the light copy
    QString pdf;    // a 200-page document for the print layout
    QString photos; // a folder of 40 photos, pairs among them, for the duplicates and the copy
    QString copyTo; // where the folder copy goes
    QString chat;   // a WhatsApp export of 2,000 messages for the conversation PDF

    explicit Material(const QString& root) {
        QDir(root).mkpath(QStringLiteral("photos"));
        photos = QDir(root).filePath(QStringLiteral("photos"));
        photo = QDir(root).filePath(QStringLiteral("IMG_0001.JPG"));
        BenchPictures::scene(1, QSize(4032, 3024), 60, 40, 600).save(photo, "JPEG", 90);
        for (int i = 0; i < 40; ++i)
            BenchPictures::scene(i / 2, QSize(1600, 1200), 30, 20, 300)
                .save(QDir(photos).filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar('0'))), "JPEG",
                      i % 2 ? 80 : 90);
        pdf = QDir(root).filePath(QStringLiteral("report.pdf"));
        QPdfWriter writer(pdf);
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 0; page < 200; ++page) {
            if (page > 0)
                writer.newPage();
            for (int line = 0; line < 30; ++line)
                painter.drawText(QPointF(60, 60 + line * 20),
                                 QStringLiteral("Page %1, ligne %2").arg(page).arg(line));
        }
        painter.end();
        copyTo = QDir(root).filePath(QStringLiteral("copies"));
        chat = QDir(root).filePath(QStringLiteral("Chat WhatsApp avec Alice.txt"));
        QFile export_(chat);
        export_.open(QIODevice::WriteOnly);
        for (int i = 0; i < 2000; ++i)
            export_.write(QStringLiteral("[%1/02/2024, 10:%2] %3: message numéro %4, assez long pour une ligne\n")
                              .arg(1 + i / 100, 2, 10, QChar('0'))
                              .arg(i % 60, 2, 10, QChar('0'))
                              .arg(i % 3 ? QStringLiteral("Alice") : QStringLiteral("Marc"))
                              .arg(i)
                              .toUtf8());
    }
};

template <class Model> Model* modelOf(RootView& window) {
    return window.pageView() ? window.pageView()->findChild<Model*>() : nullptr;
}

// One run of a page's main job, from the page's model; false when it did not end.
using Job = std::function<bool(RootView& window, const Material& material)>;

bool lighten(RootView& window, const Material& material) {
    window.setSection(Page::lighten);
    auto* model = modelOf<LightenModel>(window);
    if (!model)
        return false;
    model->add({QUrl::fromLocalFile(material.photo)});
    model->run();
    return runUntil([&] { return !model->running(); });
}

bool print(RootView& window, const Material& material) {
    window.setSection(Page::print);
    auto* model = modelOf<PrintModel>(window);
    if (!model)
        return false;
    model->add({material.pdf, QDir(material.photos).filePath(QStringLiteral("IMG_0000.JPG"))});
    return runUntil([&] { return !model->building() && model->pageCount() > 0; });
}

bool duplicates(RootView& window, const Material& material) {
    window.setSection(Page::duplicates);
    auto* model = modelOf<DuplicatesModel>(window);
    if (!model)
        return false;
    model->setFolder(material.photos);
    model->scan();
    return runUntil([&] { return model->scanned() && !model->scanning(); });
}

bool folderCopy(RootView& window, const Material& material) {
    QDir(material.copyTo).removeRecursively();
    QDir().mkpath(material.copyTo);
    window.setSection(Page::filesCopy);
    auto* model = modelOf<FilesCopyModel>(window);
    if (!model)
        return false;
    model->setSource(material.photos);
    model->setDestination(material.copyTo);
    model->start();
    return runUntil([&] {
        return !model->isRunning() && std::holds_alternative<FilesCopyModel::Finished>(model->state());
    });
}

bool conversationPdf(RootView& window, const Material& material) {
    window.setSection(Page::conversations);
    auto* model = modelOf<ConversationsModel>(window);
    if (!model)
        return false;
    model->setSource(ConvSource::whatsapp);
    model->openFile(material.chat);
    if (!runUntil([&] { return !model->busy(); }))
        return false;
    model->createPDF();
    return runUntil([&] { return !model->busy(); });
}

bool diskScan(RootView& window, const Material&) {
    window.setSection(Page::space);
    auto* model = modelOf<SpaceModel>(window);
    if (!model)
        return false;
    model->loadDiskBreakdown();
    return runUntil([&] { return !model->isLoadingDisk(); });
}

// The vault's password question on its page, cancelled as a user would.
bool vaultPassword(RootView& window, const Material&) {
    window.setSection(Page::vault);
    QWidget* page = window.pageView();
    if (!page)
        return false;
    bool answered = false;
    OwnerAuthentication::Prompt prompt;
    prompt.reason = QStringLiteral("Déverrouiller le coffre de Ferrolin");
    prompt.message = QStringLiteral("Password: ");
    OwnerPasswordDialog::ask(page, prompt,
                             [&answered](const std::optional<QString>&) { answered = true; });
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !runUntil([dialog] { return dialog->isVisible(); }))
        return false;
    dialog->reject();
    return runUntil([&answered] { return answered; });
}

} // namespace

int main(int argc, char** argv) {
    BenchHome home;
    FerrolinApp app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    Settings::setBool(QStringLiteral("welcomeDone"), true);
    RootView::setPageBuilder(AppPages::build);
    RootView window;
    window.resize(1100, 760);
    window.show();
    const Material material(home.root().path());

    std::printf("%d visits of each page, then %d runs of each job with its page left\n", runs, runs);
    for (const Page page : Pages::all) {
        if (page == Page::home || (!only.isEmpty() && only != Pages::rawValue(page)))
            continue;
        const auto visit = [&] {
            window.setSection(page);
            runUntil([] { return true; });
            window.setSection(Page::home);
            return runUntil([] { return true; });
        };
        visit();
        const Figures before = now();
        for (int i = 0; i < runs; ++i)
            visit();
        report(Pages::rawValue(page), "visit", runs, before, now());
    }

    const std::pair<const char*, Job> jobs[] = {
        {"light copy", lighten},
        {"print layout", print},
        {"duplicates scan", duplicates},
        {"folder copy", folderCopy},
        {"conversation PDF", conversationPdf},
        {"disk scan", diskScan},
        {"vault password", vaultPassword},
    };
    for (const auto& [name, job] : jobs) {
        if (!only.isEmpty() && only != QString::fromUtf8(name))
            continue;
        const auto once = [&] {
            const bool ended = job(window, material);
            window.setSection(Page::home);
            return runUntil([] { return true; }) && ended;
        };
        if (!once()) {
            std::printf("%s: the job did not end\n", name);
            return 1;
        }
        const Figures before = now();
        for (int i = 0; i < runs; ++i)
            if (!once()) {
                std::printf("%s: the job did not end\n", name);
                return 1;
            }
        report(QString::fromUtf8(name), "run", runs, before, now());
    }
    return 0;
}
