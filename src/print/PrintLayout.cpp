#include "print/PrintLayout.h"

#include "i18n/UnreadFiles.h"
#include "platform/ImageIO.h"
#include "platform/Paths.h"
#include "platform/Pdf.h"
#include "print/PrintLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double cellGap = 10;
constexpr double captionBand = 14;
constexpr double pixelsPerInch = 300;
constexpr int minThumbnail = 400;
constexpr int maxThumbnail = 4000;

// The sheet grid for 2 to 12 cells asked per sheet; every other number has one cell.
constexpr std::pair<int, int> grids[] = {{2, 1}, {1, 1}, {2, 2}, {1, 1}, {3, 2}, {1, 1},
                                         {1, 1}, {3, 3}, {1, 1}, {1, 1}, {4, 3}};
constexpr double margins[] = {0, 18, 40};

// What is drawn in one cell of a sheet.
struct Placement {
    int cell = -1; // index into the cells, -1 for an empty place
    QRectF picture;
    QRectF band;
    std::optional<QRectF> drawn; // none: nothing is drawn in the picture area
    QImage image;                // the picture
    ReadFailure failure = ReadFailure::unreadable; // why there is none
};

// The pictures of one sheet's places, read one after another at the size they are printed at.
void readPictures(QList<Placement>& sheet, const QList<PrintLayout::Cell>& cells,
                  const Background::Stop& stop) {
    for (Placement& placement : sheet) {
        if (stop.stopped())
            return; // the whole layout is thrown away
        if (placement.cell < 0 || !placement.drawn)
            continue;
        const auto& cell = cells.at(placement.cell);
        if (cell.kind != PrintLayout::Cell::Kind::image)
            continue;
        if (auto picture = ImageIO::thumbnail(cell.path, PrintLayout::thumbnailSize(placement.drawn->size()),
                                              &stop.flag())) {
            placement.image = std::move(*picture);
        } else if (!stop.stopped()) {
            placement.failure = picture.error();
            qCWarning(lcPrint) << "Picture not read for the layout:" << cell.caption();
        }
    }
}

// Adds the name of `cell`'s file to `unread` once, with why it was not read.
void name(QList<UnreadFiles::File>* unread, const PrintLayout::Cell& cell,
          ReadFailure failure = ReadFailure::unreadable) {
    if (unread && std::none_of(unread->cbegin(), unread->cend(),
                               [&](const UnreadFiles::File& file) { return file.name == cell.caption(); }))
        unread->append({cell.caption(), failure});
}

} // namespace

namespace PrintLayout {

bool isPdf(const QString& path) {
    return QFileInfo(path).suffix().toLower() == u"pdf";
}

QString Cell::caption() const { return QFileInfo(path).fileName(); }

QList<Cell> cells(const QList<PrintItem>& items, QList<UnreadFiles::File>* unread) {
    QList<Cell> result;
    for (const PrintItem& item : items) {
        if (!isPdf(item.path)) {
            result.append(Cell{Cell::Kind::image, item.path, {}, 0});
            continue;
        }
        const auto pages = Pdf::pages(item.path);
        if (!pages) {
            qCWarning(lcPrint) << "PDF left out of the layout:" << item.path << pages.error();
            name(unread, Cell{Cell::Kind::pdfPage, item.path, {}, 0});
            continue;
        }
        for (int page = 0; page < pages->size(); ++page)
            result.append(Cell{Cell::Kind::pdfPage, item.path, pages->at(page), page});
    }
    return result;
}

std::optional<QSizeF> natural(const Cell& cell) {
    if (cell.kind == Cell::Kind::pdfPage) {
        const QSizeF size = cell.box.shownSize();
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

namespace {

qint64 writeSheets(const QList<PrintItem>& items, const PrintSettings& settings, const QString& path,
                   const Background::Stop& stop, QList<UnreadFiles::File>* unread) {
    const QList<Cell> all = cells(items, unread);
    if (all.isEmpty() || stop.stopped())
        return 0;
    const bool landscape = isLandscape(settings.orientation, natural(all.first()));
    const SheetGeometry g = geometry(settings, landscape);

    if (stop.stopped()) // asked while the first cell was read
        return 0;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return 0;
    const auto fail = [&file] {
        file.remove();
        return 0;
    };

    const int perSheet = g.cellsPerSheet();
    const bool pagesOnly = !settings.captions && std::all_of(all.cbegin(), all.cend(), [](const Cell& cell) {
        return cell.kind == Cell::Kind::pdfPage;
    });
    if (pagesOnly) {
        // Whole PDF pages and nothing else: the sheets are made by the PDF parser alone, each page
        // placed as it is, without a drawn sheet to place them on.
        QList<Pdf::Placement> pages;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const int k = int(i % perSheet);
            const auto size = natural(all.at(i));
            if (!size || size->width() <= 0 || size->height() <= 0) {
                name(unread, all.at(i));
                continue;
            }
            pages.append({int(i / perSheet), all.at(i).path, all.at(i).page,
                          fitted(*size, g.pictureRect(k), settings.fill), g.pictureRect(k)});
        }
        const qint64 sheets = (all.size() + perSheet - 1) / perSheet;
        if (const auto written =
                Pdf::writeSheets(int(sheets), pages, g.sheet, QStringLiteral("Ferrolin"), file, &stop.flag());
            !written) {
            qCWarning(lcPrint) << "Layout not written:" << path << written.error();
            return fail();
        }
        if (!file.flush() || stop.stopped())
            return fail();
        file.close();
        return sheets;
    }

    // Qt draws the sheets with their pictures and captions into a scratch file, each sheet written
    // as it is made; the PDF pages are then placed on them as vector content while the file is
    // copied to its place. Neither step holds the sheets in memory.
    const QString scratch = Paths::temporary();
    if (scratch.isEmpty())
        return fail();
    QTemporaryFile sheetsFile(QDir(scratch).filePath(QStringLiteral("feuilles-XXXXXX.pdf")));
    if (!sheetsFile.open()) {
        qCWarning(lcPrint) << "No scratch file for the sheets:" << sheetsFile.errorString();
        return fail();
    }
    QList<Pdf::Placement> pages;
    QPdfWriter writer(&sheetsFile);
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

    const auto placeSheet = [&](qsizetype first) {
        QList<Placement> sheet;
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
            sheet.append(std::move(placement));
        }
        return sheet;
    };
    // The pictures of the next sheet are decoded on a thread of its own while a sheet is drawn:
    // what is held at once is two sheets of pictures at the resolution they print at and the one
    // being decoded. A single decoding thread also keeps what the decodes free in one heap, where
    // the next ones find it, rather than in the heap of each thread of a pool. (Declared before the
    // thread, the sheets outlive the work that fills them.)
    std::array<QList<Placement>, 2> ahead;
    QThreadPool decoding;
    decoding.setMaxThreadCount(1);
    const auto decode = [&](QList<Placement>& sheet) {
        return QtConcurrent::run(&decoding, [&sheet, &all, &stop] { readPictures(sheet, all, stop); });
    };
    qint64 sheets = 0;
    ahead[0] = placeSheet(0);
    QFuture<void> decoded = decode(ahead[0]);
    for (qsizetype first = 0; first < all.size(); first += perSheet) {
        decoded.waitForFinished();
        if (stop.stopped())
            return fail();
        QList<Placement>& placements = ahead[std::size_t(sheets % 2)];
        QList<Placement>& following = ahead[std::size_t((sheets + 1) % 2)];
        following.clear();
        if (first + perSheet < all.size()) {
            following = placeSheet(first + perSheet);
            decoded = decode(following);
        }
        if (sheets > 0 && !writer.newPage())
            return fail();
        ++sheets;
        for (Placement& placement : placements) {
            if (placement.cell < 0)
                continue;
            const Cell& cell = all.at(placement.cell);
            if (placement.drawn && cell.kind == Cell::Kind::pdfPage) {
                painter.save();
                painter.setClipRect(toPainter(placement.picture));
                painter.fillRect(toPainter(*placement.drawn), Qt::white);
                painter.restore();
                pages.append({int(sheets - 1), cell.path, cell.page, *placement.drawn, placement.picture});
            } else if (placement.drawn && !placement.image.isNull()) {
                painter.save();
                painter.setClipRect(toPainter(placement.picture));
                painter.drawImage(toPainter(*placement.drawn), placement.image);
                painter.restore();
            } else {
                // A file that could not be read is named where it would be, and to the caller.
                name(unread, cell, placement.failure);
                drawCaption(painter, UnreadFiles::inPlaceOf(cell.caption(), placement.failure),
                            toPainter(placement.picture));
            }
            if (settings.captions)
                drawCaption(painter, cell.caption(), toPainter(placement.band));
            placement.image = QImage(); // done with it
        }
    }
    if (!painter.end() || !sheetsFile.flush() || stop.stopped())
        return fail();
    // The sheets get their exact size here: Qt's writer rounds page sizes to whole points.
    if (const auto written = Pdf::writeWithPages(sheetsFile.fileName(), pages, g.sheet,
                                                 QStringLiteral("Ferrolin"), file, &stop.flag());
        !written) {
        qCWarning(lcPrint) << "Layout not written:" << path << written.error();
        return fail();
    }
    if (!file.flush() || stop.stopped()) // no one is left to show a layout asked to stop
        return fail();
    file.close();
    return sheets;
}

} // namespace

qint64 build(const QList<PrintItem>& items, const PrintSettings& settings, const QString& path,
             const Background::Stop& stop, QList<UnreadFiles::File>* unread) {
    QList<UnreadFiles::File> files;
    const qint64 sheets = writeSheets(items, settings, path, stop, &files);
    if (unread) {
        // A PDF without pages is known before the pictures are read: the names go in list order.
        QList<UnreadFiles::File> ordered;
        for (const PrintItem& item : items) {
            const QString name = QFileInfo(item.path).fileName();
            const auto found = std::find_if(files.cbegin(), files.cend(),
                                            [&](const UnreadFiles::File& file) { return file.name == name; });
            if (found != files.cend() && !ordered.contains(*found))
                ordered << *found;
        }
        *unread = ordered;
    }
    return sheets;
}

} // namespace PrintLayout
