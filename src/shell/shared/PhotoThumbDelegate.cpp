/*
 * Paints a picker cell in layers: the picture or a plain card clipped to rounded corners, then a
 * video's shaded strip, then the tick on top with the clip lifted. The model supplies the asset,
 * the tick and the cached thumbnail for the row. When the thumbnail is missing, painting asks the
 * model for it and goes on with the card colour; the picture appears in a later paint that finds
 * it cached.
 */
#include "shell/shared/PhotoThumbDelegate.h"

#include "shell/look/Fonts.h"
#include "shell/look/Theme.h"
#include "shell/shared/PhotoGridModel.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A small film camera: the body and its lens triangle, in the text's height.
void drawVideoSymbol(QPainter* painter, const QRectF& box) {
    // Draws with the caller's pen and brush. In a box 13 wide and 10 high the body is 8.58 by 6.2,
    // centred in height, and the lens runs from 9.08 to the right edge, widening as it goes.
    const qreal h = box.height() * 0.62;
    const QRectF body(box.left(), box.center().y() - h / 2, box.width() * 0.66, h);
    painter->drawRoundedRect(body, 1.5, 1.5);
    QPolygonF lens;
    lens << QPointF(body.right() + 0.5, box.center().y()) << QPointF(box.right(), body.top() + 0.5)
         << QPointF(box.right(), body.bottom() - 0.5);
    painter->drawPolygon(lens);
}

// Leaves its own pen and brush on the painter, so the caller must restore them. The tick's points
// and thickness are fractions of the box width: in a 24-point box the line is 2.64 thick and turns
// at (10.56, 15.84).
void drawCheckMark(QPainter* painter, const QRectF& box) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::onAccent);
    painter->drawEllipse(box.adjusted(3, 3, -3, -3));
    painter->setBrush(Theme::mint);
    painter->drawEllipse(box.adjusted(1, 1, -1, -1));
    QPen tick(Theme::onAccent, box.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(tick);
    painter->setBrush(Qt::NoBrush);
    const qreal s = box.width();
    QPolygonF path;
    path << QPointF(box.left() + s * 0.29, box.top() + s * 0.52)
         << QPointF(box.left() + s * 0.44, box.top() + s * 0.66)
         << QPointF(box.left() + s * 0.72, box.top() + s * 0.37);
    painter->drawPolyline(path);
}

} // namespace

PhotoThumbDelegate::PhotoThumbDelegate(PhotoGridModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

QSize PhotoThumbDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {cellSize, cellSize};
}

// The view's rectangle is usually larger than the square. A rectangle 121 by 116 at the origin has
// its centre at (60, 57), so the square starts at (6, 3), with the spare space shared around it.
QRect PhotoThumbDelegate::cellRect(const QRect& itemRect) {
    QRect cell(0, 0, cellSize, cellSize);
    cell.moveCenter(itemRect.center());
    return cell;
}

void PhotoThumbDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const int row = index.row();
    // Guards the at() below, which must not be given a row outside the list.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const PhotoAsset& asset = m_model->assets().at(row);
    const QRectF cell = cellRect(option.rect);
    const bool ticked = m_model->isSelected(row);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(cell, 8, 8);
    // The clip stays on for the picture and the video strip, so both follow the rounded corners.
    painter->setClipPath(rounded);

    const QImage image = m_model->thumbnail(row);
    if (image.isNull()) {
        painter->fillRect(cell, Theme::card);
        m_model->requestThumbnail(row);
    } else {
        // Aspect fill: the centre of the picture covers the square.
        const QSizeF shown = QSizeF(image.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
        // The source rectangle is in the image's own pixels. For an image of 300 by 200 and a cell
        // of 110, `shown` is 165 by 110 and the scale 300 / 165, so the source is 200 by 200
        // around (150, 100): 50 pixels are left out on each side.
        QRectF source(QPointF(0, 0), cell.size());
        const qreal scale = image.width() / shown.width();
        source.setSize(cell.size() * scale);
        source.moveCenter(QRectF(image.rect()).center());
        painter->drawImage(cell, image, source);
    }

    if (asset.mediaType == PhotoMediaType::video) {
        const QFont font = Fonts::system(11, QFont::DemiBold);
        painter->setFont(font);
        const QFontMetricsF metrics(font);
        const qreal lineHeight = metrics.height();
        // The symbol is as high as a text line, 5 points in from the left and bottom edges; the
        // shade starts 14 points above the cell's bottom line of text, so it fades in before the
        // symbol.
        const QRectF symbol(cell.left() + 5, cell.bottom() - 5 - lineHeight, lineHeight * 1.3, lineHeight);
        // A soft shade keeps the white row readable over bright pictures.
        QLinearGradient shade(cell.left(), cell.bottom() - lineHeight - 14, cell.left(), cell.bottom());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 110));
        painter->fillRect(QRectF(cell.left(), cell.bottom() - lineHeight - 14, cell.width(), lineHeight + 14),
                          shade);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        drawVideoSymbol(painter, symbol);
        painter->setPen(Qt::white);
        const QRectF label(symbol.right() + 4, symbol.top(), cell.right() - 5 - symbol.right() - 4,
                           lineHeight);
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                          PhotoGridModel::durationText(asset.duration));
    }

    if (ticked) {
        // The clip would cut into the edge of the border. The 3-point pen is centred on its path,
        // so moving the path in by 1.5 puts the outer edge on the edge of the cell.
        painter->setClipping(false);
        QPen border(Theme::mint, 3);
        painter->setPen(border);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
        const QRectF mark(cell.right() - 5 - 24, cell.top() + 5, 24, 24);
        drawCheckMark(painter, mark);
    }
    painter->restore();
}
