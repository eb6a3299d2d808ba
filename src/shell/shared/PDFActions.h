#pragma once
// Printing a PDF file through the print dialog, and saving a copy of a conversation PDF, with its
// ".empreinte.txt" fingerprint file, where the user chooses. Main thread; both are modal.

#include "platform/PdfRender.h"

#include <QString>

class QPrinter;
class QWidget;

namespace PDFActions {

// The print dialog for the PDF; each page is reduced to fit the paper when larger and turned to
// the paper's orientation. A file that is no readable PDF shows nothing.
void printPDF(const QString& path, QWidget* parent = nullptr);

// Prints the PDF's pages in the printer's page range onto `printer` as printPDF does once the
// dialog is accepted; false when the file is no readable PDF or the printer cannot paint.
// How a page sits on the paper: reduced to fit (never enlarged) and turned to the paper's
// orientation, or at its own size, centred.
using Placement = PdfRender::Placement;
bool printTo(const QString& path, QPrinter& printer, Placement placement = Placement::fitToPaper);

// The save panel for a copy of the PDF; the copy replaces the chosen file through a temporary
// file beside it, takes the side file along under the matching name, and is shown in the file
// manager. Cancelling does nothing.
void saveAs(const QString& path, QWidget* parent = nullptr);

// The fingerprint file of a conversation PDF: the path with its last extension replaced by
// "empreinte.txt" ("A.pdf" -> "A.empreinte.txt", "x.y.pdf" -> "x.y.empreinte.txt").
QString sideFilePath(const QString& pdfPath);

} // namespace PDFActions
