// The program's side of the PDF parser: every call goes to the libqpdf module, loaded on first use.
#include "platform/modules/PdfModule.h"

namespace Pdf {

namespace {

const ModuleLoader::Module<PdfModule> qpdf(QStringLiteral("pdf"), Unavailable::Part::pdfPages);

// Turns a failed load into the error type of the page calls, keeping only the cause text. It is
// passed to call() as a function, not a value, because the cause is known only once loading has
// failed.
std::unexpected<QString> missing(const Unavailable& unavailable) {
    return std::unexpected(unavailable.cause);
}

} // namespace

// Unlike the page calls, this hands back the full Unavailable and not just its cause.
std::expected<void, Unavailable> available() {
    return qpdf.available();
}

std::expected<QList<PageBox>, QString> pages(const QString& path) {
    return qpdf.call(&PdfModule::pages, missing, path);
}

std::expected<void, QString> writeWithPages(const QString& basePath, const QList<Placement>& placements,
                                            QSizeF sheet, const QString& creator, QIODevice& output,
                                            const std::atomic_bool* stop) {
    // `output` and `stop` are passed through as the caller's own objects, so both must stay alive
    // until the call returns.
    return qpdf.call(&PdfModule::writeWithPages, missing, basePath, placements, sheet, creator, output, stop);
}

std::expected<void, QString> writeSheets(int sheets, const QList<Placement>& placements, QSizeF sheet,
                                         const QString& creator, QIODevice& output,
                                         const std::atomic_bool* stop) {
    return qpdf.call(&PdfModule::writeSheets, missing, sheets, placements, sheet, creator, output, stop);
}

std::expected<void, QString> copyPages(const QString& source, const QList<int>& pages, QIODevice& output,
                                       const std::atomic_bool* stop) {
    return qpdf.call(&PdfModule::copyPages, missing, source, pages, output, stop);
}

} // namespace Pdf
