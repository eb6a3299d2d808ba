#include "platform/ImageIO.h"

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

} // namespace ImageIO
