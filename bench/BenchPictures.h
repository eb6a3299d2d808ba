#pragma once
// Photo-like pictures for the benchmarks: a sky gradient under coloured shapes, the same for
// the same seed.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

namespace BenchPictures {

// A `size` picture with `shapes` ellipses whose radii lie between `minRadius` and `maxRadius`.
inline QImage scene(int seed, QSize size, int shapes, int minRadius, int maxRadius) {
    QRandomGenerator random(static_cast<quint32>(seed) + 1);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(random.bounded(360), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(random.bounded(360), 160, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < shapes; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256)));
        painter.drawEllipse(QPointF(random.bounded(size.width()), random.bounded(size.height())),
                            random.bounded(minRadius, maxRadius), random.bounded(minRadius, maxRadius));
    }
    return image;
}

} // namespace BenchPictures
