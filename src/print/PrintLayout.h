#pragma once
// Lays the print list out on sheets and writes them as one PDF, one page per sheet: each picture
// file and each page of each PDF file becomes one cell, and the cells fill the sheets row by row,
// top row first, in list order. Pictures are read as thumbnails sized to 300 pixels per inch of
// the size they are drawn at, their orientation applied; PDF pages are placed on white as the
// vector content they are, so their text stays text. Every call is synchronous, keeps no state
// and may run on any thread.
//
// Geometry is given in PDF coordinates: points, origin at the sheet's bottom left, y upwards.

#include "i18n/UnreadFiles.h"
#include "platform/Background.h"
#include "platform/Pdf.h"
#include "print/PrintItem.h"
#include "print/PrintSettings.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QPainter;

namespace PrintLayout {

// One drawable unit: a picture file, or one page (0-based) of a PDF with the boxes and rotation
// its file gives it.
struct Cell {
    enum class Kind { image, pdfPage };
    Kind kind = Kind::image;
    QString path;
    Pdf::PageBox box;
    int page = 0;

    // The file name printed under the cell: the last component of its file, extension included.
    QString caption() const;
};

// True when the file is a PDF: its extension is "pdf" in any capitalisation (its content is not
// examined). Every other entry is a picture.
bool isPdf(const QString& path);

// The cells of the list in order: one per picture file (readable or not), one per page of each
// PDF that the parser reads (a PDF that it cannot read, or that has no pages, gives none, and the
// name of one it cannot read goes to `unread` when given); isPdf tells which is which.
QList<Cell> cells(const QList<PrintItem>& items, QList<UnreadFiles::File>* unread = nullptr);

// The size the cell is drawn with: the pixel size of a picture with its orientation applied
// (read from its header), the size of a PDF page's crop box with its rotation applied. No value
// when the file cannot be read.
std::optional<QSizeF> natural(const Cell& cell);

// The grid of cells for a number asked per sheet, as (a, b): a landscape sheet has a columns and
// b rows, a portrait sheet b columns and a rows. Values without a grid give (1, 1).
std::pair<int, int> grid(qint64 perPage);
// The margin width for an index clamped to 0...2: 0, 18 or 40 points.
double marginWidth(qint64 index);
// The orientation of a layout: fixed ones as they are; for auto, landscape when the first cell
// is wider than high, portrait otherwise and when its size is unknown.
bool isLandscape(PageOrientation orientation, std::optional<QSizeF> firstNatural);

// Where the cells of one sheet go.
struct SheetGeometry {
    QSizeF sheet;
    int columns = 1;
    int rows = 1;
    double margin = 0;
    double gap = 0;
    double band = 0; // caption band at the bottom of each cell
    QSizeF cell;

    int cellsPerSheet() const { return columns * rows; }
    // Place k of the sheet (0-based, row by row from the top left).
    QRectF cellRect(int k) const;
    QRectF pictureRect(int k) const; // the cell without its band
    QRectF bandRect(int k) const;
};
SheetGeometry geometry(const PrintSettings& settings, bool landscape);

// The rectangle a picture of size `natural` takes when fitted into `area` (whole inside it, or
// covering it with `fill`), centred on it.
QRectF fitted(QSizeF natural, const QRectF& area, bool fill);

// The longer side, in pixels, of the thumbnail for a picture drawn at `drawn` points: 300 pixels
// per inch, at least 400 and at most 4,000.
int thumbnailSize(QSizeF drawn);

// Draws a file name centred in `rect` (the painter's own coordinates), inset 2 points left and
// right and 1 point top and bottom, in an 8-point font of dark grey, its middle replaced by an
// ellipsis when it is too long.
void drawCaption(QPainter& painter, const QString& text, const QRectF& rect);

// Writes the layout to `path` and returns the number of sheets; 0 when there is nothing to lay
// out or the file cannot be written, and then no file is left at `path`. Every sheet has the
// size of the paper in the orientation chosen for the layout, and the document's creator is
// "Ferrolin". `path` must not exist yet: the file is created exclusively. A `stop` request is
// looked at between sheets: the build then ends early with 0 and leaves no file.
// A file that cannot be read leaves its cell without a picture, the cell saying so; `unread`, when
// given, gets the names of those files (as their captions give them), each once, in list order.
qint64 build(const QList<PrintItem>& items, const PrintSettings& settings, const QString& path,
             const Background::Stop& stop = Background::Stop(), QList<UnreadFiles::File>* unread = nullptr);

} // namespace PrintLayout
