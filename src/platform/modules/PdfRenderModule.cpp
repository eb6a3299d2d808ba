// The Qt PDF module: the program's PDF drawing and printing calls, answered by the backend built
// with it.
#include "platform/modules/PdfRenderModule.h"

// Each override hands its arguments unchanged to the free function of the same name in PdfRender
// or Printing. The loader defines functions with these same names for the program, so this class
// has to be linked with the backend's definitions: with the loader's, a call would come back to
// the module. QObject stands first among the bases because moc requires it.
class QtPdfModule final : public QObject, public PdfRenderModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(PdfRenderModule))
    Q_INTERFACES(PdfRenderModule)

public:
    std::expected<std::unique_ptr<PdfRender::Document>, QString> open(const QString& path) override {
        // The namespace is needed here and in the other overrides: a bare open(path) would find
        // this member and call itself without end.
        return PdfRender::open(path);
    }
    QWidget* makeViewer(QWidget* parent) override { return PdfRender::makeViewer(parent); }
    bool show(QWidget* viewer, const QString& path) override { return PdfRender::show(viewer, path); }
    int shownPageCount(QWidget* viewer) override { return PdfRender::shownPageCount(viewer); }
    bool printTo(const QString& path, QPrinter& printer, PdfRender::Placement placement,
                 const std::atomic_bool* stop) override {
        // The stop flag travels as a pointer, so the backend is handed the caller's own atomic and
        // not a copy of its value.
        return PdfRender::printTo(path, printer, placement, stop);
    }
    bool printPictures(const QString& path, const PdfRender::PrintChoice& choice,
                       PdfRender::Placement placement, const std::atomic_bool* stop) override {
        return PdfRender::printPictures(path, choice, placement, stop);
    }
    std::optional<PdfRender::PrintChoice> choosePrint(QWidget* parent, int pageCount,
                                                      PdfRender::Placement placement,
                                                      const std::optional<QPageLayout>& paper) override {
        return PdfRender::choosePrint(parent, pageCount, placement, paper);
    }
    std::expected<bool, Printing::Error> takesPdf(const QString& printer) override {
        return Printing::takesPdf(printer);
    }
    std::expected<int, Printing::Error>
    printPdf(const QString& path, const Printing::Options& options, const std::atomic_bool* stop,
             const std::function<void(qint64, qint64)>& progress) override {
        return Printing::printPdf(path, options, stop, progress);
    }
};

#include "PdfRenderModule.moc"
