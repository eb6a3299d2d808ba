// PdfRender on Qt PDF (QPdfDocument, QPdfView) and Qt Print Support (QPrinter, QPrintDialog).

#include "platform/PdfRender.h"

#include "platform/PlatformLog.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace {

// Pages are rendered at most this fine: a printer of 1200 dpi would otherwise ask for images of
// half a gigabyte per A4 page.
constexpr qreal maxRenderDpi = 300;

class QtPdfDocument : public PdfRender::Document {
public:
    int pageCount() const override { return pdf.pageCount(); }
    QSizeF pagePointSize(int page) const override { return pdf.pagePointSize(page); }
    QImage render(int page, QSize pixels) override { return pdf.render(page, pixels); }

    QPdfDocument pdf;
};

// A viewer with the document it shows. The document lets go of the view before the view goes:
// closed after it, the document would report to a view already half destroyed.
class Viewer : public QPdfView {
public:
    explicit Viewer(QWidget* parent) : QPdfView(parent), pdf(new QPdfDocument(this)) {}
    ~Viewer() override { setDocument(nullptr); }

    QPdfDocument* const pdf;
};

} // namespace

namespace PdfRender {

std::expected<std::unique_ptr<Document>, QString> open(const QString& path) {
    auto document = std::make_unique<QtPdfDocument>();
    if (const auto error = document->pdf.load(path); error != QPdfDocument::Error::None)
        return std::unexpected(QStringLiteral("%1 is no readable PDF (error %2)").arg(path).arg(int(error)));
    if (document->pdf.pageCount() <= 0)
        return std::unexpected(QStringLiteral("%1 has no page").arg(path));
    return document;
}

QWidget* makeViewer(QWidget* parent) {
    auto* viewer = new Viewer(parent);
    viewer->setPageMode(QPdfView::PageMode::MultiPage);
    viewer->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // Fitted to its width, a page about as high as the view would make the scroll bar come and
    // go without end; it stays.
    viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return viewer;
}

bool show(QWidget* widget, const QString& path) {
    auto* viewer = dynamic_cast<Viewer*>(widget);
    if (!viewer)
        return false;
    QPdfDocument* pdf = viewer->pdf;
    viewer->setDocument(nullptr);
    pdf->close();
    if (pdf->load(path) != QPdfDocument::Error::None)
        return false;
    viewer->setDocument(pdf);
    return true;
}

int shownPageCount(QWidget* widget) {
    const auto* viewer = qobject_cast<QPdfView*>(widget);
    return viewer && viewer->document() ? viewer->document()->pageCount() : 0;
}

bool printTo(const QString& path, QPrinter& printer, Placement placement) {
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None || pdf.pageCount() <= 0)
        return false;
    int first = 0;
    int last = pdf.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage() - 1, 0, last);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, first, last);
    }

    QPainter painter;
    if (!painter.begin(&printer)) {
        qCWarning(lcPlatform) << "The printer cannot paint" << path;
        return false;
    }
    const qreal dpi = printer.resolution();
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
        const QSizeF points = pdf.pagePointSize(page);
        if (points.isEmpty())
            continue;
        // Fitted pages are turned when the page and the paper differ in orientation.
        const bool fit = placement == Placement::fitToPaper;
        const bool turn = fit && (points.width() > points.height()) != (paper.width() > paper.height());
        QSizeF placed = (turn ? points.transposed() : points) * (dpi / 72.0);
        // Reduced to fit when larger than the printable area; never enlarged.
        const qreal scale = fit ? std::min({1.0, paper.width() / placed.width(), paper.height() / placed.height()}) : 1.0;
        placed *= scale;
        const QRectF target(paper.left() + (paper.width() - placed.width()) / 2,
                            paper.top() + (paper.height() - placed.height()) / 2, placed.width(),
                            placed.height());

        const qreal renderDpi = std::min(dpi * scale, maxRenderDpi);
        const QSize pixels = (points * (renderDpi / 72.0)).toSize().expandedTo(QSize(1, 1));
        const QImage image = pdf.render(page, pixels);

        painter.save();
        // Coordinates relative to the printable area's origin, which the painter starts at.
        painter.translate(target.center() - paper.topLeft());
        if (turn)
            painter.rotate(90);
        const QSizeF unturned = turn ? placed.transposed() : placed;
        painter.drawImage(
            QRectF(-unturned.width() / 2, -unturned.height() / 2, unturned.width(), unturned.height()),
            image);
        painter.restore();
    }
    return painter.end();
}

void printWithDialog(const QString& path, QWidget* parent, Placement placement, const std::optional<QPageLayout>& paper) {
    {
        QPdfDocument probe;
        if (probe.load(path) != QPdfDocument::Error::None || probe.pageCount() <= 0)
            return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (paper) {
        printer.setFullPage(true);
        printer.setPageLayout(*paper);
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!printTo(path, printer, placement))
        qCWarning(lcPlatform) << "The PDF could not be printed:" << path;
}

} // namespace PdfRender
