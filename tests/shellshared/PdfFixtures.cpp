/*
 * Paints a one-page, two-coloured PDF, creating its parent folders first.
 */
#include "PdfFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

namespace PdfFixtures {

QString write(const QString& path, const QSizeF& points, const QColor& left) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point, so a page 595 wide is split at 595 / 2 = 297.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(page, Qt::white);
    painter.fillRect(QRect(0, 0, page.width() / 2, page.height()), left);
    painter.end();
    return path;
}

} // namespace PdfFixtures
