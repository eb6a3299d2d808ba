#include "shell/shared/PDFActions.h"

#include "chatspdf/ConversationPDF.h"
#include "i18n/FileErrorText.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "platform/Background.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/Pdf.h"
#include "platform/PdfRender.h"
#include "platform/Printing.h"
#include "platform/Workspace.h"
#include "shell/shared/Alert.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/SharedLog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>
#include <QUrl>

namespace {

using PDFActions::Placement;
using PDFActions::PrintChoice;

QList<std::optional<PrintChoice>>& nextChoices() {
    static QList<std::optional<PrintChoice>> choices;
    return choices;
}

// How a print job ended: done, stopped, or the text that tells the user why not.
struct Outcome {
    bool stopped = false;
    QString failure;
    bool printerGone = false; // the chosen printer is no more: another may be chosen
};

QString say(const char* french, const QStringList& arguments = {}) {
    return Localizer::text(QString::fromUtf8(french), arguments);
}

QString explained(const Printing::Error& error) {
    switch (error.failure) {
    case Printing::Failure::noPrinter:
        return say("Aucune imprimante n'est installée sur cet ordinateur.");
    case Printing::Failure::printerGone:
        return say(
            "L'imprimante «\u00a0%@\u00a0» n'existe plus sur cet ordinateur. Choisis-en une autre\u00a0: %@.",
            {error.detail, error.printers.join(QStringLiteral(", "))});
    case Printing::Failure::serviceDown:
        return say("Le service d'impression (CUPS) ne répond pas\u00a0: est-il démarré\u00a0?");
    case Printing::Failure::refused:
        return say("L'imprimante a refusé le travail\u00a0: %@", {error.detail});
    case Printing::Failure::unreadable:
        return say("Impossible de lire ce fichier.");
    case Printing::Failure::stopped:
        break;
    }
    return {};
}

// The failure of a job that did not reach the print system, as the user reads it.
Outcome failed(const Printing::Error& error) {
    return {error.failure == Printing::Failure::stopped, explained(error),
            error.failure == Printing::Failure::printerGone};
}

// The 0-based pages of a document of `count` pages that the ranges name, in order; every page
// without ranges.
QList<int> chosenPages(const QList<std::pair<int, int>>& ranges, int count) {
    QList<int> pages;
    if (ranges.isEmpty()) {
        for (int page = 0; page < count; ++page)
            pages.append(page);
        return pages;
    }
    for (const auto& [first, last] : ranges)
        for (int page = std::max(first, 1); page <= std::min(last, count); ++page)
            if (!pages.contains(page - 1))
                pages.append(page - 1);
    return pages;
}

// The chosen pages of the PDF as a PDF of their own at `target`, which replaces the file there
// only once complete.
Outcome writePages(const QString& path, int pageCount, const PrintChoice& choice,
                   const Background::Stop& stop) {
    QSaveFile out(choice.file);
    if (!out.open(QIODevice::WriteOnly)) {
        qCWarning(lcShared) << "Cannot write the printed file" << choice.file << out.errorString();
        return {false, say("Impossible d'enregistrer le PDF.")};
    }
    const auto written =
        Pdf::copyPages(path, chosenPages(choice.options.pageRanges, pageCount), out, &stop.flag());
    if (stop.stopped())
        return {true, {}};
    if (!written || !out.commit()) {
        qCWarning(lcShared) << "Printed file not written:" << choice.file
                            << (written ? out.errorString() : written.error());
        return {false, say("Impossible d'enregistrer le PDF.")};
    }
    return {};
}

// One print job: its work off the main thread, its progress window, its end. It belongs to the
// window it was started from and goes when the job has ended.
class PrintJob : public QObject {
public:
    PrintJob(QWidget* window, PDFActions::Request request, std::function<void()> finished)
        : QObject(window), m_window(window), m_request(std::move(request)), m_finished(std::move(finished)) {}
    ~PrintJob() override {
        if (m_finished)
            m_finished();
    }

    void start(const QString& path, int pageCount, const PrintChoice& choice, Placement placement) {
        // Looked at on the main thread alone, where the job lives.
        const QPointer<QObject> guard(this);
        const auto progress = [guard](qint64 sent, qint64 total) {
            Background::post(guard, [guard, sent, total] {
                static_cast<PrintJob*>(guard.data())->showProgress(sent, total);
            });
        };
        m_stop = m_jobs.run(
            this,
            [path, pageCount, choice, placement, progress](const Background::Stop& stop) -> Outcome {
                if (!choice.file.isEmpty())
                    return writePages(path, pageCount, choice, stop);
                const auto takesPdf = Printing::takesPdf(choice.options.printer);
                if (!takesPdf)
                    return failed(takesPdf.error());
                if (!*takesPdf) {
                    // Only here are pages drawn as pictures: the printer takes nothing else.
                    if (PdfRender::printPictures(path, choice, placement, &stop.flag()) || stop.stopped())
                        return {stop.stopped(), {}};
                    return {false,
                            say("L'imprimante a refusé le travail\u00a0: %@", {choice.options.printer})};
                }
                qint64 reported = -1;
                const auto sent =
                    Printing::printPdf(path, choice.options, &stop.flag(), [&](qint64 done, qint64 total) {
                        // A few steps are enough for a progress bar.
                        if (done * 20 / std::max<qint64>(total, 1) != reported) {
                            reported = done * 20 / std::max<qint64>(total, 1);
                            progress(done, total);
                        }
                    });
                if (!sent)
                    return failed(sent.error());
                return {};
            },
            [this](const Outcome& outcome) { end(outcome); }, Background::Leaving::letFinish);
        // A job that ends at once shows no window; a longer one shows where it stands.
        m_progress = new QProgressDialog(say("Envoi à l'imprimante…"), say("Annuler"), 0, 100, m_window);
        m_progress->setObjectName(QStringLiteral("printProgress"));
        m_progress->setWindowModality(Qt::NonModal);
        m_progress->setMinimumDuration(500);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setValue(0);
        connect(m_progress, &QProgressDialog::canceled, this, [this] { m_stop.request(); });
    }

private:
    void showProgress(qint64 sent, qint64 total) {
        if (m_progress && total > 0)
            m_progress->setValue(int(sent * 100 / total));
    }

    void end(const Outcome& outcome) {
        delete m_progress;
        if (outcome.printerGone) {
            // The dialog again, for another printer, with what this one was to print.
            const int answer = Alert::ask(m_window, say("Impression impossible"), outcome.failure,
                                          {say("Choisir une autre imprimante"), say("Fermer")},
                                          Alert::Style::warning);
            // The job belongs to its window: while it runs, the window is there.
            if (answer == 0)
                PDFActions::printPDF(m_request, m_window, std::exchange(m_finished, {}));
        } else if (!outcome.failure.isEmpty()) {
            Alert::ask(m_window, say("Impression impossible"), outcome.failure, {say("Fermer")},
                       Alert::Style::warning);
        }
        deleteLater();
    }

    QPointer<QWidget> m_window;
    PDFActions::Request m_request;
    std::function<void()> m_finished;
    QPointer<QProgressDialog> m_progress;
    Background::Stop m_stop;
    // Last: the work holds copies of what it reads and ends on its own when the window goes.
    Background::Jobs m_jobs;
};

// The outermost window of `widget`.
QWidget* outermostWindow(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    while (window && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// What the print dialog needs of a PDF, read off the main thread: its pages, and the paper of
// the first one when the dialog is to start on it.
struct PdfRead {
    std::optional<Unavailable> missing; // a part of the program that reading or the dialog needs
    QString unreadable;                 // why the file is no PDF that can be printed
    int pageCount = 0;
    std::optional<QPageLayout> paper;
};

PdfRead readForPrinting(const QString& path, PDFActions::Paper paper) {
    PdfRead read;
    // Reading the pages and the print dialog are parts of the program that may be missing here:
    // the user is told which, rather than see nothing happen.
    for (const auto& part : {Pdf::available(), PdfRender::available()}) {
        if (!part) {
            read.missing = part.error();
            return read;
        }
    }
    const auto pages = Pdf::pages(path);
    if (!pages || pages->isEmpty()) {
        read.unreadable = pages ? QStringLiteral("no page") : pages.error();
        return read;
    }
    read.pageCount = int(pages->size());
    if (paper == PDFActions::Paper::firstPage)
        read.paper = PDFActions::paperOf(pages->first());
    return read;
}

// The reading of a PDF before its print dialog. The button that asked says meanwhile that it
// is busy (disabled, with a word of it) and comes back as it was; nothing waits on the main
// thread. It belongs to the window it was started from and goes once the dialog is answered.
class PdfReading : public QObject {
public:
    PdfReading(QWidget* window, QAbstractButton* button) : QObject(window), m_button(button) {
        if (m_button) {
            m_title = m_button->text();
            m_button->setEnabled(false);
            m_button->setText(say("Lecture du PDF…"));
        }
    }
    // A window that goes before the PDF is read ends the printing there.
    ~PdfReading() override {
        restoreButton();
        if (m_finished)
            m_finished();
    }

    void start(const PDFActions::Request& request, QWidget* parent, std::function<void()> finished) {
        m_parent = parent;
        m_finished = std::move(finished);
        m_jobs.run(
            this,
            // One parse of the file's page tree (under a second for thousands of pages), which
            // the PDF library cannot break off: it is let finish, and a window gone meanwhile
            // drops its answer.
            [path = request.path, paper = request.paper](const Background::Stop&) {
                return readForPrinting(path, paper);
            },
            [this, request](const PdfRead& read) {
                restoreButton();
                choose(request, read, std::exchange(m_finished, {}));
                deleteLater();
            },
            Background::Leaving::letFinish);
    }

private:
    void restoreButton() {
        if (!m_button || m_button->isEnabled())
            return;
        m_button->setText(m_title);
        m_button->setEnabled(true);
    }

    void choose(const PDFActions::Request& request, const PdfRead& read, std::function<void()> finished) {
        QWidget* window = qobject_cast<QWidget*>(QObject::parent());
        const auto end = [&finished] {
            if (finished)
                finished();
        };
        if (read.missing) {
            qCWarning(lcShared) << "Not printed:" << read.missing->cause;
            Alert::ask(window, say("Impression impossible"), MissingPart::sentence(read.missing->part),
                       {say("Fermer")}, Alert::Style::warning);
            return end();
        }
        if (read.pageCount <= 0) {
            qCWarning(lcShared) << "Not printed, no readable PDF:" << FileNames::shown(request.path) << read.unreadable;
            return end();
        }
        std::optional<PrintChoice> choice;
        if (!nextChoices().isEmpty())
            choice = nextChoices().takeFirst();
        else
            choice = PdfRender::choosePrint(m_parent ? m_parent.data() : window, read.pageCount,
                                            request.placement, read.paper);
        if (!choice)
            return end();
        if (choice->options.title.isEmpty())
            choice->options.title = FileNames::shown(QFileInfo(request.path).fileName());
        auto* job = new PrintJob(window, request, std::move(finished));
        job->start(request.path, read.pageCount, *choice, request.placement);
    }

    QPointer<QAbstractButton> m_button;
    QString m_title;
    QPointer<QWidget> m_parent;
    std::function<void()> m_finished;
    // Last: the reading holds copies of what it reads and ends on its own when the window goes.
    Background::Jobs m_jobs;
};

} // namespace

namespace PDFActions {

QString sideFilePath(const QString& pdfPath) {
    const QFileInfo info(pdfPath);
    return info.dir().filePath(ConversationPDF::sideFileName(info.fileName()));
}

std::optional<QPageLayout> paperOf(const Pdf::PageBox& page) {
    const QSizeF size = page.mediaBox.size();
    if (size.isEmpty())
        return std::nullopt;
    const bool landscape = size.height() < size.width();
    const QSizeF upright = landscape ? size.transposed() : size;
    return QPageLayout(QPageSize(upright, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

bool printTo(const QString& path, QPrinter& printer, Placement placement) {
    return PdfRender::printTo(path, printer, placement);
}

void printPDF(const QString& path, QWidget* parent, std::function<void()> finished) {
    printPDF(Request{path}, parent, std::move(finished));
}

void printPDF(const Request& request, QWidget* parent, std::function<void()> finished) {
    auto* reading = new PdfReading(outermostWindow(parent), qobject_cast<QAbstractButton*>(parent));
    reading->start(request, parent, std::move(finished));
}

void setNextPrintChoicesForTesting(const QList<std::optional<PrintChoice>>& choices) {
    nextChoices() = choices;
}

void saveAs(const QString& path, QWidget* parent) {
    const QString target =
        FileDialog::saveFile(parent, Localizer::text("Où veux-tu enregistrer ce PDF\u00a0?"),
                             FileNames::shown(QFileInfo(path).fileName()), {QStringLiteral("PDF (*.pdf)")});
    if (target.isEmpty())
        return;
    // A copy that failed is said, and nothing is shown in the file manager as if it were there.
    if (const auto copied = FileCopy::replaceWithCopy(path, target); !copied) {
        qCWarning(lcShared) << "The PDF could not be saved to the chosen place:" << copied.error().text();
        Alert::ask(outermostWindow(parent), say("Impossible d'enregistrer le PDF."),
                   FileErrorText::sentence(copied.error()), {say("Fermer")}, Alert::Style::warning);
        return;
    }
    const QString side = sideFilePath(path);
    if (FileStatus::ofTarget(side)) {
        if (const auto copied = FileCopy::replaceWithCopy(side, sideFilePath(target)); !copied) {
            qCWarning(lcShared) << "The PDF's side file could not be saved beside it:" << copied.error().text();
            Alert::ask(outermostWindow(parent),
                       say("Le PDF est enregistré, mais pas son fichier «\u00a0.empreinte.txt\u00a0»."),
                       FileErrorText::sentence(copied.error()), {say("Fermer")}, Alert::Style::warning);
        }
    }
    if (!Workspace::showInFileManager({FileNames::urlOf(target)}))
        qCWarning(lcShared) << "The file manager could not be asked to show the saved PDF";
}

} // namespace PDFActions
