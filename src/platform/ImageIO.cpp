#include "platform/ImageIO.h"

#include <algorithm>

namespace ImageIO {

QSize fittedSize(QSize size, QSize box, Fit fit) {
    if (size.isEmpty() || box.isEmpty())
        return size;
    const QSize scaled =
        size.scaled(box, fit == Fit::inside ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    if (scaled.width() >= size.width() || scaled.height() >= size.height())
        return size;
    return scaled.expandedTo(QSize(1, 1));
}

bool withinDecodingBudget(QSize size, qint64 fileBytes) {
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > maxPixels)
        return false;
    return pixels <= freePixels || pixels <= std::max<qint64>(fileBytes, 0) * maxPixelsPerByte;
}

} // namespace ImageIO
