// The program's side of PdfRender: every call goes to the Qt PDF module, loaded on first use.
#include "platform/modules/PdfRenderModule.h"

namespace PdfRender {

namespace {

const ModuleLoader::Module<PdfRenderModule> qtPdf(QStringLiteral("pdfview"), Unavailable::Part::pdfView);

} // namespace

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
    return viewer && qtPdf.call(&PdfRenderModule::show, false, viewer, path);
}

int shownPageCount(QWidget* viewer) {
    return viewer ? qtPdf.call(&PdfRenderModule::shownPageCount, 0, viewer) : 0;
}

bool printTo(const QString& path, QPrinter& printer, Placement placement) {
    return qtPdf.call(&PdfRenderModule::printTo, false, path, printer, placement);
}

void printWithDialog(const QString& path, QWidget* parent, Placement placement,
                     const std::optional<QPageLayout>& paper) {
    qtPdf.call(
        &PdfRenderModule::printWithDialog, [](const Unavailable&) {}, path, parent, placement, paper);
}

} // namespace PdfRender
