// The program's side of PdfRender and Printing: every call goes to the Qt PDF module, loaded on
// first use.
#include "platform/modules/PdfRenderModule.h"

namespace {

// One handle serves both namespaces below, so drawing and printing share one module. Declaring it
// names the module and the part of the program that goes without it.
const ModuleLoader::Module<PdfRenderModule> qtPdf(QStringLiteral("pdfview"), Unavailable::Part::pdfView);

} // namespace

namespace PdfRender {

std::expected<void, Unavailable> available() {
    return qtPdf.available();
}

std::expected<std::unique_ptr<Document>, QString> open(const QString& path) {
    return qtPdf.call(
        &PdfRenderModule::open, [](const Unavailable& missing) { return std::unexpected(missing.cause); },
        path);
}

QWidget* makeViewer(QWidget* parent) {
    return qtPdf.call(&PdfRenderModule::makeViewer, nullptr, parent);
}

bool show(QWidget* viewer, const QString& path) {
    // A null viewer is answered with false before the module is asked, so the backend's show() is
    // never reached with one from here.
    return viewer && qtPdf.call(&PdfRenderModule::show, false, viewer, path);
}

int shownPageCount(QWidget* viewer) {
    // A null viewer shows 0 pages, the same answer as a missing module gives.
    return viewer ? qtPdf.call(&PdfRenderModule::shownPageCount, 0, viewer) : 0;
}

bool printTo(const QString& path, QPrinter& printer, Placement placement, const std::atomic_bool* stop) {
    return qtPdf.call(&PdfRenderModule::printTo, false, path, printer, placement, stop);
}

bool printPictures(const QString& path, const PrintChoice& choice, Placement placement,
                   const std::atomic_bool* stop) {
    return qtPdf.call(&PdfRenderModule::printPictures, false, path, choice, placement, stop);
}

std::optional<PrintChoice> choosePrint(QWidget* parent, int pageCount, Placement placement,
                                       const std::optional<QPageLayout>& paper) {
    return qtPdf.call(&PdfRenderModule::choosePrint, std::nullopt, parent, pageCount, placement, paper);
}

} // namespace PdfRender

namespace Printing {

std::expected<bool, Error> takesPdf(const QString& printer) {
    return qtPdf.call(
        &PdfRenderModule::takesPdf,
        [](const Unavailable& missing) {
            // Callers of Printing know only its own Error, so a missing module is reported as
            // serviceDown, with the module's cause as its text.
            return std::unexpected(Error{Failure::serviceDown, missing.cause});
        },
        printer);
}

std::expected<int, Error> printPdf(const QString& path, const Options& options, const std::atomic_bool* stop,
                                   const std::function<void(qint64, qint64)>& progress) {
    return qtPdf.call(
        &PdfRenderModule::printPdf,
        [](const Unavailable& missing) {
            return std::unexpected(Error{Failure::serviceDown, missing.cause});
        },
        path, options, stop, progress);
}

QString pageRangesText(const QList<std::pair<int, int>>& ranges) {
    QStringList parts;
    for (const auto& [first, last] : ranges) {
        // Pages count from 1. Ranges that start lower or run backwards are dropped without a word:
        // (1,3), (0,2), (5,5) gives "1-3,5". With no usable range the text is empty.
        if (first < 1 || last < first)
            continue;
        parts.append(first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    }
    return parts.join(u',');
}

} // namespace Printing
