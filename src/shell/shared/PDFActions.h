#pragma once
// Printing a PDF file through the print dialog, and saving a copy of a conversation PDF, with its
// ".empreinte.txt" fingerprint file, where the user chooses. Called on the main thread; the
// dialogs are modal, the printing itself runs in the background.

#include "platform/Pdf.h"
#include "platform/PdfRender.h"

#include <QList>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace PDFActions {

// How a page sits on the paper: reduced to fit (never enlarged) and turned to the paper's
// orientation, or at its own size, centred.
using Placement = PdfRender::Placement;
using PrintChoice = PdfRender::PrintChoice;

// Which paper the print dialog starts with: its own, or that of the PDF's first page, used
// whole (no margins).
enum class Paper { dialogDefault, firstPage };

// What to print, and how its pages meet the paper.
struct Request {
    QString path;
    Placement placement = Placement::fitToPaper;
    Paper paper = Paper::dialogDefault;
};

// The PDF is read off the main thread (its pages counted, the paper of its first page found when
// asked); then the print dialog opens over the outermost window of `parent`, and the chosen pages
// are sent off the main thread: the PDF itself to the print system (pictures of its pages only
// for a printer that cannot take PDF), or a copy of those pages to the file the dialog chose.
// The window stays live all along: while the PDF is read, `parent`, when it is a button, is
// disabled and says so; a long job shows its progress and can be cancelled; a failure is told in
// an alert, and a printer that is no longer there offers the dialog again for another one.
// `finished` runs on the main thread once the job has ended, or the dialog was cancelled, or the
// file is no readable PDF, or the window went.
void printPDF(const QString& path, QWidget* parent = nullptr, std::function<void()> finished = {});
void printPDF(const Request& request, QWidget* parent, std::function<void()> finished);

// The paper a page is printed on at its own size: upright, turned when the page is wider than
// high, without margins. Nothing for a page without size.
std::optional<QPageLayout> paperOf(const Pdf::PageBox& page);

// Prints pictures of the PDF's pages in the printer's page range onto `printer`, as printPDF does
// for a printer that cannot take PDF; false when the file is no readable PDF or the printer
// cannot paint.
bool printTo(const QString& path, QPrinter& printer, Placement placement = Placement::fitToPaper);

// The answers of the next print dialogs, in order (none: cancelled), instead of showing them.
// For tests.
void setNextPrintChoicesForTesting(const QList<std::optional<PrintChoice>>& choices);

// The save panel for a copy of the PDF; the copy replaces the chosen file through a temporary
// file beside it, takes the side file along under the matching name, and is shown in the file
// manager. Cancelling does nothing.
void saveAs(const QString& path, QWidget* parent = nullptr);

// The fingerprint file of a conversation PDF: the path with its last extension replaced by
// "empreinte.txt" ("A.pdf" -> "A.empreinte.txt", "x.y.pdf" -> "x.y.empreinte.txt").
QString sideFilePath(const QString& pdfPath);

} // namespace PDFActions
