/*
 * Stretches one small picture over a rectangle by cutting both into a three by three grid and
 * drawing cell on cell.
 */
#include "shell/look/NinePatch.h"

#include <QPainter>
#include <QPixmap>

namespace NinePatch {

void paint(QPainter& painter, const QRectF& target, const QPixmap& tile, QSizeF corner, Parts parts) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal ex = corner.width();
    const qreal ey = corner.height();
    const qreal xs[] = {target.left(), target.left() + ex, target.right() - ex};
    const qreal ys[] = {target.top(), target.top() + ey, target.bottom() - ey};
    const qreal ws[] = {ex, target.width() - 2 * ex, ex};
    const qreal hs[] = {ey, target.height() - 2 * ey, ey};
    // Source cells are in the tile's own pixels, target cells in logical units: a corner 20 wide
    // at ratio 2 takes 40 pixels of the tile.
    const qreal sxs[] = {0, ex * ratio, tile.width() - ex * ratio};
    const qreal sys[] = {0, ey * ratio, tile.height() - ey * ratio};
    const qreal sws[] = {ex * ratio, tile.width() - 2 * ex * ratio, ex * ratio};
    const qreal shs[] = {ey * ratio, tile.height() - 2 * ey * ratio, ey * ratio};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const bool isCorner = row != 1 && column != 1;
            const bool isMiddle = row == 1 && column == 1;
            if ((parts == Parts::corners && !isCorner) || (parts == Parts::frame && isMiddle))
                continue;
            // A target narrower than two corners has no middle to draw. With a width of 30 and
            // corners of 20 the middle would be -10 wide, so it is skipped, and the corners
            // overlap by 10.
            if (ws[column] > 0 && hs[row] > 0)
                painter.drawPixmap(QRectF(xs[column], ys[row], ws[column], hs[row]), tile,
                                   QRectF(sxs[column], sys[row], sws[column], shs[row]));
        }
    }
}

} // namespace NinePatch
