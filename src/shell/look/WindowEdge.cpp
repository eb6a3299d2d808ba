#include "shell/look/WindowEdge.h"

#include "shell/look/DrawnAhead.h"
#include "shell/look/NinePatch.h"
#include "shell/look/Theme.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// How far in from the window's side the glow and the rounding reach, in logical pixels: the
// radius, half the widest glow stroke and a pixel of antialiasing, rounded up.
constexpr int cornerPart = 32;
// The small window the parts come from: two corner parts and a middle that stretches.
constexpr int tileSide = 2 * cornerPart + 2;

struct Tiles {
    QPixmap cleared; // opaque inside the outline, transparent outside
    QPixmap edge;    // the glow and the outline
};

// The same two pictures as images, which any thread may draw.
struct TileImages {
    QImage cleared;
    QImage edge;
};

TileImages drawTiles(qreal ratio) {
    const int side = int(std::ceil(tileSide * ratio));
    const QRectF box(0, 0, tileSide, tileSide);
    const auto draw = [&](QColor background, auto paintOn) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintOn(painter);
        painter.end();
        image.setDevicePixelRatio(1); // the nine parts are cut in device pixels
        return image;
    };
    return {draw(Qt::white, [&](QPainter& painter) { WindowEdge::clearCorners(painter, box); }),
            draw(Qt::transparent, [&](QPainter& painter) { WindowEdge::paintWhole(painter, box); })};
}

int keyOf(qreal ratio) {
    return int(std::lround(ratio * 100));
}

DrawnAhead<int, TileImages> ahead;

const Tiles& tilesFor(qreal ratio) {
    static QHash<int, Tiles> tiles;
    const int key = keyOf(ratio);
    auto found = tiles.find(key);
    if (found == tiles.end()) {
        TileImages images = ahead.take(key).value_or(TileImages{});
        if (images.edge.isNull())
            images = drawTiles(ratio);
        found = tiles.insert(key, Tiles{QPixmap::fromImage(std::move(images.cleared)),
                                        QPixmap::fromImage(std::move(images.edge))});
    }
    return *found;
}

} // namespace

namespace WindowEdge {

void prepare(qreal ratio) {
    if (ratio != std::floor(ratio))
        return;
    ahead.put(keyOf(ratio), drawTiles(ratio));
}

QPainterPath outline(const QRectF& box) {
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    return path;
}

void clearCorners(QPainter& painter, const QRectF& window) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(window);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(outside.subtracted(outline(window)), Qt::transparent);
    painter.restore();
}

void paint(QPainter& painter, const QRectF& window) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The parts are whole device pixels only at a whole ratio; at another, the window is small
    // or the edge is drawn stroke by stroke.
    if (window.width() < tileSide || window.height() < tileSide || ratio != std::floor(ratio)) {
        paintWhole(painter, window);
        return;
    }
    const Tiles& tiles = tilesFor(ratio);
    const QSizeF corner(cornerPart, cornerPart);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    NinePatch::paint(painter, window, tiles.cleared, corner, NinePatch::Parts::corners);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    NinePatch::paint(painter, window, tiles.edge, corner, NinePatch::Parts::frame);
    painter.restore();
}

void paintWhole(QPainter& painter, const QRectF& window) {
    clearCorners(painter, window);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Glow: the outline stroked 8 wide at 0.55, softened by strokes that fade inwards.
    const QPainterPath inside = outline(window);
    painter.setClipPath(inside);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 8; ++i) {
        QColor glow = Theme::mint;
        glow.setAlphaF(0.55 * (1.0 - i / 8.0) * 0.35);
        painter.setPen(QPen(glow, 2.0 + 2.0 * i));
        painter.drawPath(inside);
    }
    painter.setPen(QPen(Theme::mint, 2.0));
    painter.drawPath(outline(window.adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.restore();
}

} // namespace WindowEdge
