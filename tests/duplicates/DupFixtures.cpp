/*
 * Draws seeded test pictures, encodes them in memory and bind-mounts one path over another. A
 * picture's layout comes from one generator seeded by the caller's number, so adding, removing or
 * reordering draws changes what follows for that seed. Tests pass the pictures through the
 * resizing and encoding helpers to get similar but not identical files. The mount is undone by its
 * destructor, so its scope decides how long both paths agree.
 */
#include "DupFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRandomGenerator>

#include <unistd.h>

namespace DupFixtures {

QImage scene(int seed, QSize size) {
    // The unsigned product wraps modulo 2^32 and spreads neighbouring seeds apart; seed 1 gives
    // 2654435778. The screenshots add 29 instead, so one number starts a different sequence there.
    QRandomGenerator random(static_cast<quint32>(seed) * 2654435761u + 17);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();

    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(
        0, QColor::fromHsv(random.bounded(180, 240), random.bounded(80, 200), random.bounded(150, 255)));
    sky.setColorAt(1,
                   QColor::fromHsv(random.bounded(0, 60), random.bounded(40, 160), random.bounded(200, 255)));
    // Covers the whole image, whose pixels start uninitialised; below 60% of the height the
    // gradient keeps its end colour.
    painter.fillRect(QRectF(0, 0, w, h), sky);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv(random.bounded(30, 60), 200, 255));
    const qreal sun = h * (0.08 + random.bounded(0.08));
    painter.drawEllipse(QPointF(w * (0.1 + random.bounded(0.8)), h * (0.1 + random.bounded(0.3))), sun, sun);

    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, h);
        // Bases lie at 45, 60 and 75% of the height, so later, brighter layers overlap the earlier
        // ones.
        const qreal base = h * (0.45 + 0.15 * layer);
        for (int x = 0; x <= 8; ++x)
            hills.lineTo(w * x / 8.0, base - random.bounded(h * 0.2));
        hills.lineTo(w, h);
        hills.closeSubpath();
        painter.setBrush(QColor::fromHsv(random.bounded(70, 160), random.bounded(80, 220), 60 + 50 * layer));
        painter.drawPath(hills);
    }
    for (int house = 0; house < 4; ++house) {
        const QRectF wall(w * random.bounded(0.9), h * (0.6 + random.bounded(0.25)), w * 0.08, h * 0.09);
        painter.setBrush(QColor::fromHsv(random.bounded(360), 120, 230));
        painter.drawRect(wall);
        QPolygonF roof;
        roof << wall.topLeft() << QPointF(wall.center().x(), wall.top() - h * 0.05) << wall.topRight();
        painter.setBrush(QColor(150, 40, 30));
        painter.drawPolygon(roof);
    }
    painter.end();
    return image;
}

QImage screenshot(int seed, QSize size) {
    QRandomGenerator random(static_cast<quint32>(seed) * 2654435761u + 29);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int w = size.width(), h = size.height();
    for (int boxes = random.bounded(2, 7); boxes > 0; --boxes) {
        // Boxes may run past the edges and are clipped. At 118 by 256 they are 14 to 58 pixels
        // wide and 16 to 63 high.
        const QRect box(random.bounded(w), random.bounded(h), random.bounded(w / 8, w / 2),
                        random.bounded(h / 16, h / 4));
        painter.fillRect(
            box, QColor::fromHsv(random.bounded(360), random.bounded(40, 256), random.bounded(80, 256)));
    }
    painter.end();
    return image;
}

QImage resized(const QImage& image, QSize size) {
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

static QByteArray encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QByteArray jpeg(const QImage& image, int quality) {
    return encoded(image, "jpeg", quality);
}

QByteArray png(const QImage& image) {
    // -1 keeps the writer's default setting; PNG is lossless either way.
    return encoded(image, "png", -1);
}

BindMount::BindMount(const QString& source, const QString& target) : target(target) {
    // Without root no process starts. A mount that fails or cannot be launched also leaves the
    // flag false, which tests check in order to skip.
    mounted = ::geteuid() == 0 && QProcess::execute("mount", {"--bind", source, target}) == 0;
}

BindMount::~BindMount() {
    if (mounted)
        QProcess::execute("umount", {target});
}

} // namespace DupFixtures
