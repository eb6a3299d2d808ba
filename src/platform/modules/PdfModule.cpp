// The libqpdf module: the program's PDF-page calls, answered by the backend built with it.
#include "platform/modules/PdfModule.h"

// Qt's plugin object for the PDF module. It keeps no state: each override hands its arguments to
// the Pdf function of the same name and returns that result, page list or error text, as it is.
class QpdfModule final : public QObject, public PdfModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(PdfModule))
    Q_INTERFACES(PdfModule)

public:
    std::expected<QList<Pdf::PageBox>, QString> pages(const QString& path) override {
        // The Pdf:: prefix picks the namespace function; a bare pages(path) would be this method
        // again, recursing without end. It must be the backend's function, since the loader's
        // Pdf::pages calls into the module and would come back here.
        return Pdf::pages(path);
    }
    std::expected<void, QString> writeWithPages(const QString& basePath,
                                                const QList<Pdf::Placement>& placements, QSizeF sheet,
                                                const QString& creator, QIODevice& output,
                                                const std::atomic_bool* stop) override {
        return Pdf::writeWithPages(basePath, placements, sheet, creator, output, stop);
    }
    std::expected<void, QString> writeSheets(int sheets, const QList<Pdf::Placement>& placements,
                                             QSizeF sheet, const QString& creator, QIODevice& output,
                                             const std::atomic_bool* stop) override {
        return Pdf::writeSheets(sheets, placements, sheet, creator, output, stop);
    }
    std::expected<void, QString> copyPages(const QString& source, const QList<int>& pages, QIODevice& output,
                                           const std::atomic_bool* stop) override {
        return Pdf::copyPages(source, pages, output, stop);
    }
};

#include "PdfModule.moc"
