// The program's side of the PDF parser: every call goes to the libqpdf module, loaded on first use.
#include "platform/modules/PdfModule.h"

namespace Pdf {

namespace {

const QString name = QStringLiteral("pdf");

const PdfModule* module() {
    static const PdfModule* loaded = ModuleLoader::load<PdfModule>(name);
    return loaded;
}

} // namespace

std::expected<QList<PageBox>, QString> pages(const QString& path) {
    if (const auto* m = module())
        return m->pages(path);
    return std::unexpected(ModuleLoader::failure(name));
}

std::expected<void, QString> writeWithPages(const QByteArray& base, const QList<Placement>& placements,
                                            QSizeF sheet, QIODevice& output) {
    if (const auto* m = module())
        return m->writeWithPages(base, placements, sheet, output);
    return std::unexpected(ModuleLoader::failure(name));
}

} // namespace Pdf
