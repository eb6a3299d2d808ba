#pragma once
// Small PDF files made by the tests.

#include <QColor>
#include <QPageSize>
#include <QString>

namespace PdfFixtures {

// One page of the given size and orientation (in points), its left half painted `left` and its
// right half white; returns the path.
QString write(const QString& path, const QSizeF& points, const QColor& left = Qt::red);

} // namespace PdfFixtures
