#include "shell/look/WindowEdge.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// Opaque content whose every pixel differs from its neighbours, so that a part drawn a pixel off
// or left out shows.
QImage content(QSize size, qreal ratio) {
    QImage image(size * int(ratio), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, (x + y) % 256));
    image.setDevicePixelRatio(ratio);
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// The edge drawn in nine parts looks as the edge stroked along the whole window, at the window's
// sizes and at the ratios of ordinary and doubled screens.
// Ratio 3 is drawn ahead on another thread, as the start-up helper does; 1 and 2 on first use.
TEST(WindowEdge, NinePartsLookAsTheWholeOutlineStroked) {
    std::thread ahead([] { WindowEdge::prepare(3.0); });
    ahead.join();
    for (const qreal ratio : {1.0, 2.0, 3.0}) {
        for (const QSize size : {QSize(1000, 680), QSize(1181, 781), QSize(67, 300), QSize(40, 40)}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 at %3").arg(size.width()).arg(size.height()).arg(ratio).toStdString());
            QImage parts = content(size, ratio);
            QImage whole = parts.copy();
            {
                QPainter painter(&parts);
                WindowEdge::paint(painter, QRectF(QPointF(0, 0), size));
            }
            {
                QPainter painter(&whole);
                WindowEdge::paintWhole(painter, QRectF(QPointF(0, 0), size));
            }
            // The glow is laid over the content at once instead of stroke by stroke: 8-bit
            // rounding moves a channel by a few units at most.
            EXPECT_LE(largestDifference(parts, whole), 3);
            // The corner outside the outline is cleared, the middle untouched.
            EXPECT_EQ(qAlpha(parts.pixel(0, 0)), 0);
            const QPoint middle(parts.width() / 2, parts.height() / 2);
            EXPECT_EQ(parts.pixel(middle), content(size, ratio).pixel(middle));
        }
    }
}

} // namespace
