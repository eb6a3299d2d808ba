// The libqpdf module: the program's PDF-page calls, answered by the backend built with it.
#include "platform/modules/PdfModule.h"

class QpdfModule final : public QObject, public PdfModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(PdfModule))
    Q_INTERFACES(PdfModule)

public:
    std::expected<QList<Pdf::PageBox>, QString> pages(const QString& path) override {
        return Pdf::pages(path);
    }
    std::expected<void, QString> writeWithPages(const QByteArray& base,
                                                const QList<Pdf::Placement>& placements, QSizeF sheet,
                                                QIODevice& output) override {
        return Pdf::writeWithPages(base, placements, sheet, output);
    }
};

#include "PdfModule.moc"
