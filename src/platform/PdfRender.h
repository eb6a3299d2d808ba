#pragma once
// PDF pages drawn by Qt PDF: opened to render them as images, shown in a viewer widget; the print
// dialog's choice, and pictures of the pages for a printer that cannot take PDF. Qt PDF, its
// widgets and Qt Print Support sit in the module "pdfview", loaded the first time a PDF is drawn
// here, so that starting the program maps none of them. Without the module nothing is drawn:
// open() gives the cause, there is no viewer, nothing prints; available() says the part is
// missing, for the page to say so.

#include "platform/Printing.h"
#include "platform/Unavailable.h"

#include <QImage>
#include <QPageLayout>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <expected>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace PdfRender {

// Whether PDFs can be drawn and printed here (the module is loaded by the first ask).
std::expected<void, Unavailable> available();

// A PDF opened for drawing its pages.
class Document {
public:
    virtual ~Document() = default;
    virtual int pageCount() const = 0;
    // The page's size in points; empty for a page it does not have.
    virtual QSizeF pagePointSize(int page) const = 0;
    // The page's visible part (its crop box) drawn into an image of `pixels`.
    virtual QImage render(int page, QSize pixels) = 0;
};

// The PDF at `path`; the cause when it is no readable PDF with at least one page, or when PDFs
// cannot be drawn here.
[[nodiscard]] std::expected<std::unique_ptr<Document>, QString> open(const QString& path);

// A viewer of one PDF at a time, its pages one below the other in a single scrolling column,
// scaled to its width; nullptr when PDFs cannot be drawn here.
QWidget* makeViewer(QWidget* parent);
// Shows the PDF at `path` in a viewer from makeViewer; false, with the viewer left empty, when
// it is no readable PDF.
[[nodiscard]] bool show(QWidget* viewer, const QString& path);
// The pages of the PDF a viewer shows; 0 when it shows none.
int shownPageCount(QWidget* viewer);

// How a page sits on the paper: reduced to fit (never enlarged) and turned to the paper's
// orientation, or at its own size, centred.
enum class Placement { fitToPaper, ownSize };

// Prints pictures of the PDF's pages in the printer's page range onto `printer`; false when the
// file is no readable PDF, the printer cannot paint, or the stop request came. Any thread.
[[nodiscard]] bool printTo(const QString& path, QPrinter& printer, Placement placement,
             const std::atomic_bool* stop = nullptr);

// What the print dialog chose: the print system's options, or a PDF file to write the chosen
// pages to (the dialog's "print to file").
struct PrintChoice {
    Printing::Options options;
    QString file;
    std::optional<QPageLayout> paper; // the paper as the dialog left it
};

// printTo onto the printer the choice names, with its copies, ranges, sides and paper: for a
// printer that cannot take PDF. Any thread.
[[nodiscard]] bool printPictures(const QString& path, const PrintChoice& choice, Placement placement,
                   const std::atomic_bool* stop);

// The print dialog for a PDF of `pageCount` pages, its page range offered, over the window of
// `parent` (the outermost one: a dialog opened over a sheet stays empty on some desktops).
// `paper`, when given, is the paper to start with, used whole (no margins). Nothing when the
// user cancels.
std::optional<PrintChoice> choosePrint(QWidget* parent, int pageCount, Placement placement,
                                       const std::optional<QPageLayout>& paper = std::nullopt);

} // namespace PdfRender
