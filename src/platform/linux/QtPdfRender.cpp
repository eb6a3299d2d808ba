// PdfRender on Qt PDF (QPdfDocument, QPdfView) and Qt Print Support (QPrinter, QPrintDialog).

#include "platform/PdfRender.h"

#include "platform/PlatformLog.h"

#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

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
    // As a child of the view, the document is deleted by QObject's destructor, after the QPdfView
    // part is gone.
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
    // A file may load and still hold no page; callers of a returned document can count on page 0.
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

// Takes only a widget from makeViewer, as the document to reload is the Viewer's own. When loading
// fails the view is left without a document, so shownPageCount then gives 0.
bool show(QWidget* widget, const QString& path) {
    auto* viewer = dynamic_cast<Viewer*>(widget);
    if (!viewer)
        return false;
    QPdfDocument* pdf = viewer->pdf;
    // The view is detached first, so that it does not follow the document through closing and
    // loading.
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

// Draws the chosen pages as images, one to a sheet side, centred on the printable area. False
// means that the file did not load, no page was chosen, the printer refused, or `stop` was set;
// `stop` may be null.
bool printTo(const QString& path, QPrinter& printer, Placement placement, const std::atomic_bool* stop) {
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None || pdf.pageCount() <= 0)
        return false;
    QList<int> chosen;
    const QPageRanges ranges = printer.pageRanges();
    // Pages count from 0 here but from 1 in the printer's ranges: the range 2-3 chooses 1 and 2.
    // The ranges count only in PageRange mode, and an empty set there means the whole document.
    for (int page = 0; page < pdf.pageCount(); ++page)
        if (printer.printRange() != QPrinter::PageRange || ranges.isEmpty() || ranges.contains(page + 1))
            chosen.append(page);
    if (chosen.isEmpty())
        return false;

    QPainter painter;
    if (!painter.begin(&printer)) {
        qCWarning(lcPlatform) << "The printer cannot paint" << path;
        return false;
    }
    const qreal dpi = printer.resolution();
    for (const int page : chosen) {
        // Looked at between pages, so a page being rendered is finished first. The abort comes
        // before the painter ends, so that the job is dropped rather than completed.
        if (stop && stop->load(std::memory_order_relaxed)) {
            printer.abort();
            painter.end();
            return false;
        }
        // Beginning the painter already opened the first sheet; a new one here for the first page
        // would leave a blank in front.
        if (page != chosen.first())
            printer.newPage();
        const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
        const QSizeF points = pdf.pagePointSize(page);
        if (points.isEmpty())
            continue;
        // Fitted pages are turned when the page and the paper differ in orientation.
        const bool fit = placement == Placement::fitToPaper;
        // A landscape page of 842 x 595 points on portrait paper gives true != false, so it is
        // turned. With its own size kept, a page is not turned.
        const bool turn = fit && (points.width() > points.height()) != (paper.width() > paper.height());
        // Points are 1/72 inch: 595 x 842 at 600 dpi becomes about 4958 x 7017 printer pixels. The
        // sides are swapped for a turned page, so the scale below compares them with the paper as
        // they will lie.
        QSizeF placed = (turn ? points.transposed() : points) * (dpi / 72.0);
        // Reduced to fit when larger than the printable area; never enlarged.
        const qreal scale = fit ? std::min({1.0, paper.width() / placed.width(), paper.height() / placed.height()}) : 1.0;
        placed *= scale;
        // A page kept at its own size may exceed the paper; the offsets are then negative and it
        // is cut equally on opposite sides.
        const QRectF target(paper.left() + (paper.width() - placed.width()) / 2,
                            paper.top() + (paper.height() - placed.height()) / 2, placed.width(),
                            placed.height());

        // A page reduced on paper needs fewer pixels. At 1200 dpi unscaled, the cap gives 300, and
        // an A4 page is rendered at about 2479 x 3508.
        const qreal renderDpi = std::min(dpi * scale, maxRenderDpi);
        // Rendered upright, from the unswapped points, because the painter does the turning. At
        // least one pixel a side keeps a tiny page from asking for an empty image.
        const QSize pixels = (points * (renderDpi / 72.0)).toSize().expandedTo(QSize(1, 1));
        const QImage image = pdf.render(page, pixels);

        // Saved and restored around the page, or its shift and turn would add to those of the
        // next.
        painter.save();
        // Coordinates relative to the printable area's origin, which the painter starts at.
        painter.translate(target.center() - paper.topLeft());
        if (turn)
            painter.rotate(90);
        // In the rotated coordinates the sides swap back, so the rectangle has the proportions of
        // the upright image.
        const QSizeF unturned = turn ? placed.transposed() : placed;
        painter.drawImage(
            QRectF(-unturned.width() / 2, -unturned.height() / 2, unturned.width(), unturned.height()),
            image);
        painter.restore();
    }
    return painter.end();
}

// Prints without a dialog, setting up a fresh printer from a choice such as choosePrint returns,
// then leaves the drawing to printTo.
bool printPictures(const QString& path, const PrintChoice& choice, Placement placement,
                   const std::atomic_bool* stop) {
    QPrinter printer(QPrinter::HighResolution);
    const Printing::Options& options = choice.options;
    printer.setPrinterName(options.printer.isEmpty() ? QPrinterInfo::defaultPrinterName() : options.printer);
    if (choice.paper) {
        printer.setFullPage(true);
        printer.setPageLayout(*choice.paper);
    }
    printer.setCopyCount(options.copies);
    printer.setCollateCopies(options.collate);
    // The reverse of the mapping in choosePrint; the two must change together.
    switch (options.duplex) {
    case Printing::Duplex::printerDefault:
        printer.setDuplex(QPrinter::DuplexAuto);
        break;
    case Printing::Duplex::none:
        printer.setDuplex(QPrinter::DuplexNone);
        break;
    case Printing::Duplex::longEdge:
        printer.setDuplex(QPrinter::DuplexLongSide);
        break;
    case Printing::Duplex::shortEdge:
        printer.setDuplex(QPrinter::DuplexShortSide);
        break;
    }
    if (!options.pageRanges.isEmpty()) {
        QPageRanges ranges;
        for (const auto& [first, last] : options.pageRanges)
            ranges.addRange(first, last);
        printer.setPageRanges(ranges);
        // Without this mode printTo would ignore the ranges and print the whole document.
        printer.setPrintRange(QPrinter::PageRange);
    }
    printer.setDocName(options.title);
    return printTo(path, printer, placement, stop);
}

// The outermost window of `widget`: the print dialog goes over it rather than over a sheet.
QWidget* outermostWindow(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    // A window may itself have a parent, as a sheet does, so the climb goes on until one has none.
    // A null widget gives null.
    while (window && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// Shows the print dialog and turns what the user set into a PrintChoice; nothing is printed here.
// None is returned when the dialog is not accepted or there is no page to offer.
std::optional<PrintChoice> choosePrint(QWidget* parent, int pageCount, Placement placement,
                                       const std::optional<QPageLayout>& paper) {
    if (pageCount <= 0)
        return std::nullopt;
    QPrinter printer(QPrinter::HighResolution);
    if (paper) {
        printer.setFullPage(true);
        printer.setPageLayout(*paper);
    }
    // Taken before the dialog opens, to tell afterwards whether the user turned the paper.
    const QPageLayout::Orientation offered = printer.pageLayout().orientation();
    QPrintDialog dialog(&printer, outermostWindow(parent));
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pageCount);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;

    PrintChoice choice;
    // The file name is set only when the user chose to print into a PDF.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        choice.file = printer.outputFileName();
    Printing::Options& options = choice.options;
    options.printer = printer.printerName();
    options.copies = std::max(1, printer.copyCount());
    options.collate = printer.collateCopies();
    // Ranges count from 1 with both ends included, and are held within the document: 3-9 of five
    // pages becomes 3-5.
    if (printer.printRange() == QPrinter::PageRange)
        for (const QPageRanges::Range& range : printer.pageRanges().toRangeList())
            options.pageRanges.append(
                {std::clamp(range.from, 1, pageCount), std::clamp(range.to, 1, pageCount)});
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.duplex = Printing::Duplex::none;
        break;
    case QPrinter::DuplexAuto:
        options.duplex = Printing::Duplex::printerDefault;
        break;
    case QPrinter::DuplexLongSide:
        options.duplex = Printing::Duplex::longEdge;
        break;
    case QPrinter::DuplexShortSide:
        options.duplex = Printing::Duplex::shortEdge;
        break;
    }
    const QPageLayout layout = printer.pageLayout();
    const QPageSize size = layout.pageSize();
    if (size.id() == QPageSize::Custom) {
        // A custom size has no standard name, so it is spelled out in whole points: 100 x 150 mm
        // becomes "Custom.283x425".
        const QSizeF points = size.size(QPageSize::Point);
        options.media =
            QStringLiteral("Custom.%1x%2").arg(qRound(points.width())).arg(qRound(points.height()));
    } else {
        options.media = size.key();
    }
    // The orientation goes along only when the user turned the paper: the pages otherwise carry
    // their own, which the print system follows.
    if (layout.orientation() != offered)
        options.orientation = layout.orientation() == QPageLayout::Landscape
                                  ? Printing::Orientation::landscape
                                  : Printing::Orientation::portrait;
    options.scaling =
        placement == Placement::ownSize ? Printing::Scaling::none : Printing::Scaling::fitWhenLarger;
    options.title = printer.docName();
    // Set even when the caller gave no paper, so printPictures prints on the layout accepted in
    // the dialog.
    choice.paper = layout;
    return choice;
}

} // namespace PdfRender
