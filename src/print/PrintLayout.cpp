#include "print/PrintLayout.h"

#include "platform/ImageIO.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace {

constexpr double cellGap = 10;
constexpr double captionBand = 14;
constexpr double pixelsPerInch = 300;
constexpr int minThumbnail = 400;
constexpr int maxThumbnail = 4000;
// A PDF page drawn over a whole A3 sheet at 300 pixels per inch is about 5,000 pixels long.
constexpr int maxPageRender = 6000;

// The sheet grid for 2 to 12 cells asked per sheet; every other number has one cell.
constexpr std::pair<int, int> grids[] = {{2, 1}, {1, 1}, {2, 2}, {1, 1}, {3, 2}, {1, 1},
                                         {1, 1}, {3, 3}, {1, 1}, {1, 1}, {4, 3}};
constexpr double margins[] = {0, 18, 40};

bool isPdf(const QString& path) { return QFileInfo(path).suffix().toLower() == u"pdf"; }

// What is drawn in one cell of a sheet.
struct Placement {
    int cell = -1; // index into the cells, -1 for an empty place
    QRectF picture;
    QRectF band;
    std::optional<QRectF> drawn; // none: nothing is drawn in the picture area
    QImage image;                // the picture, or the rendered PDF page
};

QImage renderPage(const PrintLayout::Cell& cell, QSizeF drawn) {
    QSizeF pixels = drawn * (pixelsPerInch / 72.0);
    const double longer = std::max(pixels.width(), pixels.height());
    if (longer > maxPageRender)
        pixels *= maxPageRender / longer;
    const QSize size(std::max(1, qRound(pixels.width())), std::max(1, qRound(pixels.height())));
    const QImage page = cell.document->render(cell.page, size);
    // Rendered on white, without an alpha channel, so the PDF keeps one compact image.
    QImage onWhite(size, QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    if (!page.isNull()) {
        QPainter painter(&onWhite);
        painter.drawImage(QRect(QPoint(0, 0), size), page);
    }
    return onWhite;
}

// Qt's PDF writer gives every page a media box of whole points; the sheets are set to their
// exact size afterwards by rewriting each page's box with a text of the same length, so the
// cross-reference table stays valid. A file whose structure is not the expected one keeps
// the whole-point boxes.
void setExactMediaBoxes(QFile& file, QSize rounded, QSizeF exact) {
    const auto box = [](double w, double h) {
        return "/MediaBox [0 0 " + QByteArray::number(w, 'f', 6) + ' ' + QByteArray::number(h, 'f', 6) + ']';
    };
    const QByteArray written = box(rounded.width(), rounded.height());
    const QByteArray wanted = box(exact.width(), exact.height());
    if (written == wanted || written.size() != wanted.size())
        return;

    const qint64 size = file.size();
    if (!file.seek(std::max<qint64>(0, size - 64)))
        return;
    const QByteArray tail = file.read(64);
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return;
    bool ok = false;
    const qint64 xref = tail.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= size || !file.seek(xref))
        return;
    if (file.readLine().trimmed() != "xref")
        return;
    const QList<QByteArray> section = file.readLine().trimmed().split(' ');
    const qint64 count = section.value(1).toLongLong(&ok);
    if (!ok || section.value(0) != "0" || count <= 0 || count > 10'000'000)
        return;
    const QByteArray entries = file.read(count * 20);
    if (entries.size() != count * 20)
        return;

    for (qint64 i = 1; i < count; ++i) {
        const QByteArray entry = entries.mid(i * 20, 20);
        if (entry.size() < 18 || entry.at(17) != 'n')
            continue;
        const qint64 offset = entry.left(10).toLongLong(&ok);
        if (!ok || !file.seek(offset))
            continue;
        const QByteArray head = file.read(512);
        const QByteArray start = QByteArray::number(i) + " 0 obj\n<<\n/Type /Page\n";
        if (!head.startsWith(start))
            continue;
        const qsizetype end = head.indexOf(">>");
        const qsizetype found = head.indexOf(written);
        if (found < 0 || (end >= 0 && found > end))
            continue;
        if (file.seek(offset + found))
            file.write(wanted);
    }
}

// Pictures of the images among `placements`, read in parallel: decoding is what takes time.
void readPictures(QList<Placement*>& images, const QList<PrintLayout::Cell>& cells) {
    std::function<void(Placement*)> read = [&cells](Placement* placement) {
        const auto& cell = cells.at(placement->cell);
        if (auto picture = ImageIO::thumbnail(cell.path, PrintLayout::thumbnailSize(placement->drawn->size())))
            placement->image = std::move(*picture);
        else
            placement->drawn.reset(); // the picture area stays blank
    };
    QtConcurrent::blockingMap(images, read);
}

} // namespace

namespace PrintLayout {

QString Cell::caption() const { return QFileInfo(path).fileName(); }

QList<Cell> cells(const QList<PrintItem>& items) {
    QList<Cell> result;
    for (const PrintItem& item : items) {
        if (!isPdf(item.path)) {
            result.append(Cell{Cell::Kind::image, item.path, nullptr, 0});
            continue;
        }
        auto document = std::make_shared<QPdfDocument>();
        if (document->load(item.path) != QPdfDocument::Error::None)
            continue;
        for (int page = 0; page < document->pageCount(); ++page)
            result.append(Cell{Cell::Kind::pdfPage, item.path, document, page});
    }
    return result;
}

std::optional<QSizeF> natural(const Cell& cell) {
    if (cell.kind == Cell::Kind::pdfPage) {
        // The page's crop box, turned by the page's own rotation.
        const QSizeF size = cell.document->pagePointSize(cell.page);
        if (!size.isValid())
            return std::nullopt;
        return size;
    }
    const auto properties = ImageIO::properties(cell.path);
    if (!properties || !properties->pixelSize.isValid())
        return std::nullopt;
    return QSizeF(properties->pixelSize); // upright: quarter turns already swap the sides
}

std::pair<int, int> grid(qint64 perPage) {
    if (perPage < 2 || perPage > 12)
        return {1, 1};
    return grids[perPage - 2];
}

double marginWidth(qint64 index) { return margins[std::clamp<qint64>(index, 0, 2)]; }

bool isLandscape(PageOrientation orientation, std::optional<QSizeF> firstNatural) {
    switch (orientation) {
    case PageOrientation::portrait:
        return false;
    case PageOrientation::landscape:
        return true;
    case PageOrientation::automatic:
        break;
    }
    return firstNatural && firstNatural->height() < firstNatural->width();
}

QRectF SheetGeometry::cellRect(int k) const {
    const int row = k / columns;
    const int column = k - row * columns;
    return {margin + column * (cell.width() + gap), sheet.height() - margin - row * (cell.height() + gap) - cell.height(),
            cell.width(), cell.height()};
}

QRectF SheetGeometry::pictureRect(int k) const {
    const QRectF whole = cellRect(k);
    return {whole.x(), whole.y() + band, whole.width(), whole.height() - band};
}

QRectF SheetGeometry::bandRect(int k) const {
    const QRectF whole = cellRect(k);
    return {whole.x(), whole.y(), whole.width(), band};
}

SheetGeometry geometry(const PrintSettings& settings, bool landscape) {
    SheetGeometry g;
    g.sheet = PaperSizes::points(settings.paper, landscape);
    const auto [a, b] = grid(settings.perPage);
    g.columns = landscape ? a : b;
    g.rows = landscape ? b : a;
    // The gap follows the margin index as chosen, before it is clamped.
    g.gap = settings.perPage >= 2 && settings.margin != 0 ? cellGap : 0;
    g.band = settings.captions ? captionBand : 0;
    g.margin = marginWidth(settings.margin);
    g.cell = QSizeF((g.sheet.width() - 2 * g.margin - g.gap * (g.columns - 1)) / g.columns,
                    (g.sheet.height() - 2 * g.margin - g.gap * (g.rows - 1)) / g.rows);
    return g;
}

QRectF fitted(QSizeF natural, const QRectF& area, bool fill) {
    const double sx = area.width() / natural.width();
    const double sy = area.height() / natural.height();
    const double s = fill ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size = natural * s;
    return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height()};
}

int thumbnailSize(QSizeF drawn) {
    const double longer = std::max(drawn.width(), drawn.height());
    const double pixels = std::trunc(longer / 72.0 * pixelsPerInch);
    return static_cast<int>(std::clamp(pixels, double(minThumbnail), double(maxThumbnail)));
}

void drawCaption(QPainter& painter, const QString& text, const QRectF& rect) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(8);
    const QRectF inner = rect.adjusted(2, 1, -2, -1);
    const QFontMetricsF metrics(font, painter.device());
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3));
    painter.drawText(inner, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideMiddle, inner.width()));
    painter.restore();
}

qint64 build(const QList<PrintItem>& items, const PrintSettings& settings, const QString& path) {
    const QList<Cell> all = cells(items);
    if (all.isEmpty())
        return 0;
    const bool landscape = isLandscape(settings.orientation, natural(all.first()));
    const SheetGeometry g = geometry(settings, landscape);

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return 0;
    const auto fail = [&file] {
        file.remove();
        return 0;
    };

    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("Ferrolin"));
    writer.setResolution(72); // painter units are points
    const QSizeF upright = PaperSizes::portraitPoints(settings.paper);
    const QPageLayout pageLayout(QPageSize(upright, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    if (!writer.setPageLayout(pageLayout))
        return fail();
    // The painter's y runs down from the top of the page as the writer sizes it.
    const QSize writtenPoints = pageLayout.fullRectPoints().size();
    const auto toPainter = [top = double(writtenPoints.height())](const QRectF& r) {
        return QRectF(r.x(), top - r.y() - r.height(), r.width(), r.height());
    };

    QPainter painter;
    if (!painter.begin(&writer))
        return fail();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const int perSheet = g.cellsPerSheet();
    // Pictures are read a few sheets at a time, so that several can be decoded at once.
    const int sheetsPerBatch = std::max(1, (std::max(4, QThread::idealThreadCount()) + perSheet - 1) / perSheet);
    qint64 sheets = 0;
    for (qsizetype batchFirst = 0; batchFirst < all.size(); batchFirst += qsizetype(perSheet) * sheetsPerBatch) {
        QList<Placement> placements;
        for (qsizetype first = batchFirst;
             first < all.size() && first < batchFirst + qsizetype(perSheet) * sheetsPerBatch; first += perSheet) {
            for (int k = 0; k < perSheet; ++k) {
                Placement placement;
                placement.picture = g.pictureRect(k);
                placement.band = g.bandRect(k);
                if (first + k < all.size()) {
                    placement.cell = int(first + k);
                    const auto size = natural(all.at(placement.cell));
                    if (size && size->width() > 0 && size->height() > 0)
                        placement.drawn = fitted(*size, placement.picture, settings.fill);
                }
                placements.append(std::move(placement));
            }
        }
        QList<Placement*> images;
        for (Placement& placement : placements) {
            if (placement.cell < 0 || !placement.drawn)
                continue;
            if (all.at(placement.cell).kind == Cell::Kind::image)
                images.append(&placement);
            else
                placement.image = renderPage(all.at(placement.cell), placement.drawn->size());
        }
        readPictures(images, all);

        for (qsizetype i = 0; i < placements.size(); ++i) {
            if (i % perSheet == 0) {
                if (sheets > 0 && !writer.newPage())
                    return fail();
                ++sheets;
            }
            Placement& placement = placements[i];
            if (placement.cell < 0)
                continue;
            const Cell& cell = all.at(placement.cell);
            if (placement.drawn && !placement.image.isNull()) {
                painter.save();
                painter.setClipRect(toPainter(placement.picture));
                if (cell.kind == Cell::Kind::pdfPage)
                    painter.fillRect(toPainter(*placement.drawn), Qt::white);
                painter.drawImage(toPainter(*placement.drawn), placement.image);
                painter.restore();
            }
            if (settings.captions)
                drawCaption(painter, cell.caption(), toPainter(placement.band));
            placement.image = QImage(); // done with it
        }
    }
    if (!painter.end())
        return fail();
    setExactMediaBoxes(file, writtenPoints, g.sheet);
    if (!file.flush())
        return fail();
    file.close();
    return sheets;
}

} // namespace PrintLayout
