#pragma once
// PDF files read and combined through a real PDF parser: the boxes and rotation of every page as
// the file states them (inherited entries and compressed object streams included), and pages of
// other PDFs drawn as vector content onto the sheets of a finished PDF, without rasterising them.
// The parser (libqpdf) is the module "pdf", loaded on the first call: without it every call
// fails with the cause, and available() says the part is missing.

#include "platform/Unavailable.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <expected>

class QIODevice;

namespace Pdf {

// Whether PDFs can be read and combined here (the module is loaded by the first ask).
std::expected<void, Unavailable> available();

// One page's boxes in its own units (points), at the origin the file gives them.
struct PageBox {
    QRectF mediaBox;
    QRectF cropBox;   // the media box when the page has none; never outside the media box
    int rotation = 0; // the clockwise turn the page is shown with: 0, 90, 180 or 270

    // The crop box as the page is shown: its sides swapped by a quarter turn.
    QSizeF shownSize() const;
    bool operator==(const PageBox&) const = default;
};

// The pages of the PDF at `path`, in order; the parser's description when it is no readable PDF
// (a damaged cross-reference table is repaired where the parser can).
std::expected<QList<PageBox>, QString> pages(const QString& path);

// One page of another PDF drawn onto a sheet: its crop box, turned by its own rotation, scaled
// into `target` (which should have the shown size's proportions) and clipped to `clip`.
struct Placement {
    int sheet = 0; // 0-based page of the base document
    QString source;
    int page = 0;  // 0-based page of `source`
    QRectF target; // sheet coordinates: points from the sheet's bottom left, y upwards
    QRectF clip;
};

// Writes the PDF at `basePath` to `output` (open for writing) with every placement drawn on top
// of its sheet's own content and every sheet's media box set to (0, 0, sheet). The pages placed
// keep what they show: their visible annotations and filled-in form fields are flattened into
// them. The document information holds one entry, the creator `creator`. The file is streamed:
// stream data passes through as the files hold it, so memory does not grow with the pictures of
// the sheets. A source that cannot be read, or a page it does not have, fails the whole write
// with the parser's description; so does a `stop` request, looked at while the output is written.
[[nodiscard]] std::expected<void, QString> writeWithPages(const QString& basePath, const QList<Placement>& placements,
                                            QSizeF sheet, const QString& creator, QIODevice& output,
                                            const std::atomic_bool* stop = nullptr);

// Writes a new PDF of `sheets` blank sheets with media box (0, 0, sheet) to `output` (open for
// writing), every placement drawn on its sheet as writeWithPages draws it, and the same
// document information. What the placed pages are made of passes through as the sources hold it,
// so a layout of whole pages costs about a copy of them. Fails as writeWithPages fails.
[[nodiscard]] std::expected<void, QString> writeSheets(int sheets, const QList<Placement>& placements,
                                                       QSizeF sheet, const QString& creator,
                                                       QIODevice& output,
                                                       const std::atomic_bool* stop = nullptr);

// Writes pages `pages` (0-based, in this order) of the PDF at `source` to `output` (open for
// writing) as a PDF of their own, their content copied as it is. A page it does not have, or a
// source that cannot be read, fails with the parser's description; so does a `stop` request.
[[nodiscard]] std::expected<void, QString> copyPages(const QString& source, const QList<int>& pages, QIODevice& output,
                                       const std::atomic_bool* stop = nullptr);

} // namespace Pdf
