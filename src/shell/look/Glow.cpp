#include "shell/look/Glow.h"

#include "shell/look/NinePatch.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <vector>

namespace {

// Lengths in 1/8 pixel, the device pixel ratio in 1/100.
struct Key {
    int width;
    int height;
    int radius;
    int blur;
    QRgb color;
    int ratio;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0) {
    return qHashMulti(seed, key.width, key.height, key.radius, key.blur, key.color, key.ratio);
}

// One pass of a Gaussian blur over the alpha of a premultiplied image, along rows or columns.
void blurAlpha(QImage& image, qreal sigma, bool rows) {
    const int half = qMax(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(2 * half + 1);
    float sum = 0;
    for (int i = -half; i <= half; ++i) {
        kernel[i + half] = std::exp(-(i * i) / float(2 * sigma * sigma));
        sum += kernel[i + half];
    }
    for (float& k : kernel)
        k /= sum;

    const int lines = rows ? image.height() : image.width();
    const int length = rows ? image.width() : image.height();
    std::vector<float> in(length), out(length);
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            const QRgb* pixel =
                reinterpret_cast<const QRgb*>(image.constScanLine(rows ? line : i)) + (rows ? i : line);
            in[i] = qAlpha(*pixel);
        }
        for (int i = 0; i < length; ++i) {
            float value = 0;
            for (int k = -half; k <= half; ++k) {
                const int j = i + k;
                if (j >= 0 && j < length)
                    value += in[j] * kernel[k + half];
            }
            out[i] = value;
        }
        for (int i = 0; i < length; ++i) {
            QRgb* pixel = reinterpret_cast<QRgb*>(image.scanLine(rows ? line : i)) + (rows ? i : line);
            const int a = qBound(0, int(std::lround(out[i])), 255);
            *pixel = qRgba(a, a, a, a); // white, premultiplied
        }
    }
}

// The shadow of a rounded rectangle of `shapeSize`, blurred, tinted and kept for later calls.
QPixmap shadowImage(QSizeF shapeSize, qreal radius, qreal blur, const QColor& color, qreal ratio) {
    static QHash<Key, QPixmap> cache;
    const Key key{int(std::lround(shapeSize.width() * 8)),
                  int(std::lround(shapeSize.height() * 8)),
                  int(std::lround(radius * 8)),
                  int(std::lround(blur * 8)),
                  color.rgba(),
                  int(std::lround(ratio * 100))};
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const int reach = Glow::reach(blur);
    const QSizeF logical(shapeSize.width() + 2 * reach, shapeSize.height() + 2 * reach);
    QImage image(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(QPointF(reach, reach), shapeSize), radius, radius);
    }
    if (blur > 0) {
        const qreal sigma = blur / 2 * ratio;
        blurAlpha(image, sigma, true);
        blurAlpha(image, sigma, false);
    }
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    cache.insert(key, result);
    return result;
}

} // namespace

namespace Glow {

int reach(qreal blur) {
    return blur <= 0 ? 0 : int(std::ceil(blur * 1.5));
}

void paint(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color, qreal blur, Under under) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int r = reach(blur);
    const QRectF target = shape.adjusted(-r, -r, r, r);
    // A shape no larger than its two corners is drawn whole; a larger one from the shadow of a
    // small square whose corners stay and whose middle row and column stretch.
    const qreal corners = 2 * std::ceil(radius) + 2;
    const QSizeF tileShape(qMin(shape.width(), corners), qMin(shape.height(), corners));
    const QPixmap tile = shadowImage(tileShape, radius, blur, color, ratio);
    if (tileShape == shape.size()) {
        painter.drawPixmap(target, tile, QRectF(tile.rect()));
        return;
    }
    // The corner parts keep their size, the edges stretch along one axis.
    const qreal ex = (tileShape.width() + 2 * r - 2) / 2; // logical width of a corner part
    const qreal ey = (tileShape.height() + 2 * r - 2) / 2;
    // The middle part lies inside the shape, its rounded corners excepted.
    NinePatch::paint(painter, target, tile, {ex, ey},
                     under == Under::hidden ? NinePatch::Parts::frame : NinePatch::Parts::all);
}

} // namespace Glow
